/*
 * Checks the table that ties an identity text to exactly one record, and the functions that read,
 * set and create identities. The table is tried in a new file, in one upgraded from 1.6 and in one
 * where a repair had to restore it. checkRules runs the same statements on all three, so a table
 * has to behave alike whatever its origin. It adds and deletes records, so the tests call it after
 * comparing the contents of the file.
 */
#include "OldLayouts.h"
#include "TempDatabase.h"

#include "data/Database.h"
#include "data/DatabaseFiles.h"
#include "data/DbError.h"
#include "data/RecordIdentity.h"
#include "data/Schema.h"
#include "data/Upgrade.h"
#include "fields/Tables.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovaro;

namespace {

// Keeps the start messages and a "done" for each finish in one list, so a test can check the steps
// and their order together.
class RecordingObserver : public UpgradeObserver
{
public:
    QStringList events;
    void stepStarted(const QString &message) override { events << message; }
    void stepFinished() override { events << u"done"_s; }
};

// Joins the values of a row with spaces; a Null shows as NULL.
QStringList rows(Database &db, const QString &sql)
{
    return fixture::rows(db, sql, u' ');
}

// The stored CREATE statement includes the constraints, so comparing it compares the rules of two
// tables as well as their columns.
QString tableSql(Database &db, const QString &name)
{
    return db.scalar(u"SELECT sql FROM sqlite_master WHERE name = ?1"_s, {name}).toString();
}

// Indexes that SQLite makes by itself for a constraint have no SQL text and are left out.
QStringList identityIndexes(Database &db)
{
    return rows(db, u"SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'RecordIdentity' "
                    u"AND sql IS NOT NULL ORDER BY name"_s);
}

} // namespace

class TestRecordIdentity : public QObject
{
    Q_OBJECT

private:
    // The rules of the table, on a file of any origin.
    void checkRules(Database &db)
    {
        // The identity table must be empty on entry, since the last comparison reads all its rows.
        // Person and Item may already hold records, which is why the new numbers are read with
        // max().
        db.exec(u"INSERT INTO Person (FirstName) VALUES ('Bo'); INSERT INTO Item (Name) VALUES ('Lamp')"_s);
        const qint32 person = static_cast<qint32>(db.scalar(u"SELECT max(RecordID) FROM Person"_s).toLongLong());
        const qint32 item = static_cast<qint32>(db.scalar(u"SELECT max(RecordID) FROM Item"_s).toLongLong());
        db.execute(u"INSERT INTO RecordIdentity (UID, PersonID) VALUES ('a', ?1)"_s, {person});
        // Exactly one record, an existing one, one identity per record, each
        // identity once, at most 255 characters, never Null.
        const QStringList refused{
            u"INSERT INTO RecordIdentity (UID) VALUES ('b')"_s,
            u"INSERT INTO RecordIdentity (UID, PersonID, ItemID) VALUES ('b', %1, %2)"_s.arg(person).arg(item),
            u"INSERT INTO RecordIdentity (UID, PlaceID) VALUES ('b', 999)"_s,
            u"INSERT INTO RecordIdentity (UID, PersonID) VALUES ('b', %1)"_s.arg(person),
            u"INSERT INTO RecordIdentity (UID, ItemID) VALUES ('a', %1)"_s.arg(item),
            u"INSERT INTO RecordIdentity (UID, ItemID) VALUES (printf('%0256d', 1), %1)"_s.arg(item),
            u"INSERT INTO RecordIdentity (UID, ItemID) VALUES (NULL, %1)"_s.arg(item),
        };
        // Each statement runs on its own, so every one of them has to throw, not just the first.
        for (const QString &sql : refused)
            QVERIFY_THROWS_EXCEPTION(DbError, db.exec(sql));
        // 255 digits are accepted, where the 256 above were refused, which fixes the limit from
        // both sides.
        db.execute(u"INSERT INTO RecordIdentity (UID, ItemID) VALUES (printf('%0255d', 1), ?1)"_s, {item});
        db.execute(u"DELETE FROM Person WHERE RecordID = ?1"_s, {person});
        // Deleting the person took its identity "a" along, and the refused statements left nothing
        // behind.
        QCOMPARE(rows(db, u"SELECT length(UID), PersonID, ItemID FROM RecordIdentity"_s),
                 QStringList{u"255 NULL %1"_s.arg(item)});
    }

private Q_SLOTS:
    void newFileHasTheTable()
    {
        fixture::TempDatabase temp;
        QVERIFY(temp.db().tableExists(IdentityTable));
        QCOMPARE(temp.db().columnNames(IdentityTable),
                 QStringList({"UID", "PersonID", "PlaceID", "ItemID", "ActionID"}));
        QCOMPARE(identityIndexes(temp.db()).size(), 4);
        checkRules(temp.db());
        QCOMPARE(rows(temp.db(), u"PRAGMA foreign_key_check"_s), QStringList());
    }

