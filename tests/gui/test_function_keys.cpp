/*
 * Sends function keys to RunFunctionKey and checks what each one does: run a stored command, ask
 * for one in an input box, minimise the active window or open the about box. A new ShellFixture is
 * built for each test; its dialogs object supplies the answer to the next input box and records
 * what was asked, so an answer has to be queued before the key is sent. Results are read from the
 * Initialization table, from files made by a touch command and from the ModalGuard's list of
 * closed windows. Some tests send key events to real windows instead, to see whether these hand
 * their keys on.
 */
#include "ShellFixture.h"

#include "app/AboutBox.h"
#include "app/MainWindow.h"
#include "app/SetupDialog.h"
#include "widgets/FunctionKeys.h"
#include "widgets/PopUp.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace tovaro;

// QTest's data tables carry values as meta-types, so addColumn and QFETCH need this type to be
// declared.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// A harmless real program, started as a user's command would be.
QString touchCommand(const QString &path)
{
    // The quotes keep a path with spaces together as one argument.
    return u"touch \"%1\""_s.arg(path);
}

// A column name cannot be a bound parameter, so n is put into the SQL text: 7 reads F7Function.
// Callers pass 4 to 12.
QVariant storedCommand(Database &db, int n)
{
    return db.scalar(u"SELECT F%1Function FROM Initialization"_s.arg(n));
}

// The command is bound as ?1, so the quotes inside it need no escaping. There is no WHERE, so the
// column is set in every row of the table.
void storeCommand(Database &db, int n, const QString &command)
{
    db.execute(u"UPDATE Initialization SET F%1Function = ?1"_s.arg(n), {command});
}

// F4Function to F12Function, "(none)" for a Null.
QStringList allCommands(Database &db)
{
    QStringList commands;
    for (int n = 4; n <= 12; ++n) {
        // Only a Null turns into "(none)"; stored empty text comes out as an empty entry, so the
        // two can be told apart.
        const QVariant command = storedCommand(db, n);
        commands << (command.isNull() ? u"(none)"_s : command.toString());
    }
    return commands;
}

// A closed box can live on as a top-level widget until it is deleted, so only visible ones are
// counted.
int aboutBoxes()
{
    int count = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<AboutBox *>(w) && w->isVisible())
            ++count;
    return count;
}

// The window system grants activation in its own time, so this waits and returns false if it never
// comes. Callers must check the result, because F3 acts on whichever window is active.
bool activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace

class TestFunctionKeys : public QObject

{
    Q_OBJECT

private:
    // Built anew for each test and each data row, so stored commands and recorded boxes do not
    // carry over.
    std::unique_ptr<ShellFixture> m_shell;
    // Lists in closed the modal windows that came up during a test, and calls inspect while one of
    // them is open.
    std::unique_ptr<ModalGuard> m_guard;

