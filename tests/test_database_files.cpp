#include "DatabaseFixture.h"
#include "FaultFixture.h"

#include "data/DatabaseFiles.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

using namespace tovaro;
using namespace fixture;

namespace {

enum class Outcome { Opens, Damaged, NotTovaro };

bool HaveShell()
{
    return !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty();
}

// A second process changes every person in a transaction too big for its
// cache, so that changed pages reach the file, and is killed before it
// commits: the file then depends on its hot journal.
bool LeaveHotJournal(const QString &path)
{
    const QString marker = path + QStringLiteral(".ready");
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path});
    if (!shell.waitForStarted())
        return false;
    shell.write(QStringLiteral("PRAGMA cache_size = 5;\nBEGIN;\n"
                               "UPDATE Person SET Description = 'uncommitted ' || RecordID;\n"
                               "SELECT writefile('%1', 'ready');\n")
                    .arg(marker)
                    .toUtf8());
    if (!shell.waitForBytesWritten())
        return false;
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(marker) && !deadline.hasExpired())
        QThread::msleep(10);
    shell.kill();
    shell.waitForFinished();
    return QFile::remove(marker) && QFileInfo(path + QStringLiteral("-journal")).size() > 0;
}

void WriteFileOfKind(const QString &kind, const QString &path)
{
    if (kind == QLatin1String("healthy")) {
        WriteSampleDatabase(path, 300);
    } else if (kind == QLatin1String("garbage")) {
        WriteBytes(path, QByteArray("This is a letter, not a database.\n").repeated(2000));
    } else if (kind == QLatin1String("truncated")) {
        WriteSampleDatabase(path);
        QFile::resize(path, QFileInfo(path).size() / 2);
    } else if (kind == QLatin1String("damaged page")) {
        WriteSampleDatabase(path);
        const QList<qint64> leaves = PagesOf(path, QStringLiteral("Person"), QStringLiteral("leaf"));
        DamagePage(path, leaves.at(leaves.size() / 2));
    } else if (kind.startsWith(QLatin1String("header destroyed"))) {
        WriteSampleDatabase(path, 2000);
        // The killed transaction changed persons only: its journal does not
        // hold the first page, so playing it back cannot mend the header.
        if (kind.endsWith(QLatin1String("hot journal")))
            QVERIFY(LeaveHotJournal(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(100, '\x5A'));
    } else if (kind == QLatin1String("empty file")) {
        WriteBytes(path, {});
    } else if (kind == QLatin1String("foreign database")) {
        Database db(path, Database::OpenMode::Create);
        db.exec(QStringLiteral("CREATE TABLE Notes (Text TEXT); INSERT INTO Notes VALUES ('a note')"));
    } else {
        QFAIL(qPrintable(kind));
    }
}

QMap<QString, QByteArray> Snapshot(const QString &dir)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : FilesIn(dir))
        files.insert(name, ReadBytes(QDir(dir).filePath(name)));
    return files;
}

} // namespace

