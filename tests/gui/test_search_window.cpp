/*
 * Drives the Search window, the linking of records by drag and drop, and the relation dialog
 * against a database that each test fills itself. A test usually calls seed(), opens windows
 * through the fixture, queues the answers its dialogs will need, acts on the widgets, and then
 * compares the list texts, the tables and the recorded message boxes. The answers must be queued
 * before the action, because the questions come up while it runs. Drops are tested both through
 * DropOnto() and through hand-made drag events, and the drag's data format is tested separately.
 */
#include "RecordWindowFixture.h"

#include "browse/SearchWindow.h"
#include "print/Printing.h"
#include "relations/DropLink.h"
#include "widgets/FunctionKeys.h"

#include <QDir>

#include <QListView>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>

#include "relations/DragLink.h"
#include "relations/RelationDialog.h"
#include "widgets/Twips.h"

#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>

using namespace Qt::StringLiterals;

using namespace tovaro;

class TestSearchWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RecordWindowFixture> f;

    // Gives the rows in the order shown, the leading ".." included, so comparisons check sorting
    // as well as content.
    static QStringList texts(QWidget *search)
    {
        QStringList all;
        QAbstractItemModel *model = search->findChild<QListView *>("lstSearch")->model();
        for (int row = 0; row < model->rowCount(); ++row)
            all << model->index(row, 0).data().toString();
        return all;
    }
    // Replaces the selection with the rows whose text is in entries. A text that matches no row is
    // passed over silently, so entries must be spelled exactly as the list shows them.
    static void select(QWidget *search, const QStringList &entries, const QString &current = {})
    {
        auto *list = search->findChild<QListView *>("lstSearch");
        list->clearSelection();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (entries.contains(index.data().toString()))
                list->selectionModel()->select(index, QItemSelectionModel::Select);
            // NoUpdate moves the current row without touching the selection just built, so a test
            // can make the two differ.
            if (index.data().toString() == current)
                list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
    }
    static void doubleClick(QWidget *search, const QString &entry)
    {
        auto *list = search->findChild<QListView *>("lstSearch");
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data().toString() == entry) {
                list->setCurrentIndex(index);
                // The signal is emitted directly, so no mouse position is needed. The loop must
                // end here, since the handler may refill the model and leave index and the row
                // count out of date.
                Q_EMIT list->doubleClicked(index);
                return;
            }
        }
        // QFAIL records the failure and returns from this helper only; the calling test runs on.
        QFAIL(qPrintable("no entry " + entry));
    }
    void click(QWidget *w, const char *button)
    {
        QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton);
    }
    // A Search window's selection dropped as its drag carries it.
    void dropSelection(QWidget *search, const WindowRef &target)
    {
        // The records are read from the window at the moment of the drop, so the selection must be
        // made beforehand.
        auto *window = static_cast<SearchWindow *>(search);
        DropOnto(f->app(), window->ownRef(), target, window->selectedRecords());
    }

    // Ann (5) is a child of Bob (15) through the "Parent - 15" link, and her ParentChild is 1. Bob
    // also has a link to the place Home, while Cy (9) and Office (2) have no links. Many tests
    // below depend on these numbers and on there being one row in each link table.
    void seed()
    {
        f->db().exec("INSERT INTO Person (RecordID, FirstName, MiddleName, LastName, ParentChild) VALUES "
                     "(5, 'Ann', '', 'Smith', 1), (15, 'Bob', '', 'Jones', 0), (9, 'Cy', '', 'Stone', 0);"
                     "INSERT INTO Place (RecordID, Name, ParentChild) VALUES (1, 'Home', 0), (2, 'Office', 0);"
                     "INSERT INTO Person_Person (IDFrom, IDTo, Relation) VALUES (5, 15, 'Parent - 15');"
                     "INSERT INTO Person_Place (IDFrom, IDTo, Relation) VALUES (15, 1, 'Home');");
    }

