/*
 * Checks how started but uncompleted actions are split into two lists by a limit in hours, counted
 * back from the fixed moment Now. Before each test init puts thirteen actions into a new temporary
 * database, and cleanup drops it again. The tests reach both list functions through fill and
 * compare what it leaves in the entries. Tests that need other data first empty the Action table
 * or rename it. Stale entries put in beforehand show that the list is replaced, with upEntry()
 * first whether the query finds rows, finds none or fails.
 */
#include "TempDatabase.h"

#include "browse/OpenActions.h"
#include "data/Database.h"
#include "data/Schema.h"

#include <QTest>

#include <algorithm>
#include <memory>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

using Entries = QList<SearchEntry>;

// Half a second past the full second, which the threshold drops.
const QDateTime Now(QDate(2024, 3, 10), QTime(12, 0, 0, 500));

enum class List { Within, Beyond };

// The result tells whether the query succeeded; entries is rewritten in both cases.
bool fill(Database &db, List list, qint16 limitHours, Entries &entries)
{
    return list == List::Within ? ListBoxFromOpenActionsBeforeLimit(db, limitHours, Now, entries)
                                : ListBoxFromOpenActionsAfterLimit(db, limitHours, Now, entries);
}

// Starts at 1 because entry 0 is the up entry. Sorting makes the comparison independent of the
// order in which the query returns its rows.
QList<qint32> numbersOf(const Entries &entries)
{
    QList<qint32> numbers;
    for (qsizetype i = 1; i < entries.size(); ++i)
        numbers << entries.at(i).itemData;
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template at global
// scope. The test data columns need List as a meta type.
Q_DECLARE_METATYPE(List)

class TestOpenActions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<fixture::TempDatabase> m_temp;

    Database &db() { return m_temp->db(); }

    // Leaving out completed binds Null, which keeps the action open.
    void action(int id, const QVariant &name, const QVariant &started, const QVariant &completed = QVariant())
    {
        db().execute(u"INSERT INTO Action (RecordID, Name, DateStarted, DateCompletedActual, ParentChild) "
                     "VALUES (?1, ?2, ?3, ?4, 0)"_s,
                     {id, name, started, completed});
    }

private Q_SLOTS:
    void init()
    {
        m_temp = std::make_unique<fixture::TempDatabase>();

        // Now less 72 hours is 2024-03-07 12:00:00, so actions 1 to 3 lie on that second, one
        // after it and one before it.
        action(1, u"At the 72-hour limit"_s, u"2024-03-07 12:00:00"_s);
        action(2, u"Just inside 72 hours"_s, u"2024-03-07 12:00:01"_s);
        action(3, u"Just past 72 hours"_s, u"2024-03-07 11:59:59"_s);
        action(4, u"Never started"_s, QVariant());
        action(5, u"Done an hour after starting"_s, u"2024-03-10 11:00:00"_s, u"2024-03-10 12:00:00"_s);
        action(6, u"Done long ago"_s, u"2024-01-01 09:00:00"_s, u"2024-01-02 09:00:00"_s);
        action(7, u"Yesterday morning"_s, u"2024-03-09 08:00:00"_s);
        action(8, u"An hour ago"_s, u"2024-03-10 11:00:00"_s);
        action(9, u"Starts tomorrow"_s, u"2024-03-11 09:00:00"_s);
        action(10, u"Started on a date alone"_s, u"2024-03-01"_s);
        action(11, u"Start that is no date"_s, u"soon"_s);
        action(12, u"At the 24-hour limit"_s, u"2024-03-09 12:00:00"_s);
        action(13, u"Earlier this second"_s, u"2024-03-10 12:00:00"_s);
    }

    void cleanup() { m_temp.reset(); }

    void threshold()
    {
        // The threshold is text in the form the dates are stored in, here three days before Now.
        QCOMPARE(openActionThreshold(72, Now), u"2024-03-07 12:00:00"_s);
        QCOMPARE(openActionThreshold(0, Now), u"2024-03-10 12:00:00"_s);
    }

    void lists_data()
    {
        QTest::addColumn<List>("list");
        QTest::addColumn<int>("limitHours");
        QTest::addColumn<QList<qint32>>("numbers");
        // Never in either list: 1 at its limit, 4 never started, 5 and 6 done,
        // 11 without a readable start.
        QTest::newRow("72 hours, within") << List::Within << 72 << QList<qint32>{2, 7, 8, 9, 12, 13};
        QTest::newRow("72 hours, beyond") << List::Beyond << 72 << QList<qint32>{3, 10};
        // The limit is now 2024-03-09 12:00:00. Action 12 lies on it and drops out of both lists,
        // while 1, 2 and 7 started earlier and move to the other one.
        QTest::newRow("24 hours, within") << List::Within << 24 << QList<qint32>{8, 9, 13};
        QTest::newRow("24 hours, beyond") << List::Beyond << 24 << QList<qint32>{1, 2, 3, 7, 10};
        // With 0 hours the threshold is Now without its fraction, so 13 equals it and is in
        // neither list.
        QTest::newRow("no limit, within: only what starts later") << List::Within << 0 << QList<qint32>{9};
        QTest::newRow("no limit, beyond: everything started")
            << List::Beyond << 0 << QList<qint32>{1, 2, 3, 7, 8, 10, 12};
    }
    void lists()
    {
        QFETCH(List, list);
        QFETCH(int, limitHours);
        QFETCH(QList<qint32>, numbers);
        Entries entries{{u"left over"_s, 99}};
        QVERIFY(fill(db(), list, static_cast<qint16>(limitHours), entries));
        // value(0) gives a default entry for an empty list, so a missing up entry fails the
        // comparison instead of an index assertion.
        QCOMPARE(entries.value(0), upEntry());
        QCOMPARE(numbersOf(entries), numbers);
    }

    void entryText_data()
    {
        // clang-format off
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("name") << QVariant(u"Renew insurance"_s) << u"Action - **Renew insurance - 20"_s;
        QTest::newRow("empty name") << QVariant(u""_s) << u"Action - ** - 20"_s;
        QTest::newRow("Null name") << QVariant() << u"Action - ** - 20"_s;
        // clang-format on
    }
    void entryText()
    {
        QFETCH(QVariant, name);
        QFETCH(QString, text);
        // With the thirteen rows gone, the whole list can be compared exactly, order included.
        db().exec(u"DELETE FROM Action"_s);
        action(20, name, u"2024-03-10 10:00:00"_s);
        Entries entries;
        QVERIFY(fill(db(), List::Within, 72, entries));
        QCOMPARE(entries, (Entries{upEntry(), {text, 20}}));
    }

    void noMatchStillGivesUp_data()
    {
        QTest::addColumn<List>("list");
        QTest::newRow("within") << List::Within;
        QTest::newRow("beyond") << List::Beyond;
    }
    void noMatchStillGivesUp()
    {
        QFETCH(List, list);
        db().exec(u"DELETE FROM Action"_s);
        Entries entries{{u"left over"_s, 99}};
        // Finding nothing counts as success; only a failed query returns false.
        QVERIFY(fill(db(), list, 72, entries));
        QCOMPARE(entries, Entries{upEntry()});
    }

    void failedQueryLeavesOnlyUp_data()
    {
        QTest::addColumn<List>("list");
        QTest::newRow("within") << List::Within;
        QTest::newRow("beyond") << List::Beyond;
    }
    void failedQueryLeavesOnlyUp()
    {
        QFETCH(List, list);
        // Without a table of this name the query cannot run.
        db().exec(u"ALTER TABLE Action RENAME TO Gone"_s);
        Entries entries{{u"left over"_s, 99}};
        QVERIFY(!fill(db(), list, 72, entries));
        QCOMPARE(entries, Entries{upEntry()});
    }
};

QTEST_GUILESS_MAIN(TestOpenActions)
#include "test_open_actions.moc"
