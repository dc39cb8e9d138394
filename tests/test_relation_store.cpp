/*
 * Exercises the storing of links between records: creating, replacing and deleting them, writing
 * many of them with LinkWriter, and deleting a record along with its links and picture file.
 * Throughout, the ParentChild counter of a record must match the number of links that make it a
 * child. Every row starts with init, which sets a known user name and fills a new temporary
 * database, and ends with cleanup, which undoes both. The helpers turn links and counters into
 * text, so that a test can compare the whole state before and after an operation.
 */
#include "TempDatabase.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/RecordServices.h"
#include "data/Schema.h"
#include "fields/TextFunctions.h"
#include "fields/Values.h"
#include "relations/RelationStore.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

// The kind must be a valid name: the optional is dereferenced without a check.
RecordRef ref(const QString &kind, int id)
{
    return RecordRef{*recordKindFromName(kind), id};
}
// A reference as a window holds it, parsed where it enters.
WindowRef textRef(const QString &kind, const QString &id)
{
    // Takes the number as text, so that rows can hold kinds and numbers that parseRecordRef has to
    // refuse.
    return WindowRef{kind, 0, id};
}

} // namespace

class TestRelationStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<fixture::TempDatabase> m_temp;
    QString m_pictureDir;
    // Filled by init and emptied by cleanup; nullopt marks a variable that was not set.
    QList<std::pair<const char *, std::optional<QByteArray>>> m_savedEnvironment;

    Database &db() { return m_temp->db(); }

    // Records 1 to 9 of every kind, top-level.
    void addRecords()
    {
        // The counters start at an explicit 0. Numbers above 9, such as 42 and 99, serve as
        // missing records.
        for (const QString &kind : recordKinds())
            for (int id = 1; id <= 9; ++id)
                db().execute(u"INSERT INTO %1 (RecordID, ParentChild) VALUES (?1, 0)"_s.arg(kind), {id});
    }

    QVariant parentChild(const QString &kind, int id)
    {
        // For a missing record the result is an invalid QVariant, which toInt would turn into 0,
        // so a test that cares about the difference has to ask isValid.
        return db().scalar(u"SELECT ParentChild FROM %1 WHERE RecordID = ?1"_s.arg(kind), {id});
    }

    // Every row of a link table as "IDFrom>IDTo:Relation", in insertion order.
    QStringList links(const QString &table)
    {
        QStringList rows;
        // Only the relation can be null here without a fault in the link, and it then reads as
        // empty text after the colon.
        Statement stmt = db().prepare(u"SELECT IDFrom, IDTo, Relation FROM %1 ORDER BY rowid"_s.arg(table));
        while (stmt.next())
            rows << u"%1>%2:%3"_s.arg(stmt.value(0).toString(), stmt.value(1).toString(), stmt.value(2).toString());
        return rows;
    }

    qint64 linkCount()
    {
        // Sums over all link tables, so a row that landed in the wrong table is noticed too.
        qint64 total = 0;
        for (const QString &table : linkTables())
            total += db().scalar(u"SELECT count(*) FROM "_s + table).toLongLong();
        return total;
    }

    // Every counter of every record, to show that an operation changed nothing.
    QString allCounters()
    {
        QStringList counters;
        // Joining a null with || gives null, which group_concat leaves out, so without ifnull a
        // record with a null counter would vanish from the text.
        for (const QString &kind : recordKinds())
            counters << db().scalar(u"SELECT group_concat(RecordID || '=' || ifnull(ParentChild, 'null'), ' ') FROM "_s
                                    + kind)
                            .toString();
        return counters.join(u" | "_s);
    }

    // The folder must exist already, because opening a file does not create it. The two bytes only
    // make the file non-empty; the tests look at nothing but its existence.
    QString writePicture(const QString &path)
    {
        QFile file(path);
        // QVERIFY cannot be used in a function that returns a value, so a failure here ends the
        // program.
        if (!file.open(QIODevice::WriteOnly) || file.write("BM") != 2)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private Q_SLOTS:
    void init()
    {
        // Every stamp must carry this name.
        for (const char *name : {"OS", "USERNAME"})
            m_savedEnvironment.append(
                {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        // With this value of OS, CurrentUserName takes USERNAME and upper-cases it, which gives
        // the JSMITH that the stamps are compared with.
        qputenv("OS", "Windows_NT");
        qputenv("USERNAME", "jsmith");
        m_temp = std::make_unique<fixture::TempDatabase>();
        m_pictureDir = m_temp->filePath(u"BMP"_s);
        // The picture folder lies inside the temporary one, so a test can place files beside it
        // that must survive a deletion.
        QVERIFY(QDir().mkdir(m_pictureDir));
        addRecords();
    }

    void cleanup()
    {
        m_temp.reset();
        for (const auto &[name, value] : std::as_const(m_savedEnvironment)) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
        // init appends again before the next row, so without this the list would grow with every
        // row.
        m_savedEnvironment.clear();
    }

    void kindOrderSwapped_data()
    {
        // clang-format off
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("swapped");
        // Swapped exactly when the second kind comes earlier in the order.
        const QStringList kinds = recordKinds();
        // Builds a row for every ordered pair, a kind with itself included; equal kinds have equal
        // indexes and count as not swapped.
        for (int a = 0; a < kinds.size(); ++a)
            for (int b = 0; b < kinds.size(); ++b)
                QTest::addRow("%s, %s", qPrintable(kinds[a]), qPrintable(kinds[b])) << kinds[a] << kinds[b] << (b < a);
        QTest::newRow("no kind first") << u"Search"_s << u"Person"_s << false;
        // Names of kinds are case-sensitive, so this one is not recognized and the comparison ends
        // as false.
        QTest::newRow("wrong case") << u"action"_s << u"Person"_s << false;
        // clang-format on
    }
    void kindOrderSwapped()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, swapped);
        const std::optional<RecordKind> a = recordKindFromName(first);
        const std::optional<RecordKind> b = recordKindFromName(second);
        QCOMPARE(a && b && KindOrderSwapped(*a, *b), swapped);
    }

    void linkQuery_data()
    {
        // clang-format off
        QTest::addColumn<WindowRef>("a");
        QTest::addColumn<WindowRef>("b");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        // The Place is passed first, but the table has the Person in IDFrom, so the parameters
        // become 3, 7 and not 7, 3.
        QTest::newRow("place and person") << textRef(u"Place"_s, u"7"_s) << textRef(u"Person"_s, u"3"_s)
                                          << u"SELECT * FROM Person_Place WHERE (IDFrom = ?1 AND IDTo = ?2) LIMIT 1"_s
                                          << QVariantList{3, 7};
        QTest::newRow("person and place") << textRef(u"Person"_s, u"3"_s) << textRef(u"Place"_s, u"7"_s)
                                          << u"SELECT * FROM Person_Place WHERE (IDFrom = ?1 AND IDTo = ?2) LIMIT 1"_s
                                          << QVariantList{3, 7};
        // Within one kind the table does not tell which record was passed first when the link was
        // made, so both directions are searched. ?1 and ?2 appear twice each, and two values are
        // still enough.
        QTest::newRow("same kind both ways")
            << textRef(u"Person"_s, u"3"_s) << textRef(u"Person"_s, u"9"_s)
            << u"SELECT * FROM Person_Person WHERE (IDFrom = ?1 AND IDTo = ?2) OR (IDFrom = ?2 AND IDTo = ?1) LIMIT 1"_s
            << QVariantList{3, 9};
        QTest::newRow("action and item") << textRef(u"Action"_s, u"1"_s) << textRef(u"Item"_s, u"2"_s)
                                         << u"SELECT * FROM Item_Action WHERE (IDFrom = ?1 AND IDTo = ?2) LIMIT 1"_s
                                         << QVariantList{2, 1};
        // An empty query marks the rows whose references must fail to parse.
        const QString none;
        QTest::newRow("empty number") << textRef(u"Person"_s, QString()) << textRef(u"Place"_s, u"7"_s) << none
                                      << QVariantList{};
        // The text is refused as a number and so never gets as far as a query.
        QTest::newRow("number with sql") << textRef(u"Person"_s, u"3"_s) << textRef(u"Place"_s, u"7) OR (1=1"_s) << none
                                         << QVariantList{};
        QTest::newRow("negative") << textRef(u"Person"_s, u"-3"_s) << textRef(u"Place"_s, u"7"_s) << none
                                  << QVariantList{};
        QTest::newRow("search window") << textRef(u"Search"_s, u"3"_s) << textRef(u"Place"_s, u"7"_s) << none
                                       << QVariantList{};
        QTest::newRow("table name as kind") << textRef(u"Person_Place"_s, u"3"_s) << textRef(u"Place"_s, u"7"_s) << none
                                            << QVariantList{};
        // clang-format on
    }
    void linkQuery()
    {
        QFETCH(WindowRef, a);
        QFETCH(WindowRef, b);
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        const std::optional<RecordRef> first = parseRecordRef(a);
        const std::optional<RecordRef> second = parseRecordRef(b);
        QCOMPARE(first && second, !sql.isEmpty());
        // The refused rows end here, since there is no reference left to build a query from.
        if (!first || !second)
            return;
        const LinkQueryText query = LinkQuery(*first, *second);
        QCOMPARE(query.sql, sql);
        QCOMPARE(query.params, params);
        // it must also run
        QVERIFY(!db().prepare(query.sql).bindAll(query.params).next());
    }

    void linkIsOrientedByKind_data()
    {
        // clang-format off
        QTest::addColumn<RecordRef>("a");
        QTest::addColumn<RecordRef>("b");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("row");
        QTest::newRow("place first") << ref(u"Place"_s, 7) << ref(u"Person"_s, 3) << u"Person_Place"_s
                                     << u"3>7:Home"_s;
        QTest::newRow("person first") << ref(u"Person"_s, 3) << ref(u"Place"_s, 7) << u"Person_Place"_s
                                      << u"3>7:Home"_s;
        // Place comes before Action in the table name, so the arguments 2 and 8 are stored as 8>2.
        QTest::newRow("action first") << ref(u"Action"_s, 2) << ref(u"Place"_s, 8) << u"Place_Action"_s
                                      << u"8>2:Home"_s;
        // Within one kind nothing is reordered: the first argument goes to IDFrom even though its
        // number is the larger one.
        QTest::newRow("same kind, first passed is From") << ref(u"Item"_s, 9) << ref(u"Item"_s, 4) << u"Item_Item"_s
                                                         << u"9>4:Home"_s;
        // clang-format on
    }
    void linkIsOrientedByKind()
    {
        QFETCH(RecordRef, a);
        QFETCH(RecordRef, b);
        QFETCH(QString, table);
        QFETCH(QString, row);
        QVERIFY(CreateLink(db(), a, b, u"Home"_s));
        QCOMPARE(links(table), QStringList{row});
        // Together with the line before, this shows that no other link table received a row.
        QCOMPARE(linkCount(), 1);
        // A new link counts as written but not yet read, so the read stamps stay null.
        Statement stamps = db().prepare(u"SELECT LastRead, LastReadBy, LastWrite, LastWriteBy FROM "_s + table);
        QVERIFY(stamps.next());
        QVERIFY(stamps.value(0).isNull());
        QVERIFY(stamps.value(1).isNull());
        // The exact time is not known in advance, so only its format is checked.
        QVERIFY(QDateTime::fromString(stamps.value(2).toString(), u"yyyy-MM-dd HH:mm:ss"_s).isValid());
        QCOMPARE(stamps.value(3).toString(), u"JSMITH"_s);
        // Found again from either record.
        for (const LinkQueryText &query : {LinkQuery(a, b), LinkQuery(b, a)}) {
            // The link must be found whichever record is passed first, so both queries have to
            // return the same row.
            Statement found = db().prepare(query.sql);
            QVERIFY(found.bindAll(query.params).next());
            QCOMPARE(found.value(u"Relation"_s).toString(), u"Home"_s);
        }
    }

    void linkingAgainReplaces_data()
    {
        // clang-format off
        QTest::addColumn<RecordRef>("a");
        QTest::addColumn<RecordRef>("b");
        QTest::addColumn<QString>("row");
        // The slot first links b to a as "Friend" and then a to b. Here 9>5 is stored first and
        // must give way to 5>9, with no second row left behind.
        QTest::newRow("same order") << ref(u"Person"_s, 5) << ref(u"Person"_s, 9) << u"5>9:Colleague"_s;
        QTest::newRow("other order") << ref(u"Person"_s, 9) << ref(u"Person"_s, 5) << u"9>5:Colleague"_s;
        // With different kinds the argument order has no effect on the row: the Person stays in
        // IDFrom both times.
        QTest::newRow("other kind") << ref(u"Place"_s, 5) << ref(u"Person"_s, 5) << u"5>5:Colleague"_s;
        // clang-format on
    }
    void linkingAgainReplaces()
    {
        QFETCH(RecordRef, a);
        QFETCH(RecordRef, b);
        QFETCH(QString, row);
        const QString table = linkTableName(a.kind, b.kind);
        QVERIFY(CreateLink(db(), b, a, u"Friend"_s));
        // Puts the stamps far into the past, so the new ones can be recognized even if both links
        // are made within the same second.
        db().exec(u"UPDATE %1 SET LastWrite = '2000-01-01 00:00:00', LastWriteBy = 'OLD'"_s.arg(table));
        QVERIFY(CreateLink(db(), a, b, u"Colleague"_s));
        QCOMPARE(links(table), QStringList{row});
        QCOMPARE(linkCount(), 1);
        // Year, month and day come first and with fixed width, so comparing the texts compares the
        // times.
        QVERIFY(db().scalar(u"SELECT LastWrite FROM "_s + table).toString() > u"2000-01-01 00:00:00"_s);
        QCOMPARE(db().scalar(u"SELECT LastWriteBy FROM "_s + table).toString(), u"JSMITH"_s);
    }

    void childRelationRaisesTheChild_data()
    {
        // clang-format off
        QTest::addColumn<QString>("relation");
        QTest::addColumn<QString>("otherKind");
        QTest::addColumn<int>("five");
        QTest::addColumn<int>("nine");
        // The relation names the parent. For 5 and 9, "Parent - 9" makes 5 the child, so the
        // counter of 5 goes to 1 and that of 9 stays 0.
        QTest::newRow("naming 9") << u"Parent - 9"_s << u"Person"_s << 1 << 0;
        QTest::newRow("naming 5") << u"Parent - 5"_s << u"Person"_s << 0 << 1;
        // Spaces around the text are ignored, but as the last two rows show, its inside must match
        // exactly.
        QTest::newRow("surrounding spaces") << u"  Parent - 9 "_s << u"Person"_s << 1 << 0;
        QTest::newRow("other kind") << u"Parent - 9"_s << u"Item"_s << 1 << 0;
        // 7 is neither end of this link, so no counter may change.
        QTest::newRow("naming neither") << u"Parent - 7"_s << u"Person"_s << 0 << 0;
        // Only parent relations count; an employee does not raise a counter.
        QTest::newRow("employee") << u"Boss - 9"_s << u"Person"_s << 0 << 0;
        QTest::newRow("ordinary") << u"Friend"_s << u"Person"_s << 0 << 0;
        QTest::newRow("inner spaces differ") << u"Parent -  9"_s << u"Person"_s << 0 << 0;
        // The number is compared as text, and "09" is not "9".
        QTest::newRow("leading zero") << u"Parent - 09"_s << u"Person"_s << 0 << 0;
        // clang-format on
    }
    void childRelationRaisesTheChild()
    {
        QFETCH(QString, relation);
        QFETCH(QString, otherKind);
        QFETCH(int, five);
        QFETCH(int, nine);
        // All rows get the same stamp, so the DISTINCT query at the end gives a single value only
        // if no Person was stamped anew.
        db().exec(u"UPDATE Person SET LastWrite = '2001-02-03 04:05:06', LastWriteBy = 'KEEP'"_s);
        QVERIFY(CreateLink(db(), ref(u"Person"_s, 5), ref(otherKind, 9), relation));
        QCOMPARE(parentChild(u"Person"_s, 5).toInt(), five);
        QCOMPARE(parentChild(otherKind, 9).toInt(), nine);
        // Counters are not writes of the record.
        QCOMPARE(db().scalar(u"SELECT group_concat(DISTINCT LastWrite || LastWriteBy) FROM Person"_s).toString(),
                 u"2001-02-03 04:05:06KEEP"_s);
    }

    void childCounterFollowsTheLink_data()
    {
        // clang-format off
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("five");
        QTest::newRow("delete") << u"delete"_s << 0;
        QTest::newRow("delete from the other side") << u"delete reversed"_s << 0;
        QTest::newRow("replace by other text") << u"replace"_s << 0;
        // The old link lowers the counter from 1 to 0 and the new one raises it to 1 again. If the
        // removal did not count, it would end at 2.
        QTest::newRow("relink the same child relation") << u"relink"_s << 1;
        // The argument order changes but the relation still names 9, so 5 stays the child.
        QTest::newRow("relink the other way round") << u"relink reversed"_s << 1;
        // The text now names 5 as the parent: the counter of 5 drops to 0 and that of 9 rises to
        // 1.
        QTest::newRow("make 5 the parent") << u"swap roles"_s << 0;
        // clang-format on
    }
    void childCounterFollowsTheLink()
    {
        QFETCH(QString, step);
        QFETCH(int, five);
        const RecordRef p5 = ref(u"Person"_s, 5);
        const RecordRef p9 = ref(u"Person"_s, 9);
        // Every step starts from this link, with the counter of 5 at 1.
        QVERIFY(CreateLink(db(), p5, p9, u"Parent - 9"_s));
        QCOMPARE(parentChild(u"Person"_s, 5).toInt(), 1);
        if (step == u"delete")
            QVERIFY(DeleteLink(db(), p5, p9));
        else if (step == u"delete reversed")
            QVERIFY(DeleteLink(db(), p9, p5));
        else if (step == u"replace")
            QVERIFY(CreateLink(db(), p5, p9, u"Friend"_s));
        else if (step == u"relink")
            QVERIFY(CreateLink(db(), p5, p9, u"Parent - 9"_s));
        else if (step == u"relink reversed")
            QVERIFY(CreateLink(db(), p9, p5, u"Parent - 9"_s));
        else if (step == u"swap roles")
            QVERIFY(CreateLink(db(), p5, p9, u"Parent - 5"_s));
        QCOMPARE(parentChild(u"Person"_s, 5).toInt(), five);
        QCOMPARE(parentChild(u"Person"_s, 9).toInt(), step == u"swap roles" ? 1 : 0);
        // No link is left after a deletion and exactly one after a replacement; two would mean
        // that the old row stayed.
        QVERIFY(linkCount() <= 1);
    }

    void nullCounterCountsAsZero()
    {
        // In SQL null plus 1 is null again, so a counter that was never set has to be read as zero
        // before it can change.
        db().exec(u"UPDATE Item SET ParentChild = NULL WHERE RecordID IN (4, 5)"_s);
        IncrementParentChild(db(), ref(u"Item"_s, 4));
        DecrementParentChild(db(), ref(u"Item"_s, 5));
        QCOMPARE(parentChild(u"Item"_s, 4), QVariant::fromValue<qint64>(1));
        // The counter may fall below zero; it is not held at 0.
        QCOMPARE(parentChild(u"Item"_s, 5), QVariant::fromValue<qint64>(-1));
        // Missing records and references that are no record are left alone.
        const QString before = allCounters();
        // There is no Item 99, so the call must neither throw nor change a counter.
        IncrementParentChild(db(), ref(u"Item"_s, 99));
        QCOMPARE(allCounters(), before);
        QVERIFY(!parseRecordRef(u"Item"_s, u"4 OR 1=1"_s));
        QVERIFY(!parseRecordRef(u"Search"_s, u"4"_s));
    }

    void deleteLinkRefusals()
    {
        QVERIFY(CreateLink(db(), ref(u"Person"_s, 1), ref(u"Place"_s, 1), u"Home"_s));
        // Both records exist but are not linked with each other, which is reported as false and
        // not as an error.
        QVERIFY(!DeleteLink(db(), ref(u"Person"_s, 1), ref(u"Place"_s, 2)));
        // The same numbers as the existing link but another kind, and so another table: the link
        // to the Place must not be taken for it.
        QVERIFY(!DeleteLink(db(), ref(u"Person"_s, 1), ref(u"Item"_s, 1)));
        QCOMPARE(linkCount(), 1);
        // An empty number names no record: it is refused where it is parsed,
        // before the database is asked anything.
        QVERIFY(!parseRecordRef(u"Person"_s, QString()));
        QVERIFY(!parseRecordRef(u"Place"_s, QString()));
    }

    // A step the engine refuses must undo the steps before it, the removal of
    // the old link and the change to its counter included.
    void failedCreateLinkChangesNothing_data()
    {
        // clang-format off
        QTest::addColumn<QString>("oldRelation");
        QTest::addColumn<int>("fiveBefore");
        QTest::addColumn<RecordRef>("b");
        QTest::addColumn<QString>("newRelation");
        // The old link gives 5 a counter of 1. Replacing it lowers that to 0 before the long text
        // is refused, so both the link and the 1 have to come back.
        QTest::newRow("relation of 51 characters") << u"Parent - 9"_s << 0 << ref(u"Person"_s, 9) << QString(51, u'x');
        // The old relation leaves the counter at 32767, and the new one would raise it to 32768,
        // which the column refuses.
        QTest::newRow("counter at its limit") << u"Friend"_s << 32767 << ref(u"Person"_s, 9) << u"Parent - 9"_s;
        // The new link concerns another pair, so the existing one between 5 and 9 has to come
        // through untouched.
        QTest::newRow("record that does not exist") << u"Parent - 9"_s << 0 << ref(u"Person"_s, 99) << u"Friend"_s;
        // clang-format on
    }
    void failedCreateLinkChangesNothing()
    {
        QFETCH(QString, oldRelation);
        QFETCH(int, fiveBefore);
        QFETCH(RecordRef, b);
        QFETCH(QString, newRelation);
        const RecordRef p5 = ref(u"Person"_s, 5);
        // Set before the first link is made, because that link may raise the counter itself.
        db().execute(u"UPDATE Person SET ParentChild = ?1 WHERE RecordID = 5"_s, {fiveBefore});
        QVERIFY(CreateLink(db(), p5, ref(u"Person"_s, 9), oldRelation));
        // Taken after the first link, so it already contains the counter change that a failed
        // replacement must restore.
        const QString counters = allCounters();
        const QStringList before = links(u"Person_Person"_s);
        QVERIFY_THROWS_EXCEPTION(DbError, CreateLink(db(), p5, b, newRelation));
        QCOMPARE(links(u"Person_Person"_s), before);
        QCOMPARE(allCounters(), counters);
        QCOMPARE(linkCount(), 1);
    }

    // The form an import uses leaves the links and counters as CreateLink
    // does, a refused step changing nothing also without a transaction.
    void linkWriterDoesWhatCreateLinkDoes_data()
    {
        // clang-format off
        QTest::addColumn<QString>("setup");
        // Each step is written as "kind number|kind number|relation", so a relation here must not
        // contain a bar.
        QTest::addColumn<QStringList>("steps");
        // The counter of Person 5 goes 0, 1, 0, 1, 1: Place 2 becomes its parent, "Home" replaces
        // that, then 9 becomes its parent and is linked once more the other way round. The last
        // step raises Item 3.
        QTest::newRow("new and replaced links") << QString() << QStringList{
            u"Person 5|Person 9|Friend"_s, u"Person 5|Place 2|Parent - 2"_s, u"Place 2|Person 5|Home"_s,
            u"Person 9|Person 5|Parent - 9"_s, u"Person 5|Person 9|Parent - 9"_s, u"Item 3|Action 4|Parent - 4"_s};
        // The first step is refused because the counter is full, "Friend" is then stored, and the
        // refused third step must leave "Friend" in place.
        QTest::newRow("counter at its limit") << u"UPDATE Person SET ParentChild = 32767 WHERE RecordID = 5"_s
            << QStringList{u"Person 5|Person 9|Parent - 9"_s, u"Person 5|Person 9|Friend"_s,
                           u"Person 5|Person 9|Parent - 9"_s};
        // Both records have the number that the relation names, so two counters are involved. If
        // one is refused at its limit, the other must not keep a change. The second step does the
        // same with records that have room.
        QTest::newRow("second counter at its limit") << u"UPDATE Person SET ParentChild = 32767 WHERE RecordID = 5"_s
            << QStringList{u"Person 5|Place 5|Parent - 5"_s, u"Person 6|Place 6|Parent - 6"_s};
        // The long text is refused once with no link there and once with one. The second time the
        // link and the counter of its child must stay.
        QTest::newRow("relation of 51 characters") << QString()
            << QStringList{u"Person 5|Person 9|"_s + QString(51, u'x'), u"Person 5|Person 9|Parent - 9"_s,
                           u"Person 9|Person 5|"_s + QString(51, u'x')};
        // The missing record comes second in one step and first in the other, so neither position
        // may go unchecked.
        QTest::newRow("record that does not exist") << QString()
            << QStringList{u"Person 5|Person 99|Friend"_s, u"Place 99|Item 1|Parent - 1"_s};
        // clang-format on
    }
    void linkWriterDoesWhatCreateLinkDoes()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, steps);
        if (!setup.isEmpty())
            db().exec(setup);
        // Runs the steps through the given function and notes after each one whether it was
        // written or refused, followed by all counters and links. Comparing two such lists
        // compares every state in between, not only the last.
        const auto outcome =
            [&](const std::function<void(const RecordRef &, const RecordRef &, const QString &)> &create) {
                QStringList seen;
                for (const QString &step : std::as_const(steps)) {
                    const QStringList parts = step.split(u'|');
                    const QStringList a = parts.at(0).split(u' ');
                    const QStringList b = parts.at(1).split(u' ');
                    try {
                        create(ref(a.at(0), a.at(1).toInt()), ref(b.at(0), b.at(1).toInt()), parts.at(2));
                        seen << u"written"_s;
                    } catch (const DbError &) {
                        // Only an error from the database counts as a refusal; any other exception
                        // ends the test.
                        seen << u"refused"_s;
                    }
                    // Noted after a refused step as well, so a step that was half carried out
                    // shows up in the list.
                    seen << allCounters();
                    for (const QString &table : linkTables())
                        seen << table + u": "_s + links(table).join(u", "_s);
                }
                return seen;
            };
        QStringList expected;
        {
            // The transaction is never committed, so its changes are gone at the end of this block
            // and the writer below starts from the same records as CreateLink did.
            Transaction undone(db());
            expected = outcome([&](const RecordRef &a, const RecordRef &b, const QString &relation) {
                CreateLink(db(), a, b, relation);
            });
        }
        QVERIFY(!db().inTransaction());
        // The writer gets its time and user once and uses them for all its links. The stamps
        // therefore differ from those of CreateLink, are left out of the lists and are checked
        // separately below.
        LinkWriter writer(db(), u"2020-05-06 07:08:09"_s, CurrentUserName());
        const QStringList seen = outcome(
            [&](const RecordRef &a, const RecordRef &b, const QString &relation) { writer.create(a, b, relation); });
        QCOMPARE(seen, expected);
        // A table without links gives null and is skipped. In the others a single distinct text
        // shows that every row carries the stamp of the writer.
        for (const QString &table : linkTables())
            if (const QVariant stamps =
                    db().scalar(u"SELECT group_concat(DISTINCT LastWrite || ' ' || LastWriteBy) FROM "_s + table);
                !stamps.isNull())
                QCOMPARE(stamps.toString(), u"2020-05-06 07:08:09 JSMITH"_s);
    }

    void deleteRecordLowersItsChildren()
    {
        const RecordRef p9 = ref(u"Person"_s, 9);
        // Children of 9, with 9 on either side and in tables of other kinds.
        QVERIFY(CreateLink(db(), ref(u"Person"_s, 5), p9, u"Parent - 9"_s));
        // Here 9 stands in IDFrom and its child in IDTo, the reverse of the link before.
        QVERIFY(CreateLink(db(), p9, ref(u"Person"_s, 6), u"Parent - 9"_s));
        QVERIFY(CreateLink(db(), ref(u"Place"_s, 2), p9, u"Parent - 9"_s));
        QVERIFY(CreateLink(db(), p9, ref(u"Action"_s, 4), u"Parent - 9"_s));
        // 5 has a second parent, and 9 is itself a child of 7.
        QVERIFY(CreateLink(db(), ref(u"Person"_s, 5), ref(u"Person"_s, 8), u"Parent - 8"_s));
        // This raises the counter of 9 itself, which disappears together with the record; 7 is
        // only the parent and stays at 0.
        QVERIFY(CreateLink(db(), p9, ref(u"Person"_s, 7), u"Parent - 7"_s));
        // A row that names 9 in its relation but not as one of its records
        // never raised a counter, so it must not lower one.
        QVERIFY(CreateLink(db(), ref(u"Person"_s, 3), ref(u"Person"_s, 4), u"Parent - 9"_s));
        // An employee has no counter to lower.
        QVERIFY(CreateLink(db(), p9, ref(u"Item"_s, 1), u"Boss - 9"_s));

        QVERIFY(DeleteRecord(db(), p9, m_pictureDir));

        // Two parents had raised this counter to 2. Only the link to 9 is gone, so 1 is left for
        // the link to 8.
        QCOMPARE(parentChild(u"Person"_s, 5).toInt(), 1);
        QCOMPARE(parentChild(u"Person"_s, 6).toInt(), 0);
        QCOMPARE(parentChild(u"Place"_s, 2).toInt(), 0);
        QCOMPARE(parentChild(u"Action"_s, 4).toInt(), 0);
        QCOMPARE(parentChild(u"Person"_s, 7).toInt(), 0);
        // If the deletion went by the relation text alone, 3 or 4 would stand at -1 here.
        QCOMPARE(parentChild(u"Person"_s, 3).toInt(), 0);
        QCOMPARE(parentChild(u"Person"_s, 4).toInt(), 0);
        QCOMPARE(parentChild(u"Item"_s, 1).toInt(), 0);
        // Checks isValid, since a counter of 0 would look the same as a missing row after toInt.
        QVERIFY(!parentChild(u"Person"_s, 9).isValid());
        QVERIFY(!RecordExists(db(), ref(u"Person"_s, 9)));

        for (const QString &table : {u"Person_Person"_s, u"Person_Place"_s, u"Person_Item"_s, u"Person_Action"_s}) {
            // Person comes first in every table name here, so a Person stands in IDTo only where
            // both sides are Persons. In the other tables a 9 in IDTo is a record of another kind.
            const bool sameKind = table == u"Person_Person";
            const QString sql = sameKind ? u"SELECT count(*) FROM %1 WHERE IDFrom = 9 OR IDTo = 9"_s
                                         : u"SELECT count(*) FROM %1 WHERE IDFrom = 9"_s;
            QCOMPARE(db().scalar(sql.arg(table)).toInt(), 0);
        }
        // The links that do not have 9 at either end survive, even the one whose text names it.
        QCOMPARE(links(u"Person_Person"_s), QStringList({u"5>8:Parent - 8"_s, u"3>4:Parent - 9"_s}));
        QCOMPARE(linkCount(), 2);
    }

    void deleteRecordOfAnotherKindFindsItsPersonChild()
    {
        // Item 9's child is a Person: Item stands in IDTo of Person_Item.
        QVERIFY(CreateLink(db(), ref(u"Item"_s, 9), ref(u"Person"_s, 4), u"Parent - 9"_s));
        // A second child in the table of the same kind, so two tables have to be searched for
        // children of Item 9.
        QVERIFY(CreateLink(db(), ref(u"Item"_s, 9), ref(u"Item"_s, 2), u"Parent - 9"_s));
        QCOMPARE(parentChild(u"Person"_s, 4).toInt(), 1);
        QVERIFY(DeleteRecord(db(), ref(u"Item"_s, 9), m_pictureDir));
        QCOMPARE(parentChild(u"Person"_s, 4).toInt(), 0);
        QCOMPARE(parentChild(u"Item"_s, 2).toInt(), 0);
        // Shares its number with the deleted Item but is another record, so its counter must not
        // be touched.
        QCOMPARE(parentChild(u"Person"_s, 9).toInt(), 0);
        QCOMPARE(linkCount(), 0);
    }

    void deleteRecordRefusals_data()
    {
        QTest::addColumn<WindowRef>("r");
        QTest::newRow("missing record") << textRef(u"Person"_s, u"42"_s);
        QTest::newRow("not a number") << textRef(u"Person"_s, u"9 OR 1=1"_s);
        QTest::newRow("not a kind") << textRef(u"Search"_s, u"9"_s);
        // Both the kind and the number are empty, as in a reference that was never filled.
        QTest::newRow("empty") << WindowRef{};
    }
    void deleteRecordRefusals()
    {
        QFETCH(WindowRef, r);
        // Gives record 9 a link and a child, so that a deletion carried out by mistake would show
        // in the counters and the link count.
        QVERIFY(CreateLink(db(), ref(u"Person"_s, 5), ref(u"Person"_s, 9), u"Parent - 9"_s));
        const QString counters = allCounters();
        const std::optional<RecordRef> record = parseRecordRef(r);
        // Most rows are refused already when they are parsed. The number 42 does parse, and there
        // DeleteRecord itself has to return false.
        QVERIFY(!record || !DeleteRecord(db(), *record, m_pictureDir));
        QCOMPARE(allCounters(), counters);
        QCOMPARE(linkCount(), 1);
    }

    void deleteRecordFailingHalfWayChangesNothing()
    {
        // The second child's counter cannot go lower: the engine refuses the
        // update after the first child was already lowered.
        QVERIFY(CreateLink(db(), ref(u"Person"_s, 5), ref(u"Person"_s, 9), u"Parent - 9"_s));
        QVERIFY(CreateLink(db(), ref(u"Person"_s, 9), ref(u"Item"_s, 3), u"Parent - 9"_s));
        // Set only after the link has raised the counter. -32768 is the lowest value that the
        // column takes, so lowering it once more is refused.
        db().exec(u"UPDATE Item SET ParentChild = -32768 WHERE RecordID = 3;"
                  "UPDATE Person SET Picture = 'p9.bmp' WHERE RecordID = 9"_s);
        const QString picture = writePicture(m_pictureDir + u"/p9.bmp"_s);
        const QString counters = allCounters();
        QVERIFY_THROWS_EXCEPTION(DbError, DeleteRecord(db(), ref(u"Person"_s, 9), m_pictureDir));
        QCOMPARE(allCounters(), counters);
        QVERIFY(RecordExists(db(), ref(u"Person"_s, 9)));
        QCOMPARE(linkCount(), 2);
        // A removed file cannot be brought back by a rollback, so the picture may go only once the
        // change to the database has succeeded.
        QVERIFY(QFile::exists(picture));
    }

    void deleteRecordRemovesOnlyItsOwnPicture_data()
    {
        // clang-format off
        QTest::addColumn<QString>("picture");  // the Picture column
        QTest::addColumn<QString>("file");     // the file written beforehand, relative to the temporary folder
        QTest::addColumn<bool>("removed");
        QTest::newRow("inside") << u"p9.bmp"_s << u"BMP/p9.bmp"_s << true;
        // The C++ text stands for a single leading backslash, which must not turn the name into a
        // path outside the picture folder.
        QTest::newRow("as a picture choice names it") << u"\\p9.bmp"_s << u"BMP/p9.bmp"_s << true;
        QTest::newRow("in a subfolder") << u"old/p9.bmp"_s << u"BMP/old/p9.bmp"_s << true;
        // The path leaves the subfolder again but ends inside the picture folder, so what counts
        // is where it leads and not whether it contains "..".
        QTest::newRow("up and back in") << u"old/../p9.bmp"_s << u"BMP/p9.bmp"_s << true;
        QTest::newRow("escapes the folder") << u"../outside.bmp"_s << u"outside.bmp"_s << false;
        // The first ".." only cancels "old"; the second one leaves the picture folder.
        QTest::newRow("escapes deeper") << u"old/../../outside.bmp"_s << u"outside.bmp"_s << false;
        // "BMPX" begins with "BMP", so comparing the starts of the two paths without the separator
        // would wrongly accept it.
        QTest::newRow("sibling folder with the same start") << u"../BMPX/p.bmp"_s << u"BMPX/p.bmp"_s << false;
        // The slot replaces this marker with the full path of the file, which is not known yet
        // when the rows are built.
        QTest::newRow("absolute name") << u"<abs>"_s << u"outside.bmp"_s << false;
        // The name lies inside the folder but is a symbolic link to a file outside it, and that
        // file must survive.
        QTest::newRow("link leading out") << u"link.bmp"_s << u"outside.bmp"_s << false;
        QTest::newRow("folder link leading out") << u"linked/p.bmp"_s << u"BMPX/p.bmp"_s << false;
        // The name resolves to the picture folder itself, which must stay along with the file in
        // it.
        QTest::newRow("folder itself") << u"."_s << u"BMP/keep.bmp"_s << false;
        QTest::newRow("missing file") << u"absent.bmp"_s << u"BMP/keep.bmp"_s << false;
        QTest::newRow("no picture") << QString() << u"BMP/keep.bmp"_s << false;
        // clang-format on
    }
    void deleteRecordRemovesOnlyItsOwnPicture()
    {
        QFETCH(QString, picture);
        QFETCH(QString, file);
        QFETCH(bool, removed);
        // The subfolders must exist before writePicture, because some rows place their file in one
        // of them.
        QVERIFY(QDir(m_pictureDir).mkdir(u"old"_s));
        QVERIFY(QDir().mkdir(m_temp->filePath(u"BMPX"_s)));
        const QString path = writePicture(m_temp->filePath(file));
        // In many rows outside.bmp does not exist and the link leads nowhere; a symbolic link can
        // be created all the same.
        QVERIFY(QFile::link(m_temp->filePath(u"outside.bmp"_s), m_pictureDir + u"/link.bmp"_s));
        QVERIFY(QFile::link(m_temp->filePath(u"BMPX"_s), m_pictureDir + u"/linked"_s));
        if (picture == u"<abs>")
            picture = path;
        db().execute(u"UPDATE Person SET Picture = ?1 WHERE RecordID = 9"_s, {picture});

        // The record is deleted in every row: a picture that is missing or has to stay does not
        // make the deletion fail.
        QVERIFY(DeleteRecord(db(), ref(u"Person"_s, 9), m_pictureDir));
        QVERIFY(!RecordExists(db(), ref(u"Person"_s, 9)));
        QCOMPARE(!QFile::exists(path), removed);
        QVERIFY(QFileInfo(m_pictureDir).isDir());
    }
};

QTEST_GUILESS_MAIN(TestRelationStore)
#include "test_relation_store.moc"
