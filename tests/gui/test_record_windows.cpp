/*
 * Drives the record windows for Person, Place, Item and Action through simulated keys, clicks and
 * focus moves, then checks both what the window shows and what reached the database. A typical
 * test inserts rows with SQL, opens a window through the fixture, ticks a query box or types, and
 * compares box texts, the window title, the Changed flag and the stored columns. Message boxes go
 * through the fixture's dialogs object, which records their texts and supplies answers set
 * beforehand. Tests share no data, because the fixture is rebuilt around each run.
 */
#include "RecordWindowFixture.h"

#include "fields/FieldText.h"
#include "fields/Values.h"
#include "print/Printing.h"
#include "widgets/PopUp.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>

using namespace Qt::StringLiterals;

using namespace tovaro;

// Qt Test runs the private slots as tests, while a slot ending in _data supplies the rows for the
// slot of the same name. The helpers stand in the plain private section so that they are not run
// as tests themselves.
class TestRecordWindows : public QObject
{
    Q_OBJECT

private:
    // Holds a value only between init and cleanup, so the helpers that use it may be called from a
    // running test and not from a _data slot, which runs before init.
    std::unique_ptr<RecordWindowFixture> f;

    // The rows are chosen to collide: Smith, Smythe and Stone share prefixes, and 12 and 120 share
    // leading digits, so a wrong match picks a visibly different record. LastRead is left NULL,
    // which lets a test see whether a window stamped it.
    void addPersons()
    {
        // The doubled apostrophe is SQL quoting, so the stored name is O'Neil with a single one.
        f->db().exec("INSERT INTO Person (RecordID, FirstName, LastName, Phone1, ParentChild) VALUES "
                     "(1, 'Ann', 'Smith', '(555)-123-4567 x', 0), (2, 'Bob', 'Smythe', NULL, 0), "
                     "(3, 'Cy', 'Stone', NULL, 0), (4, 'Dee', 'O''Neil', NULL, 0), (5, 'Eva', 'Müller', NULL, 0), "
                     "(12, 'Fay', 'Twelve', NULL, 0), (120, 'Gus', 'Hundred', NULL, 0)");
    }
    // Reads straight from the database and not through a window, so a check made with it shows
    // what was really written.
    QVariant stored(const QString &sql) { return f->db().scalar(sql); }
    // Success notices are top-level PopUp widgets and not dialogs, so they have to be collected
    // from the application's windows. Hidden ones are skipped, because a popup that has been
    // closed may still exist as a widget.
    static QStringList notices()
    {
        QStringList texts;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *popUp = qobject_cast<PopUp *>(w); popUp && popUp->isVisible())
                texts << popUp->message();
        return texts;
    }

