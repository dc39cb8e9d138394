/*
 * Checks how the one row of the Initialization table is read and written: the settings, the
 * function key commands and the version text. Each test starts from a new temporary database whose
 * Initialization table has no row, so a test that needs one inserts it with plain SQL. The
 * functions under test then read or change that row. Some checks read the columns directly, so
 * that a mistake shared by storing and loading cannot hide.
 */
#include "TempDatabase.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/Schema.h"
#include "data/Settings.h"
#include "data/Upgrade.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

using namespace tovaro;

class TestSettings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<fixture::TempDatabase> m_temp;
    // Borrowed from m_temp, which owns the database; valid until init() replaces m_temp.
    Database *m_db = nullptr;

private Q_SLOTS:
    // QTest calls this before each test function and each data row, so rows written by one case
    // are not seen by the next.
    void init()
    {
        m_temp = std::make_unique<fixture::TempDatabase>();
        m_db = &m_temp->db();
    }

    void storedSettingsReadBack()
    {
        m_db->exec("INSERT INTO Initialization (Version, Wallpaper, FirstNameSort, OpenActionLimitHours) "
                   "VALUES ('1.7', 1, 1, 72)");
        QCOMPARE(LoadSettings(*m_db), (Settings{true, true, 72}));
        // The store must change the existing row: the count stays 1, and Version, which Settings
        // does not carry, stays 1.7. The limit of -5 comes back as given, so no lower bound is
        // applied.
        storeSettings(*m_db, Settings{false, true, -5});
        QCOMPARE(LoadSettings(*m_db), (Settings{false, true, -5}));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM Initialization").toInt(), 1);
        QCOMPARE(m_db->scalar("SELECT Version FROM Initialization").toString(), u"1.7"_s);
    }

    void nullColumnsKeepTheStartingValues()
    {
        m_db->exec("INSERT INTO Initialization (Version, Wallpaper) VALUES ('1.7', 0)");
        // FirstNameSort and OpenActionLimitHours are Null here and read as true and 72, while the
        // 0 stored in Wallpaper stays false.
        QCOMPARE(LoadSettings(*m_db), (Settings{false, true, 72}));
    }

    void missingRowIsAnError() { QVERIFY_THROWS_EXCEPTION(DbError, LoadSettings(*m_db)); }

    // Each key has a column of its own; the other settings stay as they are.
    void functionKeyCommandsReadBack()
    {
        m_db->exec("INSERT INTO Initialization (Version, Wallpaper, FirstNameSort, OpenActionLimitHours) "
                   "VALUES ('1.7', 0, 1, 12)");
        for (int n = 4; n <= 12; ++n)
            QCOMPARE(loadFunctionKeyCommand(*m_db, n), QString());
        storeFunctionKeyCommand(*m_db, 4, u"gedit \"my notes.txt\""_s);
        storeFunctionKeyCommand(*m_db, 12, u"xclock"_s);
        QCOMPARE(loadFunctionKeyCommand(*m_db, 4), u"gedit \"my notes.txt\""_s);
        QCOMPARE(loadFunctionKeyCommand(*m_db, 12), u"xclock"_s);
        QCOMPARE(m_db->scalar("SELECT F12Function FROM Initialization").toString(), u"xclock"_s);
        for (int n = 5; n <= 11; ++n)
            QCOMPARE(loadFunctionKeyCommand(*m_db, n), QString());
        storeFunctionKeyCommand(*m_db, 4, QString());
        QCOMPARE(loadFunctionKeyCommand(*m_db, 4), QString());
        QCOMPARE(LoadSettings(*m_db), (Settings{false, true, 12}));
    }

    void onlyF4ToF12HaveCommands()
    {
        m_db->exec("INSERT INTO Initialization (Version) VALUES ('1.7')");
        for (const int n : {0, 2, 3, 13})
            QVERIFY_THROWS_EXCEPTION(DbError, storeFunctionKeyCommand(*m_db, n, u"xclock"_s));
        QVERIFY_THROWS_EXCEPTION(DbError, loadFunctionKeyCommand(*m_db, 3));
    }

    void versionRead_data()
    {
        // clang-format off
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected"); // "-" for no version
        QTest::newRow("current") << "INSERT INTO Initialization (Version) VALUES ('1.7')" << "1.7";
        QTest::newRow("other text") << "INSERT INTO Initialization (Version) VALUES ('2.0')" << "2.0";
        QTest::newRow("null version") << "INSERT INTO Initialization (Wallpaper) VALUES (1)" << "-";
        QTest::newRow("no row") << "" << "-";
        QTest::newRow("no column") << "CREATE TABLE Old (x); DROP TABLE Initialization; "
                                      "CREATE TABLE Initialization (Wallpaper INTEGER); "
                                      "INSERT INTO Initialization VALUES (1)"
                                   << "-";
        // clang-format on
    }
    void versionRead()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        // The "no row" case has no statement to run. Foreign keys go off for the case that drops
        // and remakes Initialization.
        if (!setup.isEmpty()) {
            m_db->exec("PRAGMA foreign_keys = OFF");
            m_db->exec(setup);
        }
        const std::optional<QString> version = readDatabaseVersion(*m_db);
        QCOMPARE(version.value_or(u"-"_s), expected);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
