/*
 * Drives writeBatch and readBatch against a temporary database and compares the stored rows, the
 * import report and the picture folder with literal expectations. Small builders make batches in
 * memory, in which a link names its two ends by their index in batch.records, while the database
 * numbers records by RecordID, so many expectations translate between the two. Write tests fill a
 * batch, import it and query the tables; several import the same batch twice to prove that the
 * second pass changes no counts. Read tests fill the tables with SQL and check the order, links
 * and identities that come back. Progress reports go through a small class that refuses to go on
 * after a chosen number of calls, which is how the cancel paths are reached.
 */
#include "TempDatabase.h"

#include "data/Database.h"
#include "data/RecordIdentity.h"
#include "exchange/BatchStore.h"
#include "exchange/Exchange.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovaro;

// Qt Test passes data columns through QVariant, so both types must be known to the meta-type
// system before addColumn and QFETCH use them. The macro has to stand outside any namespace, hence
// the qualified names.
Q_DECLARE_METATYPE(tovaro::ExchangeRecord)
Q_DECLARE_METATYPE(tovaro::ExchangeLink)

namespace {

// Gives one string per result row with the columns joined by '|'. A database NULL shows as the
// text NULL, as in "Anne|Lee|NULL|new text|1".
QStringList rows(Database &db, const QString &sql)
{
    return fixture::rows(db, sql, u'|');
}

ExchangeRecord record(RecordKind kind, const QMap<QString, QVariant> &values, const QString &uid = {}, int line = 1)
{
    ExchangeRecord r;
    r.kind = kind;
    r.values = values;
    r.uid = uid;
    r.file = u"in.vcf"_s;
    r.line = line;
    return r;
}

// A null birth leaves the DateOfBirth key out altogether instead of storing an empty value. The
// matching rows depend on this difference between a column that is absent and one that is given.
ExchangeRecord person(const QString &first, const QString &last, const QVariant &birth = {}, const QString &uid = {})
{
    QMap<QString, QVariant> values{{u"FirstName"_s, first}, {u"LastName"_s, last}};
    if (!birth.isNull())
        values.insert(u"DateOfBirth"_s, birth);
    return record(RecordKind::Person, values, uid);
}

ExchangeLink link(int from, int to, ExchangeLink::Type type, const QString &relation = {})
{
    ExchangeLink l;
    l.from = from;
    l.to = to;
    l.type = type;
    l.relation = relation;
    l.file = u"in.vcf"_s;
    l.line = 9;
    return l;
}

// Builds a link whose far end is not in the batch. The index -1 marks that, and the name, identity
// and kind are then all the import has to find the record by.
ExchangeLink outside(int from, const QString &name, const QString &uid, RecordKind kind, ExchangeLink::Type type,
                     const QString &relation)
{
    ExchangeLink l = link(from, -1, type, relation);
    l.toName = name;
    l.toUid = uid;
    l.toKind = kind;
    return l;
}

// Lets the first goOnFor calls pass and refuses from the next one on: with 2, calls one and two
// return true and the third returns false.
class Cancelling : public ExchangeProgress
{
public:
    explicit Cancelling(int goOnFor)
        : m_goOnFor(goOnFor)
    {
    }
    bool advance(qint64 done, qint64 total) override
    {
        // Recorded before the answer is given, so last also holds the figures of the call that was
        // refused.
        last = {done, total};
        return ++calls <= m_goOnFor;
    }
    int calls = 0;
    std::pair<qint64, qint64> last;

private:
    int m_goOnFor;
};

// Hidden and system files are listed too, so a leftover of any sort would show up. The sort goes
// by character code, which puts "Person 2-2.jpg" before "Person 2.jpg", because '-' comes before
// '.'.
QStringList filesIn(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    names.sort();
    return names;
}

const QString Birth = u"1980-01-02 00:00:00"_s;

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the one it is named after. Every test opens its own temporary database, so record numbers
// start afresh and no test depends on another having run.
class TestBatchStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Which stored record an incoming one stands for, if any.
    void matching_data()
    {
        // The starting rows are inserted in matching(): persons 1 to 3 with number 4 used up, one
        // place, one item, and three actions already deleted.
        QTest::addColumn<ExchangeRecord>("incoming");
        QTest::addColumn<QString>("outcome"); // "added" or "updated", and the record's number
        QTest::addColumn<QString>("check");   // a query on the file afterwards
        QTest::addColumn<QStringList>("expected");

        // The stored first name is Ann, so the match can come from the identity alone. Phone1 was
        // '555' and turns NULL because the incoming record has none, while ParentChild keeps its
        // 1: an update replaces the record's own columns but not the hierarchy counter.
        ExchangeRecord anne = person(u"Anne"_s, u"Lee"_s, Birth, u"u-ann"_s);
        anne.values.insert(u"Description"_s, u"new text"_s);
        QTest::newRow("known identity: every own column and the Description")
            << anne << "updated 1"
            << "SELECT FirstName, LastName, Phone1, Description, ParentChild FROM Person "
               "WHERE RecordID = 1"
            << QStringList{"Anne|Lee|NULL|new text|1"};
        // Identities are compared with their case, so U-ANN finds nobody. The new person gets
        // number 5, not 4, because 4 was given out once and is not reused.
        QTest::newRow("identity stored as given, not folded")
            << person(u"Anne"_s, u"Lee"_s, Birth, u"U-ANN"_s) << "added 5"
            << "SELECT UID FROM RecordIdentity WHERE PersonID = 5" << QStringList{"U-ANN"};
        // With no identity on the incoming record, an equal full name and an equal birthday are
        // enough to match. The count stays at the 3 starting persons.
        QTest::newRow("name and birthday") << person(u"Ben"_s, u"Ray"_s, u"1975-05-06 00:00:00"_s) << "updated 2"
                                           << "SELECT count(*) FROM Person" << QStringList{"3"};
        QTest::newRow("name, another birthday")
            << person(u"Ben"_s, u"Ray"_s, u"1975-05-07 00:00:00"_s) << "added 5"
            << "SELECT FirstName, DateOfBirth FROM Person WHERE RecordID = 5" << QStringList{"Ben|1975-05-07 00:00:00"};
        // A missing birthday does not act as a wildcard: the stored Ben has one, so this Ben is
        // someone else and the count goes from 3 to 4.
        QTest::newRow("name without the birthday it has") << person(u"Ben"_s, u"Ray"_s) << "added 5"
                                                          << "SELECT count(*) FROM Person" << QStringList{"4"};
        // Name and birthday equal those of person 2, yet the record carries an identity that is
        // not stored. That rules out matching by values, and a new person is made.
        QTest::newRow("a new identity is a new record")
            << person(u"Ben"_s, u"Ray"_s, u"1975-05-06 00:00:00"_s, u"u-ben"_s) << "added 5"
            << "SELECT UID FROM RecordIdentity WHERE PersonID = 5" << QStringList{"u-ben"};
        // Without an identity, a place matches when its values are all equal; the next row changes
        // the street alone and gets a second place.
        QTest::newRow("an address's place, equal values")
            << record(RecordKind::Place, {{u"Name"_s, u"Home"_s}, {u"Street"_s, u"1 Elm"_s}, {u"City"_s, u"Town"_s}})
            << "updated 1"
            << "SELECT count(*) FROM Place" << QStringList{"1"};
        QTest::newRow("a place, one value other")
            << record(RecordKind::Place, {{u"Name"_s, u"Home"_s}, {u"Street"_s, u"2 Elm"_s}, {u"City"_s, u"Town"_s}})
            << "added 2"
            << "SELECT count(*) FROM Place" << QStringList{"2"};
        // The stored Cost must compare equal to a qint64 and still be an integer after the update,
        // which typeof checks.
        QTest::newRow("a row imported again: a number stays a number")
            << record(RecordKind::Item, {{u"Name"_s, u"Lamp"_s}, {u"Cost"_s, qint64(250000)}}) << "updated 1"
            << "SELECT typeof(Cost), Cost FROM Item" << QStringList{"integer|250000"};
        // Same digits, different type: the text "250000" does not equal the stored integer 250000,
        // so a second item appears.
        QTest::newRow("a row, the number as a text")
            << record(RecordKind::Item, {{u"Name"_s, u"Lamp"_s}, {u"Cost"_s, u"250000"_s}}) << "added 2"
            << "SELECT count(*) FROM Item" << QStringList{"2"};
        // Actions 1 to 3 were inserted and deleted beforehand, so the table is empty but the next
        // number is 4.
        QTest::newRow("new, under a number never given before")
            << record(RecordKind::Action, {{u"Name"_s, u"Call"_s}}) << "added 4"
            << "SELECT Name, ParentChild, LastWrite IS NOT NULL FROM Action" << QStringList{"Call|0|1"};
        // The identity belongs to person 1 and cannot move to an action. The action is still
        // added, just without an identity, and matching() expects a note that says so.
        QTest::newRow("identity another kind holds")
            << record(RecordKind::Action, {{u"Name"_s, u"Call"_s}}, u"u-ann"_s) << "added 4"
            << "SELECT UID, PersonID FROM RecordIdentity ORDER BY UID" << QStringList{"u-ann|1"};
    }
    void matching()
    {
        QFETCH(ExchangeRecord, incoming);
        QFETCH(QString, outcome);
        QFETCH(QString, check);
        QFETCH(QStringList, expected);
        fixture::TempDatabase temp;
        Database &db = temp.db();
        // Inserting and then deleting 'Gone' and the three actions uses up their numbers. Without
        // that, the expected numbers 5 and 4 could not tell a fresh number from a reused one.
        db.exec(u"INSERT INTO Person (FirstName, LastName, DateOfBirth, Phone1, ParentChild) VALUES "
                u"('Ann', 'Lee', '1980-01-02 00:00:00', '555', 1), ('Ben', 'Ray', '1975-05-06 00:00:00', NULL, 0), "
                u"('Cy', 'Oh', NULL, NULL, 0), ('Gone', NULL, NULL, NULL, 0);"
                u"DELETE FROM Person WHERE RecordID = 4;"
                u"INSERT INTO Place (Name, Street, City) VALUES ('Home', '1 Elm', 'Town');"
                u"INSERT INTO Item (Name, Cost) VALUES ('Lamp', 250000);"
                u"INSERT INTO Action (Name) VALUES ('a'), ('b'), ('c'); DELETE FROM Action"_s);
        setRecordUid(db, RecordRef{RecordKind::Person, 1}, u"u-ann"_s);

        ExchangeBatch batch;
        batch.records << incoming;
        // The batch holds a single record, so exactly one of the added and updated counts for its
        // kind must be 1.
        const ImportReport report = writeBatch(db, batch, temp.filePath(u"Pictures"_s));
        const bool added = outcome.startsWith(u"added"_s);
        // The number is the part after the first space: "added 5" gives 5.
        const qint32 id = outcome.section(u' ', 1).toInt();
        QCOMPARE(report.added.value(incoming.kind), added ? 1 : 0);
        QCOMPARE(report.updated.value(incoming.kind), added ? 0 : 1);
        // kindName doubles as the table name here. The stamp is checked for added and updated
        // records alike.
        QVERIFY2(
            !rows(db, u"SELECT 1 FROM %1 WHERE RecordID = %2 AND LastWrite IS NOT NULL"_s.arg(kindName(incoming.kind))
                          .arg(id))
                 .isEmpty(),
            "the record written carries its write stamp");
        QCOMPARE(rows(db, check), expected);
        QVERIFY(report.skipped.isEmpty());
        // This row alone asserts the note; its text joins the record's file and line with the
        // identity, the kind that owns it and the kind that was imported.
        if (qstrcmp(QTest::currentDataTag(), "identity another kind holds") == 0)
            QCOMPARE(report.notes, QStringList{u"in.vcf line 1: the identity u-ann belongs to a Person already; "
                                               u"this Action was imported without it"_s});
    }