private Q_SLOTS:
    // Qt Test calls this before each test and again before each data row. Row counts and the
    // expected RecordID of 1 for a first insert depend on that fresh start.
    void init() { f = std::make_unique<RecordWindowFixture>(); }
    void cleanup() { f.reset(); }

    void lookupAfterEveryKey()
    {
        addPersons();
        RecordWindow *w = f->open("Person");
        QLineEdit *last = f->box(w, "txtLastName");
        f->tick(w, "chkLastName");
        QCOMPARE(w->TickedCount(), 1);
        QCOMPARE(QApplication::focusWidget(), last);

        // "S" fits Smith, Smythe and Stone, and record 1 is the one shown. The other boxes are
        // filled from it, but the box being typed in keeps "S" with the caret behind it; writing
        // "Smith" there would spoil the next key.
        f->type(last, "S");
        QCOMPARE(last->text(), u"S"_s);
        QCOMPARE(last->cursorPosition(), 1);
        QCOMPARE(f->box(w, "txtFirstName")->text(), u"Ann"_s);
        QCOMPARE(w->windowTitle(), u"Ann Smith"_s);
        QCOMPARE(w->ownRef().RecordID, u"1"_s);
        QVERIFY(!w->Changed());

        // "St" still finds Stone, and the "y" then leaves no match. Without a match the window
        // drops the record it held, empties the other boxes, goes back to the plain title and
        // counts the typed text as an edit.
        f->type(last, "ty");
        QCOMPARE(last->text(), u"Sty"_s);
        QCOMPARE(f->box(w, "txtFirstName")->text(), QString());
        QCOMPARE(w->windowTitle(), u"Person"_s);
        QVERIFY(w->ownRef().RecordID.isEmpty());
        QVERIFY(w->Changed());
    }

    // Ticked boxes narrow the search together, so a row has to fit both. Either condition alone
    // would give another answer in the steps below.
    void narrowingAndTwoBoxes()
    {
        addPersons();
        RecordWindow *w = f->open("Person");
        f->tick(w, "chkLastName");
        f->tick(w, "chkFirstName");
        QCOMPARE(w->TickedCount(), 2);
        f->type(f->box(w, "txtFirstName"), "B");
        QCOMPARE(f->box(w, "txtLastName")->text(), u"Smythe"_s);
        QCOMPARE(w->ownRef().RecordID, u"2"_s);

        QLineEdit *last = f->box(w, "txtLastName");
        last->setFocus();
        last->selectAll();
        // "Sm" on its own would find Ann Smith, record 1. With the first name still asking for a
        // Bob, Smythe is the row that is left.
        f->type(last, "Sm");
        QCOMPARE(w->ownRef().RecordID, u"2"_s);
        last->selectAll();
        f->type(last, "St"); // Stone is not a Bob
        QVERIFY(w->ownRef().RecordID.isEmpty());
        QCOMPARE(last->text(), u"St"_s);
    }

    void typedCharactersNeverBreakTheQuery_data()
    {
        // clang-format off
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        // The apostrophe would end an SQL string literal if the typed text were pasted into the
        // query unescaped.
        QTest::newRow("apostrophe") << "O'N" << "4";
        // A star stands for any run of characters: Smythe and Stone both fit "S*e", and the lower
        // RecordID is expected.
        QTest::newRow("star") << "S*e" << "2";
        // A question mark stands for one character, so "Sm?t" fits the start of Smith as well as
        // of Smythe, and record 1 is expected.
        QTest::newRow("question mark") << "Sm?t" << "1";
        // Percent and underscore are the wildcards of SQL LIKE. Taken as such, "%" would match all
        // names and "S_" would match Smith; the empty result shows they are searched for
        // literally.
        QTest::newRow("percent is itself") << "%" << "";
        QTest::newRow("underscore is itself") << "S_" << "";
        QTest::newRow("letters beyond ASCII fold") << "mü" << "5";
        // clang-format on
    }
    void typedCharactersNeverBreakTheQuery()
    {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        addPersons();
        RecordWindow *w = f->open("Person");
        f->tick(w, "chkLastName");
        f->type(f->box(w, "txtLastName"), typed);
        QCOMPARE(w->ownRef().RecordID, found);
        QCOMPARE(f->box(w, "txtLastName")->text(), typed);
    }

    // The tick helper clicks the box, so calling it twice leaves nothing ticked. Typing is then a
    // plain edit: the window becomes changed and no row is fetched, although "S" would have found
    // one.
    void untickingStopsLookups()
    {
        addPersons();
        RecordWindow *w = f->open("Person");
        f->tick(w, "chkLastName");
        f->tick(w, "chkLastName");
        QCOMPARE(w->TickedCount(), 0);
        f->type(f->box(w, "txtLastName"), "S");
        QVERIFY(w->Changed());
        QVERIFY(w->ownRef().RecordID.isEmpty());
        QCOMPARE(f->box(w, "txtFirstName")->text(), QString());
    }

    // A window opened for a RecordID stamps LastRead on that row, whereas a row found by typing is
    // shown without a stamp. Record 120 checks both halves: it is not touched when 12 is opened,
    // nor when the search for "Hun" finds it.
    void windowOpenedForARecordStampsTheRead()
    {
        addPersons();
        RecordWindow *w = f->open("Person", "12");
        QCOMPARE(f->box(w, "txtFirstName")->text(), u"Fay"_s);
        // The window opened for a record already counts one ticked query box, though the test has
        // ticked none.
        QCOMPARE(w->TickedCount(), 1);
        QVERIFY(!stored("SELECT LastRead FROM Person WHERE RecordID = 12").isNull());
        QVERIFY(stored("SELECT LastRead FROM Person WHERE RecordID = 120").isNull());

        RecordWindow *other = f->open("Person");
        f->tick(other, "chkLastName");
        f->type(f->box(other, "txtLastName"), "Hun");
        QCOMPARE(other->ownRef().RecordID, u"120"_s);
        QVERIFY(stored("SELECT LastRead FROM Person WHERE RecordID = 120").isNull());
    }

    void escapeEmptiesButKeepsTheQuery()
    {
        addPersons();
        RecordWindow *w = f->open("Person");
        f->tick(w, "chkLastName");
        f->type(f->box(w, "txtLastName"), "S");
        // Esc empties the boxes but leaves the tick in place, so the next key searches again. The
        // emptied window counts as unchanged, hence nothing would be asked or saved on account of
        // the clearing.
        QTest::keyClick(f->box(w, "txtLastName"), Qt::Key_Escape);
        QCOMPARE(f->box(w, "txtLastName")->text(), QString());
        QCOMPARE(f->box(w, "txtFirstName")->text(), QString());
        QCOMPARE(w->windowTitle(), u"Person"_s);
        QVERIFY(f->check(w, "chkLastName")->isChecked());
        QVERIFY(!w->Changed());
    }

    void keysThatDoNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("End") << int(Qt::Key_End);
        QTest::newRow("Num Lock") << int(Qt::Key_NumLock);
    }
    void keysThatDoNothing()
    {
        QFETCH(int, key);
        RecordWindow *w = f->open("Person");
        QLineEdit *first = f->box(w, "txtFirstName");
        // setText from code is not an edit to the window, so the Changed flag can be raised here
        // only by the key under test.
        first->setText("Ann");
        first->setFocus();
        first->setCursorPosition(1);
        QTest::keyClick(first, Qt::Key(key));
        QVERIFY(!w->Changed());
    }

    // A key click is a press and a release. Left takes the caret from 3 to 2 on the press, and the
    // window's handling of the release returns it to 3; Home goes to 0 and back in the same way.
    void arrowKeysPutTheCaretBackAtTheEnd()
    {
        RecordWindow *w = f->open("Person");
        QLineEdit *first = f->box(w, "txtFirstName");
        f->type(first, "Ann");
        QTest::keyClick(first, Qt::Key_Left);
        QCOMPARE(first->cursorPosition(), 3);
        QTest::keyClick(first, Qt::Key_Home);
        QCOMPARE(first->cursorPosition(), 3);
    }

    // Ok on an untouched window depends on the kind: Person closes without storing anything, while
    // the other three insert a row even though no box was filled.
    void okPerKind_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("saves");
        QTest::newRow("Person closes") << "Person" << false;
        QTest::newRow("Place saves") << "Place" << true;
        QTest::newRow("Item saves") << "Item" << true;
        QTest::newRow("Action saves") << "Action" << true;
        // clang-format on
    }
    void okPerKind()
    {
        QFETCH(QString, kind);
        QFETCH(bool, saves);
        RecordWindow *w = f->open(kind);
        // A closed window is deleted, so the test must not touch the raw pointer afterwards. The
        // guarded pointer turns null at that moment.
        QPointer<RecordWindow> guard(w);
        QTest::mouseClick(w->findChild<QPushButton *>("cmdOk"), Qt::LeftButton);
        const qint64 rows = stored("SELECT count(*) FROM " + kind).toLongLong();
        if (!saves) {
            // The deletion may come only when events are processed, so the check has to wait and
            // run the event loop instead of looking once.
            QTRY_VERIFY(guard.isNull());
            QCOMPARE(rows, 0);
            return;
        }
        QVERIFY(!guard.isNull());
        QCOMPARE(rows, 1);
        QCOMPARE(w->ownRef().RecordID, u"1"_s);
        QCOMPARE(f->box(w, "txtRecordID")->text(), u"1"_s);
        QCOMPARE(stored("SELECT ParentChild FROM " + kind).toInt(), 0);
        QVERIFY(!stored("SELECT LastWrite FROM " + kind).isNull());
        // The saved row has no name, and the title now follows the record: it is empty and no
        // longer the name of the kind.
        QCOMPARE(w->windowTitle(), QString());
    }

    // A row that was found and not edited has nothing to save, so Ok closes the window. LastWrite
    // staying NULL proves that the row was not rewritten with the same values.
    void okAfterAFoundRowClosesWithoutWriting()
    {
        f->db().exec("INSERT INTO Place (RecordID, Name, ParentChild) VALUES (1, 'Home', 0)");
        RecordWindow *w = f->open("Place");
        QPointer<RecordWindow> guard(w);
        f->tick(w, "chkName");
        f->type(f->box(w, "txtName"), "H");
        QCOMPARE(w->ownRef().RecordID, u"1"_s);
        QTest::mouseClick(w->findChild<QPushButton *>("cmdOk"), Qt::LeftButton);
        QTRY_VERIFY(guard.isNull());
        QVERIFY(stored("SELECT LastWrite FROM Place").isNull());
    }

    // A typed value that cannot be read is never lost under a success notice:
    // the other fields are saved, the user is told which field was not, and
    // the box keeps the text to be corrected.
    void saveWritesWhatTheBoxesMean_data()
    {
        // clang-format off
        QTest::addColumn<QString>("birthday");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("reported");
        // The stored date survives both kinds of unreadable text: words, and a well-formed date
        // that is not in the calendar. Either one is reported.
        QTest::newRow("no date") << "no date" << "1958-03-14 00:00:00" << true;
        QTest::newRow("no such day") << "31.2.1960" << "1958-03-14 00:00:00" << true;
        // Emptying the box does not clear the column, and it is not reported as an error either.
        QTest::newRow("empty keeps the date") << "" << "1958-03-14 00:00:00" << false;
        // German order puts the day first, so "4.12.60" is 4 December 1960; read month first it
        // would be 12 April.
        QTest::newRow("as typed in the locale") << "4.12.60" << "1960-12-04 00:00:00" << false;
        // clang-format on
    }
    void saveWritesWhatTheBoxesMean()
    {
        QFETCH(QString, birthday);
        QFETCH(QString, stored);
        QFETCH(bool, reported);
        // Set before the window is opened, so that showing the stored date and reading the typed
        // one follow the same locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        f->db().exec("INSERT INTO Person (RecordID, FirstName, DateOfBirth, ParentChild) "
                     "VALUES (1, 'Ann', '1958-03-14 00:00:00', 0)");
        RecordWindow *w = f->open("Person", "1");
        // The typed "x" is there to mark the window as changed, since setText alone does not.
        // Without it Ok would close the window and write nothing. The texts set next replace it.
        f->type(f->box(w, "txtFirstName"), "x");
        f->box(w, "txtFirstName")->setText("mary ann");
        f->box(w, "txtLastName")->setText("MCKAY");
        f->box(w, "txtDateOfBirth")->setText(birthday);
        QTest::mouseClick(w->findChild<QPushButton *>("cmdOk"), Qt::LeftButton);
        // Restored before the comparisons, because a failing QCOMPARE returns from the function at
        // once and would leave the German locale to the tests that follow.
        QLocale::setDefault(QLocale::system());
        // The local variable from QFETCH hides the method of the same name, hence the this
        // pointer. Names are stored with a capital at the start of each word and small letters
        // after it: "mary ann" becomes "Mary Ann" and "MCKAY" becomes "Mckay".
        QCOMPARE(this->stored("SELECT FirstName FROM Person").toString(), u"Mary Ann"_s);
        QCOMPARE(this->stored("SELECT LastName FROM Person").toString(), u"Mckay"_s);
        QCOMPARE(this->stored("SELECT DateOfBirth FROM Person").toString(), stored);
        // The boxes keep what was typed.
        QCOMPARE(f->box(w, "txtFirstName")->text(), u"mary ann"_s);
        QCOMPARE(f->box(w, "txtDateOfBirth")->text(), birthday);
        QVERIFY(w->isVisible());
        if (reported) {
            QCOMPARE(f->dialogs.boxes().size(), 1);
            // The message quotes the field's label together with the rejected text, so the user
            // can tell which box to correct.
            QVERIFY2(f->dialogs.boxes().first().contains("Birthday: \"" + birthday + "\""),
                     qPrintable(f->dialogs.boxes().first()));
            QVERIFY(!notices().contains("Record Updated Successfully"));
        } else {
            QVERIFY(f->dialogs.boxes().isEmpty());
            QCOMPARE(notices(), QStringList{"Record Updated Successfully"});
        }
    }

    // Putting the typed text back after a lookup moves the spinner, and is no
    // edit; nor is the stored number put back when the box is left. Ok closes
    // the window and the found row keeps its number.
    void lookupOnANumberThenOkKeepsTheFoundRow_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("before"); // what the user does between the lookup and Ok
        // Cost is stored as ten thousand times the shown amount, so 1200000 is shown as 120, and
        // typing "12" finds it by its leading digits. WarrantyDuration and Priority hold 120 as it
        // stands.
        QTest::newRow("Cost") << "Item" << "Cost" << "1200000" << "";
        QTest::newRow("Cost, left") << "Item" << "Cost" << "1200000" << "leave";
        QTest::newRow("Cost, Esc") << "Item" << "Cost" << "1200000" << "escape";
        QTest::newRow("Warranty") << "Item" << "WarrantyDuration" << "120" << "";
        QTest::newRow("Priority") << "Action" << "Priority" << "120" << "";
        QTest::newRow("Priority, left") << "Action" << "Priority" << "120" << "leave";
        // clang-format on
    }
    void lookupOnANumberThenOkKeepsTheFoundRow()
    {
        QFETCH(QString, kind);
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, before);
        f->db().exec(
            u"INSERT INTO %1 (RecordID, Name, %2, ParentChild) VALUES (1, 'Lamp', %3, 0)"_s.arg(kind, column, value));
        RecordWindow *w = f->open(kind);
        QPointer<RecordWindow> guard(w);
        f->tick(w, "chk" + column);
        QLineEdit *number = f->box(w, "txt" + column);
        f->type(number, "12");
        QCOMPARE(w->ownRef().RecordID, u"1"_s);
        QCOMPARE(number->text(), u"12"_s);
        QVERIFY(!w->Changed());
        if (before == "leave") {
            // The box shows the stored number again.
            f->box(w, "txtName")->setFocus(Qt::MouseFocusReason);
            QCOMPARE(number->text(), u"120"_s);
        } else if (before == "escape") {
            // Emptying the window moves the spinner to 0, which writes "0".
            QTest::keyClick(number, Qt::Key_Escape);
            QCOMPARE(number->text(), u"0"_s);
        }
        QVERIFY(!w->Changed());
        QTest::mouseClick(w->findChild<QPushButton *>("cmdOk"), Qt::LeftButton);
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(stored(u"SELECT %1 FROM %2"_s.arg(column, kind)).toString(), value);
        // An untouched Item or Action window would insert a row on Ok, as okPerKind shows. The
        // count of 1 makes sure that a lookup, even one followed by Esc, does not lead to that.
        QCOMPARE(stored("SELECT count(*) FROM " + kind).toInt(), 1);
        QVERIFY(stored("SELECT LastWrite FROM " + kind).isNull());
    }

    // A text that fits its box when typed fits its column when stored.
    void caseMappingFitsTheColumn_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        // A leading blank counts as a character: " o" is stored as " O" and is not trimmed.
        QTest::newRow("State in upper case") << "Place" << "State" << " o" << " O";
        // Full upper-casing turns the sharp s into "SS", making "ASS" out of two typed characters.
        // The letter is therefore kept as it is.
        QTest::newRow("State with sharp s") << "Place" << "State" << "aß" << "Aß";
        QTest::newRow("full name with dotted capitals")
            << "Person" << "FirstName" << "İSMAİLİSMAİLİSM" << "Ismailismailism";
        // clang-format on
    }
    void caseMappingFitsTheColumn()
    {
        QFETCH(QString, kind);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        RecordWindow *w = f->open(kind);
        f->type(f->box(w, "txt" + column), typed);
        QTest::mouseClick(w->findChild<QPushButton *>("cmdOk"), Qt::LeftButton);
        QVERIFY2(f->dialogs.boxes().isEmpty(), qPrintable(f->dialogs.boxes().join(u'\n')));
        // QTEST takes the expected value from the named data column, which is why "saved" is not
        // fetched above.
        QTEST(stored(u"SELECT %1 FROM %2"_s.arg(column, kind)).toString(), "saved");
    }

    void deleteAsksAndEmpties()
    {
        addPersons();
        // With no record in the window there is nothing to delete, so the button does not even
        // ask.
        RecordWindow *empty = f->open("Person");
        QTest::mouseClick(empty->findChild<QPushButton *>("cmdDelete"), Qt::LeftButton);
        QVERIFY(f->dialogs.boxes().isEmpty());

        RecordWindow *w = f->open("Person", "3");
        // The answer is set before the click, because the question is asked and answered within it
        // and the outcome is checked straight afterwards.
        f->dialogs.answer(QMessageBox::No);
        QTest::mouseClick(w->findChild<QPushButton *>("cmdDelete"), Qt::LeftButton);
        QCOMPARE(f->dialogs.boxes().size(), 1);
        QCOMPARE(stored("SELECT count(*) FROM Person WHERE RecordID = 3").toInt(), 1);

        f->dialogs.answer(QMessageBox::Yes);
        QTest::mouseClick(w->findChild<QPushButton *>("cmdDelete"), Qt::LeftButton);
        QCOMPARE(stored("SELECT count(*) FROM Person WHERE RecordID = 3").toInt(), 0);
        // Deleting does not close the window. It goes back to the state of an empty one, with the
        // plain title and empty boxes.
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), u"Person"_s);
        QCOMPARE(f->box(w, "txtFirstName")->text(), QString());
    }

    // Moving to another field reads the found row again, which puts the full "Smith" in place of
    // the typed "Sm" and stamps LastRead. Moving to a query box does neither, since the user is
    // still building the search and needs the typed text.
    void leavingAFieldRefreshesIt_data()
    {
        // clang-format off
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("to another field") << "txtFirstName" << true;
        QTest::newRow("to a query box") << "chkFirstName" << false;
        // clang-format on
    }
    void leavingAFieldRefreshesIt()
    {
        QFETCH(QString, target);
        QFETCH(bool, refreshed);
        addPersons();
        RecordWindow *w = f->open("Person");
        f->tick(w, "chkLastName");
        f->type(f->box(w, "txtLastName"), "Sm");
        QCOMPARE(w->ownRef().RecordID, u"1"_s);
        w->findChild<QWidget *>(target)->setFocus(Qt::MouseFocusReason);
        QCOMPARE(f->box(w, "txtLastName")->text(), refreshed ? u"Smith"_s : u"Sm"_s);
        QCOMPARE(stored("SELECT LastRead IS NOT NULL FROM Person WHERE RecordID = 1").toBool(), refreshed);
    }

    void noRefreshOfAChangedWindowOrADeletedRow()
    {
        addPersons();
        RecordWindow *w = f->open("Person", "2");
        // The row vanishes behind the open window, so a refresh on leaving the box would have
        // nothing to read. The text must stay and no message may appear.
        f->db().exec("DELETE FROM Person WHERE RecordID = 2");
        QLineEdit *first = f->box(w, "txtFirstName");
        first->setFocus(Qt::MouseFocusReason);
        first->setText("Bo");
        f->box(w, "txtLastName")->setFocus(Qt::MouseFocusReason);
        QCOMPARE(first->text(), u"Bo"_s);
        QVERIFY(f->dialogs.boxes().isEmpty());
    }

    void phoneMaskAsTyped()
    {
        RecordWindow *w = f->open("Person");
        QLineEdit *phone = f->box(w, "txtPhone1");
        // The mask is filled in while typing: ten digits make up the number, and the "x" is added
        // on its own to lead the extension.
        f->type(phone, "1234567890");
        QCOMPARE(phone->text(), u"(123)-456-7890 x"_s);
        f->type(phone, "9");
        QCOMPARE(phone->text(), u"(123)-456-7890 x9"_s);
        QLineEdit *second = f->box(w, "txtPhone2");
        // Of the 19 digits, ten go to the number and six to the extension; the last three, 789,
        // are dropped.
        f->type(second, "1234567890123456789");
        QCOMPARE(second->text(), u"(123)-456-7890 x123456"_s);
    }

    void digitFieldsRefuseOtherKeys()
    {
        RecordWindow *w = f->open("Item");
        QLineEdit *cost = f->box(w, "txtCost");
        // The letter, the minus and the point are refused one by one, so the digits around them
        // join to 250.
        f->type(cost, "25a-.0");
        QCOMPARE(cost->text(), u"250"_s);
        // Backspace is refused too, while Delete on a selection is let through. An emptied cost
        // turns into "0", because the field always holds a number.
        QTest::keyClick(cost, Qt::Key_Backspace);
        QCOMPARE(cost->text(), u"250"_s);
        cost->selectAll();
        QTest::keyClick(cost, Qt::Key_Delete);
        QCOMPARE(cost->text(), u"0"_s);
        // Pasted text is held to the same rule.
        cost->setText("5");
        cost->setCursorPosition(1);
        // An insertion is accepted or refused as a whole: "7x" adds nothing, not even its valid
        // digit.
        cost->insert("7x");
        QCOMPARE(cost->text(), u"5"_s);
        cost->insert("7");
        QCOMPARE(cost->text(), u"57"_s);
    }

    // Keys as X11 delivers them: most carry a text, control characters too.
    void digitFieldsKeepTheMeaningOfControlKeys_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("shown");
        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        QTest::newRow("Delete of the selected cost") << "Item" << "txtCost" << int(Qt::Key_Delete) << none
                                                     << "\x7f" << true << "0";
        // A zip code may be empty, unlike the cost in the row before, so deleting it leaves no
        // "0".
        QTest::newRow("Delete of the selected zip") << "Place" << "txtZipCode" << int(Qt::Key_Delete) << none
                                                    << "\x7f" << true << "";
        QTest::newRow("Delete in a tracking number") << "Action" << "txtRecordID" << int(Qt::Key_Delete) << none
                                                     << "\x7f" << true << "";
        QTest::newRow("Backspace") << "Place" << "txtZipCode" << int(Qt::Key_Backspace) << none << "\b" << false
                                   << "250";
        QTest::newRow("Ctrl+V") << "Place" << "txtZipCode" << int(Qt::Key_V) << ctrl << "\x16" << false << "250";
        QTest::newRow("Ctrl+X") << "Place" << "txtZipCode" << int(Qt::Key_X) << ctrl << "\x18" << true << "250";
        QTest::newRow("Ctrl+V without text") << "Place" << "txtZipCode" << int(Qt::Key_V) << ctrl << "" << false
                                             << "250";
        QTest::newRow("a letter") << "Place" << "txtZipCode" << int(Qt::Key_A) << none << "a" << false << "250";
        // U+FF17 counts as a digit in Unicode, but the fields take the ASCII digits alone.
        QTest::newRow("a full-width digit") << "Place" << "txtZipCode" << int(Qt::Key_unknown) << none
                                            << QString(QChar(0xff17)) << false << "250";
        QTest::newRow("a digit") << "Place" << "txtZipCode" << int(Qt::Key_7) << none << "7" << false << "2507";
        QTest::newRow("Ctrl+A selects") << "Place" << "txtZipCode" << int(Qt::Key_A) << ctrl << "\x01" << false
                                        << "250";
        // clang-format on
    }
    void digitFieldsKeepTheMeaningOfControlKeys()
    {
        QFETCH(QString, kind);
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, selected);
        QFETCH(QString, shown);
        RecordWindow *w = f->open(kind);
        QLineEdit *box = f->box(w, field);
        box->setFocus();
        box->setText("250");
        if (selected)
            box->selectAll();
        else
            box->setCursorPosition(3);
        // With a digit on the clipboard, a paste that got through would be visible as 2509. A
        // letter would be refused anyway and prove nothing.
        QApplication::clipboard()->setText("9");
        QTest::sendKeyEvent(QTest::Press, box, Qt::Key(key), text, modifiers);
        // The window's own handling of the release puts the caret at the end.
        if (QTest::currentDataTag() == u"Ctrl+A selects"_s)
            QCOMPARE(box->selectedText(), u"250"_s);
        QTest::sendKeyEvent(QTest::Release, box, Qt::Key(key), text, modifiers);
        QCOMPARE(box->text(), shown);
    }

    void digitFieldsPassEnterAndTab()
    {
        RecordWindow *w = f->open("Place");
        QLineEdit *zip = f->box(w, "txtZipCode");
        zip->setFocus();
        // The spy has to be connected before the key is sent. Enter and Tab carry the control
        // characters "\r" and "\t" as text, and a filter that looked only at the text would
        // swallow both.
        QSignalSpy entered(zip, &QLineEdit::returnPressed);
        QTest::sendKeyEvent(QTest::Click, zip, Qt::Key_Return, "\r", Qt::NoModifier);
        QCOMPARE(entered.size(), 1);
        QTest::sendKeyEvent(QTest::Click, zip, Qt::Key_Tab, "\t", Qt::NoModifier);
        QVERIFY(!zip->hasFocus());
    }

    void spinnersStepTheNumber()
    {
        RecordWindow *w = f->open("Action");
        QLineEdit *priority = f->box(w, "txtPriority");
        auto *spinner = w->findChild<QScrollBar *>("vsbPriority");
        priority->setText("5");
        // Clears whatever setting the text may have flagged, so that the Changed check below
        // speaks for the spinner step alone.
        w->setChanged(false);
        // A scroll bar's value falls towards its top, and the number runs the other way: a step up
        // (Sub) turns 5 into 6, and a step down (Add) turns 0 into -1.
        spinner->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(priority->text(), u"6"_s);
        QVERIFY(w->Changed());
        priority->setText("0");
        spinner->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(priority->text(), u"-1"_s);
        // An emptied number box shows 0 at once, as the cost box does.
        priority->clear();
        QCOMPARE(priority->text(), u"0"_s);
    }

    void calendarFillsTheButtonsField()
    {
        RecordWindow *w = f->open("Action");
        QTest::mouseClick(w->findChild<QPushButton *>("cmdDateCompletedEstimate"), Qt::LeftButton);
        auto *frame = w->findChild<QFrame *>("fraCalendar");
        QVERIFY(frame->isVisible());
        auto *calendar = w->findChild<QCalendarWidget *>("Calendar");
        // Day and month are both 3, so the stored date comes out the same whichever of the two the
        // locale writes first.
        const QDate march3(QDate::currentDate().year(), 3, 3);
        calendar->setSelectedDate(march3);
        // Selecting a date from code does not count as a click, so the signal is raised by hand to
        // pick the day.
        Q_EMIT calendar->clicked(march3);
        QVERIFY(!frame->isVisible());
        QVERIFY(!f->box(w, "txtDateCompletedEstimate")->text().isEmpty());
        // One calendar serves several date fields, so the neighbouring box is checked to show that
        // the pick went to the field of the button pressed.
        QCOMPARE(f->box(w, "txtDateStarted")->text(), QString());
        QVERIFY(w->Changed());
        QTest::mouseClick(w->findChild<QPushButton *>("cmdOk"), Qt::LeftButton);
        QCOMPARE(stored("SELECT DateCompletedEstimate FROM Action").toString(),
                 march3.toString("yyyy-MM-dd") + " 00:00:00");
    }

    // The shown calendar has the keyboard: arrows move the day, Enter picks
    // it; Tab stays among its own controls and nothing typed reaches the
    // boxes it covers; Esc hides it and keeps the window's edits.
    void calendarByKeyboard()
    {
        f->db().exec("INSERT INTO Item (RecordID, Name, ParentChild) VALUES (1, 'Computer', 0)");
        RecordWindow *w = f->open("Item", "1");
        auto *frame = w->findChild<QFrame *>("fraCalendar");
        auto *calendar = w->findChild<QCalendarWidget *>("Calendar");
        QLineEdit *name = f->box(w, "txtName");
        QLineEdit *date = f->box(w, "txtDate");
        auto *button = w->findChild<QPushButton *>("cmdDateStarted");
        const QDate today = QDate::currentDate();

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(frame->isVisible());
        QVERIFY(calendar->isAncestorOf(QApplication::focusWidget()));
        // Three moves, with one backwards, go past the ends of the tab order inside the frame,
        // where the focus could otherwise slip out to the covered boxes.
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Tab}) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QVERIFY2(frame->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(QApplication::focusWidget()->objectName()));
        }
        QTest::keyClicks(QApplication::focusWidget(), "Q");
        // A key sent to a covered box, as after a label's access key.
        QTest::keyClicks(name, "Z");
        QCOMPARE(name->text(), u"Computer"_s);
        QVERIFY(!w->Changed());
        QVERIFY(calendar->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!frame->isVisible());

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(calendar->isAncestorOf(QApplication::focusWidget()));
        // The start day is fixed explicitly, so that one press of Right is known to give the
        // following day.
        calendar->setSelectedDate(today);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(calendar->selectedDate(), today.addDays(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!frame->isVisible());
        QCOMPARE(date->text(), dateText(today.addDays(1)));
        QVERIFY(w->Changed());
        QVERIFY(!calendar->isAncestorOf(QApplication::focusWidget()));

        name->setFocus(Qt::MouseFocusReason);
        // Focus may leave the text selected or the caret elsewhere; moving it to the end makes the
        // "s" turn "Computer" into "Computers".
        name->end(false);
        QTest::keyClicks(name, "s");
        QTest::mouseClick(button, Qt::LeftButton);
        // The first Esc belongs to the calendar and hides it, leaving the typed name and the
        // picked date alone. The next Esc, with no calendar shown, empties the window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!frame->isVisible());
        QCOMPARE(name->text(), u"Computers"_s);
        QCOMPARE(date->text(), dateText(today.addDays(1)));
        QCOMPARE(w->ownRef().RecordID, u"1"_s);
        QVERIFY(!calendar->isAncestorOf(QApplication::focusWidget()));

        // Without the calendar Esc keeps its rule.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(name->text(), QString());
    }

    // Marking an action as completed by double click fills the estimate with the same date as
    // well.
    void doubleClickOnActualStampsBothDates()
    {
        RecordWindow *w = f->open("Action");
        QLineEdit *actual = f->box(w, "txtDateCompletedActual");
        QTest::mouseDClick(actual, Qt::LeftButton);
        QVERIFY(!actual->text().isEmpty());
        QCOMPARE(f->box(w, "txtDateCompletedEstimate")->text(), actual->text());
        QVERIFY(w->Changed());
    }

    void pendingMarker()
    {
        f->db().exec("INSERT INTO Action (RecordID, Name, ParentChild) VALUES (1, 'Call', 0)");
        RecordWindow *w = f->open("Action", "1");
        QLineEdit *actual = f->box(w, "txtDateCompletedActual");
        // A NULL completion date is shown as this marker text on a cyan ground. It is display text
        // only and must not be taken for a typed date.
        QCOMPARE(actual->text(), u"  Pending Completion"_s);
        const QFont formFont = f->box(w, "txtDateCompletedEstimate")->font();
        QCOMPARE(actual->palette().color(QPalette::Base), QColor(0, 255, 255));
        QCOMPARE(actual->font(), formFont);
        // An edit elsewhere makes Ok write the row. The marker is in the box at that time, and the
        // column still has to end up NULL.
        f->type(f->box(w, "txtName"), "s");
        QTest::mouseClick(w->findChild<QPushButton *>("cmdOk"), Qt::LeftButton);
        QVERIFY(stored("SELECT DateCompletedActual FROM Action").isNull());
        actual->setFocus();
        // A key in the box is enough to take the marker's colour away, even Shift, which types
        // nothing.
        QTest::keyClick(actual, Qt::Key_Shift);
        QCOMPARE(actual->palette().color(QPalette::Base), QColor(255, 255, 255));
        // The colour leaves the box in the form's font.
        QCOMPARE(actual->font(), formFont);
        QCOMPARE(actual->fontInfo().pointSizeF(), f->box(w, "txtDateCompletedEstimate")->fontInfo().pointSizeF());
    }

    void engineErrorKeepsWhatWasTyped()
    {
        addPersons();
        RecordWindow *w = f->open("Person", "1");
        // The file turns read-only under the running program.
        f->app().setDatabase(std::make_unique<Database>(f->app().database()->path(), Database::OpenMode::ReadOnly));
        f->type(f->box(w, "txtFirstName"), "nie");
        QTest::mouseClick(w->findChild<QPushButton *>("cmdOk"), Qt::LeftButton);
        QCOMPARE(f->dialogs.boxes().size(), 1);
        QVERIFY(f->dialogs.boxes().first().contains("readonly"));
        // The typed letters follow the stored "Ann". After the failed save they are still in the
        // box and the window stays open, so the user can try again.
        QCOMPARE(f->box(w, "txtFirstName")->text(), u"Annnie"_s);
        QVERIFY(w->isVisible());

        f->dialogs.answer(QMessageBox::Yes);
        QTest::mouseClick(w->findChild<QPushButton *>("cmdDelete"), Qt::LeftButton);
        // Three in all: the error from saving, the question before deleting and the error from
        // deleting. The window keeps its record, because the row still exists.
        QCOMPARE(f->dialogs.boxes().size(), 3);
        QCOMPARE(w->ownRef().RecordID, u"1"_s);
    }

    void costTheSpinnerCannotHoldIsLeftAlone()
    {
        f->db().exec("INSERT INTO Item (RecordID, Name, Cost, ParentChild) VALUES (1, 'Lamp', 25005000, 0), "
                     "(2, 'Car', 1234567890000, 0)");
        RecordWindow *w = f->open("Item", "1");
        // 25005000 divided by 10000 is 2500.5. A scroll bar holds whole numbers, so it cannot
        // carry the fraction; showing the row must neither round the box nor count as an edit.
        QCOMPARE(f->box(w, "txtCost")->text(), u"2500.5"_s);
        QVERIFY(!w->Changed());
        RecordWindow *car = f->open("Item", "2");
        QCOMPARE(f->box(car, "txtCost")->text(), u"123456789"_s);
        QTest::mouseClick(car->findChild<QPushButton *>("cmdOk"), Qt::LeftButton);
        // The value is far above the 32-bit range, so it is read as a 64-bit number. Ok without an
        // edit must leave it exact.
        QCOMPARE(stored("SELECT Cost FROM Item WHERE RecordID = 2").toLongLong(), 1234567890000);
    }

    void pictureTabLoadsTheRowsOwnPicture()
    {
        // Saving an image does not create missing folders, so the picture folder is made first.
        QDir().mkpath(f->app().paths().PictureDir);
        QImage red(8, 6, QImage::Format_RGB888);
        red.fill(Qt::red);
        QVERIFY(red.save(f->app().paths().PictureDir + "ann.bmp", "BMP"));
        // The column holds a folder and a file name joined by a backslash. The window shows the
        // file name alone, and the picture is found in the configured folder.
        f->db().exec("INSERT INTO Person (RecordID, FirstName, LastName, Picture, ParentChild) VALUES "
                     "(1, 'Ann', 'Smith', 'BMP\\ann.bmp', 0), (2, 'Bob', 'Smythe', NULL, 0)");
        RecordWindow *w = f->open("Person");
        f->tick(w, "chkLastName");
        f->type(f->box(w, "txtLastName"), "Smi");
        QCOMPARE(w->ownRef().RecordID, u"1"_s);
        auto *tabs = w->findChild<QTabWidget *>("tabPerson");
        auto *picture = w->findChild<QLabel *>("picPicture");
        QVERIFY(w->findChild<QPushButton *>("cmdDelete")->isVisible());
        // The tab is clicked and not set from code, so the switch takes the same path as a user's.
        // On the picture tab the Delete button gives way to the one for a new picture.
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(2).center());
        QCOMPARE(tabs->currentIndex(), 2);
        QVERIFY(w->PictureLoaded());
        QVERIFY(w->findChild<QPushButton *>("cmdNewPicture")->isVisible());
        QVERIFY(!w->findChild<QPushButton *>("cmdDelete")->isVisible());
        QCOMPARE(picture->pixmap().size(), QSize(8, 6));
        QCOMPARE(w->PictureName(), u"ann.bmp"_s);

        // Another row shown: its own picture state, never the last row's.
        f->box(w, "txtLastName")->setText("Smy");
        // Setting the text from code starts no lookup, so it is asked for directly. Bob has no
        // picture, and Ann's must disappear although the picture tab stays in front.
        w->LookupRecord("Smy");
        QCOMPARE(w->ownRef().RecordID, u"2"_s);
        QVERIFY(picture->pixmap().isNull());
        QVERIFY(w->PictureName().isEmpty());
    }

    void printButtonAndPrintScreenPrintTheStoredRecord()
    {
        addPersons();
        QTemporaryDir out;
        f->dialogs.printTo(PrintDestination{QString(), out.path()});
        RecordWindow *w = f->open("Person", "1");
        QTest::mouseClick(w->findChild<QPushButton *>("cmdPrint"), Qt::LeftButton);
        f->box(w, "txtFirstName")->setFocus();
        QTest::keyClick(f->box(w, "txtFirstName"), Qt::Key_Print);
        // One file comes from the button and one from the Print key; finding two also shows that
        // the second did not overwrite the first.
        QCOMPARE(QDir(out.path()).entryList({"*.pdf"}, QDir::Files).size(), 2);
        QVERIFY(f->dialogs.boxes().isEmpty());
    }

    void trackingNumberLooksUpByEquality()
    {
        f->db().exec("INSERT INTO Action (RecordID, Name, ParentChild) VALUES (1, 'One', 0), (12, 'Twelve', 0), "
                     "(120, 'Many', 0)");
        RecordWindow *w = f->open("Action");
        f->tick(w, "chkRecordID");
        QLineEdit *number = f->box(w, "txtRecordID");
        f->type(number, "1");
        QCOMPARE(f->box(w, "txtName")->text(), u"One"_s);
        // The box still holds the typed "1", so this key makes it "12" and the lookup moves from
        // record 1 to record 12. Record 120 begins with the same digits and must not be taken.
        f->type(number, "2");
        QCOMPARE(f->box(w, "txtName")->text(), u"Twelve"_s);
        QVERIFY(!w->Changed());
    }
};

// Supplies a main function with a QApplication, which the widgets need. The moc output is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestRecordWindows)
#include "test_record_windows.moc"
