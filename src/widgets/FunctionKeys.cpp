/*
 * Carries out the shared function keys. A key release enters through the QKeyEvent overload, which
 * drops repeats and passes the key code to the other overload. That one shows the about box,
 * minimises the window or turns the code into a number from 4 to 12. The number selects a command
 * in the database, which is asked for and stored when needed, then started as a separate process.
 */
#include "widgets/FunctionKeys.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/Settings.h"
#include "widgets/AppContext.h"
#include "widgets/EngineError.h"
#include "widgets/Logging.h"
#include "widgets/PopUp.h"
#include "widgets/UserDialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// Shift, Ctrl and Alt count; the keypad and group-switch flags are not keys
// the user holds down.
constexpr Qt::KeyboardModifiers HeldModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier
                                                | Qt::MetaModifier;

// A notice closes itself and would take its child dialog with it.
QWidget *dialogParent(const AppContext &context)
{
    // Null when no window of the program is active; the cast of null fails as well, so null is
    // returned.
    QWidget *active = QApplication::activeWindow();
    return qobject_cast<PopUp *>(active) ? context.mainWindow() : active;
}

// Started as the user's own program, not through a shell; whatever cannot
// be started is left alone without a word.
void startCommand(const QString &command)
{
    // Splits at blanks outside double quotes: notes "my file.txt" gives the program notes and one
    // argument. A command that is empty or all blanks gives an empty list, and takeFirst needs at
    // least one entry.
    QStringList arguments = QProcess::splitCommand(command);
    if (arguments.isEmpty())
        return;
    const QString program = arguments.takeFirst();
    // A detached program goes on running after this one exits.
    if (!QProcess::startDetached(program, arguments))
        qCInfo(lcUi).noquote() << u"A function key's program could not be started: %1"_s.arg(program);
}

void runUserCommand(const AppContext &context, int n, Qt::KeyboardModifiers modifiers)
{
    // A key released while the database is still being opened finds none.
    if (!context.database())
        return;
    Database &db = *context.database();
    try {
        QString command = loadFunctionKeyCommand(db, n);
        if ((modifiers & HeldModifiers) || command.isEmpty()) {
            // The existing command is offered for editing. When the dialog gives no value, an
            // empty text takes its place and is stored like any other, so the key then has no
            // command and nothing is started.
            command = dialogs()
                          .inputText(dialogParent(context), u"Enter User Defined Command (F%1)"_s.arg(n),
                                     commandPrompt(n), command)
                          .value_or(QString());
            // Stored before it is started: if storing throws, the command does not run.
            storeFunctionKeyCommand(db, n, command);
        }
        startCommand(command);
    } catch (const DbError &e) {
        showEngineError(lcUi(), dialogParent(context), u"Tovaro"_s,
                        u"The command of F%1 could not be read or stored."_s.arg(n), e);
    }
}

void minimiseActiveWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        active->showMinimized();
}

} // namespace

void RunFunctionKey(const AppContext &context, int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_F2:
        context.showAboutBox();
        return;
    case Qt::Key_F3:
        minimiseActiveWindow();
        return;
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
    case Qt::Key_F9:
    case Qt::Key_F10:
    case Qt::Key_F11:
    case Qt::Key_F12:
        // Qt numbers the function keys consecutively, so F4 gives 4 and F12 gives 12.
        runUserCommand(context, key - Qt::Key_F1 + 1, modifiers);
        return;
    default:
        return;
    }
}

bool RunFunctionKey(const AppContext &context, const QKeyEvent &release)
{
    const int key = release.key();
    if (key < Qt::Key_F2 || key > Qt::Key_F12)
        return false;
    // A repeat runs nothing, yet true is still returned for it, so the caller keeps it from the
    // parent widgets too.
    if (!release.isAutoRepeat())
        RunFunctionKey(context, key, release.modifiers());
    return true;
}

QString commandPrompt(int n)
{
    const QString crlf = u"\r\n"_s;
    // The number is filled in before the other pieces are joined on, so only this first piece may
    // hold a place marker.
    return u"If you would like the F%1 Key to run a command "_s.arg(n)
           + u"that you define, then enter that command here."_s + crlf + crlf
           + u"For Example:  'WinHlp32.Exe MyHelpFile.Hlp'"_s + crlf + crlf
           + u"This command will run your own personal help file from within Tovaro."_s + crlf + crlf
           + u"NOTE: Hold down the Shift Key with the Function Key to change or delete "_s + u"an existing command."_s;
}

} // namespace tovaro