    void version16FileGetsTheTableInOneStep()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Tovaro.Mdb"_s);
        const QString fresh = dir.filePath(u"New.Mdb"_s);
        fixture::writeVersion16Database(path);
        // A newly created file serves as the model that the upgraded one has to match.
        CreateDatabaseSchema(fresh);
        Database db(path);
        QVERIFY(needsUpgrade(db));
        RecordingObserver observer;
        QCOMPARE(UpgradeDatabase(db, observer), 1);
        QCOMPARE(observer.events, QStringList({u"Updating Database 1.6 to 1.7"_s, u"done"_s}));
        QCOMPARE(readDatabaseVersion(db), std::optional<QString>(CurrentSchemaVersion));
        // Pins the number itself, so a new schema version fails here until the expectations of
        // this test are adapted.
        QCOMPARE(CurrentSchemaVersion, u"1.7"_s);
        QVERIFY(!needsUpgrade(db));
        QVERIFY(!lacksLayoutIndexes(db));

        Database current(fresh, Database::OpenMode::ReadOnly);
        // The texts are compared character by character, so upgrade and creation must use the same
        // statement, down to its spacing.
        QCOMPARE(tableSql(db, IdentityTable), tableSql(current, IdentityTable));
        QCOMPARE(identityIndexes(db), identityIndexes(current));
        // The rest of the file as it was.
        QCOMPARE(rows(db, u"SELECT p.FirstName, l.Name, r.Relation FROM Person p, Place l, Person_Place r"_s),
                 QStringList{"Ann Home 12"});
        QCOMPARE(rows(db, u"SELECT Wallpaper, FirstNameSort, OpenActionLimitHours FROM Initialization"_s),
                 QStringList{"0 0 12"});
        checkRules(db);
    }

    // Without its settings row, a 1.6 file is known by its layout.
    void version16FileWithoutItsSettingsRowRunsTheLastStep()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Tovaro.Mdb"_s);
        fixture::writeVersion16Database(path);
        Database db(path);
        // The row to be removed holds the version, so afterwards it cannot be read from there.
        db.exec(u"DELETE FROM Initialization"_s);
        QVERIFY(needsUpgrade(db));
        RecordingObserver observer;
        QCOMPARE(UpgradeDatabase(db, observer), 1);
        QCOMPARE(observer.events, QStringList({u"Updating Database 1.6 to 1.7"_s, u"done"_s}));
        // The version can be read again, although its row was gone before the upgrade.
        QCOMPARE(readDatabaseVersion(db), std::optional<QString>(u"1.7"_s));
        QVERIFY(db.tableExists(IdentityTable));
    }

    // A repair keeps the identities; a file of this layout that lost their
    // table gets it back, empty, and is told damaged there.
    void repairKeepsOrRestoresTheTable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Tovaro.Mdb"_s);
        fixture::writeCurrentDatabase(path, CurrentSchemaVersion);
        {
            // The block closes the database before the repair works on the file.
            Database db(path);
            setRecordUid(db, RecordRef{RecordKind::Person, 1}, u"ann"_s);
        }
        RepairReport report = repairDatabase(path);
        QVERIFY(report.damagedTables.isEmpty());
        {
            Database db(path);
            QCOMPARE(recordUid(db, RecordRef{RecordKind::Person, 1}), u"ann"_s);
            db.exec(u"DROP TABLE RecordIdentity"_s);
        }
        report = repairDatabase(path);
        QCOMPARE(report.damagedTables, QStringList{IdentityTable});
        Database db(path);
        // The restored table makes the layout complete again, so opening the file calls for no
        // further upgrade.
        QVERIFY(!needsUpgrade(db));
        QVERIFY(!lacksLayoutIndexes(db));
        QCOMPARE(recordUid(db, RecordRef{RecordKind::Person, 1}), QString());
        checkRules(db);
    }

    void identitiesOfRecords()
    {
        fixture::TempDatabase temp;
        Database &db = temp.db();
        // Numbering starts at 1 in each table, so Ann and Home share number 1 and only the kind
        // tells them apart.
        db.exec(u"INSERT INTO Person (FirstName) VALUES ('Ann'), ('Ben'); INSERT INTO Place (Name) VALUES ('Home')"_s);
        const RecordRef ann{RecordKind::Person, 1};
        const RecordRef ben{RecordKind::Person, 2};
        const RecordRef home{RecordKind::Place, 1};
        // A record without an identity gives an empty string, and an unknown identity gives no
        // number; neither is an error.
        QCOMPARE(recordUid(db, ann), QString());
        QCOMPARE(recordWithUid(db, RecordKind::Person, u"x"_s), std::nullopt);

        // Stored exactly as given: case and spaces are part of it.
        setRecordUid(db, ann, u" Urn:UUID:AB "_s);
        QCOMPARE(recordUid(db, ann), u" Urn:UUID:AB "_s);
        QCOMPARE(recordWithUid(db, RecordKind::Person, u" Urn:UUID:AB "_s), std::optional<qint32>(1));
        QCOMPARE(recordWithUid(db, RecordKind::Person, u"urn:uuid:ab"_s), std::nullopt);
        QCOMPARE(recordWithUid(db, RecordKind::Place, u" Urn:UUID:AB "_s), std::nullopt);

        // A new identity replaces the old one; one held by another record of the kind moves.
        setRecordUid(db, ann, u"a1"_s);
        // Ann gives up "a1" and is left without an identity, as the first of the two checks below
        // shows.
        setRecordUid(db, ben, u"a1"_s);
        QCOMPARE(recordUid(db, ann), QString());
        QCOMPARE(recordUid(db, ben), u"a1"_s);
        // A record of another kind cannot take it.
        QVERIFY_THROWS_EXCEPTION(DbError, setRecordUid(db, home, u"a1"_s));
        // The failed attempt must leave the identity with its holder.
        QCOMPARE(recordUid(db, ben), u"a1"_s);
        setRecordUid(db, home, u"h1"_s);
        // An empty identity removes the row instead of storing an empty text, so only the one of
        // Home is left.
        setRecordUid(db, ben, QString());
        QCOMPARE(rows(db, u"SELECT UID, PersonID, PlaceID FROM RecordIdentity"_s), QStringList{"h1 NULL 1"});

        // The form of a random UUID, version 4, in lower case and without braces: the third group
        // begins with 4, the fourth with 8, 9, a or b.
        static const QRegularExpression uuid(
            u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
        QSet<QString> given;
        for (int i = 0; i < 1000; ++i) {
            const QString uid = newUid();
            QVERIFY2(uuid.match(uid).hasMatch(), qPrintable(uid));
            given.insert(uid);
        }
        // A set keeps equal values once, so 1000 members mean that no identity was given twice.
        QCOMPARE(given.size(), 1000);
    }
};

QTEST_GUILESS_MAIN(TestRecordIdentity)
#include "test_record_identity.moc"