    // The input boxes asked for a command.
    QList<Asked> commands() const { return m_shell->dialogs.asked(Asked::Kind::Input); }

private Q_SLOTS:
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        m_guard = std::make_unique<ModalGuard>();
    }
    void cleanup()
    {
        // Reverse order of init, so the shell is there for as long as the guard is.
        m_guard.reset();
        m_shell.reset();
    }

    // The first two and the last of the keys that can hold a command, F4 to F12.
    void firstUseAsksStoresAndRuns_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("n");
        QTest::newRow("F4") << int(Qt::Key_F4) << 4;
        QTest::newRow("F5") << int(Qt::Key_F5) << 5;
        QTest::newRow("F12") << int(Qt::Key_F12) << 12;
    }
    void firstUseAsksStoresAndRuns()
    {
        QFETCH(int, key);
        QFETCH(int, n);
        const QString ran = m_shell->file(u"ran"_s);
        m_shell->dialogs.answerInput(touchCommand(ran));
        RunFunctionKey(m_shell->app(), key, Qt::NoModifier);

        // The question, its answer and the store are complete when RunFunctionKey returns, so they
        // are checked at once. The program it started runs on by itself, which is why its file is
        // waited for below.
        QCOMPARE(commands().size(), 1);
        QCOMPARE(commands().first().title, u"Enter User Defined Command (F%1)"_s.arg(n));
        QCOMPARE(commands().first().text, commandPrompt(n));
        QCOMPARE(commands().first().defaultText, QString());
        // The box was compared with commandPrompt itself, which would not reveal a wrong key
        // number in both; the spelled-out start does.
        QVERIFY(commandPrompt(n).startsWith(u"If you would like the F%1 Key to run a command that"_s.arg(n)));
        QCOMPARE(storedCommand(m_shell->db(), n).toString(), touchCommand(ran));
        QTRY_VERIFY(QFile::exists(ran));

        // The next press runs the stored command without asking.
        QVERIFY(QFile::remove(ran));
        // Forgets the box of the first press, so that commands() counts the second press alone.
        m_shell->dialogs.clear();
        RunFunctionKey(m_shell->app(), key, Qt::NoModifier);
        QVERIFY(commands().isEmpty());
        // The file was removed above, so its return proves a second run.
        QTRY_VERIFY(QFile::exists(ran));
        QVERIFY(m_guard->closed.isEmpty());
    }

    void promptReadsAsWritten()
    {
        // Pins the whole text for one key, including its CRLF line breaks and the 7 filled in for
        // the number.
        QCOMPARE(commandPrompt(7),
                 u"If you would like the F7 Key to run a command that you define, then enter that command "
                 u"here.\r\n\r\nFor Example:  'WinHlp32.Exe MyHelpFile.Hlp'\r\n\r\nThis command will run "
                 u"your own personal help file from within Tovaro.\r\n\r\nNOTE: Hold down the Shift Key "
                 u"with the Function Key to change or delete an existing command."_s);
    }

    void anyModifierAsksWithTheStoredCommand_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Shift") << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Alt") << Qt::KeyboardModifiers(Qt::AltModifier);
        // Two flags joined with | already have the column's type; a single flag, as in the rows
        // above, must be converted to it explicitly.
        QTest::newRow("Ctrl+Shift") << (Qt::ControlModifier | Qt::ShiftModifier);
    }
    // F7 already has a command, which a plain press would run. With a modifier the key edits
    // instead: the box opens with the old command as its default, and the answer replaces it and
    // is run straight away.
    void anyModifierAsksWithTheStoredCommand()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        const QString before = touchCommand(m_shell->file(u"before"_s));
        const QString after = m_shell->file(u"after"_s);
        storeCommand(m_shell->db(), 7, before);

        m_shell->dialogs.answerInput(touchCommand(after));
        RunFunctionKey(m_shell->app(), Qt::Key_F7, modifiers);
        QCOMPARE(commands().size(), 1);
        QCOMPARE(commands().first().title, u"Enter User Defined Command (F7)"_s);
        QCOMPARE(commands().first().defaultText, before);
        QCOMPARE(storedCommand(m_shell->db(), 7).toString(), touchCommand(after));
        QTRY_VERIFY(QFile::exists(after));
    }

    // Qt sets the keypad flag for where a key sits, not for something the user holds down, so F8
    // must run its stored command as on a plain press.
    void keypadFlagIsNoModifier()
    {
        const QString ran = m_shell->file(u"ran"_s);
        storeCommand(m_shell->db(), 8, touchCommand(ran));
        RunFunctionKey(m_shell->app(), Qt::Key_F8, Qt::KeypadModifier);
        QVERIFY(commands().isEmpty());
        QTRY_VERIFY(QFile::exists(ran));
    }

    // A nullopt answer stands for Cancel. It does not keep the old command: the empty text
    // overwrites it, so cancelling a Shift press deletes the command.
    void cancelStoresTheEmptyText()
    {
        storeCommand(m_shell->db(), 5, touchCommand(m_shell->file(u"old"_s)));
        m_shell->dialogs.answerInput(std::nullopt);
        RunFunctionKey(m_shell->app(), Qt::Key_F5, Qt::ShiftModifier);
        QCOMPARE(commands().size(), 1);
        QCOMPARE(storedCommand(m_shell->db(), 5), QVariant(QString()));

        // With no command left, the next plain press asks again.
        m_shell->dialogs.clear();
        m_shell->dialogs.answerInput(std::nullopt);
        RunFunctionKey(m_shell->app(), Qt::Key_F5, Qt::NoModifier);
        QCOMPARE(commands().size(), 1);
        QCOMPARE(commands().first().defaultText, QString());
        // Cancelling brings no message box either.
        QVERIFY(m_shell->dialogs.boxes().isEmpty());
    }

    void commandThatCannotStartIsIgnored_data()
    {
        // clang-format off
        QTest::addColumn<QString>("command");
        QTest::newRow("missing program") << u"no-such-program-of-tovaro --help"_s;
        QTest::newRow("only spaces") << u"   "_s;
        QTest::newRow("unclosed quote") << u"\""_s;
        // clang-format on
    }
    // The text is kept in F9Function even though nothing can be started from it, and the user gets
    // no message. The rows cover a program that is not found, a line without a program and a quote
    // that never ends.
    void commandThatCannotStartIsIgnored()
    {
        QFETCH(QString, command);
        m_shell->dialogs.answerInput(command);
        RunFunctionKey(m_shell->app(), Qt::Key_F9, Qt::NoModifier);
        QCOMPARE(storedCommand(m_shell->db(), 9).toString(), command);
        QVERIFY(m_shell->dialogs.boxes().isEmpty());
        QVERIFY(m_guard->closed.isEmpty());
    }

    // F1 and F13 are also tried with Shift, since on F4 to F12 any modifier brings up the
    // question.
    void keysThatDoNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("F1") << int(Qt::Key_F1) << Qt::KeyboardModifiers();
        QTest::newRow("Shift+F1") << int(Qt::Key_F1) << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("F13") << int(Qt::Key_F13) << Qt::KeyboardModifiers();
        QTest::newRow("Shift+F13") << int(Qt::Key_F13) << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("F24") << int(Qt::Key_F24) << Qt::KeyboardModifiers();
        QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("A") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers();
    }
    void keysThatDoNothing()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        // Gives a key mistaken for F3 an active window to minimise, so that the check below means
        // something.
        QWidget window;
        QVERIFY(activate(&window));
        RunFunctionKey(m_shell->app(), key, modifiers);
        QVERIFY(commands().isEmpty());
        QVERIFY(m_guard->closed.isEmpty());
        QVERIFY(m_shell->dialogs.boxes().isEmpty());
        QVERIFY(!window.isMinimized());
        // Nine entries, for F4 to F12 (12 - 4 + 1), all still Null as in a new fixture.
        QCOMPARE(allCommands(m_shell->db()), QStringList(9, u"(none)"_s));
    }

    void f3MinimisesTheActiveWindowOnly_data()
    {
        // clang-format off
        QTest::addColumn<QString>("active");
        QTest::newRow("main window") << u"main"_s;
        QTest::newRow("backdrop") << u"intro"_s;
        QTest::newRow("another window") << u"other"_s;
        // clang-format on
    }
    void f3MinimisesTheActiveWindowOnly()
    {
        QFETCH(QString, active);
        MainWindow main(m_shell->app());
        QWidget other;
        other.setWindowTitle(u"Person"_s);
        main.show();
        other.show();
        // The three windows are of different classes, so the casts give the conditional a common
        // type.
        QWidget *target = active == u"main"_s    ? static_cast<QWidget *>(&main)
                          : active == u"intro"_s ? static_cast<QWidget *>(m_shell->intro())
                                                 : &other;
        QVERIFY(activate(target));

        // Released in the window as a user would, where the window passes
        // its keys on; the other window stands for one that calls directly.
        if (target == &other)
            RunFunctionKey(m_shell->app(), Qt::Key_F3, Qt::NoModifier);
        else
            QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : target, Qt::Key_F3);

        QVERIFY(target->isMinimized());
        // The two windows that were not active must stay up; the title in the message tells which
        // one did not.
        for (QWidget *window : {static_cast<QWidget *>(&main), static_cast<QWidget *>(m_shell->intro()), &other})
            if (window != target)
                QVERIFY2(!window->isMinimized(), qPrintable(window->windowTitle()));
    }

    void f2ShowsTheAboutBoxModally()
    {
        // Stays -1 if the callback never runs, which the comparison with 1 then reports.
        int boxesWhileOpen = -1;
        bool modal = false;
        // Runs while the outer F2 call below has not yet returned, so the F2 inside it is a nested
        // call and the captured locals are still alive.
        m_guard->inspect = [&](QWidget *box) {
            modal = box->isModal();
            // F2 in the open box brings no second one.
            RunFunctionKey(m_shell->app(), Qt::Key_F2, Qt::NoModifier);
            boxesWhileOpen = aboutBoxes();
        };
        RunFunctionKey(m_shell->app(), Qt::Key_F2, Qt::NoModifier);
        // A single entry: the nested F2 gave the guard no second box to close.
        QCOMPARE(m_guard->closed, QStringList{u"frmAbout"_s});
        QVERIFY(modal);
        QCOMPARE(boxesWhileOpen, 1);
        QTRY_COMPARE(aboutBoxes(), 0);
    }

    void windowsPassTheirKeysOnOnce_data()
    {
        // clang-format off
        QTest::addColumn<QString>("window");
        QTest::newRow("main window, focus on a button") << u"main button"_s;
        QTest::newRow("main window, no focus") << u"main"_s;
        QTest::newRow("backdrop") << u"intro"_s;
        QTest::newRow("notice") << u"notice"_s;
        QTest::newRow("about box") << u"about"_s;
        QTest::newRow("about box, its button") << u"about button"_s;
        // clang-format on
    }
    // An unhandled key event climbs from a child to its parent, so a key sent to a button could be
    // handed on at more than one level. Hence some rows aim at the button and others at the window
    // itself.
    void windowsPassTheirKeysOnOnce()
    {
        QFETCH(QString, window);
        MainWindow main(m_shell->app());
        AboutBox about(m_shell->app());
        QWidget *receiver = nullptr;
        // The row's value is read in parts: "main button" means the main window with its cmdPerson
        // button as receiver, plain "main" the window itself. The about rows work the same way
        // with cmdOK.
        if (window.startsWith(u"main"_s)) {
            QVERIFY(activate(&main));
            auto *button = main.findChild<QPushButton *>(u"cmdPerson"_s);
            if (window.endsWith(u"button"_s))
                button->setFocus();
            else
                main.setFocus();
            receiver = window.endsWith(u"button"_s) ? static_cast<QWidget *>(button) : &main;
        } else if (window == u"intro"_s) {
            receiver = m_shell->intro();
        } else if (window == u"notice"_s) {
            // The notice stays up while the test goes on and is deleted by hand at the end.
            PopUp *notice = PopUp::showBusy(m_shell->app(), u"Working"_s);
            notice->setAttribute(Qt::WA_DeleteOnClose);
            receiver = notice;
        } else {
            about.show();
            receiver = window.endsWith(u"button"_s) ? static_cast<QWidget *>(about.findChild<QPushButton *>(u"cmdOK"_s))
                                                    : &about;
        }

        // Shift asks every time, so a key passed on twice would ask twice.
        m_shell->dialogs.answerInput(QString());
        // The release alone is sent, as the windows act on that and not on the press.
        QTest::keyRelease(receiver, Qt::Key_F6, Qt::ShiftModifier);
        QCOMPARE(commands().size(), 1);
        QCOMPARE(commands().first().title, u"Enter User Defined Command (F6)"_s);
        QVERIFY(m_guard->closed.isEmpty());
        if (window == u"notice"_s)
            delete receiver;
    }

    void heldKeyRunsOnce()
    {
        MainWindow main(m_shell->app());
        QVERIFY(activate(&main));
        m_shell->dialogs.answerInput(QString());
        // The last argument marks an auto-repeat, which is what a held key produces.
        // QTest::keyRelease has no way to set it, so the event is built by hand.
        QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_F6, Qt::ShiftModifier, QString(), true);
        QApplication::sendEvent(&main, &repeated);
        QVERIFY(commands().isEmpty());
        // The same release without the repeat mark is the real one, and it asks once.
        QTest::keyRelease(&main, Qt::Key_F6, Qt::ShiftModifier);
        QCOMPARE(commands().size(), 1);
    }

    void setupWindowHasNoKeys()
    {
        SetupDialog setup(m_shell->app());
        QVERIFY(activate(&setup));
        auto *text = setup.findChild<QLineEdit *>(u"txtOpenActionLimitHours"_s);
        // Keys are tried on the window and on a text box inside it, from which they could climb to
        // the window. keyClick sends press and release, so reacting to either half would show.
        for (QWidget *receiver : {static_cast<QWidget *>(&setup), static_cast<QWidget *>(text)}) {
            QTest::keyClick(receiver, Qt::Key_F6);
            QTest::keyClick(receiver, Qt::Key_F6, Qt::ShiftModifier);
            QTest::keyClick(receiver, Qt::Key_F2);
            QTest::keyClick(receiver, Qt::Key_F3);
        }
        QVERIFY(commands().isEmpty());
        QVERIFY(m_guard->closed.isEmpty());
        QVERIFY(setup.isVisible() && !setup.isMinimized());
        QCOMPARE(allCommands(m_shell->db()), QStringList(9, u"(none)"_s));
    }

    void engineErrorIsShown()
    {
        // Without the table, reading F4Function fails in the database engine.
        m_shell->db().exec(u"DROP TABLE Initialization"_s);
        RunFunctionKey(m_shell->app(), Qt::Key_F4, Qt::NoModifier);
        QCOMPARE(m_shell->dialogs.boxes().size(), 1);
        QVERIFY2(m_shell->dialogs.boxes().first().contains(u"no such table"_s),
                 qPrintable(m_shell->dialogs.boxes().first()));
        // A failed read must not pass for "no command stored", which would have brought up the
        // question.
        QVERIFY(commands().isEmpty());
    }

    void noDatabaseYetDoesNothing()
    {
        // Shift+F5 would otherwise always ask, so silence shows that a missing database stops the
        // key before any question.
        m_shell->app().setDatabase(nullptr);
        RunFunctionKey(m_shell->app(), Qt::Key_F5, Qt::ShiftModifier);
        QVERIFY(commands().isEmpty());
        QVERIFY(m_shell->dialogs.boxes().isEmpty());
    }
};

// Creates the QApplication that widgets need and runs the slots. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFunctionKeys)
#include "test_function_keys.moc"
