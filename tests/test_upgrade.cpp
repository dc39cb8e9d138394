#include "OldLayouts.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/FileOps.h"
#include "data/RecordKind.h"
#include "data/Schema.h"
#include "data/Settings.h"
#include "data/Upgrade.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tovaro;
using fixture::OldLayout;

Q_DECLARE_METATYPE(OldLayout)

namespace {

const QString Done = QStringLiteral("done");
const QString From13 = QStringLiteral("Updating Database 1.3 to 1.4");
const QString From14 = QStringLiteral("Updating Database 1.4 to 1.5");
const QString From15 = QStringLiteral("Updating Database 1.5 to 1.6");

class RecordingObserver : public UpgradeObserver
{
public:
    explicit RecordingObserver(const QString &path = {})
        : m_path(path)
    {
    }

    QStringList events;
    // The file as each step found it.
    QList<QByteArray> bytesAtStart;

    void stepStarted(const QString &message) override
    {
        events << message;
        if (!m_path.isEmpty())
            bytesAtStart << fixture::ReadBytes(m_path);
    }
    void stepFinished() override { events << Done; }

private:
    QString m_path;
};

QStringList query(Database &db, const QString &sql, const QVariantList &params = {})
{
    QStringList rows;
    Statement stmt = db.prepare(sql);
    stmt.bindAll(params);
    while (stmt.next()) {
        QStringList values;
        for (int i = 0; i < stmt.columnCount(); ++i)
            values << (stmt.isNull(i) ? QStringLiteral("NULL") : stmt.value(i).toString());
        rows << values.join(u' ');
    }
    return rows;
}

QStringList columnsOf(Database &db, const QString &table)
{
    return query(db, QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)"),
                 {table});
}

// The named rules written in the table's definition, and every rule the
// engine enforces on it.
QStringList rulesOf(Database &db, const QString &table)
{
    static const QRegularExpression named(QStringLiteral(
        "CONSTRAINT (\\w+) FOREIGN KEY \\((\\w+)\\) REFERENCES (\\w+) \\(RecordID\\) ON DELETE CASCADE"));
    QStringList rules;
    const QString sql = db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?1"), {table}).toString();
    for (const QRegularExpressionMatch &m : named.globalMatch(sql))
        rules << QStringLiteral("named %1: %2 -> %3").arg(m.captured(1), m.captured(2), m.captured(3));
    rules << query(db,
                   QStringLiteral("SELECT \"from\", \"table\", \"to\", on_update, on_delete "
                                  "FROM pragma_foreign_key_list(?1) ORDER BY \"from\""),
                   {table});
    rules.sort();
    return rules;
}

QStringList indexesOf(Database &db)
{
    return query(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                    "ORDER BY name"));
}

QString versionOf(Database &db)
{
    return ReadDatabaseVersion(db).value_or(QStringLiteral("(none)"));
}

bool hasJournal(const QString &path)
{
    return fileops::HasJournal(path);
}

} // namespace