    // A batch imported twice gives the same file: nothing doubled, counters
    // and links as after the first time.
    void hierarchyLinksBothWays()
    {
        fixture::TempDatabase temp;
        Database &db = temp.db();
        // Uses up numbers 1 and 2, so batch indexes 0, 1 and 2 become persons 3, 4 and 5. Code
        // that confused an index with a record number would fail here.
        db.exec(u"INSERT INTO Person (FirstName) VALUES ('x'), ('y'); DELETE FROM Person"_s);
        ExchangeBatch batch;
        batch.records << person(u"Pa"_s, u"Rent"_s, {}, u"p"_s) << person(u"Kid"_s, u"Rent"_s, {}, u"k"_s)
                      << person(u"Em"_s, u"Ploy"_s, {}, u"e"_s)
                      << record(RecordKind::Item, {{u"Name"_s, u"Box"_s}}, u"i"_s)
                      << record(RecordKind::Place, {{u"Name"_s, u"Home"_s}});
        // For Child and Employee, from is the lower end: Kid is a child of Pa, Em works for Pa,
        // and Box hangs under Kid. The two Plain links join the same person and place from
        // opposite ends, so five links leave four stored rows.
        batch.links << link(1, 0, ExchangeLink::Type::Child) << link(2, 0, ExchangeLink::Type::Employee)
                    << link(3, 1, ExchangeLink::Type::Child) << link(1, 4, ExchangeLink::Type::Plain, u"Friend"_s)
                    << link(4, 1, ExchangeLink::Type::Plain, u"Home"_s);
        for (int round = 0; round < 2; ++round) {
            const ImportReport report = writeBatch(db, batch, temp.filePath(u"Pictures"_s));
            QCOMPARE(report.links, 4);
            // In the second round the persons are found again by their identities, while the place
            // has none and is found by its equal values.
            QCOMPARE(report.added.value(RecordKind::Person), round == 0 ? 3 : 0);
            QCOMPARE(report.updated.value(RecordKind::Person), round == 0 ? 0 : 3);
            QCOMPARE(report.updated.value(RecordKind::Place), round == 0 ? 0 : 1);
            // Numbers 1 and 2 were given out before.
            QCOMPARE(rows(db, u"SELECT RecordID, FirstName, ParentChild FROM Person ORDER BY RecordID"_s),
                     QStringList({"3|Pa|0", "4|Kid|1", "5|Em|0"}));
            // A hierarchy link is stored as text that carries the number of the upper end. Kid
            // under Pa becomes 4|3|Parent - 3, and Em under the same person becomes 5|3|Boss - 3.
            QCOMPARE(rows(db, u"SELECT IDFrom, IDTo, Relation FROM Person_Person ORDER BY IDFrom"_s),
                     QStringList({"4|3|Parent - 3", "5|3|Boss - 3"}));
            // The link went from the item to the person, but the table holds the person first. The
            // direction survives because the text names person 4 as the parent.
            QCOMPARE(rows(db, u"SELECT IDFrom, IDTo, Relation FROM Person_Item"_s), QStringList{"4|1|Parent - 4"});
            // The counter sits on the child's record: Box and Kid each have a parent and show 1,
            // while Pa, who has a child, and Em, who has a boss, show 0. It must still be 1 after
            // the second round.
            QCOMPARE(rows(db, u"SELECT ParentChild FROM Item"_s), QStringList{"1"});
            // The last of two links between one pair wins.
            QCOMPARE(rows(db, u"SELECT IDFrom, IDTo, Relation FROM Person_Place"_s), QStringList{"4|1|Home"});
        }

        // Read back from either end, each hierarchy link is what was imported.
        for (const RecordRef &asked : {RecordRef{RecordKind::Person, 3}, RecordRef{RecordKind::Person, 4}}) {
            const ExchangeBatch read = readBatch(db, {asked}, temp.filePath(u"Pictures"_s));
            QStringList links;
            for (const ExchangeLink &l : read.links) {
                const ExchangeRecord &from = read.records.at(l.from);
                const ExchangeRecord &to = read.records.at(l.to);
                // The type is written as its number: 0 is Plain, 1 is Child and 2 is Employee.
                // Hierarchy links come back with an empty relation, since the type already says
                // what "Parent - 3" did.
                links << u"%1 %2 %3 %4 %5"_s.arg(kindName(from.kind))
                                 .arg(from.number)
                                 .arg(int(l.type))
                                 .arg(kindName(to.kind))
                                 .arg(to.number)
                             + (l.relation.isEmpty() ? QString() : u' ' + l.relation);
            }
            links.sort();
            // Asking for Pa brings the links to Kid and Em; asking for Kid brings Box, the place
            // and Pa, but not Em, whose link to Pa does not touch Kid.
            if (asked.id == 3)
                QCOMPARE(links, QStringList({"Person 4 1 Person 3", "Person 5 2 Person 3"}));
            else
                QCOMPARE(links, QStringList({"Item 1 1 Person 4", "Person 4 0 Place 1 Home", "Person 4 1 Person 3"}));
        }
    }

