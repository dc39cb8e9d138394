/*
 * Follows a database file through one run of the program and into the next: the lock that admits
 * one instance, the recovery and repair at start-up, and the compaction at exit. The helpers first
 * put a folder into a known state, then a test calls the production function and compares rows,
 * bytes, inodes, file names or log lines with what it noted before. Tests cut the exit short
 * through the step callback that compactAtExit takes, by making it return false, harm a file or
 * kill the process at a chosen step. Many then play the next start with recoverDatabaseFile and
 * openCheckedDatabase, because a state left on disk is good only if that start copes with it.
 */
#include "DatabaseFixture.h"
#include "FaultFixture.h"
#include "LogCapture.h"

#include "data/DatabaseFiles.h"

#include <QProcess>
#include <QStandardPaths>

#include <csignal>

#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace tovaro;
using namespace fixture;

// The outcome is an expected value in a test data table, and such columns store their values by
// meta type.
Q_DECLARE_METATYPE(StartUpRepair::Outcome)

namespace {

// The sample with every column filled at its limits.
void WriteFullDatabase(const QString &path, int persons = 3000)
{
    writeSampleDatabase(path, persons);
    fillEveryColumn(path);
}

// Tries to add a place as another program would, without waiting for a
// lock. Gives the engine's refusal, or an empty text when the write committed.
QString WriteAsAnotherProgram(const QString &path, const QString &writer, const QString &name)
{
    // The name is pasted into the SQL, since the shell takes whole statements and no bound values.
    // It must therefore hold no single quote; the callers pass plain words such as During and
    // After.
    const QString insert = u"INSERT INTO Place (Name, City) VALUES ('%1', 'Elsewhere')"_s.arg(name);
    if (writer == u"process"_s) {
        QProcess shell;
        // With -bail the shell stops at the first error, and a timeout of 0 makes a locked file an
        // error at once instead of a wait. QProcess passes the arguments on directly, so the SQL
        // needs no quoting for a command shell.
        shell.start(u"sqlite3"_s, {u"-bail"_s, path, u".timeout 0"_s, insert});
        if (!shell.waitForFinished(30000))
            return u"the shell did not finish"_s;
        const QString err = QString::fromLocal8Bit(shell.readAllStandardError()).trimmed();
        // Both signs have to agree before the write counts as committed. On a refusal the exit
        // code is appended to the error text, so even a shell that printed nothing gives a text
        // that is not empty.
        return shell.exitCode() == 0 && err.isEmpty() ? QString() : err + u" (exit %1)"_s.arg(shell.exitCode());
    }
    try {
        // A second connection within this process. The busy timeout is set to 0 before the insert,
        // so a lock held by the exit shows as a DbError at once rather than stalling the callback
        // that called this.
        Database other(path);
        other.exec(u"PRAGMA busy_timeout = 0"_s);
        other.exec(insert);
        return {};
    } catch (const DbError &e) {
        return e.message();
    }
}

// Adds up the rows of the tables in a snapshot, leaving out sqlite_sequence, which holds SQLite's
// own AUTOINCREMENT counters and no records. The sum is compared with countRows, so both have to
// count the same tables.
qint64 RowCount(const Rows &rows)
{
    qint64 count = 0;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        if (it.key() != u"sqlite_sequence"_s)
            count += it->size();
    return count;
}

qint64 PlacesNamed(const QString &path, const QString &name)
{
    // Opened read-only so that looking for the row cannot change the file under test, whose bytes
    // and size other checks depend on.
    Database db(path, Database::OpenMode::ReadOnly);
    return db.scalar(u"SELECT count(*) FROM Place WHERE Name = ?1"_s, {name}).toLongLong();
}

// A database that compacting shrinks: two thirds of its persons deleted.
void WriteShrinkableDatabase(const QString &path)
{
    writeSampleDatabase(path);
    Database db(path);
    // Of the ids 1 to 6 this keeps 3 and 6. The deleted rows are spread over the whole table, so
    // the tests that compare snapshots also see whether survivors from every part of it were
    // carried over.
    db.exec(u"DELETE FROM Person WHERE RecordID % 3 <> 0"_s);
}

// What the header says about free pages: auto_vacuum, page_count, freelist_count.
struct FreeSpace
{
    // SQLite's auto_vacuum modes are 0 (none), 1 (full) and 2 (incremental), so -1 cannot be taken
    // for a mode that was read.
    qint64 autoVacuum = -1, pages = 0, freePages = 0;
};

FreeSpace FreeSpaceOf(const QString &path)
{
    Database db(path, Database::OpenMode::ReadOnly);
    return {db.scalar(u"PRAGMA auto_vacuum"_s).toLongLong(), db.scalar(u"PRAGMA page_count"_s).toLongLong(),
            db.scalar(u"PRAGMA freelist_count"_s).toLongLong()};
}

// Tells a file changed in place from one that was replaced: writing keeps the inode, while
// renaming another file over the name brings that file's inode with it. Gives 0 when the file
// cannot be examined, for instance because it is missing.
ino_t Inode(const QString &path)
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A file as the exits of earlier runs left it, in one of the ways the exit
// tells apart: "in place" (the newest of many short records deleted, which
// frees whole pages), "nothing free", "mostly free" (two thirds of the sample's
// persons deleted), "half empty pages" (every other short record deleted: no
// page is free, but a rewrite gives back a fifth of the file), and "not set
// up" for giving pages back in place (made before new files were), with or
// without free pages.
void WriteFileToCompact(const QString &path, const QString &state)
{
    // These two states start from the bare schema instead of the sample, so that the number and
    // size of the records decide how full the pages are.
    if (state == u"in place"_s || state == u"half empty pages"_s) {
        CreateDatabaseSchema(path);
        Database db(path);
        // The recursion stops once i reaches 4000, giving ids 1 to 4000 in the empty table. The
        // printf repeats x 200 times, which makes the records alike in size, so a run of
        // neighbouring ids fills whole pages.
        db.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                u"INSERT INTO Person (FirstName, LastName, Description) "
                u"SELECT 'First' || i, 'Last' || i, printf('%.200c', 'x') FROM n"_s);
        // Deleting ids 3601 to 4000 takes 400 of 4000 records, a tenth, from the end of the table.
        // That stays well under the third of free pages at which the tests expect a rewrite.
        // Deleting the even ids takes half the records but leaves something on the pages.
        db.exec(state == u"in place"_s ? u"DELETE FROM Person WHERE RecordID > 3600"_s
                                       : u"DELETE FROM Person WHERE RecordID % 2 = 0"_s);
        return;
    }
    writeSampleDatabase(path);
    Database db(path);
    // Matches both "not set up" states. On a database that already has tables the new auto_vacuum
    // mode takes effect only with the VACUUM that follows, so the two belong together. The VACUUM
    // also repacks the file, which is why "not set up, nothing free" needs no branch below.
    if (state.startsWith(u"not set up"_s))
        db.exec(u"PRAGMA auto_vacuum = NONE; VACUUM"_s);
    // Without a page count, incremental_vacuum gives back the whole free list. It works only in
    // incremental mode, so this state relies on the sample having been made in that mode.
    if (state == u"nothing free"_s)
        db.exec(u"PRAGMA incremental_vacuum"_s);
    else if (state == u"not set up, pages free"_s)
        db.exec(u"DELETE FROM Person WHERE RecordID % 10 = 0"_s);
    else if (state == u"mostly free"_s)
        db.exec(u"DELETE FROM Person WHERE RecordID % 3 <> 0"_s);
}