class TestUpgrade : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

    QString pathOf(const QString &name) const { return m_dir->filePath(name); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = pathOf(QStringLiteral("Tovaro.Mdb"));
    }

    void oldFileReachesCurrentLayout_data()
    {
        QTest::addColumn<OldLayout>("layout");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("1.3: three steps") << OldLayout::V13 << QStringList{From13, Done, From14, Done, From15, Done};
        QTest::newRow("1.4: two steps") << OldLayout::V14 << QStringList{From14, Done, From15, Done};
        QTest::newRow("1.5: one step") << OldLayout::V15 << QStringList{From15, Done};
    }
    void oldFileReachesCurrentLayout()
    {
        QFETCH(OldLayout, layout);
        QFETCH(QStringList, events);
        fixture::WriteOldDatabase(m_path, layout);
        const QString fresh = pathOf(QStringLiteral("New.Mdb"));
        CreateDatabaseSchema(fresh);

        Database db(m_path);
        QVERIFY(NeedsUpgrade(db));
        RecordingObserver observer;
        QCOMPARE(UpgradeDatabase(db, observer), events.size() / 2);
        QCOMPARE(observer.events, events);
        QCOMPARE(versionOf(db), QStringLiteral("1.6"));
        QVERIFY(!NeedsUpgrade(db));
        QCOMPARE(LoadSettings(db), (Settings{true, true, 72}));

        // The layout of a new file, but for the order of the columns.
        Database current(fresh, Database::OpenMode::ReadOnly);
        for (const TableDef &table : SchemaTables()) {
            QStringList have = columnsOf(db, table.name);
            QStringList want = columnsOf(current, table.name);
            have.sort();
            want.sort();
            QCOMPARE(have, want);
            QCOMPARE(rulesOf(db, table.name), rulesOf(current, table.name));
        }
        QCOMPARE(indexesOf(db), indexesOf(current));
        QCOMPARE(query(db, "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%CONSTRAINT % FOREIGN KEY%' "
                           "AND type = 'table'"),
                 QStringList{"10"});

        // Records keep their numbers, and the counter never hands out a used one.
        QCOMPARE(query(db, "SELECT RecordID, FirstName FROM Person ORDER BY RecordID"),
                 QStringList({"1 Ann", "2 Ben", "3 Cat", "5 Dan"}));
        db.exec("INSERT INTO Person (FirstName) VALUES ('Eve')");
        QCOMPARE(db.lastInsertRowId(), 10);

        // The rules hold: sizes, links to missing records, cascading deletes.
        QVERIFY_THROWS_EXCEPTION(DbError, db.execute("UPDATE Person SET Phone1 = ?1", {QString(41, u'5')}));
        QVERIFY_THROWS_EXCEPTION(DbError, db.exec("INSERT INTO Person_Place (IDFrom, IDTo) VALUES (1, 99)"));
        db.exec("DELETE FROM Person WHERE RecordID = 2");
        QCOMPARE(query(db, "SELECT IDFrom, IDTo FROM Person_Person"), QStringList());
        QCOMPARE(query(db, "SELECT IDFrom, Relation FROM Person_Place"), QStringList{"1 Home"});
        db.exec("DELETE FROM Item WHERE RecordID = 1");
        QCOMPARE(query(db, "SELECT count(*) FROM Person_Item"), QStringList{"0"});
        QCOMPARE(query(db, "SELECT count(*) FROM Item_Action"), QStringList{"0"});
    }

    void convertedValues_data()
    {
        QTest::addColumn<OldLayout>("layout");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        const QString phones = QStringLiteral("SELECT typeof(Phone1), Phone1, typeof(Phone2), Phone2 FROM Person "
                                              "WHERE RecordID = 1");
        const QString placeNumbers =
            QStringLiteral("SELECT VoiceNumber, typeof(DataNumber), DataNumber, FaxNumber, OtherNumber FROM Place");
        const QString parentChild = QStringLiteral("SELECT RecordID, ParentChild FROM Person ORDER BY RecordID");
        const QString pictures = QStringLiteral("SELECT RecordID, typeof(Picture), Picture FROM Person "
                                                "WHERE RecordID < 3 ORDER BY RecordID");
        const QString relations = QStringLiteral("SELECT IDFrom, IDTo, Relation FROM %1 ORDER BY rowid");
        const QStringList parentsAfter{"1 0", "2 1", "3 1", "5 1"};

        QTest::newRow("1.3: a numeric phone becomes its text, a Null one the empty text")
            << OldLayout::V13 << phones << QStringList{"text 5551 text "};
        QTest::newRow("1.3: the place's numbers") << OldLayout::V13 << placeNumbers
                                                  << QStringList{"5552 text  12345678901 0"};
        QTest::newRow("1.3: ParentChild 1, 0, 2, Null") << OldLayout::V13 << parentChild << parentsAfter;
        QTest::newRow("1.3: old pictures are dropped")
            << OldLayout::V13 << pictures << QStringList{"1 null NULL", "2 null NULL"};
        QTest::newRow("1.3: parent relations") << OldLayout::V13 << relations.arg("Person_Person")
                                               << QStringList{"1 2 Parent - 12", "2 3 Parent - 7.5"};
        QTest::newRow("1.3: other relations stay") << OldLayout::V13 << relations.arg("Person_Place")
                                                   << QStringList{"1 1 Home", "2 1 "};
        QTest::newRow("1.3: a Null relation stays") << OldLayout::V13 << relations.arg("Person_Item")
                                                    << QStringList{"3 1 NULL"};
        QTest::newRow("1.3: relations of every link table") << OldLayout::V13 << relations.arg("Item_Action")
                                                            << QStringList{"1 1 Parent - 12"};
        QTest::newRow("1.3: settings columns stay")
            << OldLayout::V13 << "SELECT ApplicationDrive, ApplicationDirectory, F4Function FROM Initialization"
            << QStringList{"C \\TOVARO NULL"};

        QTest::newRow("1.4: ParentChild is not turned again") << OldLayout::V14 << parentChild << parentsAfter;
        QTest::newRow("1.4: old pictures are dropped")
            << OldLayout::V14 << pictures << QStringList{"1 null NULL", "2 null NULL"};
        QTest::newRow("1.4: phones stay") << OldLayout::V14 << phones << QStringList{"text 5551 text "};
        QTest::newRow("1.4: parent relations") << OldLayout::V14 << relations.arg("Person_Person")
                                               << QStringList{"1 2 Parent - 12", "2 3 Parent - 7.5"};

        QTest::newRow("1.5: pictures stay")
            << OldLayout::V15 << pictures << QStringList{"1 text ann.bmp", "2 text ann.bmp"};
        QTest::newRow("1.5: ParentChild is not turned again") << OldLayout::V15 << parentChild << parentsAfter;
        QTest::newRow("1.5: parent relations") << OldLayout::V15 << relations.arg("Person_Person")
                                               << QStringList{"1 2 Parent - 12", "2 3 Parent - 7.5"};
        QTest::newRow("1.5: other relations stay") << OldLayout::V15 << relations.arg("Person_Place")
                                                   << QStringList{"1 1 Home", "2 1 "};
    }
    void convertedValues()
    {
        QFETCH(OldLayout, layout);
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        fixture::WriteOldDatabase(m_path, layout);
        Database db(m_path);
        RecordingObserver observer;
        UpgradeDatabase(db, observer);
        QCOMPARE(query(db, sql), expected);
    }

    void numericRelations_data()
    {
        QTest::addColumn<QVariant>("relation");
        QTest::addColumn<QVariant>("expected");
        const auto prefixed = [](const char *text) {
            return QVariant(QStringLiteral("Parent - ") + QLatin1String(text));
        };
        const auto same = [](const char *text) { return QVariant(QString::fromUtf8(text)); };
        QTest::newRow("whole number") << same("12") << prefixed("12");
        QTest::newRow("decimal") << same("7.5") << prefixed("7.5");
        QTest::newRow("spaces kept") << same(" 12 ") << prefixed(" 12 ");
        QTest::newRow("sign") << same("-3") << prefixed("-3");
        QTest::newRow("sign and space") << same("+ 4") << prefixed("+ 4");
        QTest::newRow("trailing point") << same("4.") << prefixed("4.");
        QTest::newRow("leading point") << same(".5") << prefixed(".5");
        QTest::newRow("Home") << same("Home") << same("Home");
        QTest::newRow("empty") << same("") << same("");
        QTest::newRow("Null") << QVariant() << QVariant();
        QTest::newRow("only a point") << same(".") << same(".");
        QTest::newRow("only a sign") << same("-") << same("-");
        QTest::newRow("exponent") << same("1e5") << same("1e5");
        QTest::newRow("two points") << same("1.2.3") << same("1.2.3");
        QTest::newRow("digits and letters") << same("12a") << same("12a");
        QTest::newRow("digits apart") << same("1 2") << same("1 2");
        QTest::newRow("already prefixed") << same("Parent - 12") << same("Parent - 12");
        QTest::newRow("boss") << same("Boss - 12") << same("Boss - 12");
        QTest::newRow("other digits") << same("\xd9\xa1\xd9\xa2") << same("\xd9\xa1\xd9\xa2");
    }
    void numericRelations()
    {
        QFETCH(QVariant, relation);
        QFETCH(QVariant, expected);
        fixture::WriteOldDatabase(m_path, OldLayout::V15);
        Database db(m_path);
        db.execute("INSERT INTO Place_Place (IDFrom, IDTo, Relation) VALUES (1, 1, ?1)", {relation});
        RecordingObserver observer;
        UpgradeDatabase(db, observer);
        const QVariant stored = db.scalar("SELECT Relation FROM Place_Place");
        QCOMPARE(stored.isNull(), expected.isNull());
        QCOMPARE(stored.toString(), expected.toString());
    }

    void otherVersionsAreLeftAlone_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("current") << "1.6";
        QTest::newRow("later") << "2.0";
        QTest::newRow("empty text") << "";
        QTest::newRow("near miss") << "1.5 ";
    }
    void otherVersionsAreLeftAlone()
    {
        QFETCH(QString, version);
        fixture::WriteCurrentDatabase(m_path, version);
        const QByteArray before = fixture::ReadBytes(m_path);
        {
            Database db(m_path);
            QVERIFY(!NeedsUpgrade(db));
            RecordingObserver observer;
            QCOMPARE(UpgradeDatabase(db, observer), 0);
            QVERIFY(observer.events.isEmpty());
            QCOMPARE(query(db, "SELECT Relation FROM Person_Place"), QStringList{"12"});
        }
        QCOMPARE(fixture::ReadBytes(m_path), before);
    }

    void failedStepLeavesFileAsBeforeIt_data()
    {
        QTest::addColumn<OldLayout>("layout");
        QTest::addColumn<QString>("breakingRow");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("versionAfter");
        const QString orphan =
            QStringLiteral("INSERT INTO Person_Place (IDFrom, IDTo, Relation) VALUES (1, 77, 'Home')");
        // Fits as it stands, but not once "Parent - " is put before it.
        const QString longParent =
            QStringLiteral("INSERT INTO Person_Person (IDFrom, IDTo, Relation) VALUES (3, 5, '%1')")
                .arg(QString(45, u'7'));
        QTest::newRow("1.3, first step: a link to a missing place")
            << OldLayout::V13 << orphan << QStringList{From13} << "Person_Place holds a link to Place 77" << "(none)";
        QTest::newRow("1.3, last step: a parent relation too long")
            << OldLayout::V13 << longParent << QStringList{From13, Done, From14, Done, From15}
            << "CHECK constraint failed" << "1.5";
        QTest::newRow("1.4: a link to a missing place")
            << OldLayout::V14 << orphan << QStringList{From14} << "Person_Place holds a link to Place 77" << "1.4";
        QTest::newRow("1.5: a parent relation too long")
            << OldLayout::V15 << longParent << QStringList{From15} << "CHECK constraint failed" << "1.5";
    }
    void failedStepLeavesFileAsBeforeIt()
    {
        QFETCH(OldLayout, layout);
        QFETCH(QString, breakingRow);
        QFETCH(QStringList, events);
        QFETCH(QString, error);
        QFETCH(QString, versionAfter);
        fixture::WriteOldDatabase(m_path, layout);
        fixture::ExecWithoutRules(m_path, breakingRow);

        Database db(m_path);
        RecordingObserver observer(m_path);
        QString message;
        try {
            UpgradeDatabase(db, observer);
        } catch (const DbError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains(error), qPrintable(message));
        QCOMPARE(observer.events, events);
        QCOMPARE(fixture::ReadBytes(m_path), observer.bytesAtStart.last());
        QVERIFY(!hasJournal(m_path));
        QCOMPARE(versionOf(db), versionAfter);
        // The connection goes on with its rules enforced.
        QCOMPARE(db.scalar("PRAGMA foreign_keys").toInt(), 1);
    }

    void eachStepLeavesTheNextLayout_data()
    {
        QTest::addColumn<OldLayout>("from");
        QTest::addColumn<OldLayout>("to");
        QTest::newRow("1.3 to 1.4") << OldLayout::V13 << OldLayout::V14;
        QTest::newRow("1.4 to 1.5") << OldLayout::V14 << OldLayout::V15;
    }
    void eachStepLeavesTheNextLayout()
    {
        QFETCH(OldLayout, from);
        QFETCH(OldLayout, to);
        const QString expectedPath = pathOf(QStringLiteral("Expected.Mdb"));
        fixture::WriteOldDatabase(m_path, from);
        fixture::WriteOldDatabase(expectedPath, to);
        Database db(m_path);
        if (from == OldLayout::V13)
            Upgrade13To14(db);
        else
            Upgrade14To15(db);
        Database expected(expectedPath, Database::OpenMode::ReadOnly);
        QCOMPARE(versionOf(db), fixture::VersionText(to));
        const QStringList tables = query(expected, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        for (const QString &table : tables) {
            QCOMPARE(columnsOf(db, table), columnsOf(expected, table));
            QCOMPARE(rulesOf(db, table), rulesOf(expected, table));
        }
        QCOMPARE(query(db, "SELECT name FROM sqlite_master ORDER BY name"),
                 query(expected, "SELECT name FROM sqlite_master ORDER BY name"));
    }

    void stepRefusesToRunInsideATransaction()
    {
        fixture::WriteOldDatabase(m_path, OldLayout::V13);
        Database db(m_path);
        {
            Transaction outer(db);
            // Dropping a record table with the rules on would take its links along.
            QVERIFY_THROWS_EXCEPTION(DbError, Upgrade13To14(db));
        }
        QCOMPARE(versionOf(db), QStringLiteral("(none)"));
        QCOMPARE(query(db, "SELECT count(*) FROM Person_Person"), QStringList{"2"});
    }
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "test_upgrade.moc"
