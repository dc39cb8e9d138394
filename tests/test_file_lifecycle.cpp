#include "DatabaseFixture.h"

#include "data/DatabaseFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tovaro;
using namespace fixture;

namespace {

// A database that compacting shrinks: two thirds of its persons deleted.
void WriteShrinkableDatabase(const QString &path)
{
    WriteSampleDatabase(path);
    Database db(path);
    db.exec(QStringLiteral("DELETE FROM Person WHERE RecordID % 3 <> 0"));
}

// Contents by the names the start-up cases use.
QByteArray Content(const QString &name, const QString &scratch)
{
    const QString path = QDir(scratch).filePath(name);
    if (name == QLatin1String("journal"))
        return "journal bytes";
    if (name == QLatin1String("db") || name == QLatin1String("other") || name == QLatin1String("truncated")) {
        if (!QFile::exists(path))
            WriteSampleDatabase(path, name == QLatin1String("other") ? 200 : 300);
        const QByteArray bytes = ReadBytes(path);
        return name == QLatin1String("truncated") ? bytes.left(bytes.size() / 2) : bytes;
    }
    if (name == QLatin1String("empty db")) {
        // What an interrupted VACUUM INTO can leave: a sound file without tables.
        if (!QFile::exists(path)) {
            Database db(path, Database::OpenMode::Create);
            db.exec(QStringLiteral("PRAGMA user_version = 1"));
        }
        return ReadBytes(path);
    }
    qFatal("No content named %s", qPrintable(name));
}

// "Tovaro.Mdb=db Tovaro.Bak=other": file names and the contents they hold.
QMap<QString, QString> ParseFiles(const QString &text)
{
    QMap<QString, QString> files;
    for (const QString &item : text.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        files.insert(item.left(eq), item.mid(eq + 1).replace(u'_', u' '));
    }
    return files;
}

qint64 ExitedProcess()
{
    QProcess exited;
    exited.start(QStringLiteral("true"));
    exited.waitForStarted();
    const qint64 pid = exited.processId();
    exited.waitForFinished();
    return pid;
}

// The lock file as a running instance writes it, naming another holder.
void WriteLockFile(const QString &path, qint64 holder)
{
    QByteArray content;
    {
        QTemporaryDir other;
        InstanceLock lock(other.path());
        QVERIFY(lock.tryLock());
        content = ReadBytes(DataFiles(other.path()).lockFile());
    }
    const qsizetype endOfPid = content.indexOf('\n');
    QCOMPARE(content.left(endOfPid).toLongLong(), QCoreApplication::applicationPid());
    QVERIFY(holder > 0);
    WriteBytes(path, QByteArray::number(holder) + content.mid(endOfPid));
}

} // namespace