// Runs the exit in a process of its own that is killed right after `step`,
// as a power cut or the system's kill would end it. False when no kill came.
bool ExitKilledAfter(const DataFiles &files, CompactionStep step)
{
    // The child opens its own connection after the fork, because an SQLite connection must not be
    // carried across one. SIGKILL cannot be caught, so no destructor, rollback or closing of the
    // database runs, and the disk keeps what had reached it at that step.
    const pid_t child = ::fork();
    if (child == 0) {
        Database db(files.database());
        compactAtExit(db, files, [&](CompactionStep reached) {
            if (reached == step)
                ::raise(SIGKILL);
            return true;
        });
        ::_exit(0);
    }
    // If the step is never reached, the child leaves through _exit(0), which skips the test
    // program's own clean-up, and WIFSIGNALED is false. A failed fork gives -1 and is reported as
    // false without waiting. The caller can thus tell a real kill from an exit that ran to its
    // end.
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Contents by the names the start-up cases use.
QByteArray Content(const QString &name, const QString &scratch)
{
    // Each named database is written into the scratch folder once and read back afterwards. A test
    // asks for the same name twice, first to lay out the folder and then to check it, and gets
    // identical bytes both times.
    const QString path = QDir(scratch).filePath(name);
    if (name == u"journal"_s)
        return "journal bytes";
    // The 200 and 300 persons make "other" and "db" differ, so a check can tell which of them
    // ended up under a name. For "truncated" the scratch file stays whole, and the cut to half its
    // bytes is made on each reading.
    if (name == u"db"_s || name == u"other"_s || name == u"truncated"_s) {
        if (!QFile::exists(path))
            writeSampleDatabase(path, name == u"other"_s ? 200 : 300);
        const QByteArray bytes = readBytes(path);
        return name == u"truncated"_s ? bytes.left(bytes.size() / 2) : bytes;
    }
    if (name == u"empty db"_s) {
        // What an interrupted VACUUM INTO can leave: a sound file without tables.
        if (!QFile::exists(path)) {
            // Creating a database without writing to it leaves a file of zero bytes. Setting
            // user_version makes SQLite write the first page, which gives a valid file that has no
            // tables.
            Database db(path, Database::OpenMode::Create);
            db.exec(u"PRAGMA user_version = 1"_s);
        }
        return readBytes(path);
    }
    // A misspelled name in a data row ends the test program here, instead of passing on empty
    // bytes that might happen to compare equal.
    qFatal("No content named %s", qPrintable(name));
}

// "Tovaro.Mdb=db Tovaro.Bak=other": file names and the contents they hold.
QMap<QString, QString> ParseFiles(const QString &text)
{
    // An empty text gives an empty map, which stands for an empty folder. The map sorts by file
    // name, so the order within the text does not matter when its keys are compared with a folder
    // listing.
    QMap<QString, QString> files;
    for (const QString &item : text.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        // Items are separated by spaces, so a content name that has one is written with an
        // underscore: "Tovaro.Bak=empty_db" gives the key Tovaro.Bak and the content "empty db".
        // Only the part after the equals sign is changed.
        files.insert(item.left(eq), item.mid(eq + 1).replace(u'_', u' '));
    }
    return files;
}

// Gives the process id of a program that has run and ended, for lock files whose holder must be
// gone.
qint64 ExitedProcess()
{
    QProcess exited;
    exited.start(u"true"_s);
    exited.waitForStarted();
    // Read between the start and the wait for the end, because QProcess gives 0 once its program
    // has finished.
    const qint64 pid = exited.processId();
    exited.waitForFinished();
    return pid;
}

// The lock file as a running instance writes it, naming another holder, and
// the name of the holder's program when it is not this one.
void WriteLockFile(const QString &path, qint64 holder, const QByteArray &program = {})
{
    QByteArray content;
    {
        // A real lock is taken in a folder of its own and its file is read while the lock is held,
        // so the copy follows whatever format InstanceLock writes. The lock is declared after the
        // folder and is therefore released before the folder is deleted.
        QTemporaryDir other;
        InstanceLock lock(other.path());
        QVERIFY(lock.tryLock());
        content = readBytes(DataFiles(other.path()).lockFile());
    }
    const qsizetype endOfPid = content.indexOf('\n');
    // The first line has to be this process's id, since that is the line replaced below. If the
    // format of the lock file changes, the helper fails here instead of writing a file that means
    // something else.
    QCOMPARE(content.left(endOfPid).toLongLong(), QCoreApplication::applicationPid());
    QVERIFY(holder > 0);
    // This rest begins with the line break after the id, so the search for the end of the
    // program's name starts at position 1. With holder 77 and program flock, "1234\nname\nmore"
    // becomes "77\nflock\nmore"; without a program it becomes "77\nname\nmore".
    QByteArray rest = content.mid(endOfPid);
    if (!program.isEmpty())
        rest = '\n' + program + rest.mid(rest.indexOf('\n', 1));
    writeBytes(path, QByteArray::number(holder) + rest);
}

} // namespace

