/*
 * Tests how the search list gets its lines: from link rows and record tables to SearchEntry texts,
 * then through sorting into the list model. init fills a temporary database with a few records
 * whose numbers and Null fields the expected texts depend on, and tests about links add their own
 * rows. What the entry builders return for these records is compared without regard to order,
 * while the sorting tests compare exact order. Some tests change the default locale, which init
 * sets back to C. The later tests build long random lists and require that kept keys and work
 * split into parts give the same result as the plain way.
 */
#include "TempDatabase.h"

#include "browse/SearchEntries.h"
#include "browse/SearchListModel.h"
#include "data/Database.h"
#include "data/DbError.h"
#include "data/Schema.h"
#include "fields/ListOrder.h"

#include <QHash>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>
#include <random>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

using Entries = QList<SearchEntry>;

// The record number travels as text in a WindowRef, so parseRecordRef has to turn it back into a
// number. The middle field is 0 throughout these tests.
WindowRef ref(const QString &kind, int id)
{
    return WindowRef{kind, 0, QString::number(id)};
}

// Order-free comparison: the list sorts, the builders do not.
Entries byItemData(Entries entries)
{
    std::sort(entries.begin(), entries.end(), [](const SearchEntry &a, const SearchEntry &b) {
        // The text decides between equal numbers. std::sort isn't stable and records of different
        // kinds may share a number, so without it two equal lists could compare as different.
        return a.itemData != b.itemData ? a.itemData < b.itemData : a.text < b.text;
    });
    return entries;
}

// Used for failure messages, since QVERIFY2 doesn't print the lists it compares. An entry reads
// like Place - Shed [30].
QString describe(const Entries &entries)
{
    QStringList texts;
    for (const SearchEntry &e : entries)
        texts << u"%1 [%2]"_s.arg(e.text).arg(e.itemData);
    return texts.join(u" | "_s);
}

} // namespace

// Lets both types travel through the columns of the test data. The macro has to stand outside any
// namespace, after the types are fully declared.
Q_DECLARE_METATYPE(tovaro::WindowRef)
Q_DECLARE_METATYPE(tovaro::SearchEntry)

class TestSearchEntries : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init can build a new database for each data row and cleanup can drop
    // it.
    std::unique_ptr<fixture::TempDatabase> m_temp;

    // Valid only between init and cleanup; outside them the pointer is empty.
    Database &db() { return m_temp->db(); }

    // An empty QVariant is stored as Null and u"" as empty text, and tests use both. A parentChild
    // above 0 marks a record that has a parent, which kind views leave out.
    void person(int id, const QVariant &first, const QVariant &middle, const QVariant &last,
                const QVariant &parentChild = 0)
    {
        db().execute(u"INSERT INTO Person (RecordID, FirstName, MiddleName, LastName, ParentChild) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)"_s,
                     {id, first, middle, last, parentChild});
    }
    void named(const QString &kind, int id, const QVariant &name, const QVariant &parentChild = 0)
    {
        // Only %1 is filled in by arg. The ?1 to ?3 are SQLite's parameters and stay as they are.
        db().execute(u"INSERT INTO %1 (RecordID, Name, ParentChild) VALUES (?1, ?2, ?3)"_s.arg(kind),
                     {id, name, parentChild});
    }
    void item(int id, const QString &name, const QVariant &idNumber, const QVariant &parentChild = 0)
    {
        db().execute(u"INSERT INTO Item (RecordID, Name, IDNumber, ParentChild) VALUES (?1, ?2, ?3, ?4)"_s,
                     {id, name, idNumber, parentChild});
    }
    // An action counts as open while completed is Null or empty text, and its line then gets two
    // asterisks before the name.
    void action(int id, const QVariant &name, const QVariant &completed, const QVariant &parentChild = 0)
    {
        db().execute(u"INSERT INTO Action (RecordID, Name, DateCompletedActual, ParentChild) "
                     "VALUES (?1, ?2, ?3, ?4)"_s,
                     {id, name, completed, parentChild});
    }
    // A link row as given, From first: the caller keeps the kind order.
    void link(const WindowRef &from, const WindowRef &to, const QVariant &relation)
    {
        // Link tables exist for one order of kinds only, so a Place on From with a Person on To
        // stops here. Equal kinds pass in either direction. A failed QVERIFY leaves this helper
        // and not the test that called it, though the failure is recorded.
        QVERIFY(kindOrder(from.Kind) <= kindOrder(to.Kind));
        db().execute(
            u"INSERT INTO %1 (IDFrom, IDTo, Relation) VALUES (?1, ?2, ?3)"_s.arg(linkTableName(from.Kind, to.Kind)),
            {from.RecordID.toInt(), to.RecordID.toInt(), relation});
    }

