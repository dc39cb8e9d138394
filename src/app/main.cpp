#include "widgets/KeyReleaseRule.h"
#include "widgets/Appearance.h"
#include "widgets/Help.h"
#include "app/Lifecycle.h"
#include "widgets/AppContext.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovaro"));
    QApplication::setApplicationVersion(QStringLiteral("1.6"));
    // Closing the main window ends the program, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);
    tovaro::KeyReleaseRule keyReleases;
    app.installEventFilter(&keyReleases);
    tovaro::HelpKey helpKey;
    app.installEventFilter(&helpKey);
    tovaro::UseProgramAppearance();

    tovaro::AppContext context;
    tovaro::Lifecycle lifecycle(context);
    if (!lifecycle.start(QDir::currentPath()))
        return 1;
    return QApplication::exec();
}
