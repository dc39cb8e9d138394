/*
 * Tests the database file that CreateDatabaseSchema writes, by reading SQLite's own catalogue and
 * by running statements that the schema has to accept or refuse. init makes a new file in a new
 * temporary directory before each test and each data row, so no test sees rows that another one
 * wrote. A test that needs a connection opens its own Database on m_path and drops it when the
 * function ends. The expected tables, columns and cascade rules are written out by hand instead of
 * being taken from the schema code, so a change on one side alone fails.
 */
#include "data/Database.h"
#include "data/DbError.h"
#include "data/Schema.h"
#include "fields/RecordKind.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace tovaro;

// Qt Test runs each private slot as a test and calls init before it. A slot whose name ends in
// _data fills the rows for the slot of the same name without that ending. count stands outside the
// slots section, so it is not run as a test.
class TestSchema : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

    qint64 count(Database &db, const QString &table)
    {
        // An identifier can't be bound as a parameter in SQLite, so the table name becomes part of
        // the SQL text. Callers pass fixed names only.
        return db.scalar(u"SELECT count(*) FROM "_s + table).toLongLong();
    }

private Q_SLOTS:
    void init()
    {
        // The new directory is made before the assignment destroys the old one, so the two can't
        // share a path.
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->filePath(u"Tovaro.Mdb"_s);
        // Throws if the file is already there, so this line depends on the directory being new.
        CreateDatabaseSchema(m_path);
    }

    void tablesAndColumnsInOrder()
    {
        Database db(m_path);
        QStringList tables;
        // In a new file the rowid follows the order of creation. The filter drops the tables
        // SQLite keeps for itself, whose names begin with sqlite.
        auto stmt = db.prepare(
            u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY rowid"_s);
        while (stmt.next())
            tables << stmt.value(0).toString();
        // The comparison covers the order too: settings, the four record tables, then the link
        // tables. A pair of kinds has one table, named with the earlier kind first, so four kinds
        // give 4 + 3 + 2 + 1 = 10 link tables and there is no Place_Person.
        const QStringList expected{"Initialization", "Person",        "Place",         "Item",
                                   "Action",         "Person_Person", "Person_Place",  "Person_Item",
                                   "Person_Action",  "Place_Place",   "Place_Item",    "Place_Action",
                                   "Item_Item",      "Item_Action",   "Action_Action", "RecordIdentity"};
        QCOMPARE(tables, expected);

        QCOMPARE(db.columnNames("Person"),
                 QStringList({"RecordID", "FirstName", "MiddleName", "LastName", "JobTitle", "Alias", "DateOfBirth",
                              "Phone1", "Phone2", "Description", "Picture", "ParentChild", "LastRead", "LastReadBy",
                              "LastWrite", "LastWriteBy"}));
        QCOMPARE(db.columnNames("Action"),
                 QStringList({"RecordID", "Name", "Priority", "DateStarted", "DateCompletedEstimate",
                              "DateCompletedActual", "Description", "Picture", "ParentChild", "LastRead", "LastReadBy",
                              "LastWrite", "LastWriteBy"}));
        QCOMPARE(db.columnNames("Place_Item"),
                 QStringList({"IDFrom", "IDTo", "Relation", "LastRead", "LastReadBy", "LastWrite", "LastWriteBy"}));
        // Only the width and three positions are fixed here. F4Function at 8 and F12Function at 16
        // lie eight apart, as their numbers do, so a column lost or added between them is noticed.
        const QStringList init = db.columnNames("Initialization");
        QCOMPARE(init.size(), 21);
        QCOMPARE(init.first(), u"Version"_s);
        QCOMPARE(init.at(8), u"F4Function"_s);
        QCOMPARE(init.at(16), u"F12Function"_s);
        QCOMPARE(count(db, "Initialization"), 0);
    }

    // Ten link tables with two ID columns each need twenty rules. The rules are checked twice: by
    // name in the stored SQL text, and by effect in what the engine reports.
    void twentyNamedCascadeRules()
    {
        Database db(m_path);
        // Each rule must exist under its name, from RecordID of its record
        // table to its link column, deleting in cascade.
        const QList<QStringList> expected{
            {"PersonFrom", "Person", "Person_Person", "IDFrom"},   {"PersonTo", "Person", "Person_Person", "IDTo"},
            {"PersonPlace", "Person", "Person_Place", "IDFrom"},   {"PersonItem", "Person", "Person_Item", "IDFrom"},
            {"PersonAction", "Person", "Person_Action", "IDFrom"}, {"PlaceFrom", "Place", "Place_Place", "IDFrom"},
            {"PlaceTo", "Place", "Place_Place", "IDTo"},           {"PlacePerson", "Place", "Person_Place", "IDTo"},
            {"PlaceItem", "Place", "Place_Item", "IDFrom"},        {"PlaceAction", "Place", "Place_Action", "IDFrom"},
            {"ItemFrom", "Item", "Item_Item", "IDFrom"},           {"ItemTo", "Item", "Item_Item", "IDTo"},
            {"ItemPerson", "Item", "Person_Item", "IDTo"},         {"ItemPlace", "Item", "Place_Item", "IDTo"},
            {"ItemAction", "Item", "Item_Action", "IDFrom"},       {"ActionFrom", "Action", "Action_Action", "IDFrom"},
            {"ActionTo", "Action", "Action_Action", "IDTo"},       {"ActionPerson", "Action", "Person_Action", "IDTo"},
            {"ActionPlace", "Action", "Place_Action", "IDTo"},     {"ActionItem", "Action", "Item_Action", "IDTo"}};
        // Catches a rule that was added to the schema's own list but not to the one above.
        QCOMPARE(schemaForeignKeys().size(), expected.size());
        int total = 0;
        for (const QStringList &rule : expected) {
            const QString sql = db.scalar("SELECT sql FROM sqlite_master WHERE name = ?1", {rule[2]}).toString();
            // PersonPlace, for example, asks for CONSTRAINT PersonPlace FOREIGN KEY (IDFrom)
            // REFERENCES Person (RecordID) ON DELETE CASCADE. The match is on text, so the spacing
            // and letter case of the schema's SQL matter.
            const QRegularExpression pattern(u"CONSTRAINT %1 FOREIGN KEY \\(%2\\) REFERENCES %3 "
                                             u"\\(RecordID\\) ON DELETE CASCADE"_s.arg(rule[0], rule[3], rule[1]));
            QVERIFY2(pattern.match(sql).hasMatch(), qPrintable(rule.join(' ')));
            ++total;
        }
        QCOMPARE(total, 20);
        qint64 engineRules = 0;
        for (const QString &link : linkTables()) {
            // The names table and to are SQL keywords and need the quotes.
            auto stmt = db.prepare("SELECT \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?1)");
            stmt.bind(1, link);
            while (stmt.next()) {
                QCOMPARE(stmt.value(1).toString(), u"RecordID"_s);
                QCOMPARE(stmt.value(2).toString(), u"CASCADE"_s);
                ++engineRules;
            }
        }
        // Counts what the engine found in all link tables, so a twenty-first rule under an
        // unlisted name fails here.
        QCOMPARE(engineRules, 20);
    }

    void linkToMissingRecordRefused_data()
    {
        // clang-format off
        QTest::addColumn<QString>("sql");
        QTest::newRow("missing IDTo") << "INSERT INTO Person_Place (IDFrom, IDTo, Relation) VALUES (1, 99, 'Home')";
        QTest::newRow("missing IDFrom") << "INSERT INTO Person_Place (IDFrom, IDTo, Relation) VALUES (99, 1, 'Home')";
        // The test inserts one Item, so IDFrom 1 exists and IDTo 2 does not.
        QTest::newRow("same kind") << "INSERT INTO Item_Item (IDFrom, IDTo, Relation) VALUES (1, 2, 'x')";
        // clang-format on
    }
    void linkToMissingRecordRefused()
    {
        QFETCH(QString, sql);
        Database db(m_path);
        // No numbers are given: the first row of an empty table gets RecordID 1, which the data
        // rows count on.
        db.exec("INSERT INTO Person (FirstName) VALUES ('Ann'); INSERT INTO Place (Name) VALUES ('Home');"
                "INSERT INTO Item (Name) VALUES ('Lamp')");
        // SQLite enforces foreign keys per connection and only where that is switched on, so this
        // also shows that a connection opened by Database has it on.
        QVERIFY_THROWS_EXCEPTION(DbError, db.exec(sql));
        QCOMPARE(count(db, "Person_Place") + count(db, "Item_Item"), 0);
    }

    void deletingPersonRemovesExactlyItsLinks()
    {
        Database db(m_path);
        // Person 1 stands on From in 'a' and on To in 'b', so both cascade rules of Person_Person
        // are needed. 'c' joins 2 and 3 and has to stay.
        db.exec("INSERT INTO Person (RecordID, FirstName) VALUES (1, 'Ann'), (2, 'Bob'), (3, 'Cy');"
                "INSERT INTO Place (RecordID, Name) VALUES (1, 'Home');"
                "INSERT INTO Item (RecordID, Name) VALUES (1, 'Lamp');"
                "INSERT INTO Action (RecordID, Name) VALUES (1, 'Call');"
                "INSERT INTO Person_Person (IDFrom, IDTo, Relation) VALUES (1, 2, 'a'), (3, 1, 'b'), (2, 3, 'c');"
                "INSERT INTO Person_Place (IDFrom, IDTo, Relation) VALUES (1, 1, 'Home'), (2, 1, 'Home');"
                "INSERT INTO Person_Item (IDFrom, IDTo, Relation) VALUES (1, 1, 'Owner');"
                "INSERT INTO Person_Action (IDFrom, IDTo, Relation) VALUES (1, 1, 'Task'), (3, 1, 'Task');"
                "INSERT INTO Place_Item (IDFrom, IDTo, Relation) VALUES (1, 1, 'Location');");
        db.exec("DELETE FROM Person WHERE RecordID = 1");
        // With one row left, group_concat gives just its value. If 'a' had survived, the text
        // would hold both letters.
        QCOMPARE(db.scalar("SELECT group_concat(Relation) FROM Person_Person").toString(), u"c"_s);
        QCOMPARE(db.scalar("SELECT group_concat(IDFrom) FROM Person_Place").toString(), u"2"_s);
        QCOMPARE(count(db, "Person_Item"), 0);
        QCOMPARE(db.scalar("SELECT group_concat(IDFrom) FROM Person_Action").toString(), u"3"_s);
        // The 1 in this row's IDFrom is a Place, so deleting Person 1 must leave it alone although
        // the numbers are equal.
        QCOMPARE(count(db, "Place_Item"), 1);
        QCOMPARE(count(db, "Person"), 2);
    }

    void valuesOutsideTheLayoutRefused_data()
    {
        // clang-format off
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("first name of 15") << "INSERT INTO Person (FirstName) VALUES ('123456789012345')" << true;
        QTest::newRow("first name of 16") << "INSERT INTO Person (FirstName) VALUES ('1234567890123456')" << false;
        // Length counts characters, not bytes: the 15 letters of the next row take 30 bytes in
        // UTF-8 and still fit, while 16 do not.
        QTest::newRow("16 letters beyond ASCII") << "INSERT INTO Person (FirstName) VALUES ('ÄÖÜäöüßéèêëïîôçñ')" << false;
        QTest::newRow("15 letters beyond ASCII") << "INSERT INTO Person (FirstName) VALUES ('ÄÖÜäöüßéèêëïîôç')" << true;
        QTest::newRow("state of 3") << "INSERT INTO Place (State) VALUES ('ORE')" << false;
        QTest::newRow("empty text") << "INSERT INTO Place (State) VALUES ('')" << true;
        // SQLite's printf repeats the x 51 times. Person 1 is linked to itself, so both foreign
        // keys hold and only the length can cause the refusal.
        QTest::newRow("relation of 51")
            << "INSERT INTO Person (RecordID) VALUES (1); INSERT INTO Person_Person VALUES (1, 1, printf('%.51c', 'x'), "
               "NULL, NULL, NULL, NULL)"
            << false;
        QTest::newRow("priority 32767") << "INSERT INTO Action (Priority) VALUES (32767)" << true;
        QTest::newRow("priority 32768") << "INSERT INTO Action (Priority) VALUES (32768)" << false;
        QTest::newRow("boolean 2") << "INSERT INTO Initialization (Wallpaper) VALUES (2)" << false;
        // clang-format on
    }
    void valuesOutsideTheLayoutRefused()
    {
        QFETCH(QString, sql);
        QFETCH(bool, accepted);
        Database db(m_path);
        bool ok = true;
        try {
            // commit stands inside the try block, so an error raised there counts as a refusal
            // too. After an error the transaction object is destroyed before the handler runs.
            Transaction t(db);
            db.exec(sql);
            t.commit();
        } catch (const DbError &e) {
            ok = false;
            QVERIFY(!e.message().isEmpty());
        }
        QCOMPARE(ok, accepted);
    }

    void counterNeverReusesNumbers()
    {
        Database db(m_path);
        db.exec("INSERT INTO Person (FirstName) VALUES ('A'); INSERT INTO Person (FirstName) VALUES ('B')");
        // Deleting the highest number is the telling case: a plain integer key would take the
        // highest remaining number plus one and hand out 2 again, where a counter that remembers
        // gives 3.
        db.exec("DELETE FROM Person WHERE RecordID = 2");
        db.execute("INSERT INTO Person (FirstName) VALUES ('C')");
        QCOMPARE(db.lastInsertRowId(), 3);
    }

    // Set before the first table, where it takes no rewrite of the file.
    void newFileGivesFreePagesBackInPlace()
    {
        Database db(m_path, Database::OpenMode::ReadOnly);
        // In SQLite 2 means incremental: free pages stay in the file until they are asked back,
        // where 1 would return them at each commit.
        QCOMPARE(db.scalar(u"PRAGMA auto_vacuum"_s).toInt(), 2);
    }

    // init has already made the file at m_path, so this is a second creation.
    void creatingOverAnExistingFileFails() { QVERIFY_THROWS_EXCEPTION(DbError, CreateDatabaseSchema(m_path)); }

    void openingAMissingFileFailsAndCreatesNothing()
    {
        // SQLite by default creates a file that it is asked to open, so the test looks for the
        // file after the error as well.
        const QString missing = m_dir->filePath("missing.Mdb");
        QVERIFY_THROWS_EXCEPTION(DbError, Database{missing});
        QVERIFY(!QFile::exists(missing));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
