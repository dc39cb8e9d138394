/*
 * Checks the records a new database is filled with: their number, their values, the links between
 * them and the counters that depend on those links. Before each test, init() creates the schema in
 * a temporary folder and then seeds it, in that order, because seeding expects the tables to exist
 * and to be unused. The tests open the file with a connection of their own and compare it with
 * record numbers written out here, so a change in the order of seeding shows up as wrong numbers
 * as well as wrong names.
 */
#include "data/Database.h"
#include "data/DbError.h"
#include "data/Schema.h"
#include "data/StarterRecords.h"
#include "fields/Values.h"
#include "relations/RelationStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tovaro;
using namespace Qt::StringLiterals;

class TestStarterRecords : public QObject
{
    Q_OBJECT

private:
    // Owns the folder on disk. Assigning a new one in init() removes the folder of the test
    // before, with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

    // A table name cannot be bound as a parameter, so it is joined into the SQL text; callers pass
    // fixed schema names.
    static qint64 count(Database &db, const QString &table)
    {
        return db.scalar(u"SELECT count(*) FROM "_s + table).toLongLong();
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->filePath(u"Tovaro.Mdb"_s);
        CreateDatabaseSchema(m_path);
        SeedStarterRecords(m_path);
    }

    void rowCounts()
    {
        Database db(m_path);
        QCOMPARE(count(db, u"Initialization"_s), 1);
        QCOMPARE(count(db, u"Person"_s), 1);
        QCOMPARE(count(db, u"Place"_s), 1);
        QCOMPARE(count(db, u"Item"_s), 5);
        QCOMPARE(count(db, u"Action"_s), 2);
        // Nine links in all: four between items (1 to 2, 1 to 3, 2 to 4, 3 to 5), one between the
        // two actions, and the four that otherLinks() lists.
        qint64 links = 0;
        for (const QString &table : linkTables())
            links += count(db, table);
        QCOMPARE(links, 9);
    }

    void settings()
    {
        Database db(m_path);
        Statement row = db.prepare(u"SELECT * FROM Initialization"_s);
        QVERIFY(row.next());
        QCOMPARE(row.value(u"Version"_s).toString(), u"1.7"_s);
        QCOMPARE(row.value(u"Wallpaper"_s).toLongLong(), 1);
        QCOMPARE(row.value(u"FirstNameSort"_s).toLongLong(), 1);
        QCOMPARE(row.value(u"OpenActionLimitHours"_s).toLongLong(), 72);
        // Everything else stays Null, the stamps included.
        for (int column = 4; column < row.columnCount(); ++column)
            QVERIFY2(row.isNull(column), qPrintable(row.columnName(column)));
    }