    // A record named by a file without being in it: found by identity, or a
    // person by exactly its full name; otherwise kept in the Description.
    void recordsOutsideTheFile_data()
    {
        // In matching rows the new person Zed is number 4 and the record found is number 1, so a
        // stored link reads table|4|1|relation.
        QTest::addColumn<ExchangeLink>("outsideLink");
        QTest::addColumn<QString>("linked"); // the link table and relation, or empty
        QTest::addColumn<QString>("description");
        using T = ExchangeLink::Type;
        const RecordKind P = RecordKind::Person;
        QTest::newRow("by name") << outside(0, u"Ann Lee"_s, {}, P, T::Plain, u"Spouse"_s) << "Person_Person|4|1|Spouse"
                                 << "";
        // The number in "Parent - 1" is that of the person found in the database, which is not
        // known until the name has been looked up.
        QTest::newRow("by name, as parent")
            << outside(0, u"Ann Lee"_s, {}, P, T::Child, {}) << "Person_Person|4|1|Parent - 1"
            << "";
        // The identity finds the item even though the name fits nothing.
        QTest::newRow("by identity") << outside(0, u"Nobody"_s, u"lamp-1"_s, RecordKind::Item, T::Plain, u"Owner"_s)
                                     << "Person_Item|4|1|Owner"
                                     << "";
        // lamp-1 exists but belongs to an item while the link asks for a person, so the identity
        // is passed over and the name decides.
        QTest::newRow("identity of another kind, then the name")
            << outside(0, u"Ann Lee"_s, u"lamp-1"_s, P, T::Plain, u"Friend"_s) << "Person_Person|4|1|Friend"
            << "";
        QTest::newRow("name matches nothing") << outside(0, u"Nobody"_s, {}, P, T::Plain, u"Spouse"_s) << ""
                                              << "Met in 1999\nRelated (Spouse): Nobody";
        // The comparison keeps case: "ann lee" is not Ann Lee, and the link falls back to a line
        // in the Description.
        QTest::newRow("name is not exact") << outside(0, u"ann lee"_s, {}, P, T::Plain, u"Spouse"_s) << ""
                                           << "Met in 1999\nRelated (Spouse): ann lee";
        // Two persons share this name, and neither is picked. Employee has no relation text of its
        // own, so the kept line names the upper end as Boss; a Child link gives Parent in the same
        // way.
        QTest::newRow("name of two persons") << outside(0, u"Bo Twin"_s, {}, P, T::Employee, {}) << ""
                                             << "Met in 1999\nRelated (Boss): Bo Twin";
        QTest::newRow("unknown child relation") << outside(0, u"Old Man"_s, {}, P, T::Child, {}) << ""
                                                << "Met in 1999\nRelated (Parent): Old Man";
        // With no name to show, the identity itself is kept, so the reference is not lost.
        QTest::newRow("unknown identity, no name")
            << outside(0, {}, u"urn:uuid:77"_s, RecordKind::Item, T::Plain, u"Owner"_s) << ""
            << "Met in 1999\nRelated (Owner): urn:uuid:77";
        // An empty relation drops the brackets as well, giving "Related: Nobody".
        QTest::newRow("no relation") << outside(0, u"Nobody"_s, {}, P, T::Plain, {}) << ""
                                     << "Met in 1999\nRelated: Nobody";
    }
    void recordsOutsideTheFile()
    {
        QFETCH(ExchangeLink, outsideLink);
        QFETCH(QString, linked);
        QFETCH(QString, description);
        fixture::TempDatabase temp;
        Database &db = temp.db();
        // The two equal Bo Twin rows are there for the ambiguous name. With Ann they take numbers
        // 1 to 3.
        db.exec(u"INSERT INTO Person (FirstName, LastName) VALUES ('Ann', 'Lee'), ('Bo', 'Twin'), ('Bo', 'Twin');"
                u"INSERT INTO Item (Name) VALUES ('Lamp')"_s);
        setRecordUid(db, RecordRef{RecordKind::Item, 1}, u"lamp-1"_s);
        ExchangeBatch batch;
        ExchangeRecord zed = person(u"Zed"_s, u"Ox"_s);
        // A text that is already there shows that a kept line is appended after a line break and
        // does not replace it. The second round brings this same text again without the kept line.
        zed.values.insert(u"Description"_s, u"Met in 1999"_s);
        batch.records << zed;
        batch.links << outsideLink;
        // Imported twice: the kept line is not doubled.
        for (int round = 0; round < 2; ++round) {
            const ImportReport report = writeBatch(db, batch, temp.filePath(u"Pictures"_s));
            QCOMPARE(report.links, linked.isEmpty() ? 0 : 1);
        }
        // Zed is person 4.
        QStringList links;
        for (const QString &table : {u"Person_Person"_s, u"Person_Item"_s})
            for (const QString &row : rows(db, u"SELECT IDFrom, IDTo, Relation FROM %1"_s.arg(table)))
                links << table + u'|' + row;
        // Joining all rows of both tables catches a doubled link as well as a missing one, and an
        // empty expectation means that neither table has a row.
        QCOMPARE(links.join(u','), linked);
        const QString stored = rows(db, u"SELECT Description FROM Person WHERE FirstName = 'Zed'"_s).value(0);
        QCOMPARE(stored, description.isEmpty() ? u"Met in 1999"_s : description);
    }