class TestFileLifecycle : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataFiles> m_files;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_files = std::make_unique<DataFiles>(m_dir->path());
    }

    void fileNames()
    {
        QCOMPARE(QFileInfo(m_files->database()).fileName(), QStringLiteral("Tovaro.Mdb"));
        QCOMPARE(QFileInfo(m_files->backup()).fileName(), QStringLiteral("Tovaro.Bak"));
        QCOMPARE(QFileInfo(m_files->lockFile()).fileName(), QStringLiteral("Tovaro.Lock"));
        const QStringList names{m_files->database(), m_files->backup(), m_files->compacting(), m_files->lockFile()};
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), 4);
        for (const QString &name : names)
            QCOMPARE(QFileInfo(name).absolutePath(), QDir(m_dir->path()).absolutePath());
    }

    void exitCompactsAndLeavesOnlyTheDatabase()
    {
        WriteShrinkableDatabase(m_files->database());
        const Rows rows = ReadRows(m_files->database());
        const qint64 sizeBefore = QFileInfo(m_files->database()).size();
        {
            InstanceLock lock(m_dir->path());
            QVERIFY(lock.tryLock());
            Database db = OpenCheckedDatabase(m_files->database());
            const CompactionResult result = CompactAtExit(db, *m_files);
            QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
            QVERIFY(result.compacted);
            QVERIFY(!result.backupRemoved);
            QVERIFY(!db.isOpen());
        }
        QCOMPARE(FilesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
        QVERIFY(QFileInfo(m_files->database()).size() < sizeBefore * 2 / 3);
        OpenCheckedDatabase(m_files->database());
        QCOMPARE(ReadRows(m_files->database()), rows);
    }

    void exitRemovesAPreRepairBackupInstead()
    {
        WriteShrinkableDatabase(m_files->database());
        WriteSampleDatabase(m_files->backup(), 10);
        WriteBytes(m_files->backup() + QStringLiteral("-journal"), "journal bytes");
        const QByteArray bytes = ReadBytes(m_files->database());

        Database db(m_files->database());
        const CompactionResult result = CompactAtExit(db, *m_files);

        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QVERIFY(result.backupRemoved);
        QVERIFY(!result.compacted);
        QVERIFY(!db.isOpen());
        QCOMPARE(FilesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
        QCOMPARE(ReadBytes(m_files->database()), bytes);
    }

    void exitKeepsABackupOfAnEarlierRunAndCompacts()
    {
        WriteShrinkableDatabase(m_files->database());
        const QByteArray kept("not a database, named to the user as kept");
        WriteBytes(m_files->backup(), kept);
        const qint64 sizeBefore = QFileInfo(m_files->database()).size();

        Database db(m_files->database());
        const CompactionResult result = CompactAtExit(db, *m_files, {}, RepairCopy::Keep);

        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QVERIFY(!result.backupRemoved);
        QVERIFY(result.compacted);
        QCOMPARE(FilesIn(m_dir->path()), QStringList({"Tovaro.Bak", "Tovaro.Mdb"}));
        QCOMPARE(ReadBytes(m_files->backup()), kept);
        QVERIFY(QFileInfo(m_files->database()).size() < sizeBefore);
    }

    void exitWithAStatementUnfinishedKeepsTheDatabase()
    {
        WriteShrinkableDatabase(m_files->database());
        const QByteArray bytes = ReadBytes(m_files->database());
        Database db(m_files->database());
        Statement unfinished = db.prepare(QStringLiteral("SELECT RecordID FROM Person"));
        QVERIFY(unfinished.next());

        const CompactionResult result = CompactAtExit(db, *m_files);

        QVERIFY(!result.error.isEmpty());
        QVERIFY(!result.compacted);
        QVERIFY(db.isOpen());
        QCOMPARE(FilesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
        QCOMPARE(ReadBytes(m_files->database()), bytes);
    }

    void exitKilledAfterAnyStepLosesNothing_data()
    {
        QTest::addColumn<CompactionStep>("step");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("written") << CompactionStep::Written << false;
        QTest::newRow("synced") << CompactionStep::Synced << false;
        QTest::newRow("verified") << CompactionStep::Verified << false;
        QTest::newRow("backed up") << CompactionStep::BackedUp << false;
        QTest::newRow("replaced") << CompactionStep::Replaced << true;
    }
    void exitKilledAfterAnyStepLosesNothing()
    {
        QFETCH(CompactionStep, step);
        QFETCH(bool, replaced);
        WriteShrinkableDatabase(m_files->database());
        const Rows rows = ReadRows(m_files->database());
        const QByteArray bytes = ReadBytes(m_files->database());
        QList<CompactionStep> steps;
        {
            Database db = OpenCheckedDatabase(m_files->database());
            CompactAtExit(db, *m_files, [&](CompactionStep reached) {
                steps << reached;
                return reached != step;
            });
        }
        QCOMPARE(steps.size(), static_cast<qsizetype>(step) + 1);
        for (qsizetype i = 0; i < steps.size(); ++i)
            QCOMPARE(steps.at(i), static_cast<CompactionStep>(i));
        QCOMPARE(QFile::exists(m_files->compacting()), !replaced);
        QCOMPARE(ReadBytes(m_files->database()) == bytes, !replaced);

        // The next start.
        QCOMPARE(RecoverDatabaseFile(*m_files), Recovery::Nothing);
        QCOMPARE(FilesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
        OpenCheckedDatabase(m_files->database());
        QCOMPARE(ReadRows(m_files->database()), rows);
    }

    void exitRefusesAFaultyCopy_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("damaged link page") << "damaged page";
        QTest::newRow("row missing") << "DELETE FROM Person_Place WHERE rowid = 7";
        QTest::newRow("counter changed") << "UPDATE sqlite_sequence SET seq = seq - 1 WHERE name = 'Person'";
    }
    void exitRefusesAFaultyCopy()
    {
        QFETCH(QString, fault);
        WriteShrinkableDatabase(m_files->database());
        const QByteArray bytes = ReadBytes(m_files->database());

        Database db(m_files->database());
        const CompactionResult result = CompactAtExit(db, *m_files, [&](CompactionStep step) {
            // As a disk that lost or changed what was written.
            if (step != CompactionStep::Written)
                return true;
            if (fault == QLatin1String("damaged page")) {
                // Counting reads the links through their indexes: only a page check finds this.
                const QList<qint64> leaves =
                    PagesOf(m_files->compacting(), QStringLiteral("Person_Place"), QStringLiteral("leaf"));
                DamagePage(m_files->compacting(), leaves.at(leaves.size() / 2));
            } else {
                Database copy(m_files->compacting());
                copy.exec(fault);
            }
            return true;
        });

        QVERIFY(!result.error.isEmpty());
        QVERIFY(!result.compacted);
        QCOMPARE(FilesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
        QCOMPARE(ReadBytes(m_files->database()), bytes);
    }

    void startUpRecovery_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<Recovery>("recovery");
        QTest::addColumn<QString>("after");
        // Contents: db and other are two sound databases.
        QTest::newRow("nothing") << "" << Recovery::Nothing << "";
        QTest::newRow("database alone") << "Tovaro.Mdb=db" << Recovery::Nothing << "Tovaro.Mdb=db";
        QTest::newRow("partial compacted copy beside the database")
            << "Tovaro.Mdb=db Tovaro.Compact.tmp=truncated" << Recovery::Nothing << "Tovaro.Mdb=db";
        QTest::newRow("sound compacted copy beside the database")
            << "Tovaro.Mdb=db Tovaro.Compact.tmp=other" << Recovery::Nothing << "Tovaro.Mdb=db";
        QTest::newRow("repair leftovers beside the database")
            << "Tovaro.Mdb=db Tovaro.Repair.tmp=other Tovaro.Salvage.tmp=other Tovaro.Salvage.tmp-journal=journal"
            << Recovery::Nothing << "Tovaro.Mdb=db";
        QTest::newRow("pre-repair backup beside the database")
            << "Tovaro.Mdb=db Tovaro.Bak=other" << Recovery::Nothing << "Tovaro.Bak=other Tovaro.Mdb=db";
        QTest::newRow("backup alone") << "Tovaro.Bak=db" << Recovery::RestoredBackup << "Tovaro.Mdb=db";
        QTest::newRow("backup with its journal")
            << "Tovaro.Bak=db Tovaro.Bak-journal=journal" << Recovery::RestoredBackup
            << "Tovaro.Mdb=db Tovaro.Mdb-journal=journal";
        QTest::newRow("backup whose journal was moved already")
            << "Tovaro.Bak=db Tovaro.Mdb-journal=journal" << Recovery::RestoredBackup
            << "Tovaro.Mdb=db Tovaro.Mdb-journal=journal";
        QTest::newRow("damaged backup alone: kept, not restored")
            << "Tovaro.Bak=truncated" << Recovery::KeptBackup << "Tovaro.Bak=truncated";
        QTest::newRow("backup without tables alone: kept")
            << "Tovaro.Bak=empty_db" << Recovery::KeptBackup << "Tovaro.Bak=empty_db";
        QTest::newRow("damaged backup and a sound compacted copy")
            << "Tovaro.Bak=truncated Tovaro.Compact.tmp=db" << Recovery::RestoredCompacted
            << "Tovaro.Bak=truncated Tovaro.Mdb=db";
        QTest::newRow("sound compacted copy alone")
            << "Tovaro.Compact.tmp=db" << Recovery::RestoredCompacted << "Tovaro.Mdb=db";
        QTest::newRow("sound compacted copy and a journal of a lost database")
            << "Tovaro.Compact.tmp=db Tovaro.Mdb-journal=journal" << Recovery::RestoredCompacted << "Tovaro.Mdb=db";
        // Renamed to be repaired at start-up, or kept among the backups; never deleted.
        QTest::newRow("partial compacted copy alone")
            << "Tovaro.Compact.tmp=truncated" << Recovery::SalvagingCompacted << "Tovaro.Mdb=truncated";
        QTest::newRow("compacted copy without tables alone")
            << "Tovaro.Compact.tmp=empty_db" << Recovery::KeptUnfinished << "";
        QTest::newRow("journal of a lost database alone") << "Tovaro.Mdb-journal=journal" << Recovery::Nothing << "";
    }
    void startUpRecovery()
    {
        QFETCH(QString, before);
        QFETCH(Recovery, recovery);
        QFETCH(QString, after);
        QTemporaryDir scratch;
        const QMap<QString, QString> present = ParseFiles(before);
        for (auto it = present.cbegin(); it != present.cend(); ++it)
            WriteBytes(m_dir->filePath(it.key()), Content(it.value(), scratch.path()));

        QCOMPARE(RecoverDatabaseFile(*m_files), recovery);

        const QMap<QString, QString> expected = ParseFiles(after);
        QCOMPARE(FilesIn(m_dir->path()), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(ReadBytes(m_dir->filePath(it.key())) == Content(it.value(), scratch.path()), qPrintable(it.key()));
    }

    void secondInstanceIsRefused()
    {
        InstanceLock second(m_dir->path());
        {
            InstanceLock first(m_dir->path());
            QVERIFY(first.tryLock());
            QVERIFY(!first.previousRunEndedUncleanly());
            QVERIFY(!second.tryLock());
        }
        QVERIFY(!QFile::exists(m_files->lockFile()));
        QVERIFY(second.tryLock());
        QVERIFY(!second.previousRunEndedUncleanly());
    }

    void startUpDamageCheck_data()
    {
        QTest::addColumn<bool>("endedUncleanly");
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<DamageCheck>("check");
        QTest::newRow("normal end, small file") << false << 1 << DamageCheck::Full;
        QTest::newRow("normal end, large file") << false << 64 << DamageCheck::Schema;
        QTest::newRow("unclean end, large file") << true << 64 << DamageCheck::Full;
    }
    void startUpDamageCheck()
    {
        QFETCH(bool, endedUncleanly);
        QFETCH(int, megabytes);
        QFETCH(DamageCheck, check);
        WriteSampleDatabase(m_files->database(), 10);
        QVERIFY(QFile::resize(m_files->database(), qint64(megabytes) << 20));
        if (endedUncleanly)
            WriteLockFile(m_files->lockFile(), ExitedProcess());
        InstanceLock lock(m_dir->path());
        QVERIFY(lock.tryLock());
        QCOMPARE(StartUpDamageCheck(*m_files, lock), check);
    }

    void lockFileLeftBehind_data()
    {
        QTest::addColumn<bool>("holderRuns");
        QTest::addColumn<int>("ageInDays");
        QTest::addColumn<bool>("taken");
        QTest::newRow("by a process that has exited") << false << 0 << true;
        // Only the file says who holds it, as where the system's file locks are missing.
        QTest::newRow("by a running instance, days ago") << true << 3 << false;
    }
    void lockFileLeftBehind()
    {
        QFETCH(bool, holderRuns);
        QFETCH(int, ageInDays);
        QFETCH(bool, taken);
        WriteLockFile(m_files->lockFile(), holderRuns ? QCoreApplication::applicationPid() : ExitedProcess());
        QFile lockFile(m_files->lockFile());
        QVERIFY(lockFile.open(QIODevice::ReadWrite));
        QVERIFY(
            lockFile.setFileTime(QDateTime::currentDateTime().addDays(-ageInDays), QFileDevice::FileModificationTime));
        lockFile.close();

        InstanceLock lock(m_dir->path());
        QCOMPARE(lock.tryLock(), taken);
        if (taken) {
            QVERIFY(lock.previousRunEndedUncleanly());
            InstanceLock second(m_dir->path());
            QVERIFY(!second.tryLock());
        }
    }
};

QTEST_GUILESS_MAIN(TestFileLifecycle)
#include "test_file_lifecycle.moc"