private Q_SLOTS:
    void init()
    {
        // Undoes the locale of an earlier test, even one that a failed check ended before it could
        // restore the locale itself.
        QLocale::setDefault(QLocale::c());
        m_temp = std::make_unique<fixture::TempDatabase>();

        // The numbers matter: 15 ends in 5, so a relation naming 15 shows whether the whole number
        // is compared. Person 15 has no middle name and Person 9 only a last name, which shows the
        // blanks that Null parts leave.
        person(5, u"Ann"_s, u"B"_s, u"Cole"_s);
        person(15, u"Dan"_s, QVariant(), u"Eve"_s);
        person(9, QVariant(), QVariant(), u"Solo"_s);
        person(20, u"Kid"_s, u""_s, u"Cole"_s, 1);
        person(21, u"Null"_s, u""_s, u"Counter"_s, QVariant());
        named(u"Place"_s, 3, u"Home Office"_s);
        named(u"Place"_s, 4, QVariant());
        named(u"Place"_s, 30, u"Shed"_s, 2);
        item(2, u"Laptop"_s, u"SN-1"_s);
        // Drill has an empty IDNumber and Saw a Null one. Both have to read as the name alone,
        // without a trailing dash.
        item(6, u"Drill"_s, u""_s);
        item(7, u"Saw"_s, QVariant());
        item(40, u"Part"_s, u"P-9"_s, 1);
        // Action 8 is completed. 11 and 12 have a Null date and 13 an empty one, and all three
        // count as open.
        action(8, u"Call"_s, u"2024-01-02 00:00:00"_s);
        action(11, u"Plan"_s, QVariant());
        action(12, QVariant(), QVariant());
        action(13, u"Pay"_s, u""_s);
        action(50, u"Sub-step"_s, QVariant(), 1);
    }

    // Runs after each data row, including one that failed.
    void cleanup() { m_temp.reset(); }

    // Each row stores one link and gives the line that the record in view should show for the
    // other end. A line is made of kind, relation and name. A relation such as Parent - 15 names
    // the parent by number, so the same link reads differently from its two ends.
    void relatedEntry_data()
    {
        // clang-format off
        QTest::addColumn<WindowRef>("from");
        QTest::addColumn<WindowRef>("to");
        QTest::addColumn<QVariant>("relation");
        QTest::addColumn<WindowRef>("view");
        QTest::addColumn<bool>("firstNameSort");
        QTest::addColumn<QString>("text");

        const WindowRef p5 = ref(u"Person"_s, 5), p15 = ref(u"Person"_s, 15), p9 = ref(u"Person"_s, 9);
        const WindowRef home = ref(u"Place"_s, 3), unnamed = ref(u"Place"_s, 4);
        const QVariant null;

        // The relation names 15 as the parent and 15 is looking, so Ann is the child, and a
        // child's line carries no relation word.
        QTest::newRow("child, seen from its parent")
            << p5 << p15 << QVariant(u"Parent - 15"_s) << p15 << true << u"Person - Ann B Cole"_s;
        // 15 ends in 5, but the whole number names the other record.
        QTest::newRow("parent named by a longer number")
            << p5 << p15 << QVariant(u"Parent - 15"_s) << p5 << true << u"Person - Parent - Dan  Eve"_s;
        // The number in the relation decides who the parent is, not the side of the link: 15 now
        // stands on From and the line is the same as in the row before.
        QTest::newRow("parent, link stored the other way")
            << p15 << p5 << QVariant(u"Parent - 15"_s) << p5 << true << u"Person - Parent - Dan  Eve"_s;
        QTest::newRow("child, viewer on From")
            << p15 << p5 << QVariant(u"Parent - 15"_s) << p15 << true << u"Person - Ann B Cole"_s;
        // A boss is named by number like a parent, but the view from the boss does show a word,
        // Employee.
        QTest::newRow("employee, seen from the boss")
            << p5 << p9 << QVariant(u"Boss - 9"_s) << p9 << true << u"Person - Employee - Ann B Cole"_s;
        // Null first and middle names keep their separating blanks: one blank ends the dash and
        // two stand for the empty names, so three come before Solo.
        QTest::newRow("boss, seen from the employee")
            << p5 << p9 << QVariant(u"Boss - 9"_s) << p5 << true << u"Person - Boss -   Solo"_s;
        // Both records are in the same table, so only the number tells the viewer's end from the
        // other.
        QTest::newRow("ordinary, same kind, viewer on To")
            << p5 << p15 << QVariant(u"Friend"_s) << p15 << true << u"Person - Friend - Ann B Cole"_s;
        QTest::newRow("ordinary, same kind, viewer on From")
            << p5 << p15 << QVariant(u"Friend"_s) << p5 << true << u"Person - Friend - Dan  Eve"_s;
        QTest::newRow("place from a person")
            << p5 << home << QVariant(u"Home"_s) << p5 << true << u"Place - Home - Home Office"_s;
        // A Null relation leaves its place empty but keeps both dashes, which sets it apart from a
        // child's line.
        QTest::newRow("Null relation") << p5 << home << null << p5 << true << u"Place -  - Home Office"_s;
        QTest::newRow("Null place name") << p5 << unnamed << QVariant(u"Home"_s) << p5 << true << u"Place - Home - "_s;
        QTest::newRow("person from a place, first name first")
            << p15 << home << QVariant(u"Home"_s) << home << true << u"Person - Home - Dan  Eve"_s;
        // The order is last, first, middle, so Dan's Null middle name leaves a blank at the end of
        // the line.
        QTest::newRow("person from a place, last name first")
            << p15 << home << QVariant(u"Home"_s) << home << false << u"Person - Home - Eve Dan "_s;
        QTest::newRow("last name first, all parts")
            << p5 << home << QVariant(u"Home"_s) << home << false << u"Person - Home - Cole Ann B"_s;
        QTest::newRow("item with IDNumber")
            << p5 << ref(u"Item"_s, 2) << QVariant(u"Owner"_s) << p5 << true << u"Item - Owner - Laptop - SN-1"_s;
        QTest::newRow("item with empty IDNumber")
            << p5 << ref(u"Item"_s, 6) << QVariant(u"Owner"_s) << p5 << true << u"Item - Owner - Drill"_s;
        QTest::newRow("item with Null IDNumber")
            << p5 << ref(u"Item"_s, 7) << QVariant(u"Owner"_s) << p5 << true << u"Item - Owner - Saw"_s;
        // The 3 is the Place in view, so the Laptop is its child and shows no relation word, just
        // as between two persons.
        QTest::newRow("child of another kind")
            << home << ref(u"Item"_s, 2) << QVariant(u"Parent - 3"_s) << home << true << u"Item - Laptop - SN-1"_s;
        QTest::newRow("open action") << p5 << ref(u"Action"_s, 11) << QVariant(u"Task"_s) << p5 << true
                                     << u"Action - Task - **Plan - 11"_s;
        QTest::newRow("completed action")
            << p5 << ref(u"Action"_s, 8) << QVariant(u"Task"_s) << p5 << true << u"Action - Task - Call - 8"_s;
        // The asterisks, the dash and the number stay when the name is Null.
        QTest::newRow("open action, Null name")
            << p5 << ref(u"Action"_s, 12) << QVariant(u"Task"_s) << p5 << true << u"Action - Task - ** - 12"_s;
        QTest::newRow("empty completion date is open")
            << p5 << ref(u"Action"_s, 13) << QVariant(u"Task"_s) << p5 << true << u"Action - Task - **Pay - 13"_s;
        QTest::newRow("person seen from an action") << p5 << ref(u"Action"_s, 11) << QVariant(u"Task"_s)
                                                    << ref(u"Action"_s, 11) << true << u"Person - Task - Ann B Cole"_s;
        // clang-format on
    }
    void relatedEntry()
    {
        QFETCH(WindowRef, from);
        QFETCH(WindowRef, to);
        QFETCH(QVariant, relation);
        QFETCH(WindowRef, view);
        QFETCH(bool, firstNameSort);
        QFETCH(QString, text);

        link(from, to, relation);
        // The other end of the link, whose number the entry has to carry.
        const WindowRef &related = view == from ? to : from;
        // An entry put in beforehand shows that ListAllRelated appends to the list and neither
        // clears nor reorders what it holds.
        Entries entries{upEntry()};
        const std::optional<RecordRef> viewed = parseRecordRef(view);
        // A failed QVERIFY returns from the test, so the dereference below has a value.
        QVERIFY(viewed);
        ListAllRelated(db(), *viewed, firstNameSort, entries);
        const Entries expected{upEntry(), SearchEntry{text, related.RecordID.toInt()}};
        QVERIFY2(entries == expected, qPrintable(describe(entries)));
    }

    void relatedOfEveryKindAndDirection()
    {
        const WindowRef p5 = ref(u"Person"_s, 5);
        link(p5, ref(u"Person"_s, 15), u"Friend"_s);
        // Person 5 is on To here and on From in the other links, so both directions of
        // Person_Person have to be read.
        link(ref(u"Person"_s, 9), p5, u"Neighbour"_s);
        link(p5, ref(u"Place"_s, 3), u"Home"_s);
        link(p5, ref(u"Item"_s, 2), u"Owner"_s);
        link(p5, ref(u"Action"_s, 8), u"Task"_s);
        // Neither end is Person 5, so this link must not appear.
        link(ref(u"Person"_s, 15), ref(u"Place"_s, 4), u"Not mine"_s);
        Entries entries;
        ListAllRelated(db(), RecordRef{RecordKind::Person, 5}, true, entries);
        const Entries expected{{u"Person - Friend - Dan  Eve"_s, 15},
                               {u"Person - Neighbour -   Solo"_s, 9},
                               {u"Place - Home - Home Office"_s, 3},
                               {u"Item - Owner - Laptop - SN-1"_s, 2},
                               {u"Action - Task - Call - 8"_s, 8}};
        QVERIFY2(byItemData(entries) == byItemData(expected), qPrintable(describe(entries)));
    }

    void refusedViews_data()
    {
        // clang-format off
        QTest::addColumn<WindowRef>("view");
        QTest::addColumn<QString>("kind");
        // The first three rows join a view that names no record with a valid kind, the last two a
        // valid record with a name that is no kind. So in each row only one half can cause the
        // refusal.
        QTest::newRow("kind view") << WindowRef { u"Person"_s, 0, QString() } << u"Place"_s;
        QTest::newRow("search window") << WindowRef { u"Search"_s, 0, u"5"_s } << u"Place"_s;
        QTest::newRow("number with SQL") << WindowRef { u"Person"_s, 0, u"5 OR 1=1"_s } << u"Place"_s;
        QTest::newRow("table name as kind") << ref(u"Person"_s, 5) << u"Person_Place"_s;
        QTest::newRow("kind with SQL") << ref(u"Person"_s, 5) << u"Place; DROP TABLE Person"_s;
        // clang-format on
    }
    void refusedViews()
    {
        QFETCH(WindowRef, view);
        QFETCH(QString, kind);
        // Refused where the view and the kind are parsed, before any query.
        QVERIFY(!parseRecordRef(view) || !recordKindFromName(kind));
    }

    // The query as the window's other users run it: the number is a parameter.
    void relatedQueryBindsTheNumber()
    {
        link(ref(u"Person"_s, 5), ref(u"Place"_s, 3), u"Home"_s);
        // Leads to another Place, so a query that failed to filter on the number would return a
        // second row.
        link(ref(u"Person"_s, 15), ref(u"Place"_s, 4), u"Home"_s);
        // The Place is the record in view and the persons are listed, so the query has to match on
        // IDTo and read names through IDFrom.
        const RelatedQuery query = RelatedRecordsQuery(RecordRef{RecordKind::Place, 3}, RecordKind::Person, true);
        QCOMPARE(query.params, QVariantList{3});
        Statement rows = db().prepare(query.sql);
        rows.bindAll(query.params);
        QVERIFY(rows.next());
        // The columns are read by name, so renaming one in the query breaks its readers. The full
        // name arrives already joined.
        QCOMPARE(rows.value(u"Name"_s).toString(), u"Ann B Cole"_s);
        QCOMPARE(rows.value(u"RecordID"_s).toInt(), 5);
        QCOMPARE(rows.value(u"Relation"_s).toString(), u"Home"_s);
        QVERIFY(!rows.next());
    }

    void kindView_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("firstNameSort");
        QTest::addColumn<Entries>("expected");
        // Person 20, Place 30, Item 40 and Action 50 have parents; Person 21's
        // counter is Null, which counts as no parent.
        QTest::newRow("Person, first name first")
            << u"Person"_s << true
            << Entries { { u"Person - Ann B Cole"_s, 5 }, { u"Person -   Solo"_s, 9 }, { u"Person - Dan  Eve"_s, 15 },
                   { u"Person - Null  Counter"_s, 21 } };
        QTest::newRow("Person, last name first")
            << u"Person"_s << false
            << Entries { { u"Person - Cole Ann B"_s, 5 }, { u"Person - Solo  "_s, 9 }, { u"Person - Eve Dan "_s, 15 },
                   { u"Person - Counter Null "_s, 21 } };
        QTest::newRow("Place") << u"Place"_s << true
                               << Entries { { u"Place - Home Office"_s, 3 }, { u"Place - "_s, 4 } };
        QTest::newRow("Item") << u"Item"_s << true
                              << Entries { { u"Item - Laptop - SN-1"_s, 2 }, { u"Item - Drill"_s, 6 },
                                     { u"Item - Saw"_s, 7 } };
        // The Action view also has a heading. It carries 0, which is no record's number, and is
        // compared like any other entry.
        QTest::newRow("Action") << u"Action"_s << true
                                << Entries { { OpenActionsHeading, 0 }, { u"Action - Call - 8"_s, 8 },
                                       { u"Action - **Plan - 11"_s, 11 }, { u"Action - ** - 12"_s, 12 },
                                       { u"Action - **Pay - 13"_s, 13 } };
        // Neither this text nor the next is a kind, so the test ends up with an empty list without
        // calling kindViewEntries.
        QTest::newRow("Search") << u"Search"_s << true << Entries {};
        QTest::newRow("kind with SQL") << u"Person WHERE 1=1 --"_s << true << Entries {};
        // clang-format on
    }
    void kindView()
    {
        QFETCH(QString, kind);
        QFETCH(bool, firstNameSort);
        QFETCH(Entries, expected);
        const std::optional<RecordKind> viewed = recordKindFromName(kind);
        const Entries entries = viewed ? kindViewEntries(db(), *viewed, firstNameSort) : Entries{};
        QVERIFY2(byItemData(entries) == byItemData(expected), qPrintable(describe(entries)));
    }

    void entryRef_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("itemData");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("recordId");
        // The kind is read from the beginning of the text and the number from the item data; the
        // relation and the name between them play no part.
        QTest::newRow("Person") << u"Person - Friend - Ann B Cole"_s << 5 << u"Person"_s << u"5"_s;
        QTest::newRow("Place") << u"Place - Home Office"_s << 3 << u"Place"_s << u"3"_s;
        QTest::newRow("Item") << u"Item - Laptop - SN-1"_s << 2 << u"Item"_s << u"2"_s;
        QTest::newRow("Action") << u"Action - **Plan - 11"_s << 11 << u"Action"_s << u"11"_s;
        QTest::newRow("..") << u".."_s << 0 << u".."_s << u"0"_s;
        // The heading and the sub-list line give the kind Action with number 0, which tells them
        // apart from a real action's line.
        QTest::newRow("heading") << OpenActionsHeading << 0 << u"Action"_s << u"0"_s;
        QTest::newRow("sub-list") << BeyondLimitEntryText << 0 << u"Action"_s << u"0"_s;
        // Beginning with the letters of Place isn't enough to be one: the kind comes back as the
        // first six characters, Placem.
        QTest::newRow("other text") << u"Placement"_s << 0 << u"Placem"_s << u"0"_s;
        // clang-format on
    }
    void entryRef()
    {
        QFETCH(QString, text);
        QFETCH(int, itemData);
        QFETCH(QString, kind);
        QFETCH(QString, recordId);
        QCOMPARE(EntryRef(SearchEntry{text, itemData}), (WindowRef{kind, 0, recordId}));
        // The typed result has to agree with parsing the two texts that EntryRef returns, also for
        // lines that stand for no record.
        QVERIFY(entryRecord(SearchEntry{text, itemData}) == parseRecordRef(kind, recordId));
    }

    void caption_data()
    {
        // clang-format off
        QTest::addColumn<WindowRef>("view");
        QTest::addColumn<QString>("caption");
        // The caption leaves out the middle name B, which the list lines show.
        QTest::newRow("Person: first and last name") << ref(u"Person"_s, 5) << u"Relations to (Ann Cole)"_s;
        // The blank between the names stays when the first name is Null.
        QTest::newRow("Person without first name") << ref(u"Person"_s, 9) << u"Relations to ( Solo)"_s;
        QTest::newRow("Place") << ref(u"Place"_s, 3) << u"Relations to (Home Office)"_s;
        QTest::newRow("Null name") << ref(u"Place"_s, 4) << u"Relations to ()"_s;
        // The caption shows the bare name, without the asterisks and the number of the action's
        // list line.
        QTest::newRow("Action") << ref(u"Action"_s, 11) << u"Relations to (Plan)"_s;
        QTest::newRow("missing record") << ref(u"Person"_s, 99) << QString();
        QTest::newRow("kind view") << WindowRef { u"Item"_s, 0, QString() } << QString();
        QTest::newRow("no kind") << ref(u"Search"_s, 5) << QString();
        // clang-format on
    }
    void caption()
    {
        QFETCH(WindowRef, view);
        QFETCH(QString, caption);
        const std::optional<RecordRef> viewed = parseRecordRef(view);
        // An empty text stands for two cases here: the view names no record, or it names one that
        // has no caption, such as Person 99, who isn't in the table.
        QCOMPARE(viewed ? recordViewCaption(db(), *viewed).value_or(QString()) : QString(), caption);
    }

    void width_data()
    {
        QTest::addColumn<QList<int>>("lengths");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("width");
        // At 80 for each character 46 characters come to 3680, just under the minimum of 3735.
        QTest::newRow("46 characters: the minimum") << QList<int>{2, 46} << 1500 << 15360 << 3735;
        // The longest text decides, wherever it stands: 60 times 80 is 4800.
        QTest::newRow("60 characters") << QList<int>{2, 60, 12} << 1500 << 15360 << 4800;
        // 13360 plus 4800 would pass the edge at 15360, so the width is cut to the 2000 that are
        // left.
        QTest::newRow("near the right edge") << QList<int>{2, 60} << 13360 << 15360 << 2000;
        // The edge wins over the minimum: 15360 less 14360 leaves 1000.
        QTest::newRow("minimum cut too") << QList<int>{2} << 14360 << 15360 << 1000;
        // Here the space left is negative, 15360 less 16000, so no cut is made and the full width
        // stands.
        QTest::newRow("beyond the right edge") << QList<int>{2, 60} << 16000 << 15360 << 4800;
        QTest::newRow("empty list") << QList<int>{} << 0 << 15360 << 3735;
    }
    void width()
    {
        QFETCH(QList<int>, lengths);
        QFETCH(int, left);
        QFETCH(int, screen);
        QFETCH(int, width);
        Entries entries;
        for (const int length : lengths)
            entries.append(SearchEntry{QString(length, u'x'), 1});
        QCOMPARE(searchListWidth(entries, left, screen), width);
    }

    // A letter beyond the Basic Multilingual Plane is one character, as the
    // engine counts it, though Qt holds it in two units.
    void widthCountsCharacters()
    {
        const QString clef = QString::fromUcs4(U"\U0001D11E");
        QCOMPARE(clef.size(), 2);
        // Sixty characters are 120 units in the string. Counted in units the width would be 9600
        // instead of 4800, and the screen is wide enough here to cut neither.
        const Entries entries{{clef.repeated(60), 1}};
        QCOMPARE(searchListWidth(entries, 0, 100000), 4800);
    }

    void modelOrder_data()
    {
        // clang-format off
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("sorted");
        // By character code Zed would come before adam, since capitals have lower codes. The
        // expected order ignores case, in the C locale too.
        const QStringList mixedCase { u"Place - b"_s, u"Person - Zed"_s, u".."_s, u"Person - adam"_s,
            u"Person - Bert"_s };
        const QStringList mixedCaseSorted { u".."_s, u"Person - adam"_s, u"Person - Bert"_s, u"Person - Zed"_s,
            u"Place - b"_s };
        QTest::newRow("C locale") << u"C"_s << mixedCase << mixedCaseSorted;
        QTest::newRow("English") << u"en_US"_s << mixedCase << mixedCaseSorted;
        QTest::newRow("German") << u"de_DE"_s << mixedCase << mixedCaseSorted;
        // By character code the accented letter follows all of A to Z; in English it has to sort
        // as an E, between Edgar and Frank.
        QTest::newRow("accented letter among its base letters")
            << u"en_US"_s << QStringList { u"Person - Frank"_s, u"Person - \u00c9mile"_s, u"Person - Edgar"_s }
            << QStringList { u"Person - Edgar"_s, u"Person - \u00c9mile"_s, u"Person - Frank"_s };
        // In Danish "aa" is a letter of its own after z: texts that share
        // "Place - a" are still ordered by their whole words.
        QTest::newRow("shared beginning within a word")
            << u"da_DK"_s << QStringList { u"Place - aa"_s, u"Place - az"_s, u"Place - ab"_s }
            << QStringList { u"Place - ab"_s, u"Place - az"_s, u"Place - aa"_s };
        // Case is ignored and a shorter text comes before one that continues it. The blank in
        // Smith Adam sorts before the e of Smithers.
        QTest::newRow("shared beginning, C locale")
            << u"C"_s << QStringList { u"Place - Smithers"_s, u"Place - smith"_s, u"Place - Smith Adam"_s }
            << QStringList { u"Place - smith"_s, u"Place - Smith Adam"_s, u"Place - Smithers"_s };
        // The blank and the exclamation mark have lower codes than the full stop, so the first
        // place of the .. line has to be a rule of its own.
        QTest::newRow(".. first even after texts that sort before it")
            << u"en_US"_s << QStringList { u" "_s, u"!"_s, u".."_s } << QStringList { u".."_s, u" "_s, u"!"_s };
        // The heading has no fixed place: it sorts by its text like the actions, and so falls
        // between the nameless action and Plan.
        QTest::newRow("open actions and their heading")
            << u"C"_s
            << QStringList { u"Action - Call - 8"_s, OpenActionsHeading, u"Action - **Plan - 11"_s,
                   u"Action - ** - 12"_s, u".."_s }
            << QStringList { u".."_s, u"Action - ** - 12"_s, OpenActionsHeading, u"Action - **Plan - 11"_s,
                   u"Action - Call - 8"_s };
        // clang-format on
    }
    void modelOrder()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, sorted);
        QLocale::setDefault(QLocale(locale));
        Entries entries;
        // Numbers run from 1 in the order given, so a text's index plus one is its number. The
        // check below relies on this and on the texts in a row being distinct.
        for (const QString &text : texts)
            entries.append(SearchEntry{text, static_cast<qint32>(entries.size()) + 1});

        SearchListModel model;
        model.setEntries(entries);
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            const QString text = model.data(index).toString();
            shown << text;
            // The item data travels with its text.
            QCOMPARE(model.data(index, Qt::UserRole).toInt(), static_cast<int>(texts.indexOf(text)) + 1);
            QCOMPARE(model.entry(row).text, text);
        }
        QCOMPARE(shown, sorted);
    }

    // Texts equal but for case keep the order they came in, like the rest of a
    // stable sort.
    void equalTextsKeepTheirOrder_data()
    {
        // clang-format off
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << u"C"_s;
        QTest::newRow("English") << u"en_US"_s;
        // clang-format on
    }
    void equalTextsKeepTheirOrder()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        Entries entries{
            {u"Person - smith"_s, 1}, {u"Person - Adams"_s, 2}, {u"Person - SMITH"_s, 3}, {u"Person - Smith"_s, 4}};
        sortSearchEntries(entries);
        QList<qint32> order;
        for (const SearchEntry &e : entries)
            order << e.itemData;
        // Adams moves to the front. 1, 3 and 4 differ only in case and keep the order in which
        // they were given.
        QCOMPARE(order, (QList<qint32>{2, 1, 3, 4}));
    }

    void modelRefillsInOneReset()
    {
        SearchListModel model;
        model.setEntries(Entries{upEntry(), {u"Place - a"_s, 1}});
        // The spies start after the first fill, so they count the refills only.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        Entries many{upEntry()};
        for (int i = 1; i <= 500; ++i)
            many.append(SearchEntry{u"Person - %1"_s.arg(i), i});
        model.setEntries(many);
        QCOMPARE(resets.size(), 1);
        // Inserting row by row would make attached views work up to 501 times, where one reset
        // does it once.
        QCOMPARE(inserts.size(), 0);
        QCOMPARE(model.rowCount(), 501);
        QCOMPARE(model.entry(0), upEntry());
        // The model answers for the display text and the item data, and has nothing to offer for
        // editing.
        QVERIFY(!model.data(model.index(0), Qt::EditRole).isValid());

        // The same rows again still reset, so views drop what they held.
        model.setEntries(many);
        QCOMPARE(resets.size(), 2);
        QCOMPARE(model.rowCount(), 501);
        // The up entry is at 0, so index 7 holds number 7. Its new text sorts after those with
        // digits and moves to the last row, 500.
        many[7].text = u"Person - changed"_s;
        model.setEntries(many);
        QCOMPARE(model.entry(500), (SearchEntry{u"Person - changed"_s, 7}));

        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    // The stamp a list is filled from changes with every write that a list
    // could show, through this connection or another, and only then.
    void changeStampFollowsTheWrites()
    {
        const Database::ChangeStamp start = db().changeStamp();
        // Reading must leave the stamp alone, or lists would be refilled for nothing.
        db().scalar(u"SELECT count(*) FROM Person"_s);
        QCOMPARE(db().changeStamp(), start);

        db().execute(u"UPDATE Person SET FirstName = 'Bo' WHERE RecordID = 5"_s);
        const Database::ChangeStamp own = db().changeStamp();
        QVERIFY(own != start);
        {
            // While this object lives, writes through the connection don't count as changes to a
            // list. LastRead appears in no list line, and without the guard opening a record would
            // make the lists stale.
            const Database::UnlistedChanges unlisted(db());
            db().execute(u"UPDATE Person SET LastRead = '2024-01-01' WHERE RecordID = 5"_s);
        }
        QCOMPARE(db().changeStamp(), own);
        // A write that is rolled back may have been seen meanwhile.
        {
            // There is no commit, so leaving the block rolls the delete back and Person 9 stays.
            Transaction transaction(db());
            db().execute(u"DELETE FROM Person WHERE RecordID = 9"_s);
        }
        const Database::ChangeStamp rolledBack = db().changeStamp();
        QVERIFY(rolledBack != own);

        {
            Database other(m_temp->path());
            other.execute(u"UPDATE Place SET Name = 'Barn' WHERE RecordID = 3"_s);
            // Stamps of two connections differ even on the same file, so one can't stand in for
            // the other.
            QVERIFY(other.changeStamp() != db().changeStamp());
        }
        // This connection has written nothing since rolledBack was taken, so the difference comes
        // from the other connection's write.
        QVERIFY(db().changeStamp() != rolledBack);
    }

    // A refill after changes sorts with the keys kept from the last fill, and
    // orders exactly as a sort from scratch and as the order of list texts.
    void keptKeysOrderAsASortFromScratch_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << u"C"_s;
        QTest::newRow("English") << u"en_US"_s;
        QTest::newRow("German") << u"de_DE"_s;
    }
    void keptKeysOrderAsASortFromScratch()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        // The names are close on purpose: they differ in case, accents, sharp s against ss,
        // punctuation or blanks, or hold letters outside the common range. Some compare as equal,
        // which tests the stability of the sort.
        const QStringList names{u"smith"_s, u"Smith"_s, u"SMITH"_s, u"Smith Adam"_s, u"Émile"_s, u"emile"_s,
                                u"ßler"_s,  u"Ssler"_s, u"Zoë"_s,   u"zoe"_s,        u"😀x"_s,    u"Ａ"_s,
                                u"a-b"_s,   u"ab"_s,    u"a b"_s,   u""_s,           u"  "_s,    u"O'Neil"_s};
        // The fixed seed gives the same sequence on each run, so a failure can be repeated.
        std::mt19937 random(13);
        // Gives an index from 0 to n - 1, so n has to be at least 1.
        auto pick = [&random](qsizetype n) {
            return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random));
        };
        auto text = [&]() -> QString {
            // Eighteen names in two places give 324 texts at most, so 3000 entries are sure to
            // hold many equal ones.
            return u"Person - "_s + names.at(pick(names.size())) + u' ' + names.at(pick(names.size()));
        };
        Entries given{upEntry()};
        for (qint32 id = 1; id <= 3000; ++id)
            given.append(SearchEntry{text(), id});

        // given is captured by reference, so each call compares with the list as it stands then.
        // kept has to match two other ways of sorting: the entries from scratch, and the bare
        // texts.
        auto check = [&](const Entries &kept) {
            Entries fresh = given;
            sortSearchEntries(fresh);
            QCOMPARE(kept, fresh);
            QStringList texts;
            // Starts at 1 to skip the up entry, which stays first in the sorted entries and has no
            // place among the plain texts.
            for (qsizetype i = 1; i < given.size(); ++i)
                texts << given.at(i).text;
            sortListTexts(texts);
            QStringList keptTexts;
            for (qsizetype i = 1; i < kept.size(); ++i)
                keptTexts << kept.at(i).text;
            QCOMPARE(keptTexts, texts);
        };

        SearchEntryOrder order;
        Entries sorted = given;
        order.sort(sorted);
        check(sorted);
        // keysMade is a running total, so the first fill's share is noted here and subtracted
        // later.
        const qsizetype first = order.keysMade();

        // A few written in place, added at the end and in the middle, removed.
        for (int i = 0; i < 10; ++i)
            given[1 + pick(given.size() - 1)].text = text();
        given.append(SearchEntry{text(), 5000});
        given.insert(1500, SearchEntry{text(), 5001});
        given.removeAt(700);
        given.removeAt(2000);
        // The refill starts again from the unsorted list, so the kept keys have to be found for
        // entries that have moved, not taken by position.
        sorted = given;
        order.sort(sorted);
        check(sorted);
        // At most 12 texts are new, ten rewritten and two added. The limit of 20 leaves some room,
        // yet is far below the 3000 keys of a sort from scratch.
        if (locale != u"C")
            QVERIFY2(order.keysMade() - first <= 20, qPrintable(QString::number(order.keysMade() - first)));

        // A text that shares no beginning with the others orders them by a new cut.
        given.append(SearchEntry{u"Place - Home"_s, 5002});
        sorted = given;
        order.sort(sorted);
        check(sorted);
        QLocale::setDefault(QLocale::c());
    }

    // Records with ties, letters beyond ASCII, gaps in the numbers and
    // children, of every kind, from RecordID 100 on.
    void manyRecords(int count)
    {
        const QStringList names{u"smith"_s, u"Smith"_s, u"Émile"_s, u"emile"_s, u"ßler"_s, u"Ssler"_s,
                                u"Zoë"_s,   u"zoe"_s,   u"😀x"_s,    u"Ａ"_s,    u""_s,     u"O'Neil"_s};
        std::mt19937 random(7);
        auto pick = [&]() { return names.at(std::uniform_int_distribution<qsizetype>(0, names.size() - 1)(random)); };
        // One transaction for all rows: otherwise each of the four inserts per step would be
        // committed on its own, which is slow for 21000 steps.
        Transaction transaction(db());
        int id = 100;
        // i grows before it is used in the step, so the numbers run 100, 102, 105, 106, 108 and
        // on. The gaps matter because a split by number then gives parts with unequal counts of
        // records.
        for (int i = 0; i < count; ++i, id += 1 + i % 3) {
            // Each eleventh record, the first included, has a parent and stays out of kind views.
            // Of the others each thirteenth has a Null counter and has to be listed.
            const QVariant parentChild = i % 11 == 0 ? QVariant(1) : i % 13 == 0 ? QVariant() : QVariant(0);
            person(id, pick(), i % 5 ? QVariant(pick()) : QVariant(), pick(), parentChild);
            named(u"Place"_s, id, pick(), parentChild);
            item(id, pick(), i % 3 ? pick() : QString(), parentChild);
            action(id, pick(), i % 2 ? QVariant(u"2024-01-02 00:00:00"_s) : QVariant(), parentChild);
        }
        transaction.commit();
    }

    // Read in parts on threads of their own, a kind view lists the same
    // entries in the same order as read on one connection, and sorts alike.
    void partedReadListsAsOne_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("firstNameSort");
        QTest::addColumn<QString>("locale");
        // The locale is part of each row's name, which keeps the names distinct.
        for (const QString &locale : {u"C"_s, u"de_DE"_s}) {
            QTest::addRow("Person, first name first, %s", qPrintable(locale)) << u"Person"_s << true << locale;
            QTest::addRow("Person, last name first, %s", qPrintable(locale)) << u"Person"_s << false << locale;
            QTest::addRow("Place, %s", qPrintable(locale)) << u"Place"_s << true << locale;
            QTest::addRow("Item, %s", qPrintable(locale)) << u"Item"_s << true << locale;
            QTest::addRow("Action, %s", qPrintable(locale)) << u"Action"_s << true << locale;
        }
    }
    void partedReadListsAsOne()
    {
        QFETCH(QString, kind);
        QFETCH(bool, firstNameSort);
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        manyRecords(600);
        const RecordKind viewed = *recordKindFromName(kind);
        // The last argument is the number of parts. One part is the plain way of reading and
        // serves as the measure for the others.
        const Entries alone = kindViewEntries(db(), viewed, firstNameSort, 1);
        // 55 of the 600 have parents, which leaves 545. The check guards against comparing lists
        // that are empty or too short to split.
        QVERIFY(alone.size() > 500);
        SearchListModel aloneModel;
        aloneModel.setEntries(alone);
        for (const int parts : {2, 3, 4, 7}) {
            const Entries parted = kindViewEntries(db(), viewed, firstNameSort, parts);
            // Compared without sorting first, so the parts have to be joined in the order of the
            // single read.
            QCOMPARE(parted, alone);
            SearchListModel model;
            model.setEntries(parted);
            // Entries that tie keep the order they came in, so the sorted lists agree only if the
            // unsorted ones did.
            QCOMPARE(model.entries(), aloneModel.entries());
        }
        QLocale::setDefault(QLocale::c());
    }

    // A table large enough to be read in parts of itself.
    void largeKindViewListsAsOne()
    {
        // 1910 of these have parents, so 19090 are left to list, above the 15000 checked below.
        manyRecords(21000);
        for (const bool firstNameSort : {true, false}) {
            const Entries alone = kindViewEntries(db(), RecordKind::Person, firstNameSort, 1);
            QVERIFY(alone.size() > 15000);
            // No number of parts is given, so kindViewEntries chooses for itself, and its choice
            // must not show in the result.
            QCOMPARE(kindViewEntries(db(), RecordKind::Person, firstNameSort), alone);
        }
    }

    // A long list, sorted in parts, orders as a stable sort of all at once.
    void longListSortsAsOne_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << u"C"_s;
        QTest::newRow("German") << u"de_DE"_s;
    }
    void longListSortsAsOne()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        // Twelve names in two places give at most 144 texts for 50000 entries. Ties are therefore
        // bound to reach across the borders of the parts, where a merge could break the order.
        const QStringList names{u"smith"_s, u"Smith"_s, u"SMITH"_s, u"Émile"_s, u"emile"_s, u"ßler"_s,
                                u"Ssler"_s, u"Zoë"_s,   u"zoe"_s,   u"😀x"_s,    u"Ａ"_s,    u"a b"_s};
        std::mt19937 random(21);
        auto pick = [&]() { return names.at(std::uniform_int_distribution<qsizetype>(0, names.size() - 1)(random)); };
        Entries entries{upEntry()};
        QStringList texts;
        for (qint32 id = 1; id <= 50000; ++id) {
            entries.append(SearchEntry{u"Person - "_s + pick() + u' ' + pick(), id});
            texts << entries.last().text;
        }
        // Equal texts keep their order, so the texts alone tell where each entry went.
        QList<qint32> expected;
        sortListTexts(texts);
        // Collects the numbers under each exact text in the order given. smith and Smith are
        // separate keys here although they sort as equal.
        QHash<QString, QList<qint32>> byText;
        for (qsizetype i = 1; i < entries.size(); ++i)
            byText[entries.at(i).text].append(entries.at(i).itemData);
        QHash<QString, qsizetype> taken;
        // Each occurrence of a text takes the next number from its list. If a text belongs to
        // entries 4 and 9, its first place in the sorted texts gets 4 and the second 9. taken
        // starts at 0 for a text not met before.
        for (const QString &text : texts)
            expected << byText[text].at(taken[text]++);

        sortSearchEntries(entries);
        // The up entry was left out of the expected numbers, so its place is checked apart.
        QCOMPARE(entries.first(), upEntry());
        QList<qint32> order;
        for (qsizetype i = 1; i < entries.size(); ++i)
            order << entries.at(i).itemData;
        QCOMPARE(order, expected);
        QLocale::setDefault(QLocale::c());
    }

    // An engine error on one of the reading threads reaches the caller.
    void partedReadThrowsWhatAPartThrows()
    {
        manyRecords(100);
        // This connection then keeps the file to itself, and the others wait
        // in vain.
        db().exec(u"PRAGMA locking_mode = EXCLUSIVE"_s);
        db().execute(u"UPDATE Person SET FirstName = 'Bo' WHERE RecordID = 100"_s);
        // Shows that the lock comes from the locking mode and not from a transaction left open.
        QVERIFY(!db().inTransaction());
        try {
            // Three parts need connections besides this one, and those find the file locked.
            kindViewEntries(db(), RecordKind::Person, true, 3);
            QFAIL("no error");
        } catch (const DbError &e) {
            // An exception doesn't pass from one thread to another by itself, so the error has to
            // be carried over, and its code has to survive.
            QCOMPARE(e.code(), 5); // SQLITE_BUSY
        }
        // A single part is read through this connection, which holds the lock itself. 90 of the
        // 100 added records have no parent.
        QVERIFY(kindViewEntries(db(), RecordKind::Person, true, 1).size() > 50);
    }

    void sameEntriesSortAgainInAnotherLocale()
    {
        const Entries entries{{u"Person - Frank"_s, 1}, {u"Person - \u00c9mile"_s, 2}};
        SearchListModel model;
        model.setEntries(entries);
        // In the C locale the accented letter comes after F, so Frank is first.
        QCOMPARE(model.entry(0).itemData, 1);
        QLocale::setDefault(QLocale(u"en_US"_s));
        // The entries are the same as before and only the locale has changed. Keys or an order
        // kept from the first fill would leave Frank on top, while English puts the accented E
        // before F.
        model.setEntries(entries);
        QCOMPARE(model.entry(0).itemData, 2);
    }
};

// Starts the tests with a QCoreApplication, which is enough for the model and the signal spies, so
// no display is needed.
QTEST_GUILESS_MAIN(TestSearchEntries)
#include "test_search_entries.moc"
