#include "app/Lifecycle.h"
#include "widgets/AppContext.h"
#include "widgets/Appearance.h"
#include "widgets/Help.h"
#include "widgets/KeyReleaseRule.h"
#include "widgets/PaintTiming.h"

#include <QApplication>
#include <QDir>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    const tovaro::TimingClock::time_point started = tovaro::TimingClock::now();
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Tovaro"_s);
    QApplication::setApplicationVersion(u"1.6"_s);
    // Closing the main window ends the program, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);
    tovaro::KeyReleaseRule keyReleases;
    app.installEventFilter(&keyReleases);
    tovaro::HelpKey helpKey;
    app.installEventFilter(&helpKey);
    tovaro::useProgramAppearance();

    tovaro::AppContext context;
    if (tovaro::timingEnabled())
        app.installEventFilter(&context.inputClock());
    tovaro::Lifecycle lifecycle(context);
    if (!lifecycle.start(QDir::currentPath()))
        return 1;
    tovaro::logWhenPainted(context.mainWindow(), u"start"_s, u"main"_s, started);
    return QApplication::exec();
}