// Each test function, and each data row of one, works in a fresh folder made by init, so no test
// sees the files of another. Functions ending in _data fill the table for the function of the same
// name without that ending.
class TestFileLifecycle : public QObject
{
    Q_OBJECT

private:
    // Owns the folder on disk, which is deleted together with the object. The paths in m_files
    // point into it, so the two are replaced together.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataFiles> m_files;

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row. Assigning the new folder
    // deletes the previous one with whatever the last test left in it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_files = std::make_unique<DataFiles>(m_dir->path());
    }

    void fileNames()
    {
        QCOMPARE(QFileInfo(m_files->database()).fileName(), u"Tovaro.Mdb"_s);
        QCOMPARE(QFileInfo(m_files->backup()).fileName(), u"Tovaro.Bak"_s);
        QCOMPARE(QFileInfo(m_files->lockFile()).fileName(), u"Tovaro.Lock"_s);
        // Four different names are required, since two roles sharing a name would let one
        // overwrite the other. They also have to lie in the same folder, as a rename can replace a
        // file in one step only within a file system.
        const QStringList names{m_files->database(), m_files->backup(), m_files->compacting(), m_files->lockFile()};
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), 4);
        for (const QString &name : names)
            QCOMPARE(QFileInfo(name).absolutePath(), QDir(m_dir->path()).absolutePath());
    }

    void exitCompactsAndLeavesOnlyTheDatabase()
    {
        WriteShrinkableDatabase(m_files->database());
        const Snapshot rows = takeSnapshot(m_files->database());
        const qint64 sizeBefore = QFileInfo(m_files->database()).size();
        {
            // Taken as a running program would hold it. It is declared before the database and so
            // released after it, and the listing below finds the lock file gone as well.
            InstanceLock lock(m_dir->path());
            QVERIFY(lock.tryLock());
            Database db = openCheckedDatabase(m_files->database());
            const CompactionResult result = compactAtExit(db, *m_files);
            QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
            QVERIFY(result.compacted);
            QVERIFY(!result.backupRemoved);
            // On success the exit closes the connection itself. An exit that fails leaves it open,
            // as the test with the unfinished statement shows.
            QVERIFY(!db.isOpen());
        }
        QCOMPARE(filesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
        QVERIFY(QFileInfo(m_files->database()).size() < sizeBefore * 2 / 3);
        openCheckedDatabase(m_files->database());
        QCOMPARE(differences(rows, takeSnapshot(m_files->database())), QString());
    }

    // By default a backup beside the database counts as the copy made by a repair in this run. The
    // exit then takes it away from that name together with its journal and does not compact, even
    // though two thirds of the persons are deleted. The database keeps its exact bytes.
    void exitRemovesAPreRepairBackupInstead()
    {
        WriteShrinkableDatabase(m_files->database());
        writeSampleDatabase(m_files->backup(), 10);
        writeBytes(m_files->backup() + u"-journal"_s, "journal bytes");
        const QByteArray bytes = readBytes(m_files->database());

        Database db(m_files->database());
        const CompactionResult result = compactAtExit(db, *m_files);

        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QVERIFY(result.backupRemoved);
        QVERIFY(!result.compacted);
        QVERIFY(!db.isOpen());
        QCOMPARE(filesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
        QCOMPARE(readBytes(m_files->database()), bytes);
    }

    void exitKeepsABackupOfAnEarlierRunAndCompacts()
    {
        WriteShrinkableDatabase(m_files->database());
        // Bytes that are no database show that the exit neither needs to read this file nor
        // changes it.
        const QByteArray kept("not a database, named to the user as kept");
        writeBytes(m_files->backup(), kept);
        const qint64 sizeBefore = QFileInfo(m_files->database()).size();

        Database db(m_files->database());
        // The empty braces stand for no step callback. RepairCopy::Keep says that the backup is
        // not from this run's repair, so it stays where it is and the compaction goes ahead, in
        // contrast to the default in the test before.
        const CompactionResult result = compactAtExit(db, *m_files, {}, RepairCopy::Keep);

        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QVERIFY(!result.backupRemoved);
        QVERIFY(result.compacted);
        QCOMPARE(filesIn(m_dir->path()), QStringList({"Tovaro.Bak", "Tovaro.Mdb"}));
        QCOMPARE(readBytes(m_files->backup()), kept);
        QVERIFY(QFileInfo(m_files->database()).size() < sizeBefore);
    }

    void exitWithAStatementUnfinishedKeepsTheDatabase()
    {
        WriteShrinkableDatabase(m_files->database());
        const QByteArray bytes = readBytes(m_files->database());
        Database db(m_files->database());
        Statement unfinished = db.prepare(u"SELECT RecordID FROM Person"_s);
        // Stepping to the first row makes the statement active; one that was merely prepared would
        // hold nothing. SQLite refuses to vacuum while another statement is running on the same
        // connection.
        QVERIFY(unfinished.next());

        const CompactionResult result = compactAtExit(db, *m_files);

        QVERIFY(!result.error.isEmpty());
        QVERIFY(!result.compacted);
        QVERIFY(db.isOpen());
        QCOMPARE(filesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
        QCOMPARE(readBytes(m_files->database()), bytes);
    }

    // The log tells how the exit went, whatever the user was shown.
    void exitLogsWhatTheCompactionDid_data()
    {
        // clang-format off
        QTest::addColumn<QString>("ending");
        QTest::newRow("done") << "done";
        QTest::newRow("failed") << "failed";
        QTest::newRow("skipped after a repair") << "skipped";
        // clang-format on
    }
    void exitLogsWhatTheCompactionDid()
    {
        QFETCH(QString, ending);
        WriteShrinkableDatabase(m_files->database());
        // The backup makes the exit treat this as a run that repaired the database, which is the
        // case in which it skips the compaction.
        if (ending == u"skipped"_s)
            writeSampleDatabase(m_files->backup(), 10);
        const QString database = QDir::toNativeSeparators(m_files->database());
        const qint64 sizeBefore = QFileInfo(m_files->database()).size();
        const LogCapture log({u"tovaro.files"_s});
        QStringList expected;
        {
            Database db(m_files->database());
            // Declared after the database so that the statement is finished before the connection
            // goes. It stays empty in the other two cases, where a running statement would make
            // the exit fail.
            std::optional<Statement> unfinished;
            if (ending == u"failed"_s) {
                unfinished = db.prepare(u"SELECT RecordID FROM Person"_s);
                QVERIFY(unfinished->next());
            }
            const CompactionResult result = compactAtExit(db, *m_files);
            if (ending == u"done"_s) {
                QVERIFY(result.compacted);
                const qint64 sizeAfter = QFileInfo(m_files->database()).size();
                QVERIFY(sizeAfter < sizeBefore);
                QVERIFY(!result.backup.isEmpty());
                // The last number is the difference of the two sizes: from 300000 to 100000 bytes,
                // 200000 are reclaimed. A second line names the backup, so the order and the
                // number of the lines are checked along with their text.
                expected << u"info: Exit compaction done: %1 went from %2 to %3 bytes, %4 reclaimed"_s.arg(database)
                                .arg(sizeBefore)
                                .arg(sizeAfter)
                                .arg(sizeBefore - sizeAfter)
                         << u"info: Backup kept at exit: "_s + QDir::toNativeSeparators(result.backup);
            } else if (ending == u"failed"_s) {
                QVERIFY(!result.error.isEmpty());
                QVERIFY(result.errorCode != 0);
                expected << u"warning: Exit compaction failed, %1 is kept as it was: %2 (engine code %3)"_s
                                .arg(database, result.error)
                                .arg(result.errorCode);
            } else {
                QVERIFY(result.backupRemoved);
                QVERIFY(!result.keptDamaged.isEmpty());
                // Although the result says that the backup was removed, the damaged file is not
                // lost. It is kept under the path in keptDamaged, and the log has to name that
                // path.
                expected << u"info: Exit compaction skipped: %1 was rebuilt in this run and is "
                            u"compacted at the next exit"_s.arg(database)
                         << u"info: The file damaged before this run's repair is kept as "_s
                                + QDir::toNativeSeparators(result.keptDamaged);
            }
        }
        QCOMPARE(log.of(u"tovaro.files"_s), expected);
    }

    void exitKilledAfterAnyStepLosesNothing_data()
    {
        QTest::addColumn<CompactionStep>("step");
        // Says whether the database already bears the compacted contents at that step. That holds
        // for the last step alone; up to then the old file keeps its name and its bytes.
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
        const Snapshot rows = takeSnapshot(m_files->database());
        const QByteArray bytes = readBytes(m_files->database());
        QList<CompactionStep> steps;
        {
            Database db = openCheckedDatabase(m_files->database());
            // Returning false ends the exit right after the step that was reported, so the folder
            // is left half-way through the work. This process lives on to examine it.
            compactAtExit(db, *m_files, [&](CompactionStep reached) {
                steps << reached;
                return reached != step;
            });
        }
        // The steps of a rewrite are numbered from 0 in the order they are reached. Stopping at
        // the step with the value 2 must therefore have reported three of them, 0, 1 and 2, with
        // none skipped or swapped.
        QCOMPARE(steps.size(), static_cast<qsizetype>(step) + 1);
        for (qsizetype i = 0; i < steps.size(); ++i)
            QCOMPARE(steps.at(i), static_cast<CompactionStep>(i));
        QCOMPARE(QFile::exists(m_files->compacting()), !replaced);
        QCOMPARE(readBytes(m_files->database()) == bytes, !replaced);

        // The next start.
        QCOMPARE(recoverDatabaseFile(*m_files), Recovery::Nothing);
        QCOMPARE(filesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
        openCheckedDatabase(m_files->database());
        QCOMPARE(differences(rows, takeSnapshot(m_files->database())), QString());
    }

    // Which way the exit takes, and what the user can check after any of them.
    void exitCompactsAsTheFileNeeds_data()
    {
        // clang-format off
        QTest::addColumn<QString>("state");
        QTest::addColumn<Compaction>("how");
        // The text that follows "Exit compaction " in the first log line. The colon in "done:"
        // matters, because "done" alone would also match "done in place".
        QTest::addColumn<QString>("logged");
        QTest::newRow("a little free") << "in place" << Compaction::InPlace << "done in place";
        QTest::newRow("nothing free") << "nothing free" << Compaction::Unneeded << "not needed";
        QTest::newRow("a third or more free") << "mostly free" << Compaction::Rewritten << "done:";
        QTest::newRow("not set up, pages free") << "not set up, pages free" << Compaction::Rewritten << "done:";
        QTest::newRow("half empty pages") << "half empty pages" << Compaction::Rewritten << "done:";
        QTest::newRow("not set up, nothing free") << "not set up, nothing free" << Compaction::Rewritten << "done:";
        // clang-format on
    }
    void exitCompactsAsTheFileNeeds()
    {
        QFETCH(QString, state);
        QFETCH(Compaction, how);
        QFETCH(QString, logged);
        WriteFileToCompact(m_files->database(), state);
        const Snapshot rows = takeSnapshot(m_files->database());
        const FreeSpace before = FreeSpaceOf(m_files->database());
        const qint64 sizeBefore = QFileInfo(m_files->database()).size();
        const QByteArray bytes = readBytes(m_files->database());
        // Noted before the exit, since together with the bytes it tells the three ways apart:
        // untouched, changed in place or replaced by another file.
        const ino_t inode = Inode(m_files->database());
        const LogCapture log({u"tovaro.files"_s});
        {
            Database db = openCheckedDatabase(m_files->database());
            const CompactionResult result = compactAtExit(db, *m_files);
            QVERIFY2(result.error.isEmpty() && result.backupError.isEmpty(),
                     qPrintable(result.error + result.backupError));
            QVERIFY(result.compacted);
            QCOMPARE(result.how, how);
            // Counts the pages that were free before the exit, not how much the file shrank. For
            // "half empty pages" it is 0 although the rewrite makes the file smaller.
            QCOMPARE(result.pagesReclaimed, before.freePages);
            // The day's first exit keeps one, whichever way it went.
            QVERIFY(!result.backup.isEmpty());
            // The backup must be a file of its own. A hard link would share the database's inode,
            // and a later compaction in place would then change the backup too.
            QVERIFY(Inode(result.backup) != Inode(m_files->database()));
        }
        const QStringList lines = log.of(u"tovaro.files"_s);
        QVERIFY2(!lines.isEmpty() && lines.first().startsWith(u"info: Exit compaction "_s + logged),
                 qPrintable(lines.join(u'\n')));

        // The backup does not show up beside the database, so the folder looks the same whether or
        // not the exit kept one.
        QCOMPARE(filesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
        const FreeSpace after = FreeSpaceOf(m_files->database());
        QCOMPARE(after.freePages, 0);
        // A rewrite sets the file up to give pages back in place from then on.
        QCOMPARE(after.autoVacuum, how == Compaction::Unneeded ? before.autoVacuum : 2);
        switch (how) {
        case Compaction::Unneeded:
            QCOMPARE(readBytes(m_files->database()), bytes);
            QCOMPARE(Inode(m_files->database()), inode);
            break;
        case Compaction::InPlace:
            QVERIFY(before.freePages > 0);
            QCOMPARE(Inode(m_files->database()), inode);
            QVERIFY(QFileInfo(m_files->database()).size() < sizeBefore);
            break;
        default:
            QVERIFY(Inode(m_files->database()) != inode);
            // That state was repacked by a VACUUM just before, so there is nothing to win. The
            // rewrite is done for the change of mode, and the pointer-map pages that auto-vacuum
            // needs can even add to the size.
            if (state != u"not set up, nothing free"_s)
                QVERIFY(QFileInfo(m_files->database()).size() < sizeBefore);
            break;
        }
        openCheckedDatabase(m_files->database());
        QCOMPARE(differences(rows, takeSnapshot(m_files->database())), QString());
    }

    // A kill after any step of the exit in place, then the next start and a
    // whole exit. A kill before the commit leaves a hot journal that the next
    // open plays back.
    void exitInPlaceKilledAfterAnyStepLosesNothing_data()
    {
        QTest::addColumn<CompactionStep>("step");
        // Whether the pages given back stay given back. Before the commit the next start has to
        // undo the step, and after it the smaller file has to last.
        QTest::addColumn<bool>("committed");
        QTest::newRow("pages given back") << CompactionStep::Reclaimed << false;
        QTest::newRow("committed") << CompactionStep::Committed << true;
        QTest::newRow("backup copied") << CompactionStep::BackupCopied << true;
    }
    void exitInPlaceKilledAfterAnyStepLosesNothing()
    {
        QFETCH(CompactionStep, step);
        QFETCH(bool, committed);
        WriteFileToCompact(m_files->database(), u"in place"_s);
        {
            // A cache this small (kept in the file for every connection) sends
            // the transaction's pages to the file before the commit.
            Database db(m_files->database());
            db.exec(u"PRAGMA default_cache_size = 10"_s);
        }
        const Snapshot rows = takeSnapshot(m_files->database());
        const FreeSpace before = FreeSpaceOf(m_files->database());
        const QByteArray bytes = readBytes(m_files->database());

        // This needs a real kill in another process. A callback that returned false would let the
        // connection roll back and remove its journal, and there would be nothing for the next
        // open to play back.
        QVERIFY2(ExitKilledAfter(*m_files, step), "the exit was not killed");
        QCOMPARE(QFile::exists(m_files->database() + u"-journal"_s), step == CompactionStep::Reclaimed);
        // If the file were still as before, playing the journal back would change nothing and the
        // checks below would prove nothing. The small cache set above makes sure that pages were
        // written early.
        if (step == CompactionStep::Reclaimed)
            QVERIFY2(readBytes(m_files->database()) != bytes, "nothing of the transaction reached the file");

        // The next start.
        QCOMPARE(recoverDatabaseFile(*m_files), Recovery::Nothing);
        {
            // Opening the file is what plays the journal back. The inner scope closes the
            // connection again before the folder is listed.
            openCheckedDatabase(m_files->database());
        }
        QCOMPARE(filesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
        // Played back, the file holds what it held (free pages keep other bytes).
        QCOMPARE(FreeSpaceOf(m_files->database()).freePages, committed ? 0 : before.freePages);
        QCOMPARE(differences(rows, takeSnapshot(m_files->database())), QString());

        Database db = openCheckedDatabase(m_files->database());
        const CompactionResult result = compactAtExit(db, *m_files);
        QVERIFY2(result.error.isEmpty() && result.backupError.isEmpty(), qPrintable(result.error + result.backupError));
        // A commit that survived leaves the next exit nothing to do. If the transaction was
        // undone, the pages are free again and the same work is done once more, this time to its
        // end.
        QCOMPARE(result.how, committed ? Compaction::Unneeded : Compaction::InPlace);
        QCOMPARE(FreeSpaceOf(m_files->database()).freePages, 0);
        QCOMPARE(filesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
        QCOMPARE(differences(rows, takeSnapshot(m_files->database())), QString());
    }

    void exitRefusesAFaultyCopy_data()
    {
        // clang-format off
        QTest::addColumn<QString>("fault");
        // Three kinds of harm that need different checks: a page that cannot be read properly, a
        // table with one row too few, and a changed AUTOINCREMENT counter. The last leaves every
        // person as it was and affects just the ids handed out later.
        QTest::newRow("damaged link page") << "damaged page";
        QTest::newRow("row missing") << "DELETE FROM Person_Place WHERE rowid = 7";
        QTest::newRow("counter changed") << "UPDATE sqlite_sequence SET seq = seq - 1 WHERE name = 'Person'";
        // clang-format on
    }
    void exitRefusesAFaultyCopy()
    {
        QFETCH(QString, fault);
        WriteShrinkableDatabase(m_files->database());
        const QByteArray bytes = readBytes(m_files->database());

        Database db(m_files->database());
        // The harm is done at the first step, before the copy is flushed and checked, so the check
        // has the chance to see it. The callback returns true throughout: the refusal has to come
        // from the exit itself.
        const CompactionResult result = compactAtExit(db, *m_files, [&](CompactionStep step) {
            // As a disk that lost or changed what was written.
            if (step != CompactionStep::Written)
                return true;
            if (fault == u"damaged page"_s) {
                // Counting reads the links through their indexes: only a page check finds this.
                const QList<qint64> leaves = pagesOf(m_files->compacting(), u"Person_Place"_s, u"leaf"_s);
                damagePage(m_files->compacting(), leaves.at(leaves.size() / 2));
            } else {
                // The connection to the copy ends with this block, so the change is committed and
                // the file closed before the exit goes on.
                Database copy(m_files->compacting());
                copy.exec(fault);
            }
            return true;
        });

        QVERIFY(!result.error.isEmpty());
        QVERIFY(!result.compacted);
        QCOMPARE(filesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
        QCOMPARE(readBytes(m_files->database()), bytes);
    }

    void otherWriterDuringTheExitIsHeldOff_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<CompactionStep>("step");
        // A connection in this process and one in another are kept apart by different means: POSIX
        // file locks do not work between connections of one process, so SQLite tracks those
        // itself. Both have to be held off at each step up to the replacement.
        for (const char *writer : {"connection", "process"}) {
            QTest::addRow("%s, after the copy is written", writer) << writer << CompactionStep::Written;
            QTest::addRow("%s, after it is flushed", writer) << writer << CompactionStep::Synced;
            QTest::addRow("%s, after it is checked", writer) << writer << CompactionStep::Verified;
        }
    }
    void otherWriterDuringTheExitIsHeldOff()
    {
        QFETCH(QString, writer);
        QFETCH(CompactionStep, step);
        if (writer == u"process"_s && QStandardPaths::findExecutable(u"sqlite3"_s).isEmpty())
            QSKIP("needs the sqlite3 command-line shell");
        WriteShrinkableDatabase(m_files->database());
        fillEveryColumn(m_files->database());
        const Rows rows = readRows(m_files->database());
        QString refused;
        CompactionResult result;
        {
            Database db = openCheckedDatabase(m_files->database());
            // The other write is tried once, at the chosen step, and the exit is told to go on
            // whatever came of it. The result must be a finished compaction without the other
            // program's row.
            result = compactAtExit(db, *m_files, [&](CompactionStep reached) {
                if (reached == step)
                    refused = WriteAsAnotherProgram(m_files->database(), writer, u"During"_s);
                return true;
            });
        }
        QVERIFY2(result.compacted, qPrintable(result.error));
        // Refused rather than taken and lost with the old file.
        QVERIFY2(!refused.isEmpty(), "the other program's write was taken during the exit");
        // Checks the reason as well, so that a shell that failed to start or a mistake in the SQL
        // does not pass for a lock.
        QVERIFY2(refused.contains(u"locked"_s), qPrintable(refused));
        QCOMPARE(PlacesNamed(m_files->database(), u"During"_s), 0);
        QCOMPARE(readRows(m_files->database()), rows);

        // Once the exit is done, the same write goes through and stays.
        QCOMPARE(WriteAsAnotherProgram(m_files->database(), writer, u"After"_s), QString());
        QCOMPARE(PlacesNamed(m_files->database(), u"After"_s), 1);
        openCheckedDatabase(m_files->database());
        // The one extra row is the place named After. The refused write adds nothing.
        QCOMPARE(countRows(m_files->database()), RowCount(rows) + 1);
    }

    void writerOpenAcrossTheExitLosesNothing()
    {
        WriteShrinkableDatabase(m_files->database());
        const qint64 rowsBefore = countRows(m_files->database());
        // A program that opened the file before the exit and writes once the
        // compacted copy has taken its name, through its old handle.
        const qint64 places = Database(m_files->database(), Database::OpenMode::ReadOnly)
                                  .scalar(u"SELECT count(*) FROM Place"_s)
                                  .toLongLong();
        Database other(m_files->database());
        other.exec(u"PRAGMA busy_timeout = 0"_s);
        // Reading through this connection before the exit makes sure that it has really used the
        // old file, so its handle and cached pages date from before the replacement.
        QCOMPARE(other.scalar(u"SELECT count(*) FROM Place"_s).toLongLong(), places);
        QString outcome;
        {
            Database db = openCheckedDatabase(m_files->database());
            const CompactionResult result = compactAtExit(db, *m_files, [&](CompactionStep reached) {
                // At this step the name belongs to the compacted file, while the other connection
                // still holds the old one. A commit that went into the old file would vanish with
                // it.
                if (reached == CompactionStep::Replaced) {
                    try {
                        other.exec(u"INSERT INTO Place (Name) VALUES ('Late')"_s);
                        outcome = u"committed"_s;
                    } catch (const DbError &e) {
                        outcome = e.message();
                    }
                }
                return true;
            });
            QVERIFY2(result.compacted, qPrintable(result.error));
        }
        // Either refused, or the row is in the file that bears the name.
        const qint64 late = PlacesNamed(m_files->database(), u"Late"_s);
        // The dangerous outcome is "committed" with no such row under the name: late is then 0 and
        // the check fails. A refusal passes only if the row is absent, and the total below rules
        // out other losses.
        QVERIFY2(outcome == u"committed"_s ? late == 1 : late == 0, qPrintable(outcome));
        QCOMPARE(countRows(m_files->database()), rowsBefore + late);
    }

    void failedExitKeepsTheDatabase_data()
    {
        // clang-format off
        QTest::addColumn<QString>("fault");
        QTest::newRow("disk full") << "disk full";
        QTest::newRow("read-only file system") << "read-only";
        QTest::newRow("another program holds a write lock") << "locked";
        // clang-format on
    }
    void failedExitKeepsTheDatabase()
    {
        QFETCH(QString, fault);
        // A file system of 24 MiB that can be filled or made read-only without touching the real
        // disk. The lock case does not need it and falls back to the ordinary folder when it
        // cannot be mounted.
        SmallFileSystem disk(24 << 20);
        if (fault != u"locked"_s && !disk.isMounted())
            QSKIP(qPrintable(u"A full or read-only disk cannot be made: %1"_s.arg(disk.whyNot())));
        const DataFiles files(disk.isMounted() ? disk.path() : m_dir->path());
        WriteShrinkableDatabase(files.database());
        fillEveryColumn(files.database());
        const Rows rows = readRows(files.database());
        const QByteArray bytes = readBytes(files.database());
        std::optional<Database> holder;
        CompactionResult result;
        {
            Database db = openCheckedDatabase(files.database());
            // The disk is filled after the database has been opened and checked, so the failure
            // comes from the exit. The 64 KiB left over are too little for a rewritten copy of
            // this database.
            if (fault == u"disk full"_s)
                disk.fillLeaving(64 << 10);
            else if (fault == u"read-only"_s) {
                // The system refuses to make a disk read-only while a file on
                // it is open for writing; the exit closes the file first anyway.
                db.close();
                QVERIFY(disk.setReadOnly(true));
            } else {
                // BEGIN IMMEDIATE takes the write lock at once. The holder is declared outside
                // this block, so its open transaction outlasts the exit and can be committed
                // afterwards.
                holder.emplace(files.database());
                holder->exec(u"BEGIN IMMEDIATE; INSERT INTO Place (Name) VALUES ('Held')"_s);
            }
            result = compactAtExit(db, files);
        }
        QVERIFY(!result.compacted);
        QVERIFY2(!result.error.isEmpty(), "a failed compaction was not reported");
        qInfo("%s: %s", qPrintable(fault), qPrintable(result.error));
        // A failed exit clears away its unfinished copy, which would otherwise take up room on a
        // disk that may already be full.
        QVERIFY(!QFile::exists(files.compacting()));
        QCOMPARE(readBytes(files.database()), bytes);
        if (holder) {
            // The other program's write goes through and stays.
            holder->exec(u"COMMIT"_s);
            holder.reset();
            QCOMPARE(PlacesNamed(files.database(), u"Held"_s), 1);
        } else {
            // The disk is made writable before room is made on it, because nothing can be deleted
            // from a read-only file system.
            disk.setReadOnly(false);
            disk.makeRoom();
            QCOMPARE(readRows(files.database()), rows);
        }

        // The next start works on the uncompacted file, and its exit compacts it.
        QCOMPARE(recoverDatabaseFile(files), Recovery::Nothing);
        Database next = openCheckedDatabase(files.database());
        const CompactionResult again = compactAtExit(next, files);
        QVERIFY2(again.compacted, qPrintable(again.error));
        // In the lock case the other program's place was committed after the failed exit, so the
        // total is one higher than the rows noted at the start.
        QCOMPARE(countRows(files.database()), RowCount(rows) + (fault == u"locked"_s ? 1 : 0));
    }

    void damagedDatabaseBesideABackup_data()
    {
        // clang-format off
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("backup");
        QTest::addColumn<StartUpRepair::Outcome>("outcome");
        // True when the damaged database is copied over Tovaro.Bak, which happens if the backup is
        // damaged itself. With a sound backup the damaged file goes to damagedCopy() and the
        // backup is left alone.
        QTest::addColumn<bool>("copiedOverBackup");
        // What an exit with the old order of steps left when it was cut short:
        // the whole file renamed to the backup, its compacted copy half written.
        QTest::newRow("half a compacted copy beside the whole file")
            << "half" << "whole" << StartUpRepair::Outcome::FromBackup << false;
        QTest::newRow("garbage beside the whole file") << "garbage" << "whole" << StartUpRepair::Outcome::FromBackup
                                                       << false;
        // A crash damaged the newer file; an older sound one lies beside it.
        QTest::newRow("damaged page beside an older, smaller file")
            << "damaged page" << "older" << StartUpRepair::Outcome::Repaired << false;
        QTest::newRow("damaged index beside the same file")
            << "damaged index" << "whole" << StartUpRepair::Outcome::Repaired << false;
        // A backup that is itself damaged is the copy of an earlier repair.
        QTest::newRow("damaged page beside a damaged backup")
            << "damaged page" << "half" << StartUpRepair::Outcome::Repaired << true;
        // clang-format on
    }
    void damagedDatabaseBesideABackup()
    {
        QFETCH(QString, database);
        QFETCH(QString, backup);
        QFETCH(StartUpRepair::Outcome, outcome);
        QFETCH(bool, copiedOverBackup);
        QTemporaryDir scratch;
        const QString whole = scratch.filePath(u"whole"_s);
        WriteFullDatabase(whole, 3001);
        // Builds one file of the given kind. Both files of a row go through it, so a row can
        // combine kinds freely, except that "half" fits once per row: VACUUM INTO does not write
        // over an existing database.
        const auto make = [&](const QString &kind, const QString &path) {
            if (kind == u"whole"_s) {
                QVERIFY(QFile::copy(whole, path));
            } else if (kind == u"older"_s) {
                WriteFullDatabase(path, 200);
            } else if (kind == u"half"_s) {
                const QString compacted = scratch.filePath(u"compacted"_s);
                {
                    Database db(whole, Database::OpenMode::ReadOnly);
                    db.vacuumInto(compacted);
                }
                const QByteArray bytes = readBytes(compacted);
                // Takes six tenths of the file, rounded down to whole pages of 4096 bytes. For 101
                // pages, 413696 bytes, that gives 248217, which is cut to 60 pages or 245760
                // bytes. The header page is there, but pages it counts on are missing.
                writeBytes(path, bytes.left(bytes.size() * 6 / 10 / 4096 * 4096));
            } else if (kind == u"garbage"_s) {
                writeBytes(path, QByteArray("Not a database at all. ").repeated(4000));
            } else {
                QVERIFY(QFile::copy(whole, path));
                // The kind of page decides what can be saved. An index can be built again from its
                // table, so no row is lost, while a damaged leaf of the Person table takes the
                // rows on it along.
                const QList<qint64> leaves = kind == u"damaged index"_s ? pagesOf(path, u"Person_LastName"_s, u"leaf"_s)
                                                                        : pagesOf(path, u"Person"_s, u"leaf"_s);
                QVERIFY(!leaves.isEmpty());
                damagePage(path, leaves.at(leaves.size() / 2));
            }
        };
        make(database, m_files->database());
        make(backup, m_files->backup());
        // Read before the repair, which replaces the database and may replace the backup. The
        // checks below need the bytes of both as they were.
        const QByteArray damagedBytes = readBytes(m_files->database());
        const QByteArray backupBytes = readBytes(m_files->backup());
        const qint64 wholeRows = countRows(whole);

        const StartUpRepair done = RepairAtStartUp(*m_files);

        QCOMPARE(done.outcome, outcome);
        openCheckedDatabase(m_files->database());
        if (copiedOverBackup) {
            // The damaged backup was of no use for comparing, so it has no row count, and its
            // place is taken by the newly damaged file. No second copy is made under the other
            // name.
            QCOMPARE(done.damagedCopy, m_files->backup());
            QVERIFY(!done.backupRows);
            QCOMPARE(readBytes(m_files->backup()), damagedBytes);
            QVERIFY(!QFile::exists(m_files->damagedCopy()));
            return;
        }
        // The sound backup is as it was, and the damaged file is kept too.
        QCOMPARE(readBytes(m_files->backup()), backupBytes);
        QCOMPARE(done.damagedCopy, m_files->damagedCopy());
        QCOMPARE(readBytes(m_files->damagedCopy()), damagedBytes);
        QCOMPARE(*done.backupRows, countRows(m_files->backup()));
        const qint64 rows = countRows(m_files->database());
        if (outcome == StartUpRepair::Outcome::FromBackup) {
            QCOMPARE(readRows(m_files->database()), readRows(m_files->backup()));
            QCOMPARE(rows, wholeRows);
        } else {
            // A repair is preferred when it saves more rows than the backup holds, as against the
            // older file with 200 persons. With equal counts it wins only if no table was damaged,
            // as with the damaged index beside the same file.
            QCOMPARE(rows, done.repair->rowsSaved);
            QVERIFY2(rows > *done.backupRows || (rows == *done.backupRows && done.repair->damagedTables.isEmpty()),
                     qPrintable(u"%1 rows against %2"_s.arg(rows).arg(*done.backupRows)));
        }
        if (database == u"damaged index"_s)
            QCOMPARE(readRows(m_files->database()), readRows(whole));
        // Another start finds nothing to recover and leaves the backup in place. Its removal is
        // left to the exit.
        QCOMPARE(recoverDatabaseFile(*m_files), Recovery::Nothing);
        QVERIFY(QFile::exists(m_files->backup()));
    }

    void lockFailureSaysWhy_data()
    {
        // clang-format off
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause");
        QTest::newRow("read-only file system") << "read-only" << "Read-only file system";
        QTest::newRow("full disk") << "full" << "No space left on device";
        QTest::newRow("read-only, with a lock left by a run that crashed") << "read-only, stale" << "Read-only file system";
        // clang-format on
    }
    void lockFailureSaysWhy()
    {
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        SmallFileSystem disk(1 << 20);
        if (!disk.isMounted())
            QSKIP(qPrintable(u"A full or read-only disk cannot be made: %1"_s.arg(disk.whyNot())));
        // The stale lock has to be written while the disk still accepts writes, hence before it is
        // made read-only.
        if (fault.contains(u"stale"_s))
            WriteLockFile(DataFiles(disk.path()).lockFile(), ExitedProcess());
        if (fault.startsWith(u"read-only"_s))
            QVERIFY(disk.setReadOnly(true));
        else
            disk.fill();

        InstanceLock lock(disk.path());
        QVERIFY(!lock.tryLock());
        // The folder is named as the reason even when a stale lock file lies in it. Otherwise the
        // user would be told of another instance that does not exist.
        QCOMPARE(lock.failure(), InstanceLock::Failure::FolderNotWritable);
        QVERIFY2(lock.failureCause().contains(cause), qPrintable(lock.failureCause()));

        // Once the disk is mended, the same lock is taken.
        QVERIFY(disk.setReadOnly(false));
        disk.makeRoom();
        // The same object is asked again after its failure, so a failed attempt must leave nothing
        // behind in it, and a success has to reset the recorded failure.
        QVERIFY(lock.tryLock());
        QCOMPARE(lock.failure(), InstanceLock::Failure::None);
    }

    // Each row gives the folder before and after as pairs of file name and content, in the form
    // ParseFiles reads. The rows follow an order of preference: a database under its own name
    // stays, then a sound backup is used, then a sound compacted copy, and lastly a damaged
    // compacted copy is taken to be repaired.
    void startUpRecovery_data()
    {
        // clang-format off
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
        // A journal without its database cannot restore anything, so it is cleared away and the
        // result is the same as for an empty folder.
        QTest::newRow("journal of a lost database alone") << "Tovaro.Mdb-journal=journal" << Recovery::Nothing << "";
        // clang-format on
    }
    void startUpRecovery()
    {
        QFETCH(QString, before);
        QFETCH(Recovery, recovery);
        QFETCH(QString, after);
        QTemporaryDir scratch;
        const QMap<QString, QString> present = ParseFiles(before);
        for (auto it = present.cbegin(); it != present.cend(); ++it)
            writeBytes(m_dir->filePath(it.key()), Content(it.value(), scratch.path()));

        QCOMPARE(recoverDatabaseFile(*m_files), recovery);

        const QMap<QString, QString> expected = ParseFiles(after);
        // Compares the whole listing, so a leftover file fails the test just as a missing one
        // does. For an empty "after" the folder must hold no files.
        QCOMPARE(filesIn(m_dir->path()), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(readBytes(m_dir->filePath(it.key())) == Content(it.value(), scratch.path()), qPrintable(it.key()));
    }

    void secondInstanceIsRefused()
    {
        // Created before the first lock and asked twice, so the test also shows that an instance
        // that was refused can take the lock later without being made anew.
        InstanceLock second(m_dir->path());
        {
            InstanceLock first(m_dir->path());
            QVERIFY(first.tryLock());
            QVERIFY(!first.previousRunEndedUncleanly());
            QVERIFY(!second.tryLock());
            QCOMPARE(second.failure(), InstanceLock::Failure::HeldByAnother);
        }
        // Releasing the lock removes its file. That is why the next holder does not take the
        // previous run for one that crashed.
        QVERIFY(!QFile::exists(m_files->lockFile()));
        QVERIFY(second.tryLock());
        QVERIFY(!second.previousRunEndedUncleanly());
    }

    void secondInstanceWaitsOnlyForOneThatIsEnding()
    {
        // A mark that no process holds any more counts for nothing.
        writeBytes(m_files->exitMarker(), QByteArray());
        InstanceLock second(m_dir->path());
        {
            InstanceLock first(m_dir->path());
            QVERIFY(first.tryLock());
            // The marker file is already there at this point, yet the answer is HeldByAnother. Its
            // existence alone means nothing; the answer changes only once the first instance has
            // called markExiting.
            QVERIFY(!second.tryLock());
            QCOMPARE(second.failure(), InstanceLock::Failure::HeldByAnother);
            first.markExiting();
            QVERIFY(!second.tryLock());
            QCOMPARE(second.failure(), InstanceLock::Failure::HeldByExiting);
        }
        QCOMPARE(filesIn(m_dir->path()), QStringList());
        QVERIFY(second.tryLock());
        QVERIFY(!second.previousRunEndedUncleanly());
    }

    void killedInstanceLeavesNoMarkThatCounts_data()
    {
        QTest::addColumn<bool>("ending");
        QTest::newRow("killed while it ran") << false;
        QTest::newRow("killed while it was ending") << true;
    }
    void killedInstanceLeavesNoMarkThatCounts()
    {
        QFETCH(bool, ending);
        // Another process holds the lock, and the mark as an ending Tovaro
        // does, or a file of its own; it waits on its input.
        QProcess holder;
        const QString held = ending ? m_files->exitMarker() : m_dir->filePath(u"other"_s);
        // The cat waits for input that does not come, which keeps flock running with the lock on
        // the file. With --close the lock is not handed down to cat, so it ends when flock alone
        // is killed.
        holder.start(u"flock"_s, {u"--close"_s, held, u"cat"_s});
        QVERIFY(holder.waitForStarted());
        // The lock file names flock as the program, because the process with this id really is
        // flock and not the test.
        WriteLockFile(m_files->lockFile(), holder.processId(), "flock");
        InstanceLock lock(m_dir->path());
        const InstanceLock::Failure failure = ending ? InstanceLock::Failure::HeldByExiting
                                                     : InstanceLock::Failure::HeldByAnother;
        // Tried repeatedly, since a process that has started need not have created and locked its
        // file yet. The file's existence is asked first, so an attempt on the lock is made only
        // after flock has got that far.
        QTRY_VERIFY(QFile::exists(held) && !lock.tryLock() && lock.failure() == failure);

        holder.kill();
        QVERIFY(holder.waitForFinished());
        // The lock file still names the killed process, and the lock is taken regardless. The run
        // counts as ended uncleanly in both cases, also when it was killed while it was ending.
        QVERIFY(lock.tryLock());
        QVERIFY(lock.previousRunEndedUncleanly());
        QVERIFY(!QFile::exists(m_files->exitMarker()));
    }

    void startUpDamageCheck_data()
    {
        QTest::addColumn<bool>("endedUncleanly");
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<DamageCheck>("check");
        // A small file is checked in full whatever happened before, as that costs little. A large
        // one gets the full check only after an unclean end and otherwise the check of the schema.
        QTest::newRow("normal end, small file") << false << 1 << DamageCheck::Full;
        QTest::newRow("normal end, large file") << false << 64 << DamageCheck::Schema;
        QTest::newRow("unclean end, large file") << true << 64 << DamageCheck::Full;
    }
    void startUpDamageCheck()
    {
        QFETCH(bool, endedUncleanly);
        QFETCH(int, megabytes);
        QFETCH(DamageCheck, check);
        writeSampleDatabase(m_files->database(), 10);
        // Grows the file to the wanted size, 64 << 20 being 67108864 bytes. The content does not
        // matter, because the function under test chooses a check and does not run one.
        QVERIFY(QFile::resize(m_files->database(), qint64(megabytes) << 20));
        // A lock file of a process that is gone is what marks the last run as crashed. The lock
        // learns this when it is taken, so tryLock has to come before the question.
        if (endedUncleanly)
            WriteLockFile(m_files->lockFile(), ExitedProcess());
        InstanceLock lock(m_dir->path());
        QVERIFY(lock.tryLock());
        // The namespace is needed because this test function has the same name and would hide the
        // function it tests.
        QCOMPARE(tovaro::startUpDamageCheck(*m_files, lock), check);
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
        // The test's own process serves as a holder that is certain to be running; a process that
        // has ended serves as the other case.
        WriteLockFile(m_files->lockFile(), holderRuns ? QCoreApplication::applicationPid() : ExitedProcess());
        QFile lockFile(m_files->lockFile());
        // The time stamp can be changed only on an open file, and it is set back after the content
        // is written, because writing would renew it. With 3 days the running holder's lock must
        // still be respected: age does not make it stale.
        QVERIFY(lockFile.open(QIODevice::ReadWrite));
        QVERIFY(
            lockFile.setFileTime(QDateTime::currentDateTime().addDays(-ageInDays), QFileDevice::FileModificationTime));
        lockFile.close();

        InstanceLock lock(m_dir->path());
        QCOMPARE(lock.tryLock(), taken);
        if (taken) {
            QVERIFY(lock.previousRunEndedUncleanly());
            // A lock taken over from a dead process has to protect the folder as well as a new one
            // would.
            InstanceLock second(m_dir->path());
            QVERIFY(!second.tryLock());
        }
    }
};

// Runs the tests with a QCoreApplication and no windows, so no display is needed. Since the class
// with Q_OBJECT stands in a source file, the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestFileLifecycle)
#include "test_file_lifecycle.moc"