    void refusedRecordIsSkippedAlone()
    {
        fixture::TempDatabase temp;
        Database &db = temp.db();
        ExchangeBatch batch;
        batch.records << person(u"Good"_s, u"One"_s);
        // Sixteen characters in FirstName break a CHECK constraint of the table. The record also
        // carries an identity, so that a leftover in RecordIdentity would be noticed.
        ExchangeRecord tooLong = person(QString(16, u'x'), u"Long"_s, {}, u"long-1"_s);
        tooLong.line = 7;
        batch.records << tooLong;
        batch.records << person(u"Also"_s, u"Good"_s);
        // One link for each outcome: the first starts at the refused record and becomes a note,
        // the second is stored, and the third has a relation of 51 characters, which the database
        // refuses, so the link is skipped on its own.
        batch.links << link(1, 0, ExchangeLink::Type::Plain, u"Friend"_s)
                    << link(2, 0, ExchangeLink::Type::Plain, u"Friend"_s)
                    << link(0, 2, ExchangeLink::Type::Plain, QString(51, u'r'));
        // What the reader of the file had already skipped or noted travels in the batch and must
        // come first in the report, ahead of what the import adds.
        batch.skipped << u"in.vcf line 3: END:VCARD missing"_s;
        batch.notes << u"in.vcf: read as Windows-1252"_s;
        const ImportReport report = writeBatch(db, batch, temp.filePath(u"Pictures"_s));
        QCOMPARE(report.added.value(RecordKind::Person), 2);
        QCOMPARE(report.links, 1);
        // One entry came in with the batch, one is the refused record and one is the refused link.
        QCOMPARE(report.skipped.size(), 3);
        QCOMPARE(report.skipped.at(0), u"in.vcf line 3: END:VCARD missing"_s);
        QVERIFY2(report.skipped.at(1).startsWith(u"in.vcf line 7: CHECK constraint failed"_s),
                 qPrintable(report.skipped.at(1)));
        QVERIFY2(report.skipped.at(2).startsWith(u"in.vcf line 9: "_s), qPrintable(report.skipped.at(2)));
        QCOMPARE(report.notes, QStringList({u"in.vcf: read as Windows-1252"_s,
                                            u"in.vcf line 9: a link of a skipped record was left out"_s}));
        QCOMPARE(rows(db, u"SELECT FirstName FROM Person ORDER BY RecordID"_s), QStringList({"Good", "Also"}));
        QCOMPARE(rows(db, u"SELECT count(*) FROM RecordIdentity"_s), QStringList{"0"});
        // The third record of the batch is person 2, so the refused one used up no number.
        QCOMPARE(rows(db, u"SELECT IDFrom, IDTo, Relation FROM Person_Person"_s), QStringList{"2|1|Friend"});
    }

