/*
 * Decides from the command line how the program runs. Help, version and bad arguments are answered
 * at once, import and export run without windows, and a normal run first enters the chosen folder
 * and then starts the window event loop. The result of each path becomes the exit code of the
 * process.
 */
#include "app/CommandLine.h"
#include "app/ExchangeCommand.h"
#include "app/Lifecycle.h"
#include "widgets/AppContext.h"
#include "widgets/Appearance.h"
#include "widgets/Help.h"
#include "widgets/KeyReleaseRule.h"
#include "widgets/PaintTiming.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

int runWindows(char *program, tovaro::TimingClock::time_point started)
{
    // The arguments are Tovaro's own: none goes to Qt as one of its options.
    int argc = 1;
    char *argv[] = {program, nullptr};
    // QApplication keeps references to argc and argv, so both are declared before it and outlive
    // it.
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Tovaro"_s);
    QApplication::setApplicationVersion(u"1.6"_s);
    // Lets a Wayland compositor match the windows to the menu entry.
    QGuiApplication::setDesktopFileName(u"org.tovaro.Tovaro"_s);
    // Closing the main window ends the program, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);
    tovaro::KeyReleaseRule keyReleases;
    // Of several filters on one object, Qt calls the one installed last first: the input clock,
    // when timing is on, sees an event before the help key, and that before this filter.
    app.installEventFilter(&keyReleases);
    tovaro::HelpKey helpKey;
    app.installEventFilter(&helpKey);
    tovaro::useProgramAppearance();

    tovaro::AppContext context;
    if (tovaro::timingEnabled())
        app.installEventFilter(&context.inputClock());
    // Declared after context, so it is destroyed while context still exists.
    tovaro::Lifecycle lifecycle(context);
    // The current directory is already the folder from the command line, if one was given, because
    // main enters it first.
    if (!lifecycle.start(QDir::currentPath()))
        return tovaro::ExitFailed;
    tovaro::logWhenPainted(context.mainWindow(), u"start"_s, u"main"_s, started);
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Taken before anything else, so that the logged start time includes reading the arguments.
    const tovaro::TimingClock::time_point started = tovaro::TimingClock::now();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const tovaro::CommandLine command = tovaro::CommandLine::parse(
        arguments, QDir::homePath(), [](const QString &path) { return QFileInfo(path).isDir(); });
    QTextStream out(stdout);
    QTextStream err(stderr);

    using Action = tovaro::CommandLine::Action;
    switch (command.action) {
    case Action::Invalid:
        err << u"tovaro: %1 (tovaro --help tells the usage)"_s.arg(command.error) << Qt::endl;
        return tovaro::ExitBadArguments;
    case Action::Help:
        out << tovaro::usageText() << Qt::flush;
        return tovaro::ExitDone;
    case Action::Version:
        out << tovaro::versionText() << Qt::endl;
        return tovaro::ExitDone;
    case Action::Import:
    case Action::Export: {
        // A core application needs no display, which is why this case returns before the display
        // check below.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(u"Tovaro"_s);
        QCoreApplication::setApplicationVersion(u"1.6"_s);
        return tovaro::runExchangeCommand(command, out, err);
    }
    case Action::Run:
        break;
    }

    // Asked before QApplication is constructed: Qt ends the process itself when it cannot reach a
    // display, and this message would not appear.
    if (!tovaro::displayAvailable(QProcessEnvironment::systemEnvironment())) {
        err << tovaro::noDisplayMessage() << Qt::endl;
        return tovaro::ExitFailed;
    }
    if (!command.folder.isEmpty()) {
        // A value is the reason for a failure; an empty optional means that the folder can be
        // used.
        if (const std::optional<QString> why = tovaro::prepareFolder(command.folder)) {
            err << u"tovaro: "_s << *why << Qt::endl;
            return tovaro::ExitBadArguments;
        }
        // The folder is the start directory, as if Tovaro had been started there.
        if (!QDir::setCurrent(command.folder)) {
            err << u"tovaro: The folder %1 cannot be entered"_s.arg(QDir::toNativeSeparators(command.folder))
                << Qt::endl;
            return tovaro::ExitBadArguments;
        }
    }
    return runWindows(argv[0], started);
}