    void hierarchy_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("parentChild");
        QTest::addColumn<int>("parent"); // 0: top level
        QTest::newRow("Computer") << u"Item"_s << 1 << u"Computer"_s << 0 << 0;
        QTest::newRow("Compaq") << u"Item"_s << 2 << u"Compaq"_s << 1 << 1;
        QTest::newRow("Dell") << u"Item"_s << 3 << u"Dell"_s << 1 << 1;
        QTest::newRow("Presario") << u"Item"_s << 4 << u"Presario"_s << 1 << 2;
        QTest::newRow("OptiPlex") << u"Item"_s << 5 << u"OptiPlex 590"_s << 1 << 3;
        QTest::newRow("Personal Tasks") << u"Action"_s << 1 << u"Personal Tasks"_s << 0 << 0;
        QTest::newRow("Grocery") << u"Action"_s << 2 << u"Go Grocery Shopping"_s << 1 << 1;
        QTest::newRow("owner") << u"Person"_s << 1 << QString() << 0 << 0;
        QTest::newRow("home") << u"Place"_s << 1 << u"Home"_s << 0 << 0;
        // clang-format on
    }
    void hierarchy()
    {
        QFETCH(QString, kind);
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(int, parentChild);
        QFETCH(int, parent);
        Database db(m_path);
        Statement row = db.prepare(u"SELECT * FROM %1 WHERE RecordID = ?1"_s.arg(kind));
        row.bind(1, id);
        QVERIFY(row.next());
        // The owner's row passes a null string, as Person has no single Name column to compare;
        // ownerAndHomeFilledIn() looks at the parts of the name instead.
        if (!name.isNull())
            QCOMPARE(row.value(u"Name"_s).toString(), name);
        QCOMPARE(row.value(u"ParentChild"_s), QVariant::fromValue<qint64>(parentChild));
        for (const char *stamp : {"LastRead", "LastReadBy", "LastWrite", "LastWriteBy"})
            QVERIFY2(row.value(QString::fromLatin1(stamp)).isNull(), stamp);

        // Its parent links are exactly the ones the counter counts.
        const QString table = kind + u'_' + kind;
        // For Presario, record 4, the row from 2 with the relation "Parent - 2" matches and gives
        // "2". A second parent would give a list such as "1,2" and fail. A top-level record
        // matches no row, so the aggregate gives Null, which reads as the empty text.
        const QVariant parentLinks = db.scalar(
            u"SELECT group_concat(IDFrom) FROM %1 WHERE IDTo = ?1 AND Relation = 'Parent - ' || IDFrom"_s.arg(table),
            {id});
        QCOMPARE(parentLinks.toString(), parent ? QString::number(parent) : QString());
        // Counts the links to the record whatever their relation. Together with the check above,
        // this shows that ParentChild holds the number of parents and that no link of another sort
        // runs between two records of the same kind.
        QCOMPARE(db.scalar(u"SELECT count(*) FROM %1 WHERE IDTo = ?1"_s.arg(table), {id}).toInt(), parentChild);
    }

    void otherLinks()
    {
        Database db(m_path);
        QStringList rows;
        // The order of the tables here is the order of the expected rows. Each table gives one
        // row, so the queries need no ORDER BY.
        for (const QString &table : {u"Person_Action"_s, u"Person_Item"_s, u"Person_Place"_s, u"Place_Item"_s}) {
            Statement stmt = db.prepare(u"SELECT IDFrom, IDTo, Relation, LastWrite FROM "_s + table);
            while (stmt.next()) {
                QVERIFY(stmt.isNull(3));
                rows << u"%1 %2>%3 %4"_s.arg(table, stmt.value(0).toString(), stmt.value(1).toString(),
                                             stmt.value(2).toString());
            }
        }
        QCOMPARE(rows, QStringList({u"Person_Action 1>2 Task"_s, u"Person_Item 1>5 Owner"_s, u"Person_Place 1>1 Home"_s,
                                    u"Place_Item 1>5 Location"_s}));
    }

    void itemValues()
    {
        Database db(m_path);
        QCOMPARE(db.scalar(u"SELECT Cost FROM Item WHERE RecordID = 4"_s), QVariant::fromValue<qint64>(25000000));
        QCOMPARE(db.scalar(u"SELECT Cost FROM Item WHERE RecordID = 5"_s), QVariant::fromValue<qint64>(27000000));
        // Five items, of which only 4 and 5 have a cost.
        QCOMPARE(db.scalar(u"SELECT count(*) FROM Item WHERE Cost IS NULL"_s).toInt(), 3);
        QCOMPARE(db.scalar(u"SELECT count(*) FROM Item WHERE Date IS NULL"_s).toInt(), 0);
        Statement dates = db.prepare(u"SELECT Date FROM Item UNION ALL SELECT DateStarted FROM Action UNION ALL "
                                     "SELECT DateCompletedEstimate FROM Action UNION ALL "
                                     "SELECT DateCompletedActual FROM Action"_s);
        int read = 0;
        for (; dates.next(); ++read)
            QVERIFY(QDateTime::fromString(dates.value(0).toString(), u"yyyy-MM-dd HH:mm:ss"_s).isValid());
        // Five item dates and three dates for each of the two actions make 11. A Null would read
        // as an empty text and fail as a date, so this also shows that all of them are filled.
        QCOMPARE(read, 11);
    }

    // Checked against the column sizes themselves, not only through the
    // engine's CHECK constraints.
    void everySeededTextFits()
    {
        Database db(m_path);
        int texts = 0;
        for (const TableDef &def : schemaTables()) {
            Statement row = db.prepare(u"SELECT * FROM "_s + def.name);
            while (row.next()) {
                for (int column = 0; column < row.columnCount(); ++column) {
                    // Relies on SELECT * giving the columns in the order of the table's
                    // definition.
                    const ColumnDef &col = def.columns.at(column);
                    if (col.type != ColumnType::Text || row.isNull(column))
                        continue;
                    // Counts code points, not the UTF-16 units of QString::size(), so a character
                    // outside the basic plane counts once instead of twice.
                    QVERIFY2(row.value(column).toString().toUcs4().size() <= col.size,
                             qPrintable(def.name + u'.' + col.name));
                    ++texts;
                }
            }
        }
        // The version, four name parts of the owner, five fields of the home, five item names, two
        // action names and nine relations: 26. The sum leaves no room for a further text, and it
        // shows that the loop did visit the rows.
        QCOMPARE(texts, 1 + 4 + 5 + 5 + 2 + 9);
    }

    void ownerAndHomeFilledIn()
    {
        Database db(m_path);
        Statement person = db.prepare(u"SELECT FirstName, MiddleName, LastName, Alias, DateOfBirth FROM Person"_s);
        QVERIFY(person.next());
        for (int column = 0; column < 4; ++column)
            QVERIFY(!person.value(column).toString().isEmpty());
        // The date of birth is stored with a time of day like the other dates, always midnight.
        QVERIFY(person.value(4).toString().endsWith(u" 00:00:00"));
        QVERIFY(QDateTime::fromString(person.value(4).toString(), u"yyyy-MM-dd HH:mm:ss"_s).isValid());
        Statement home = db.prepare(u"SELECT Name, Street, City, State, ZipCode FROM Place"_s);
        QVERIFY(home.next());
        for (int column = 0; column < 5; ++column)
            QVERIFY(!home.value(column).toString().isEmpty());
        QCOMPARE(home.value(3).toString().size(), 2);
    }

    void deletingComputerDellLinkMakesDellTopLevel()
    {
        Database db(m_path);
        // The child is named first, although the stored row runs from the parent 1 to the child 3.
        // Removing it must also lower Dell's ParentChild from 1 to 0; otherwise Dell would have no
        // parent and still not count as top level.
        QVERIFY(DeleteLink(db, RecordRef{RecordKind::Item, 3}, RecordRef{RecordKind::Item, 1}));
        QCOMPARE(db.scalar(u"SELECT ParentChild FROM Item WHERE RecordID = 3"_s).toInt(), 0);
        QCOMPARE(db.scalar(u"SELECT group_concat(Name) FROM Item WHERE ParentChild = 0"_s).toString(),
                 u"Computer,Dell"_s);
    }

    void seedingAFileThatIsNotNewWritesNothing()
    {
        // The link rows would name the wrong records.
        const QString other = m_dir->filePath(u"Other.Mdb"_s);
        CreateDatabaseSchema(other);
        {
            Database db(other);
            // Leaves the table empty, but number 1 has been given out, so the next item would be
            // 2. The inner block closes this connection before seeding starts.
            db.exec(u"INSERT INTO Item (Name) VALUES ('Old'); DELETE FROM Item"_s);
        }
        QVERIFY_THROWS_EXCEPTION(DbError, SeedStarterRecords(other));
        Database db(other);
        // Counts cannot be negative, so a sum of 0 means that each of the four tables is empty.
        QCOMPARE(count(db, u"Initialization"_s) + count(db, u"Person"_s) + count(db, u"Place"_s) + count(db, u"Item"_s),
                 0);
    }
};

QTEST_GUILESS_MAIN(TestStarterRecords)
#include "test_starter_records.moc"