    // Records go in chunks: a refused one deep in a long batch is still
    // skipped alone, and what the others of its chunk matched stays right.
    void refusedRecordInALongBatch()
    {
        fixture::TempDatabase temp;
        Database &db = temp.db();
        // A person that exists before the import, so that a match against old data can be told
        // from a match against records added earlier in the same batch.
        db.execute(
            u"INSERT INTO Person (FirstName, LastName, DateOfBirth, ParentChild) VALUES ('Stored', 'Before', ?1, 0)"_s,
            {Birth});
        ExchangeBatch batch;
        for (int i = 0; i < 600; ++i) {
            ExchangeRecord card = person(u"P%1"_s.arg(i), u"L"_s, Birth, u"u-%1"_s.arg(i));
            card.line = i + 1;
            if (i == 300)
                card.values[u"FirstName"_s] = QString(16, u'x');
            // Replaces the whole card, including its identity. Without one it matches by name and
            // birthday, and P305 was added five records earlier in this batch.
            if (i == 310)
                card = person(u"P305"_s, u"L"_s, Birth);
            // Matches none when it comes: P340 follows it.
            if (i == 330)
                card = person(u"P340"_s, u"L"_s, Birth);
            // Both cards match the stored person, one on each side of the refused record, with
            // different phone numbers to show which was written last.
            if (i == 5 || i == 320) {
                card = person(u"Stored"_s, u"Before"_s, Birth);
                card.values[u"Phone1"_s] = u"555-%1"_s.arg(i);
            }
            batch.records << card;
            // Chains each record to the one before it, which makes 599 links. Record 300 is an end
            // of two of them, so 597 remain.
            if (i > 0)
                batch.links << link(i, i - 1, ExchangeLink::Type::Plain, u"Friend"_s);
        }
        const ImportReport report = writeBatch(db, batch, temp.filePath(u"Pictures"_s));
        QCOMPARE(report.skipped.size(), 1);
        QVERIFY2(report.skipped.at(0).startsWith(u"in.vcf line 301: CHECK constraint failed"_s),
                 qPrintable(report.skipped.at(0)));
        // Of 600 records, one is refused, 310 falls on P305, and 5 and 320 fall on the stored
        // person, which leaves 596 added. The stored person counts as updated once although it
        // matched twice, and P305 stays counted as added.
        QCOMPARE(report.added.value(RecordKind::Person), 596);
        QCOMPARE(report.updated.value(RecordKind::Person), 1);
        QCOMPARE(report.links, 597);
        // 596 added and one stored make 597 persons. There is one first name fewer because P340
        // exists twice: once from card 330 without an identity, and once from card 340, whose new
        // identity makes it a new record.
        QCOMPARE(rows(db, u"SELECT count(*), count(DISTINCT FirstName) FROM Person"_s), QStringList{"597|596"});
        QCOMPARE(rows(db, u"SELECT Phone1 FROM Person WHERE FirstName = 'Stored'"_s), QStringList{"555-320"});
        // Five of the 600 records leave no identity behind: the refused one, and cards 5, 310, 320
        // and 330, which carry none.
        QCOMPARE(rows(db, u"SELECT count(*) FROM RecordIdentity"_s), QStringList{"595"});
        QCOMPARE(rows(db, u"SELECT count(*) FROM Person WHERE FirstName IN ('P300', 'xxxxxxxxxxxxxxxx')"_s),
                 QStringList{"0"});
        QCOMPARE(rows(db, u"SELECT count(*) FROM Person_Person"_s), QStringList{"597"});
    }