class TestDatabaseFiles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    QString file(const QString &name) const { return m_dir->filePath(name); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void openCheckedDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<DamageCheck>("check");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("code");
        QTest::newRow("healthy") << "healthy" << DamageCheck::Full << Outcome::Opens << 0;
        QTest::newRow("healthy, schema check") << "healthy" << DamageCheck::Schema << Outcome::Opens << 0;
        QTest::newRow("garbage") << "garbage" << DamageCheck::Full << Outcome::Damaged << SQLITE_NOTADB;
        QTest::newRow("garbage, schema check") << "garbage" << DamageCheck::Schema << Outcome::Damaged << SQLITE_NOTADB;
        QTest::newRow("truncated") << "truncated" << DamageCheck::Full << Outcome::Damaged << SQLITE_CORRUPT;
        QTest::newRow("truncated, schema check")
            << "truncated" << DamageCheck::Schema << Outcome::Damaged << SQLITE_CORRUPT;
        QTest::newRow("damaged page") << "damaged page" << DamageCheck::Full << Outcome::Damaged << SQLITE_CORRUPT;
        QTest::newRow("empty file") << "empty file" << DamageCheck::Full << Outcome::NotTovaro << 0;
        QTest::newRow("foreign database") << "foreign database" << DamageCheck::Full << Outcome::NotTovaro << 0;
    }
    void openCheckedDatabase()
    {
        QFETCH(QString, kind);
        QFETCH(DamageCheck, check);
        QFETCH(Outcome, outcome);
        QFETCH(int, code);
        const QString path = file(QStringLiteral("Tovaro.Mdb"));
        WriteFileOfKind(kind, path);
        const QByteArray before = ReadBytes(path);

        Outcome got = Outcome::Opens;
        try {
            Database db = OpenCheckedDatabase(path, check);
            QVERIFY(db.isOpen());
            QVERIFY(db.scalar(QStringLiteral("SELECT count(*) FROM Person")).toLongLong() > 0);
        } catch (const NotTovaroDatabase &) {
            got = Outcome::NotTovaro;
        } catch (const DbError &e) {
            got = Outcome::Damaged;
            QCOMPARE(e.code(), code);
            QVERIFY(!e.message().isEmpty());
        }
        QCOMPARE(got, outcome);
        QCOMPARE(ReadBytes(path), before);
    }

    void copyTakesTheJournalAlong_data()
    {
        QTest::addColumn<bool>("hotJournal");
        QTest::newRow("hot journal") << true;
        QTest::newRow("no journal, older copy with one") << false;
    }
    void copyTakesTheJournalAlong()
    {
        QFETCH(bool, hotJournal);
        const QString source = file(QStringLiteral("Tovaro.Mdb"));
        const QString copy = file(QStringLiteral("Tovaro.Bak"));
        WriteSampleDatabase(source, 2000);
        const Rows committed = ReadRows(source);
        WriteBytes(copy, "an older copy");
        WriteBytes(copy + QStringLiteral("-journal"), "the older copy's journal");
        if (hotJournal) {
            if (!HaveShell())
                QSKIP("needs the sqlite3 command-line shell");
            QVERIFY(LeaveHotJournal(source));
            const QString bare = file(QStringLiteral("bare"));
            QVERIFY(QFile::copy(source, bare));
            // Without its journal the file is not the committed state: this is what must not happen to the copy.
            bool bareIsCommitted = false;
            try {
                bareIsCommitted = ReadRows(bare) == committed;
            } catch (const DbError &) {
            }
            QVERIFY(!bareIsCommitted);
        }
        const QMap<QString, QByteArray> sourceFiles = Snapshot(m_dir->path());

        CopyDatabaseFile(source, copy);

        QCOMPARE(ReadBytes(copy), ReadBytes(source));
        QCOMPARE(QFile::exists(copy + QStringLiteral("-journal")), hotJournal);
        if (hotJournal)
            QCOMPARE(ReadBytes(copy + QStringLiteral("-journal")), ReadBytes(source + QStringLiteral("-journal")));
        for (auto it = sourceFiles.cbegin(); it != sourceFiles.cend(); ++it)
            if (!it.key().startsWith(QLatin1String("Tovaro.Bak")))
                QCOMPARE(ReadBytes(file(it.key())), it.value());
        {
            Database opened(copy); // plays the journal back, into the copy only
            QVERIFY(opened.scalar(QStringLiteral("SELECT count(*) FROM Person")).toLongLong() > 0);
        }
        QCOMPARE(ReadRows(copy), committed);
    }

    void copyThatFailsPartWayLeavesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("file copy") << "file";
        QTest::newRow("file copy with its journal") << "journal";
        QTest::newRow("copy through the engine") << "engine";
    }
    void copyThatFailsPartWayLeavesNothing()
    {
        QFETCH(QString, how);
        SmallFileSystem disk(64 << 20);
        if (!disk.isMounted())
            QSKIP(qPrintable(QStringLiteral("A full disk cannot be made: %1").arg(disk.whyNot())));
        const QString source = file(QStringLiteral("Tovaro.Mdb"));
        WriteSampleDatabase(source);
        FillEveryColumn(source);
        if (how == QLatin1String("journal"))
            // Zeros: a journal that is not hot, so that the rows still read.
            WriteBytes(source + QStringLiteral("-journal"), QByteArray(8192, '\0'));
        const Rows rows = ReadRows(source);
        QVERIFY(QFileInfo(source).size() > (4 << 20));
        const QString copy = disk.filePath(QStringLiteral("Tovaro.Bak"));
        // Room for the journal and half the file.
        disk.fillLeaving(QFileInfo(source).size() / 2);

        try {
            if (how == QLatin1String("engine")) {
                Database db(source, Database::OpenMode::ReadOnly);
                CopyOpenDatabase(db, copy);
            } else {
                CopyDatabaseFile(source, copy);
            }
            QFAIL("the copy did not fail on a full disk");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("space")) || e.code() == SQLITE_FULL, qPrintable(e.message()));
        }
        QCOMPARE(FilesIn(disk.path()), QStringList({"filler"}));
        QCOMPARE(ReadRows(source), rows);

        // With room again, the same copy is whole.
        disk.makeRoom();
        CopyDatabaseFile(source, copy);
        QCOMPARE(ReadRows(copy), rows);
    }

    void repairKeepsWhatStillReads_data()
    {
        QTest::addColumn<bool>("wholeTreeLost");
        QTest::newRow("leaf page in the middle of a table") << false;
        QTest::newRow("root page of a table") << true;
    }
    void repairKeepsWhatStillReads()
    {
        QFETCH(bool, wholeTreeLost);
        const QString path = file(QStringLiteral("Tovaro.Mdb"));
        const QString backup = file(QStringLiteral("Tovaro.Bak"));
        WriteSampleDatabase(path);
        const Rows original = ReadRows(path);
        const QList<qint64> personPages = PagesOf(path, QStringLiteral("Person"),
                                                  wholeTreeLost ? QStringLiteral("internal") : QStringLiteral("leaf"));
        QCOMPARE(personPages.size() > 1, !wholeTreeLost);
        DamagePage(path, personPages.at(personPages.size() / 2));
        QVERIFY_THROWS_EXCEPTION(DbError, OpenCheckedDatabase(path));
        const QByteArray damagedBytes = ReadBytes(path);

        CopyDatabaseFile(path, backup);
        const RepairReport report = RepairDatabase(path);

        QCOMPARE(FilesIn(m_dir->path()), QStringList({"Tovaro.Bak", "Tovaro.Mdb"}));
        QCOMPARE(ReadBytes(backup), damagedBytes);
        {
            Database db = OpenCheckedDatabase(path);
            QVERIFY(!db.scalar(QStringLiteral("PRAGMA foreign_key_check")).isValid());
        }
        const Rows repaired = ReadRows(path);
        QVERIFY(report.damagedTables.contains(QStringLiteral("Person")));

        // Persons: whatever is left is exactly as it was; one page's run is lost, or the whole tree.
        const auto &before = original[QStringLiteral("Person")];
        const auto &after = repaired[QStringLiteral("Person")];
        QSet<qint64> lost;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (after.contains(it.key()))
                QCOMPARE(after.value(it.key()), it.value());
            else
                lost.insert(it.key());
        }
        QVERIFY(after.keys().size() + lost.size() == before.size());
        if (wholeTreeLost) {
            QVERIFY(after.isEmpty());
        } else {
            QVERIFY(!lost.isEmpty() && lost.size() < 100);
            QVERIFY(after.contains(before.firstKey()) && after.contains(before.lastKey()));
            const QList<qint64> keys = before.keys();
            const qsizetype first = keys.indexOf(*std::min_element(lost.cbegin(), lost.cend()));
            for (qsizetype i = first; i < first + lost.size(); ++i)
                QVERIFY2(lost.contains(keys.at(i)), "the lost rows are one page's run");
        }

        QCOMPARE(repaired[QStringLiteral("Initialization")], original[QStringLiteral("Initialization")]);
        QCOMPARE(repaired[QStringLiteral("Place")], original[QStringLiteral("Place")]);
        // Links stay unless they name a lost person.
        qint64 dropped = 0;
        for (const QString &link : {QStringLiteral("Person_Place"), QStringLiteral("Person_Person")}) {
            const bool bothEnds = link == QLatin1String("Person_Person");
            QMap<qint64, QString> expected;
            const auto &links = original[link];
            for (auto it = links.cbegin(); it != links.cend(); ++it) {
                const QStringList ids = it.value().split(u'|');
                if (lost.contains(ids.at(0).toLongLong()) || (bothEnds && lost.contains(ids.at(1).toLongLong())))
                    ++dropped;
                else
                    expected.insert(it.key(), it.value());
            }
            QCOMPARE(repaired[link], expected);
        }
        QVERIFY(dropped > 0);
        QCOMPARE(report.orphansDropped, dropped);
        qint64 rows = 0;
        for (auto it = repaired.cbegin(); it != repaired.cend(); ++it)
            if (it.key() != QLatin1String("sqlite_sequence"))
                rows += it.value().size();
        QCOMPARE(report.rowsSaved, rows);

        // No record number is given out again, not even the deleted ones.
        Database db(path);
        const qint64 counter =
            db.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'Person'")).toLongLong();
        QVERIFY(counter > before.lastKey());
        Database old(backup, Database::OpenMode::ReadOnly);
        QCOMPARE(counter,
                 old.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'Person'")).toLongLong());
        db.execute(QStringLiteral("INSERT INTO Person (FirstName) VALUES ('New')"));
        QCOMPARE(db.lastInsertRowId(), counter + 1);
    }

    void repairDropsRowsThatBreakTheirRulesOnly()
    {
        const QString path = file(QStringLiteral("Tovaro.Mdb"));
        WriteSampleDatabase(path, 2000);
        {
            // As a file written by a program that did not keep the rules.
            Database db(path);
            db.exec(QStringLiteral("PRAGMA ignore_check_constraints = ON;"
                                   "UPDATE Person SET FirstName = 'Far longer than fifteen' "
                                   "WHERE RecordID IN (500, 1500)"));
        }
        const Rows original = ReadRows(path);

        const RepairReport report = RepairDatabase(path);

        QMap<qint64, QString> expected = original[QStringLiteral("Person")];
        expected.remove(500);
        expected.remove(1500);
        QCOMPARE(ReadRows(path)[QStringLiteral("Person")], expected);
        QVERIFY(report.damagedTables.contains(QStringLiteral("Person")));
    }

    void repairStartsFromTheCommittedState()
    {
        if (!HaveShell())
            QSKIP("needs the sqlite3 command-line shell");
        const QString path = file(QStringLiteral("Tovaro.Mdb"));
        WriteSampleDatabase(path, 2000);
        const Rows committed = ReadRows(path);
        QVERIFY(LeaveHotJournal(path));
        CopyDatabaseFile(path, file(QStringLiteral("Tovaro.Bak")));

        const RepairReport report = RepairDatabase(path);

        // The old journal must not outlive its file: beside the new one it would be played back into it.
        QCOMPARE(FilesIn(m_dir->path()), QStringList({"Tovaro.Bak", "Tovaro.Bak-journal", "Tovaro.Mdb"}));
        QCOMPARE(ReadRows(path), committed);
        QVERIFY(report.damagedTables.isEmpty());
        QCOMPARE(report.orphansDropped, 0);
    }

    void repairOfNothingReadableChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("header destroyed") << "header destroyed";
        QTest::newRow("header destroyed, hot journal") << "header destroyed, hot journal";
        QTest::newRow("empty file") << "empty file";
        QTest::newRow("foreign database") << "foreign database";
    }
    void repairOfNothingReadableChangesNothing()
    {
        QFETCH(QString, kind);
        if (kind.contains(QLatin1String("journal")) && !HaveShell())
            QSKIP("needs the sqlite3 command-line shell");
        const QString path = file(QStringLiteral("Tovaro.Mdb"));
        WriteFileOfKind(kind, path);
        const QMap<QString, QByteArray> before = Snapshot(m_dir->path());
        QCOMPARE(before.contains(QStringLiteral("Tovaro.Mdb-journal")), kind.contains(QLatin1String("journal")));

        QVERIFY_THROWS_EXCEPTION(DbError, RepairDatabase(path));

        QCOMPARE(Snapshot(m_dir->path()), before);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseFiles)
#include "test_database_files.moc"