private Q_SLOTS:
    // Runs before each row of a data-driven test too, so every row starts with a new fixture and
    // may change the database freely.
    void init()
    {
        f = std::make_unique<RecordWindowFixture>();
        // Assigned after the fixture is built, so the tests start from default settings whatever
        // its construction left there.
        f->app().settings() = Settings{};
    }
    void cleanup() { f.reset(); }

    void kindViewWalksAlongRelations()
    {
        seed();
        QWidget *search = f->openKindSearch("Person");
        QCOMPARE(search->windowTitle(), u"Relations to type (Person)"_s);
        // The two spaces stand around an empty middle name. Ann is absent although she is a
        // Person: with ParentChild 1 she shows up only under Bob.
        QCOMPARE(texts(search), QStringList({"..", "Person - Bob  Jones", "Person - Cy  Stone"}));

        doubleClick(search, "Person - Bob  Jones");
        QCOMPARE(search->windowTitle(), u"Relations to (Bob Jones)"_s);
        // Links are followed from both ends: the row runs from Ann to Bob, yet she is listed under
        // him. In the Place entry the first Home is the relation and the second the name.
        QCOMPARE(texts(search), QStringList({"..", "Person - Ann  Smith", "Place - Home - Home"}));
        doubleClick(search, "Person - Ann  Smith");
        // Seen from Ann, the stored relation "Parent - 15" is shown as "Parent", without the
        // number.
        QCOMPARE(texts(search), QStringList({"..", "Person - Parent - Bob  Jones"}));
        auto *window = static_cast<SearchWindow *>(search);
        // The trail counts the views walked through: the kind is 1, Bob 2 and Ann 3.
        QCOMPARE(window->TrailLevel(), 3);

        doubleClick(search, "..");
        doubleClick(search, "..");
        QCOMPARE(window->TrailLevel(), 1);
        // At the first level ".." has nowhere to go back to, so the level stays at 1 and the list
        // stays as it was.
        doubleClick(search, "..");
        QCOMPARE(window->TrailLevel(), 1);
        QCOMPARE(texts(search), QStringList({"..", "Person - Bob  Jones", "Person - Cy  Stone"}));
    }

    void aRecordWithoutLinksGivesWayToItsWindow()
    {
        seed();
        QWidget *search = f->openKindSearch("Person");
        QPointer<QWidget> guard(search);
        doubleClick(search, "Person - Cy  Stone");
        // The guard turns null when the window is destroyed. Deletion may wait for the event loop,
        // so this polls instead of checking once.
        QTRY_VERIFY(guard.isNull());
        const QList<QWidget *> open = f->app().registry().openWindows();
        // Cy has no relations to list, so the Search window is gone and his record window is the
        // one left.
        QCOMPARE(open.size(), 1);
        QCOMPARE(f->box(open.first(), "txtFirstName")->text(), u"Cy"_s);
    }

    void openRecord_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("opened");
        QTest::addColumn<bool>("stays");
        QTest::newRow("none") << QStringList() << QString() << 0 << true;
        QTest::newRow("only ..") << QStringList{".."} << ".." << 0 << true;
        QTest::newRow("one") << QStringList{"Person - Bob  Jones"} << "Person - Bob  Jones" << 1 << false;
        // Three entries are selected but two windows open, because ".." names no record. Its being
        // the current entry does not hold back the other two.
        QTest::newRow("three with ..") << QStringList{"..", "Person - Bob  Jones", "Person - Cy  Stone"} << ".." << 2
                                       << false;
        // clang-format on
    }
    void openRecord()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, current);
        QFETCH(int, opened);
        QFETCH(bool, stays);
        seed();
        QWidget *search = f->openKindSearch("Person");
        QPointer<QWidget> guard(search);
        select(search, selected, current);
        click(search, "cmdOpen");
        // Gives queued events a turn before the windows are counted.
        QTest::qWait(0);
        int records = 0;
        // The registry lists Search windows as well, so the cast picks out the record windows.
        for (QWidget *w : f->app().registry().openWindows())
            records += qobject_cast<RecordWindow *>(w) ? 1 : 0;
        QCOMPARE(records, opened);
        if (stays)
            QVERIFY(guard && guard->isVisible());
        else
            QTRY_VERIFY(guard.isNull() || !guard->isVisible());
    }

    void deleteLinkDeletesNothingInAKindView()
    {
        seed();
        QWidget *search = f->openKindSearch("Person");
        // Bob has a row in both link tables, so a deletion in either would change the counts
        // below. Even with Yes queued, both must stay at 1.
        select(search, {"Person - Bob  Jones"});
        f->dialogs.answer(QMessageBox::Yes);
        click(search, "cmdDeleteLink");
        QCOMPARE(f->db().scalar("SELECT count(*) FROM Person_Place").toInt(), 1);
        QCOMPARE(f->db().scalar("SELECT count(*) FROM Person_Person").toInt(), 1);
    }

    void deleteLinkInARecordView()
    {
        seed();
        QWidget *search = f->openKindSearch("Person");
        doubleClick(search, "Person - Bob  Jones");
        select(search, {"Person - Ann  Smith"});
        f->dialogs.answer(QMessageBox::Yes);
        click(search, "cmdDeleteLink");
        QCOMPARE(f->db().scalar("SELECT count(*) FROM Person_Person").toInt(), 0);
        // Removing the parent link also clears the child's mark. Were it left at 1, Ann would stay
        // out of the Person list with no parent to find her under.
        QCOMPARE(f->db().scalar("SELECT ParentChild FROM Person WHERE RecordID = 5").toInt(), 0);
        // The list is refilled as part of the deletion, without a new activation.
        QCOMPARE(texts(search), QStringList({"..", "Place - Home - Home"}));
    }

    // Activated again, the window reads the list anew only when something it
    // shows may have changed: any write, through the program's connection or
    // another, the order of a Person's name parts, the locale.
    void activationRefillsOnlyAfterAChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("shown");
        const QStringList before{"..", "Person - Bob  Jones", "Person - Cy  Stone"};
        // Rob sorts after Cy where Bob came before him, so a refill shows in the order as well as
        // in the name.
        const QStringList renamed{"..", "Person - Cy  Stone", "Person - Rob  Jones"};
        QTest::newRow("nothing") << u"nothing"_s << before;
        QTest::newRow("own write") << u"own"_s << renamed;
        QTest::newRow("another connection") << u"other"_s << renamed;
        QTest::newRow("another program") << u"sqlite3"_s << renamed;
        // With FirstNameSort off, the last name leads and the entries sort by it. The trailing
        // space precedes the empty middle name.
        QTest::newRow("first name sort") << u"setting"_s
                                         << QStringList{"..", "Person - Jones Bob ", "Person - Stone Cy "};
        // The texts stay the same here, but a refill is still expected, since another locale could
        // sort them differently. The test tells this row from "nothing" by the reset count alone.
        QTest::newRow("locale") << u"locale"_s << before;
    }
    void activationRefillsOnlyAfterAChange()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, shown);
        seed();
        QWidget *search = f->openKindSearch("Person");
        auto *list = search->findChild<QListView *>("lstSearch");
        select(search, {"Person - Cy  Stone"});
        // Each refill resets the model, so counting resets shows whether the list was read again
        // even when its texts come out equal.
        QSignalSpy refills(list->model(), &QAbstractItemModel::modelReset);
        // Takes the activation away from the Search window, so that activateWindow() below really
        // is a change.
        f->open("Place", "1");
        refills.clear(); // the record window's own reads are no change

        const QString rename = u"UPDATE Person SET FirstName = 'Rob' WHERE RecordID = 15"_s;
        if (change == u"own") {
            f->db().exec(rename);
        } else if (change == u"other") {
            // A second connection to the same file: the program's own connection does not carry
            // this write and has to notice it from outside.
            Database other(f->db().path());
            other.exec(rename);
        } else if (change == u"sqlite3") {
            QProcess sqlite;
            // Needs the sqlite3 command-line program on the search path. If it cannot start,
            // waitForFinished() returns false and the row fails.
            sqlite.start(u"sqlite3"_s, {f->db().path(), rename});
            QVERIFY(sqlite.waitForFinished());
            QCOMPARE(sqlite.exitCode(), 0);
        } else if (change == u"setting") {
            f->app().settings().FirstNameSort = false;
        } else if (change == u"locale") {
            QLocale::setDefault(QLocale(u"en_US"_s));
        }
        search->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(search));
        // The default locale belongs to the whole process, so it is set back before the
        // comparisons, which leave the test when they fail.
        QLocale::setDefault(QLocale::c());

        QCOMPARE(texts(search), shown);
        // Both directions are checked at once: no reset when nothing changed, and at least one in
        // every other row.
        QCOMPARE(refills.isEmpty(), change == u"nothing");
        // Unchanged, the list keeps what the user selected in it.
        if (change == u"nothing")
            QCOMPARE(static_cast<SearchWindow *>(search)->selectedEntries().size(), 1);
    }

    // The open-action lists are no view of the trail: an activation returns to it.
    void activationLeavesTheOpenActionLists()
    {
        f->db().exec("INSERT INTO Action (RecordID, Name, DateStarted, ParentChild) VALUES "
                     "(1, 'Call', datetime('now', 'localtime', '-1 hour'), 0)");
        QWidget *search = f->openKindSearch("Action");
        doubleClick(search, "Action - **Non-Completed Actions");
        // The three are "..", the actions beyond the normal time and those within it.
        QCOMPARE(texts(search).size(), 3);
        f->open("Place");
        search->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(search));
        QCOMPARE(texts(search), QStringList({"..", "Action - **Call - 1", "Action - **Non-Completed Actions"}));
    }

    void actionHeadingLeadsToTheOpenActionLists()
    {
        // One action began an hour ago and the other 100 hours ago, so they fall on different
        // sides of the completion limit. The times are relative to now, which keeps the test
        // independent of the day it runs.
        f->db().exec("INSERT INTO Action (RecordID, Name, DateStarted, ParentChild) VALUES "
                     "(1, 'Call', datetime('now', 'localtime', '-1 hour'), 0), "
                     "(2, 'Write', datetime('now', 'localtime', '-100 hours'), 0)");
        QWidget *search = f->openKindSearch("Action");
        // The number at the end of an action's entry is its RecordID: Call is 1 and Write is 2.
        QCOMPARE(texts(search), QStringList({"..", "Action - **Call - 1", "Action - **Non-Completed Actions",
                                             "Action - **Write - 2"}));
        doubleClick(search, "Action - **Non-Completed Actions");
        QCOMPARE(texts(search), QStringList({"..", "Actions Beyond The Normal Completion Time",
                                             "Actions Within The Normal Completion Time"}));
        doubleClick(search, "Actions Beyond The Normal Completion Time");
        QCOMPARE(texts(search), QStringList({"..", "Action - **Write - 2"}));
        // One step leads from the inner list straight back to the kind view and not to the two
        // headings, since these lists leave no level on the trail.
        doubleClick(search, "..");
        QCOMPARE(search->windowTitle(), u"Relations to type (Action)"_s);
        QCOMPARE(texts(search).size(), 4);
    }

    void dropAsksAndLinks()
    {
        seed();
        RecordWindow *person = f->open("Person", "9");
        RecordWindow *place = f->open("Place", "2");
        f->dialogs.answerRelation(u"Friend"_s);
        DropOnto(f->app(), person->ownRef(), place->ownRef());
        // "Home" is the relation already stored between a person and a place. The default given to
        // value() keeps a missing question a failed comparison instead of an access past the end.
        QCOMPARE(f->dialogs.asked(Asked::Kind::Relation).value(0, Asked(Asked::Kind::Relation)).choices,
                 QStringList{"Home"});
        QCOMPARE(f->db().scalar("SELECT Relation FROM Person_Place WHERE IDFrom = 9 AND IDTo = 2").toString(),
                 u"Friend"_s);
        QVERIFY(f->dialogs.boxes().isEmpty());
    }

    void dropRules_data()
    {
        // clang-format off
        QTest::addColumn<QString>("rule");
        QTest::newRow("onto its own window") << "own";
        QTest::newRow("onto an empty window") << "empty";
        QTest::newRow("a source deleted meanwhile") << "gone";
        // clang-format on
    }
    void dropRules()
    {
        QFETCH(QString, rule);
        seed();
        RecordWindow *person = f->open("Person", "9");
        QPointer<RecordWindow> guard(person);
        // "own" drops the window on itself, "empty" onto a Place window without a record, and
        // "gone" onto a proper target whose source is deleted below.
        RecordWindow *target = rule == "own" ? person : f->open("Place", rule == "empty" ? QString() : "2");
        if (rule == "gone") {
            f->dialogs.answerRelation(u"Friend"_s);
            // Deleted behind the open window, which still shows the record and still offers its
            // number as the source.
            f->db().exec("DELETE FROM Person WHERE RecordID = 9");
        }
        DropOnto(f->app(), person->ownRef(), target->ownRef());
        QCOMPARE(f->db().scalar("SELECT count(*) FROM Person_Place").toInt(), 1);
        // The first two rules are settled before the user is asked. A missing source comes to
        // light only after the question, so there it is asked once.
        QCOMPARE(f->dialogs.asked(Asked::Kind::Relation).size(), rule == "gone" ? 1 : 0);
        // The window whose record has vanished closes itself, with no message box.
        if (rule == "gone")
            QTRY_VERIFY(guard.isNull());
        QVERIFY(f->dialogs.boxes().isEmpty());
    }

    void dropOfASearchSelection()
    {
        seed();
        RecordWindow *place = f->open("Place", "2");
        QWidget *search = f->openKindSearch("Person");
        select(search, {"..", "Person - Bob  Jones", "Person - Cy  Stone"});
        f->dialogs.answerRelation(u"Visitor"_s);
        // Kept to show that linking several records leaves the registry's current record as it
        // found it.
        const WindowRef before = f->app().registry().CurrentRecord();
        dropSelection(search, place->ownRef());
        // One answer serves the whole selection: Bob and Cy both become "Visitor", and ".." adds
        // no row.
        QCOMPARE(f->dialogs.asked(Asked::Kind::Relation).size(), 1);
        QVERIFY(f->dialogs.asked(Asked::Kind::Relation).first().choices.contains("..Child (Special).."));
        QCOMPARE(f->db().scalar("SELECT count(*) FROM Person_Place WHERE IDTo = 2 AND Relation = 'Visitor'").toInt(),
                 2);
        QCOMPARE(f->app().registry().CurrentRecord(), before);
        QVERIFY(f->dialogs.boxes().isEmpty());
    }

    void aPressOnTheSelectionKeepsItForTheDrag()
    {
        seed();
        QWidget *search = f->openKindSearch("Person");
        auto *list = search->findChild<QListView *>("lstSearch");
        // Gives the centre of a row in viewport coordinates, which is why the mouse events go to
        // the viewport and not to the list.
        const auto at = [list](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at(2));
        QCOMPARE(list->selectionModel()->selectedRows().size(), 3);

        // A plain press in a multiple selection would normally reduce it to the pressed row. The
        // window puts that off until the release, or a drag could carry one record at most.
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, at(1));
        QCOMPARE(static_cast<SearchWindow *>(search)->selectedEntries().size(), 3);
        // One pixel each way is well below Qt's default drag distance of 10, so the press counts
        // as neither a drag nor a finished click.
        QTest::mouseMove(list->viewport(), at(1) + QPoint(1, 1));
        QCOMPARE(list->selectionModel()->selectedRows().size(), 3);
        QVERIFY(DragLink::DragMouseDown(f->app(), Qt::LeftButton));
        // Released without a drag, the press becomes an ordinary click: of the three rows only row
        // 1 stays selected, and it becomes current.
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at(1));
        const QList<SearchEntry> kept = static_cast<SearchWindow *>(search)->selectedEntries();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().text, u"Person - Bob  Jones"_s);
        QCOMPARE(list->currentIndex().row(), 1);

        // A press outside the selection chooses that entry at once.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at(2));
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, at(0));
        QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at(0));
    }

    void childChoiceMakesTheDraggedRecordAChild()
    {
        seed();
        RecordWindow *child = f->open("Person", "9");
        RecordWindow *parent = f->open("Person", "15");
        f->dialogs.answerRelation(u"..Child (Special).."_s);
        DropOnto(f->app(), child->ownRef(), parent->ownRef());
        // The special choice is not stored as worded. It becomes "Parent - " and the target's
        // number, 15, in a row that runs from the dragged child to the parent.
        QCOMPARE(f->db().scalar("SELECT Relation FROM Person_Person WHERE IDFrom = 9 AND IDTo = 15").toString(),
                 u"Parent - 15"_s);
        // The link and the child's mark are written together; the kind view relies on the mark to
        // leave children out.
        QCOMPARE(f->db().scalar("SELECT ParentChild FROM Person WHERE RecordID = 9").toInt(), 1);
    }

    void entriesNamingTheTargetAreSkipped()
    {
        seed();
        RecordWindow *bob = f->open("Person", "15");
        QWidget *search = f->openKindSearch("Person");
        // Bob's own window is the target, so his entry would link him to himself. It is skipped
        // without stopping Cy's.
        select(search, {"Person - Bob  Jones", "Person - Cy  Stone"});
        f->dialogs.answerRelation(u"Cousin"_s);
        dropSelection(search, bob->ownRef());
        QCOMPARE(f->dialogs.asked(Asked::Kind::Relation).size(), 1);
        const QStringList offered = f->dialogs.asked(Asked::Kind::Relation).first().choices;
        // Between two Persons both special choices are offered along with the stored relations.
        QVERIFY(offered.contains("..Child (Special).."));
        QVERIFY(offered.contains("..Employee (Special).."));
        QCOMPARE(f->db().scalar("SELECT count(*) FROM Person_Person WHERE Relation = 'Cousin'").toInt(), 1);
        QCOMPARE(f->db().scalar("SELECT IDFrom FROM Person_Person WHERE Relation = 'Cousin'").toInt(), 9);
    }

    void aSelectionWithoutRecordsReportsTheFailure()
    {
        seed();
        RecordWindow *place = f->open("Place", "1");
        QWidget *search = f->openKindSearch("Person");
        select(search, {".."});
        // An answer is queued so that the failure comes from the lack of records and not from a
        // cancelled question.
        f->dialogs.answerRelation(u"Visitor"_s);
        dropSelection(search, place->ownRef());
        QCOMPARE(f->dialogs.boxes(), QStringList{"Relation Failed to be Established"});
    }

    void dragStartsOnlyFromAShownRecordOutsideTheBoxes()
    {
        seed();
        RecordWindow *empty = f->open("Person");
        // The tab bar is neither a text box nor a check box, so focus does not stand in the way
        // and the missing record alone prevents the drag.
        empty->findChild<QTabWidget *>("tabPerson")->tabBar()->setFocus();
        QVERIFY(!DragLink::DragMouseDown(f->app(), Qt::LeftButton));

        RecordWindow *shown = f->open("Person", "9");
        shown->findChild<QTabWidget *>("tabPerson")->tabBar()->setFocus();
        // With a record shown and the same focus, the left button may start a drag and the right
        // one may not.
        QVERIFY(DragLink::DragMouseDown(f->app(), Qt::LeftButton));
        QVERIFY(!DragLink::DragMouseDown(f->app(), Qt::RightButton));
        // Focus in a box rules out dragging, as the mouse is then needed for the box itself, such
        // as for selecting text.
        f->box(shown, "txtFirstName")->setFocus();
        QVERIFY(!DragLink::DragMouseDown(f->app(), Qt::LeftButton));
        f->check(shown, "chkFirstName")->setFocus();
        QVERIFY(!DragLink::DragMouseDown(f->app(), Qt::LeftButton));
    }

    void rightButtonBringsTheSearchWindowBack()
    {
        seed();
        RecordWindow *person = f->open("Person", "15");
        QWidget *search = f->app().registry().OpenSearchWindow();
        QVERIFY(search);
        search->move(600, 500);
        // Both windows are moved after the search was opened, so the expected place can only come
        // from the record window's present position, 300 twips right and down of it.
        person->move(TwipsToPixels(QPoint(3000, 1500)));
        QTest::mouseClick(search->findChild<QListView *>("lstSearch")->viewport(), Qt::RightButton);
        QCOMPARE(search->pos(), person->pos() + TwipsToPixels(QPoint(300, 300)));
    }

    void insertAndDeleteKeys()
    {
        seed();
        QWidget *search = f->openKindSearch("Place");
        QPointer<QWidget> guard(search);
        auto *list = search->findChild<QListView *>("lstSearch");
        list->setFocus();
        // With No the window stays open and unchanged, ready for the Insert key that follows.
        f->dialogs.answer(QMessageBox::No);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(f->dialogs.boxes(), QStringList{"Are you sure you want to Delete this link ?"});
        QTest::keyClick(list, Qt::Key_Insert);
        // Insert replaces the Search window with a record window of the kind it listed.
        QTRY_VERIFY(guard.isNull());
        bool placeWindow = false;
        for (QWidget *w : f->app().registry().openWindows())
            placeWindow |= w->objectName() == u"frmPlace"_s;
        QVERIFY(placeWindow);
    }

    void printRecordPrintsTheSelection()
    {
        seed();
        // The directory is removed with its contents at the end of the test, so the files must be
        // counted before then.
        QTemporaryDir out;
        f->dialogs.printTo(PrintDestination{QString(), out.path()});
        QWidget *search = f->openKindSearch("Person");
        select(search, {"Person - Bob  Jones"});
        click(search, "cmdPrint");
        // The click may have moved the focus to the button, while the key is sent to the list.
        search->findChild<QListView *>("lstSearch")->setFocus();
        QTest::keyClick(search->findChild<QListView *>("lstSearch"), Qt::Key_Print);
        // One file comes from the button and one from the Print key, so the second must get a name
        // of its own and not overwrite the first.
        QCOMPARE(QDir(out.path()).entryList({"*.pdf"}, QDir::Files).size(), 2);
    }

    void functionKeysReachEveryWindow_data()
    {
        // clang-format off
        QTest::addColumn<QString>("window");
        QTest::newRow("record window") << "record";
        QTest::newRow("Search window") << "search";
        // clang-format on
    }
    void functionKeysReachEveryWindow()
    {
        QFETCH(QString, window);
        seed();
        // The typed command is saved in this table's F5Function column, so a row has to exist
        // before the key is pressed.
        f->db().exec("INSERT INTO Initialization (Version, Wallpaper, FirstNameSort, OpenActionLimitHours) "
                     "VALUES ('1.7', 0, 1, 72)");
        QWidget *w = window == "record" ? static_cast<QWidget *>(f->open("Person", "9")) : f->openKindSearch("Person");
        QWidget *target = window == "record" ? static_cast<QWidget *>(f->box(w, "txtFirstName"))
                                             : w->findChild<QListView *>("lstSearch");
        target->setFocus();
        // The process number keeps runs at the same time apart. A file left by an earlier process
        // with that number is removed first, or it would pass for a result.
        const QString ran = QDir::temp().filePath(u"tovaro-f5-%1"_s.arg(QCoreApplication::applicationPid()));
        QFile::remove(ran);
        // No command is set for F5 yet, so the key asks for one, runs it and remembers it. touch
        // leaves a file as proof.
        f->dialogs.answerInput(u"touch "_s + ran);
        QTest::keyClick(target, Qt::Key_F5);
        // The command runs as a process of its own, so its file may appear some time after the
        // key.
        QTRY_VERIFY(QFile::exists(ran));
        QFile::remove(ran);
        QCOMPARE(f->db().scalar("SELECT F5Function FROM Initialization").toString(), u"touch "_s + ran);
        QTest::keyClick(target, Qt::Key_F3);
        QTRY_VERIFY(w->isMinimized());
    }

    void relationDialog_data()
    {
        // clang-format off
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("relation");
        QTest::addColumn<bool>("closed");
        QTest::newRow("OK") << "Neighbour" << "cmdOK" << "Neighbour" << true;
        QTest::newRow("Cancel") << "Neighbour" << "cmdCancel" << "" << true;
        // The limit is inclusive: 50 characters are taken. With 51 the dialog stays open, shows
        // one message, keeps the typed text for correction and reports no relation.
        QTest::newRow("50 characters") << QString(50, u'x') << "cmdOK" << QString(50, u'x') << true;
        QTest::newRow("51 characters stay") << QString(51, u'x') << "cmdOK" << "" << false;
        // clang-format on
    }
    void relationDialog()
    {
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, relation);
        QFETCH(bool, closed);
        RelationDialog dialog(f->app(), {"Home", "Work"});
        dialog.show();
        auto *combo = dialog.findChild<QComboBox *>("cboRelation");
        QCOMPARE(combo->count(), 2);
        combo->setEditText(typed);
        QTest::mouseClick(dialog.findChild<QPushButton *>(button), Qt::LeftButton);
        // After Cancel the typed text is still in the box, but relation() gives nothing, so
        // callers can take an empty result as no choice.
        QCOMPARE(dialog.relation(), relation);
        QCOMPARE(!dialog.isVisible(), closed);
        if (!closed) {
            QCOMPARE(combo->currentText(), typed);
            QCOMPARE(f->dialogs.boxes().size(), 1);
        }
    }

    void relationIsWhatWasTypedOrPicked_data()
    {
        // clang-format off
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("picked");
        QTest::addColumn<QString>("relation");
        // -1 means that nothing is picked from the list and the typed text stands alone.
        QTest::newRow("a prefix of a known relation") << "Ho" << -1 << "Ho";
        QTest::newRow("a known relation in another case") << "own" << -1 << "own";
        QTest::newRow("a known relation typed whole") << "Home" << -1 << "Home";
        QTest::newRow("a known relation typed whole in another case") << "home" << -1 << "home";
        QTest::newRow("a listed relation picked") << "" << 1 << "Owner";
        // clang-format on
    }
    void relationIsWhatWasTypedOrPicked()
    {
        QFETCH(QString, typed);
        QFETCH(int, picked);
        QFETCH(QString, relation);
        RelationDialog dialog(f->app(), {"Home", "Owner"});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *combo = dialog.findChild<QComboBox *>("cboRelation");
        combo->setFocus();
        // Typed key by key, because Qt completes an editable box on key input and not on
        // setEditText(). Its usual completion ignores case and would turn "Ho" into "Home" and
        // "own" into "Owner"; the text must stay as typed.
        QTest::keyClicks(combo, typed);
        if (picked >= 0)
            combo->setCurrentIndex(picked);
        // Checked before OK as well, so that a change made while typing is told apart from one
        // made on accepting.
        QCOMPARE(combo->currentText(), relation);
        QTest::mouseClick(dialog.findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
        QCOMPARE(dialog.relation(), relation);
    }

    void relationDialogCloseBoxChoosesNothing()
    {
        RelationDialog dialog(f->app(), {"Home"});
        dialog.show();
        // The text is valid and would be accepted by OK, so the empty result is due to the closing
        // alone.
        dialog.findChild<QComboBox *>("cboRelation")->setEditText("Home");
        dialog.close();
        QVERIFY(dialog.relation().isEmpty());
    }

    void aDragCarriesItsSource()
    {
        const WindowRef source{"Person", 3, "12"};
        // The data belongs to the caller until a drag takes it over; here none does, so the
        // pointer must delete it.
        std::unique_ptr<QMimeData> data(DragLink::mimeDataFor(source));
        QCOMPARE(DragLink::sourceOf(data.get()), std::optional<WindowRef>(source));
        QMimeData text;
        text.setText("12");
        // Plain text is refused even when it looks like a record number; only data in the
        // program's own format names a source.
        QVERIFY(!DragLink::sourceOf(&text));
    }

    void aDragCarriesTheSelectedRecords_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<QList<WindowRef>>("read");
        // One record a line, the kind and the number parted by a space. The slot is not written,
        // so it reads back as 0.
        QTest::newRow("two") << QByteArray("Person 12\nPlace 3")
                             << QList<WindowRef>{{"Person", 0, "12"}, {"Place", 0, "3"}};
        QTest::newRow("none") << QByteArray() << QList<WindowRef>();
        // A single bad line voids the whole list: "Person 12" is valid by itself but is not
        // returned beside "Search 3".
        QTest::newRow("no record kind") << QByteArray("Person 12\nSearch 3") << QList<WindowRef>();
        QTest::newRow("no number") << QByteArray("Person twelve") << QList<WindowRef>();
        QTest::newRow("more than a reference") << QByteArray("Person 12 3") << QList<WindowRef>();
    }
    void aDragCarriesTheSelectedRecords()
    {
        QFETCH(QByteArray, records);
        QFETCH(QList<WindowRef>, read);
        QMimeData data;
        data.setData(DragLink::RecordsMimeType, records);
        QCOMPARE(DragLink::recordsOf(&data), read);
        // Valid records must also write back to the very same bytes, so both directions agree on
        // the format. Empty results are left out, as a refused text cannot be restored from them.
        if (!read.isEmpty()) {
            std::unique_ptr<QMimeData> written(DragLink::mimeDataFor(WindowRef{"Search", 1, {}}, read));
            QCOMPARE(written->data(DragLink::RecordsMimeType), records);
        }
    }

    // The drop needs no look at the window the drag came from: the records
    // travel in the drag, and a window closed meanwhile changes nothing.
    void aDropOfASearchSelectionLinksWhatTheDragCarried()
    {
        seed();
        RecordWindow *place = f->open("Place", "2");
        QWidget *search = f->openKindSearch("Person");
        select(search, {"..", "Person - Bob  Jones", "Person - Cy  Stone"});
        std::unique_ptr<QMimeData> data(search->findChild<DragLink *>()->dragData());
        // The records follow the list's order, Bob (15) before Cy (9), and ".." is left out.
        QCOMPARE(DragLink::recordsOf(data.get()), (QList<WindowRef>{{"Person", 0, "15"}, {"Person", 0, "9"}}));
        // Taken while the window still exists, as it is deleted before the drop.
        const WindowRef source = static_cast<SearchWindow *>(search)->ownRef();
        QCOMPARE(DragLink::sourceOf(data.get()), std::optional<WindowRef>(source));
        delete search;
        f->dialogs.answerRelation(u"Visitor"_s);
        QWidget *onto = f->box(place, "txtName");
        // The events go to the window itself, so the centre of the text box is converted into the
        // window's coordinates.
        const QPoint at = onto->mapTo(place, onto->rect().center());
        QDragEnterEvent enter(at, Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(place, &enter);
        // Qt delivers a drop only where the drag was accepted. Events sent by hand skip that rule,
        // so it is checked here.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(place, &drop);
        // Polled, since the link may be made only after the drop event has returned.
        QTRY_COMPARE(
            f->db().scalar("SELECT count(*) FROM Person_Place WHERE IDTo = 2 AND Relation = 'Visitor'").toInt(), 2);
        QVERIFY(f->dialogs.boxes().isEmpty());
    }

    void aDropOnAWindowRunsTheLink()
    {
        seed();
        RecordWindow *person = f->open("Person", "9");
        RecordWindow *place = f->open("Place", "1");
        f->dialogs.answerRelation(u"Owner"_s);
        // The source is a record window, so no list of records is given and the source reference
        // itself names what to link.
        std::unique_ptr<QMimeData> data(DragLink::mimeDataFor(person->ownRef()));
        QWidget *onto = f->box(place, "txtName");
        const QPoint at = onto->mapTo(place, onto->rect().center());
        QDragEnterEvent enter(at, Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(place, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(place, &drop);
        // Place 1 already has a seeded link from Bob, so the query asks for Cy's number, 9, to
        // find the new row.
        QTRY_COMPARE(f->db().scalar("SELECT Relation FROM Person_Place WHERE IDFrom = 9 AND IDTo = 1").toString(),
                     u"Owner"_s);
    }
};

QTEST_MAIN(TestSearchWindow)
#include "test_search_window.moc"