    // Asked at the start, on the way, or at the very end, a cancel leaves
    // the file and the picture folder as they were.
    void cancelChangesNothing_data()
    {
        QTest::addColumn<int>("goOnFor");
        // The number is how many progress calls are let through before the refusal. For this batch
        // the fourth call is the one that reports everything done, so 3 cancels at the very end.
        QTest::newRow("at once") << 0;
        QTest::newRow("on the way") << 2;
        QTest::newRow("at the end") << 3;
    }
    void cancelChangesNothing()
    {
        QFETCH(int, goOnFor);
        fixture::TempDatabase temp;
        Database &db = temp.db();
        const QString pictures = temp.filePath(u"Pictures"_s);
        QVERIFY(QDir().mkpath(pictures));
        // A file that was in the folder beforehand must survive the cleanup, which may remove just
        // what the import itself made.
        QFile mine(pictures + u"/mine.png"_s);
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("mine");
        mine.close();
        db.exec(u"INSERT INTO Person (FirstName) VALUES ('Keep')"_s);
        ExchangeBatch batch;
        for (int i = 0; i < 600; ++i) {
            // Each record brings its own picture and identity, so anything a cancelled import left
            // behind would show in the folder or in RecordIdentity.
            ExchangeRecord r = person(u"P%1"_s.arg(i), u"Q"_s, {}, u"uid-%1"_s.arg(i));
            r.pictureBytes = QByteArray("picture ") + QByteArray::number(i);
            r.pictureType = u"image/png"_s;
            batch.records << r;
        }
        batch.links << link(1, 0, ExchangeLink::Type::Child);
        // All columns are taken, so a changed counter or write stamp on the existing person would
        // be noticed too.
        const QStringList before = rows(db, u"SELECT * FROM Person"_s);
        Cancelling progress(goOnFor);
        try {
            writeBatch(db, batch, pictures, &progress);
            QFAIL("no cancel");
        } catch (const ExchangeError &e) {
            // The same exception type serves other failures, so the flag has to be checked, not
            // just the throw.
            QVERIFY(e.cancelled());
        }
        // The refused call is the last one: the import must not report again after it was told to
        // stop.
        QCOMPARE(progress.calls, goOnFor + 1);
        // 600 records and one link make 601 steps. A refusal must still count when done already
        // equals total.
        if (goOnFor == 3)
            QCOMPARE(progress.last, (std::pair<qint64, qint64>{601, 601}));
        QVERIFY(!db.inTransaction());
        QCOMPARE(rows(db, u"SELECT * FROM Person"_s), before);
        QCOMPARE(rows(db, u"SELECT count(*) FROM RecordIdentity"_s), QStringList{"0"});
        QCOMPARE(rows(db, u"SELECT count(*) FROM Person_Person"_s), QStringList{"0"});
        QCOMPARE(filesIn(pictures), QStringList{"mine.png"});
    }

    void picturesGetFilesOfTheirOwn()
    {
        fixture::TempDatabase temp;
        Database &db = temp.db();
        const QString pictures = temp.filePath(u"Pictures"_s);
        QVERIFY(QDir().mkpath(pictures));
        {
            // Takes the name that the second person's picture would get. The inner block closes
            // the file before the import looks at the folder.
            QFile taken(pictures + u"/Person 2.jpg"_s);
            QVERIFY(taken.open(QIODevice::WriteOnly));
            taken.write("someone else's");
        }
        ExchangeBatch batch;
        ExchangeRecord a = person(u"A"_s, u"B"_s, {}, u"a"_s);
        a.pictureBytes = "\xff\xd8jpeg bytes";
        a.pictureType = u"image/jpeg"_s;
        ExchangeRecord b = person(u"C"_s, u"D"_s, {}, u"b"_s);
        b.pictureBytes = "png bytes";
        // Upper case and a parameter after the semicolon must still lead to .jpg. As "Person
        // 2.jpg" is taken, the picture goes to "Person 2-2.jpg" and the existing file is left
        // alone.
        b.pictureType = u"IMAGE/JPEG; q=1"_s;
        ExchangeRecord c = person(u"E"_s, u"F"_s, {}, u"c"_s);
        // A name without any bytes: it is stored as it stands and no file is made.
        c.pictureName = u"\\dog.bmp"_s;
        ExchangeRecord d = person(u"G"_s, u"H"_s, {}, u"d"_s);
        d.pictureBytes = "odd";
        // The type comes from the imported file, and its path parts must not reach the file name;
        // a type like this falls back to .bin.
        d.pictureType = u"image/../../x"_s;
        batch.records << a << b << c << d;
        for (int round = 0; round < 2; ++round) {
            writeBatch(db, batch, pictures);
            QCOMPARE(rows(db, u"SELECT RecordID, Picture FROM Person ORDER BY RecordID"_s),
                     QStringList({"1|\\Person 1.jpg", "2|\\Person 2-2.jpg", "3|\\dog.bmp", "4|\\Person 4.bin"}));
            // Imported again, the same picture keeps its file.
            QCOMPARE(filesIn(pictures),
                     QStringList({"Person 1.jpg", "Person 2-2.jpg", "Person 2.jpg", "Person 4.bin"}));
        }
        QFile first(pictures + u"/Person 1.jpg"_s);
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), a.pictureBytes);

        const ExchangeBatch read =
            readBatch(db, {RecordRef{RecordKind::Person, 1}, RecordRef{RecordKind::Person, 3}}, pictures);
        QCOMPARE(read.records.size(), 2);
        QCOMPARE(read.records.at(0).pictureBytes, a.pictureBytes);
        // The type is not a stored column that was queried above; it comes back together with the
        // bytes of the .jpg file.
        QCOMPARE(read.records.at(0).pictureType, u"image/jpeg"_s);
        QCOMPARE(read.records.at(0).pictureName, u"\\Person 1.jpg"_s);
        QCOMPARE(read.records.at(1).pictureName, u"\\dog.bmp"_s);
        // There is no dog.bmp in the folder, so reading gives the name with empty bytes and does
        // not fail.
        QVERIFY(read.records.at(1).pictureBytes.isEmpty());
    }

    // The records asked for, in that order, then their neighbours; the links
    // that touch one asked for, and no other.
    void readBatchGivesNeighboursLinksAndIdentities_data()
    {
        // Among few records each table is read whole; among many, by number.
        QTest::addColumn<int>("others");
        QTest::newRow("few records") << 0;
        QTest::newRow("many records") << 400;
    }
    void readBatchGivesNeighboursLinksAndIdentities()
    {
        QFETCH(int, others);
        fixture::TempDatabase temp;
        Database &db = temp.db();
        // The number in a hierarchy text says which end is the upper one: 'Parent - 1' between
        // persons 1 and 2 makes 2 the child. 'Parent - 1 ' with a space at its end must be
        // understood as well. The links Cy to Lamp and Lamp to Desk touch neither Ann nor Ben.
        db.exec(u"INSERT INTO Person (FirstName, LastName, DateOfBirth) VALUES ('Ann', 'Lee', '1980-01-02 00:00:00'),"
                u"('Ben', NULL, NULL), ('Cy', NULL, NULL);"
                u"INSERT INTO Place (Name) VALUES ('Home');"
                u"INSERT INTO Item (Name, Cost, WarrantyDuration) VALUES ('Lamp', NULL, NULL), ('Desk', 250000, 12);"
                u"INSERT INTO Person_Place (IDFrom, IDTo, Relation) VALUES (1, 1, 'Home');"
                u"INSERT INTO Person_Person (IDFrom, IDTo, Relation) VALUES (1, 2, 'Parent - 1'), (3, 2, 'Boss - 3');"
                u"INSERT INTO Person_Item (IDFrom, IDTo, Relation) VALUES (1, 2, 'Parent - 1 '), (3, 1, 'Owner');"
                u"INSERT INTO Item_Item (IDFrom, IDTo, Relation) VALUES (1, 2, 'Parent - 7')"_s);
        setRecordUid(db, RecordRef{RecordKind::Place, 1}, u"HOME-UID"_s);
        setRecordUid(db, RecordRef{RecordKind::Person, 1}, u"ann"_s);
        // Records and links that touch none asked for.
        db.execute(u"WITH RECURSIVE n(i) AS (SELECT 1 WHERE ?1 > 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                   u"INSERT INTO Person (FirstName) SELECT 'Other' || i FROM n"_s,
                   {others});
        // With 0 the first SELECT yields no row, so the recursion has nothing to start from and
        // nothing is inserted. With 400 it counts from 1 to 400.
        db.execute(u"WITH RECURSIVE n(i) AS (SELECT 1 WHERE ?1 > 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                   u"INSERT INTO Item (Name) SELECT 'Thing' || i FROM n"_s,
                   {others});
        db.exec(
            u"INSERT INTO Person_Item (IDFrom, IDTo, Relation) SELECT RecordID, RecordID, 'Owner' FROM Person "
            u"WHERE RecordID > 3 AND RecordID IN (SELECT RecordID FROM Item); INSERT INTO Person_Person (IDFrom, IDTo, Relation) SELECT RecordID, 4, 'Friend' "
            u"FROM Person WHERE RecordID > 4; INSERT INTO RecordIdentity (UID, PersonID) SELECT 'o' || RecordID, "
            u"RecordID FROM Person WHERE RecordID > 3"_s);
        // The two identities set above, and one 'o' identity for each of the other persons.
        const int identities = 2 + others;

        // Person 2 is asked for twice and 99999 does not exist. The first must appear once, at its
        // first place, and the second is left out without an error.
        const QList<RecordRef> asked{
            {RecordKind::Person, 2}, {RecordKind::Person, 1}, {RecordKind::Person, 2}, {RecordKind::Person, 99999}};
        const ExchangeBatch batch = readBatch(db, asked, temp.filePath(u"Pictures"_s));
        QStringList records;
        for (const ExchangeRecord &r : batch.records)
            records << u"%1 %2 %3"_s.arg(kindName(r.kind)).arg(r.number).arg(r.listed ? u"listed"_s : u"unlisted"_s);
        QCOMPARE(records, QStringList({"Person 2 listed", "Person 1 listed", "Person 3 unlisted", "Place 1 unlisted",
                                       "Item 2 unlisted"}));
        const ExchangeRecord &ann = batch.records.at(1);
        QCOMPARE(ann.values.value(u"DateOfBirth"_s), QVariant(u"1980-01-02 00:00:00"_s));
        // A NULL column gives no entry at all, not an entry with a null value.
        QVERIFY(!ann.values.contains(u"MiddleName"_s));
        const ExchangeRecord &desk = batch.records.at(4);
        // Numbers must come back as integers, because an import compares type as well as value
        // when it looks for a match.
        QCOMPARE(desk.values.value(u"Cost"_s).typeId(), QMetaType::LongLong);
        QCOMPARE(desk.values.value(u"Cost"_s).toLongLong(), 250000);

        QStringList links;
        for (const ExchangeLink &l : batch.links)
            links << u"%1>%2 %3 %4"_s.arg(l.from).arg(l.to).arg(int(l.type)).arg(l.relation);
        links.sort();
        // Ben is Ann's child and Cy's employee; Ann is the desk's parent.
        QCOMPARE(links, QStringList({"0>1 1 ", "0>2 2 ", "1>3 0 Home", "4>1 1 "}));

        // Asked-for records get an identity once; their neighbours keep theirs.
        static const QRegularExpression uuid(u"^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"_s);
        // Ben was asked for and had no identity, so reading gave him one. It must also be stored,
        // or the next export would name him differently; Cy, a mere neighbour, stays without.
        const QString ben = batch.records.at(0).uid;
        QVERIFY2(uuid.match(ben).hasMatch(), qPrintable(ben));
        QCOMPARE(ann.uid, u"ann"_s);
        QCOMPARE(batch.records.at(3).uid, u"HOME-UID"_s);
        QVERIFY(batch.records.at(2).uid.isEmpty());
        QCOMPARE(recordUid(db, RecordRef{RecordKind::Person, 2}), ben);
        // Ben's is the one identity added, whether there are 0 or 400 other persons.
        QCOMPARE(rows(db, u"SELECT count(*) FROM RecordIdentity"_s), QStringList{QString::number(identities + 1)});
        const ExchangeBatch again = readBatch(db, asked, temp.filePath(u"Pictures"_s));
        QCOMPARE(again.records.at(0).uid, ben);
        QCOMPARE(again.records.size(), batch.records.size());
        QCOMPARE(again.links.size(), batch.links.size());
        QCOMPARE(rows(db, u"SELECT count(*) FROM RecordIdentity"_s), QStringList{QString::number(identities + 1)});

        // A file that carries only the links among persons and places reads
        // neither the item nor its links.
        const ExchangeBatch cards =
            readBatch(db, asked, temp.filePath(u"Pictures"_s), nullptr,
                      [](RecordKind a, RecordKind b) { return a != RecordKind::Item && b != RecordKind::Item; });
        QStringList cardRecords;
        for (const ExchangeRecord &r : cards.records)
            cardRecords << u"%1 %2"_s.arg(kindName(r.kind)).arg(r.number);
        // The desk stood last in the full batch, so the four records before it keep their indexes,
        // and the links below are the earlier ones without 4>1.
        QCOMPARE(cardRecords, QStringList({"Person 2", "Person 1", "Person 3", "Place 1"}));
        QStringList cardLinks;
        for (const ExchangeLink &l : cards.links)
            cardLinks << u"%1>%2"_s.arg(l.from).arg(l.to);
        cardLinks.sort();
        QCOMPARE(cardLinks, QStringList({"0>1", "0>2", "1>3"}));
    }

    // Many records are read in parts at once, each into its place in the
    // batch: from a scan of the table, or by their numbers.
    void readBatchOfManyRecords_data()
    {
        // Numbers far apart are read by number rather than by a scan.
        QTest::addColumn<int>("gap");
        QTest::newRow("the whole table") << 1;
        QTest::newRow("numbers far apart") << 17;
    }
    void readBatchOfManyRecords()
    {
        QFETCH(int, gap);
        fixture::TempDatabase temp;
        Database &db = temp.db();
        // Large enough for the read to be split up; the loop below then checks that each part
        // landed in its right place.
        constexpr int Count = 10000;
        // Counts gap, 2 * gap and so on up to Count * gap, which is always Count rows; with 17 the
        // last number is 170000. A CASE without ELSE gives NULL, so the optional columns are empty
        // on different rows.
        db.execute(u"WITH RECURSIVE m(n) AS (SELECT ?2 UNION ALL SELECT n + ?2 FROM m WHERE n < ?1 * ?2) "
                   u"INSERT INTO Person (RecordID, FirstName, LastName, Phone1, Description, Picture) SELECT n, "
                   u"'P' || n, CASE WHEN n % 3 <> 0 THEN 'Ä' || n END, CASE WHEN n % 5 = 0 THEN '(555)-' || n END, "
                   u"CASE WHEN n % 7 = 0 THEN 'Note ' || n END, CASE WHEN n % 11 = 0 THEN '\\p' || n || '.png' END "
                   u"FROM m"_s,
                   {Count, gap});
        // A multiple of gap, so the person exists for both rows: 4321 or 73457.
        const qint32 kept = 4321 * gap;
        setRecordUid(db, RecordRef{RecordKind::Person, kept}, u"kept"_s);
        QList<RecordRef> asked;
        // Asked for from the highest number down, so a batch that came back in table order would
        // fail.
        for (qint32 id = Count * gap; id >= 1; id -= gap)
            asked << RecordRef{RecordKind::Person, id};
        const ExchangeBatch batch = readBatch(db, asked, temp.filePath(u"Pictures"_s));
        QCOMPARE(batch.records.size(), Count);
        for (qsizetype i = 0; i < batch.records.size(); ++i) {
            const ExchangeRecord &record = batch.records.at(i);
            const int n = asked.at(i).id;
            // Repeats the rules of the INSERT. For n = 105 there is no last name, the phone is
            // (555)-105, the Description is Note 105, and there is no picture.
            QMap<QString, QVariant> expected{{u"FirstName"_s, u"P%1"_s.arg(n)}};
            if (n % 3 != 0)
                expected.insert(u"LastName"_s, u"Ä%1"_s.arg(n));
            if (n % 5 == 0)
                expected.insert(u"Phone1"_s, u"(555)-%1"_s.arg(n));
            if (n % 7 == 0)
                expected.insert(u"Description"_s, u"Note %1"_s.arg(n));
            QCOMPARE(record.kind, RecordKind::Person);
            QCOMPARE(record.number, n);
            QVERIFY(record.listed);
            // The whole map is compared, so a column that is NULL, and the picture name, which has
            // a field of its own, must not appear in it.
            QCOMPARE(record.values, expected);
            QCOMPARE(record.pictureName, n % 11 == 0 ? u"\\p%1.png"_s.arg(n) : QString());
            QVERIFY(n == kept ? record.uid == u"kept"_s : !record.uid.isEmpty());
        }
        // Each person ends with an identity of its own, the one set beforehand included, even
        // though they were handed out in one large read.
        QCOMPARE(db.scalar(u"SELECT count(DISTINCT UID) FROM RecordIdentity"_s).toInt(), Count);
    }

    void readBatchCancelled()
    {
        fixture::TempDatabase temp;
        Database &db = temp.db();
        // None of the 3000 persons has an identity, so a read that went through would have written
        // 3000 of them.
        db.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                u"INSERT INTO Person (FirstName) SELECT 'P' || i FROM n"_s);
        QList<RecordRef> all;
        for (qint32 id = 1; id <= 3000; ++id)
            all << RecordRef{RecordKind::Person, id};
        // Two reports pass and the third is refused, which stops the read on its way.
        Cancelling progress(2);
        QVERIFY_THROWS_EXCEPTION(ExchangeError, readBatch(db, all, temp.filePath(u"Pictures"_s), &progress));
        // Reading writes identities too, so a cancelled read has to take back those it had given
        // and close its transaction.
        QCOMPARE(rows(db, u"SELECT count(*) FROM RecordIdentity"_s), QStringList{"0"});
        QVERIFY(!db.inTransaction());
    }
};

// Runs the tests without a GUI application, so no display is needed. The class is declared in a
// .cpp with Q_OBJECT, which is why the .moc include below must stay.
QTEST_GUILESS_MAIN(TestBatchStore)
#include "test_batch_store.moc"
