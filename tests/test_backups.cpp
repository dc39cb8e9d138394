/*
 * Checks that compacting at exit, recovery at start and the removal of old backups lose no data,
 * by running them on real files in temporary folders and comparing rows, raw bytes and inode
 * numbers before and after. Most tests write a sample, note its state, open it and pass it to
 * compactAtExit; others place leftover files and call recoverDatabaseFile. The state must be noted
 * before the exit runs, because the exit may put a new file in place of the old one. The choice of
 * backups to remove is also tested alone, on lists of names and a given day. Where no hard link
 * may be possible, the backups folder is a symbolic link to a folder in /dev/shm.
 */
#include "DatabaseFixture.h"

#include "data/Backups.h"
#include "data/DatabaseFiles.h"
#include "data/DatabaseLink.h"
#include "data/Schema.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace tovaro;
using namespace fixture;

namespace {

// Sample rows with every column of every table holding a value, texts at
// their size limit and with letters outside ASCII.
void fillEveryColumn(const QString &path)
{
    Database db(path);
    // All updates go in one transaction, which spares a write to disk for each statement. The
    // commit at the end makes them last.
    Transaction transaction(db);
    for (const TableDef &table : schemaTables()) {
        for (const ColumnDef &c : table.columns) {
            // Counter columns and the two ID columns are left as the sample wrote them, since
            // made-up numbers there could clash or point to rows that do not exist.
            if (c.type == ColumnType::Counter || c.name == u"IDFrom"_s || c.name == u"IDTo"_s)
                continue;
            // Holds an SQL expression and not a finished value. SQLite evaluates it for each row,
            // and rowid makes the rows differ, so a mixed-up row would show in a comparison.
            QString value;
            switch (c.type) {
            case ColumnType::Boolean:
                value = u"rowid % 2"_s;
                break;
            case ColumnType::Integer:
                // The remainder runs from 0 to 65535, so the values cover 32767 down to -32768,
                // the whole range of 16 bits. Row 40000 gets -7233.
                value = u"32767 - rowid % 65536"_s;
                break;
            case ColumnType::Long:
                // Starts just below the largest 32-bit number and counts down, so it cannot
                // overflow.
                value = u"2147483647 - rowid"_s;
                break;
            case ColumnType::Currency:
                value = u"rowid * 10000 + 1234"_s;
                break;
            case ColumnType::DateTime:
                // Days run from 1 to 28, which exist in any month: row 27 gets day 28 and row 28
                // gets day 1.
                value = u"printf('2026-12-%02d 08:15:00', rowid % 28 + 1)"_s;
                break;
            case ColumnType::Text:
                // hex(zeroblob(n)) yields n pairs of "00", each turned into one "ä", and substr
                // cuts the result to n characters. For a size of 5, row 12 holds "12 ää". The text
                // is thus exactly at its limit in characters and longer than that in UTF-8 bytes.
                value = u"substr(rowid || ' ' || replace(hex(zeroblob(%1)), '00', 'ä'), 1, %1)"_s.arg(c.size);
                break;
            case ColumnType::Memo:
                // A hundred copies of a phrase of 17 characters give 1700 characters after the row
                // number.
                value = u"rowid || replace(hex(zeroblob(100)), '00', ' Notiz über alles')"_s;
                break;
            // Not reached, as Counter columns are skipped above.
            case ColumnType::Counter:
                break;
            }
            // Fills just the gaps; values that the sample already holds stay as they are.
            db.exec(u"UPDATE %1 SET %2 = %3 WHERE %2 IS NULL"_s.arg(table.name, c.name, value));
        }
    }
    transaction.commit();
}

// A full sample that compacting shrinks: two thirds of its persons deleted.
void WriteFullSample(const QString &path, int persons = 1200)
{
    writeSampleDatabase(path, persons);
    fillEveryColumn(path);
    Database db(path);
    // Of 1200 persons numbered from 1, the 400 with a number divisible by 3 remain. The deleted
    // rows leave free pages behind, which give compacting something to take out.
    db.exec(u"DELETE FROM Person WHERE RecordID % 3 <> 0"_s);
}

// Adds up the rows of all tables, so a test can make sure its sample is not nearly empty before it
// reports that nothing was lost.
qint64 countRows(const Rows &rows)
{
    qint64 count = 0;
    for (const auto &table : rows)
        count += table.size();
    return count;
}

// Rows of `before` that `after` lacks or holds otherwise.
qint64 RowsLost(const Rows &before, const Rows &after)
{
    // Goes through `before` alone, so rows that `after` has in addition are not counted. A missing
    // table or row comes back from value() as an empty default, which differs from any row with
    // content.
    qint64 lost = 0;
    for (auto table = before.cbegin(); table != before.cend(); ++table)
        for (auto row = table->cbegin(); row != table->cend(); ++row)
            if (after.value(table.key()).value(row.key()) != *row)
                ++lost;
    return lost;
}

// Two names with the same inode on one file system are the same file, while a copy has an inode of
// its own. stat follows symbolic links. A path that cannot be read gives 0.
ino_t Inode(const QString &path)
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Tells whether two folders lie on the same file system. Hard links and renames cannot cross from
// one to another, so tests that need this border compare the numbers first. A failed stat gives 0.
dev_t Device(const QString &path)
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

// Sorted by name, so that it can be compared with a list written in order. A folder that does not
// exist gives an empty list.
QStringList BackupsOf(const DataFiles &files)
{
    return QDir(backupsFolder(files)).entryList(QDir::Files, QDir::Name);
}

QStringList Names(const QString &spaced)
{
    // "2026-12-20 081500" items separated by commas; a " Damaged" or
    // " Unfinished" after the time names the kind; anything else stays as it is.
    QStringList names;
    // Empty parts are skipped, so an empty string means no files at all. An item must hold more
    // than blanks, because its first character is read below.
    for (QString item : spaced.split(u',', Qt::SkipEmptyParts)) {
        item = item.trimmed();
        // "2026-12-20 081500 Damaged" becomes "Tovaro 2026-12-20 081500 Damaged.Mdb", while
        // "notes.txt" does not begin with a digit and is passed through.
        names << (item.front().isDigit() ? u"Tovaro %1.Mdb"_s.arg(item) : item);
    }
    return names;
}

} // namespace

class TestBackups : public QObject
{
    Q_OBJECT

private:
    // The folder of the current test. The file names in m_files are built from its path, so the
    // two are replaced together.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataFiles> m_files;

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no test sees
    // files of another. Assigning the new folder destroys the old QTemporaryDir, which deletes its
    // contents.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_files = std::make_unique<DataFiles>(m_dir->path());
    }

    void backupNames()
    {
        // A whole second, since the name carries no smaller part; with milliseconds the time read
        // back would differ from the one put in.
        const QDateTime taken(QDate(2026, 12, 20), QTime(8, 15, 0));
        QCOMPARE(backupFileName(taken), u"Tovaro 2026-12-20 081500.Mdb"_s);
        QCOMPARE(backupFileName(taken, BackupKind::Damaged), u"Tovaro 2026-12-20 081500 Damaged.Mdb"_s);
        // Writes a name and reads it back for each kind: retention knows a backup by its name
        // alone, so both directions have to agree.
        for (const BackupKind kind : {BackupKind::Exit, BackupKind::Damaged, BackupKind::Unfinished}) {
            const std::optional<BackupName> parsed = parseBackupFileName(backupFileName(taken, kind));
            QVERIFY(parsed);
            QCOMPARE(parsed->taken, taken);
            QCOMPARE(parsed->kind, kind);
        }
        QCOMPARE(QFileInfo(backupsFolder(*m_files)).fileName(), u"Backups"_s);
        // The folder lies directly in the data folder, on the same file system unless it is a
        // link.
        QCOMPARE(QFileInfo(backupsFolder(*m_files)).absolutePath(), QDir(m_dir->path()).absolutePath());
    }

    // The rows show the rule from several sides. The newest backup of each of the seven latest
    // days that have one stays, and so does the newest of this week and of each of the three weeks
    // before. Damaged files follow the days and weeks that are kept. Each row gives the files
    // present, the day taken as today and the names expected to go.
    void retention_data()
    {
        // clang-format off
        QTest::addColumn<QString>("present");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("removed");
        // 2026-12-20 is a Sunday; weeks begin on Monday.
        const QDate sunday(2026, 12, 20);
        QTest::newRow("nothing") << "" << sunday << "";
        QTest::newRow("several on one day: the newest stays")
            << "2026-12-20 081500, 2026-12-20 120000, 2026-12-20 183000" << sunday
            << "2026-12-20 081500, 2026-12-20 120000";
        // The seven days reach from 12-14 to 12-20. Of the week before, 12-13 is the newest and
        // stays, so 12-11 and 12-12 go.
        QTest::newRow("one a day for ten days: seven days and last week's newest")
            << "2026-12-11 090000, 2026-12-12 090000, 2026-12-13 090000, 2026-12-14 090000, 2026-12-15 090000,"
               "2026-12-16 090000, 2026-12-17 090000, 2026-12-18 090000, 2026-12-19 090000, 2026-12-20 090000"
            << sunday << "2026-12-11 090000, 2026-12-12 090000";
        // There are nine days with a backup. The newest seven reach back to 10-01, and just the
        // two of September go. Counted by the calendar, the seven days would end at 12-14 and
        // spare far fewer.
        QTest::newRow("days on which the program ran, however far apart")
            << "2026-09-01 100000, 2026-09-15 100000, 2026-10-01 100000, 2026-10-15 100000, 2026-11-01 100000,"
               "2026-11-15 100000, 2026-12-01 100000, 2026-12-10 100000, 2026-12-20 100000"
            << sunday << "2026-09-01 100000, 2026-09-15 100000";
        // 11-30 and 12-04 share a week, as do 11-23 and 11-25; the later one of each pair stays.
        QTest::newRow("the newest of each of the last four weeks beyond the seven days")
            << "2026-11-23 100000, 2026-11-25 100000, 2026-11-30 100000, 2026-12-04 100000, 2026-12-07 100000,"
               "2026-12-14 100000, 2026-12-15 100000, 2026-12-16 100000, 2026-12-17 100000, 2026-12-18 100000,"
               "2026-12-19 100000, 2026-12-20 100000"
            // Days kept: 12-14 to 12-20; weeks kept: those of 12-14, 12-07, 11-30, 11-23 (three weeks back).
            << sunday << "2026-11-23 100000, 2026-11-30 100000";
        // The seven days are used up by 12-14 to 12-20, so 12-09 is held by its week alone. The
        // damaged file of that day stays although a newer backup stands beside it.
        QTest::newRow("a damaged file stays while its week is kept")
            << "2026-12-09 100000 Damaged, 2026-12-09 110000, 2026-12-14 100000, 2026-12-15 100000, 2026-12-16 100000,"
               "2026-12-17 100000, 2026-12-18 100000, 2026-12-19 100000, 2026-12-20 100000"
            << sunday << "";
        // The week of 11-02 lies before 11-23, where the oldest kept week begins, so nothing holds
        // either file.
        QTest::newRow("a damaged file goes with the backups of its time")
            << "2026-11-02 100000 Damaged, 2026-11-02 110000, 2026-12-14 100000, 2026-12-15 100000,"
               "2026-12-16 100000, 2026-12-17 100000, 2026-12-18 100000, 2026-12-19 100000, 2026-12-20 100000"
            << sunday << "2026-11-02 100000 Damaged, 2026-11-02 110000";
        // All eight files are older than the four weeks, so the days alone decide. The damaged one
        // of 10-08 takes one of the seven places, which leaves 10-02 to 10-08 and lets 10-01 go.
        QTest::newRow("a damaged file counts as a day on which the program ran")
            << "2026-10-01 100000, 2026-10-02 100000, 2026-10-03 100000, 2026-10-04 100000, 2026-10-05 100000,"
               "2026-10-06 100000, 2026-10-07 100000, 2026-10-08 100000 Damaged"
            << sunday << "2026-10-01 100000";
        // Two files of the same future day both stay, although the rule for one day would drop the
        // earlier. A clock set wrong for a while therefore costs no backup.
        QTest::newRow("unfinished copies, other names and the future are never removed")
            << "2025-01-01 100000 Unfinished, Tovaro 2025-01-01.Mdb, notes.txt, 2027-01-01 100000,"
               "2027-01-01 110000, 2026-12-20 100000"
            << sunday << "";
        // clang-format on
    }
    void retention()
    {
        QFETCH(QString, present);
        QFETCH(QDate, today);
        QFETCH(QString, removed);
        // Both lists are sorted before they are compared, so the order of the result is left open.
        // Today comes from the row and not from the clock.
        QStringList got = BackupsToRemove(Names(present), today);
        got.sort();
        QStringList expected = Names(removed);
        expected.sort();
        QCOMPARE(got, expected);
    }

    void exitKeepsTheReplacedFileWithoutACopy()
    {
        WriteFullSample(m_files->database());
        const Rows rows = readRows(m_files->database());
        const QByteArray bytes = readBytes(m_files->database());
        // A second name or a rename keeps this number while a copy gets a new one, so it shows
        // later whether the old file itself became the backup.
        const ino_t inode = Inode(m_files->database());

        Database db = openCheckedDatabase(m_files->database());
        const CompactionResult result = compactAtExit(db, *m_files);

        QVERIFY2(result.error.isEmpty() && result.backupError.isEmpty(), qPrintable(result.error + result.backupError));
        QVERIFY(result.compacted);
        // No temporary file of the compaction is left beside the database.
        QCOMPARE(filesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
        QCOMPARE(BackupsOf(*m_files), QStringList({QFileInfo(result.backup).fileName()}));
        const std::optional<BackupName> name = parseBackupFileName(QFileInfo(result.backup).fileName());
        QVERIFY(name);
        QCOMPARE(name->kind, BackupKind::Exit);
        QCOMPARE(name->taken.date(), QDate::currentDate());
        // The old file itself, under its second name.
        QCOMPARE(Inode(result.backup), inode);
        QCOMPARE(readBytes(result.backup), bytes);
        // The sample had two thirds of its persons deleted, so the compacted file must be smaller
        // while its rows stay the same.
        QVERIFY(QFileInfo(m_files->database()).size() < bytes.size());
        QCOMPARE(readRows(m_files->database()), rows);
        QCOMPARE(readRows(result.backup), rows);
    }

    // A file that the exit leaves in place keeps a copy of itself whenever it
    // changed since the newest backup, and never a second name of itself.
    void exitInPlaceKeepsACopyWhenTheFileChanged_data()
    {
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("backups beside the database") << false;
        QTest::newRow("backups on another file system") << true;
    }
    void exitInPlaceKeepsACopyWhenTheFileChanged()
    {
        QFETCH(bool, elsewhere);
        QTemporaryDir other(u"/dev/shm/tovaro-backups-XXXXXX"_s);
        if (elsewhere) {
            // On a machine where both folders share a file system, or without /dev/shm, the row
            // would not test what its name says, so it is skipped.
            if (!other.isValid() || Device(other.path()) == Device(m_dir->path()))
                QSKIP("No second file system (/dev/shm) to put the backups folder on");
            // A link in place of the folder sends the backups to the other file system, where no
            // hard link to the database can be made.
            QVERIFY(QFile::link(other.path(), backupsFolder(*m_files)));
        }
        writeSampleDatabase(m_files->database(), 300);
        // Gives up the free pages beforehand, so that the exit finds nothing worth compacting and
        // leaves the file in place.
        Database(m_files->database()).exec(u"PRAGMA incremental_vacuum"_s);
        // Makes one change, if given, runs one exit and returns the path of the new backup, or an
        // empty string when none was made. It stops with qFatal because QVERIFY contains a plain
        // return, which a lambda with a result does not allow.
        const auto exitOnce = [&](const QString &change) {
            // The temporary connection closes at the end of the statement, so the change is in the
            // file before the exit opens it.
            if (!change.isEmpty())
                Database(m_files->database()).exec(change);
            Database db = openCheckedDatabase(m_files->database());
            const CompactionResult result = compactAtExit(db, *m_files);
            if (!result.error.isEmpty() || !result.backupError.isEmpty() || result.how == Compaction::Rewritten)
                qFatal("exit: %s %s", qPrintable(result.error), qPrintable(result.backupError));
            // A backup that shared the inode of the live file would change with the next write to
            // the database and keep nothing of the old state.
            for (const QString &name : BackupsOf(*m_files))
                if (Inode(QDir(backupsFolder(*m_files)).filePath(name)) == Inode(m_files->database()))
                    qFatal("%s is the live file", qPrintable(name));
            return result.backup;
        };

        const QString first = exitOnce({});
        QVERIFY(!first.isEmpty());
        // The exit did not rewrite the database, so the copy equals it byte for byte and not
        // merely row by row.
        QCOMPARE(readBytes(first), readBytes(m_files->database()));
        QCOMPARE(BackupsOf(*m_files), QStringList({QFileInfo(first).fileName()}));

        // Nothing changed: the newest backup already is the file.
        QCOMPARE(exitOnce({}), QString());
        QCOMPARE(BackupsOf(*m_files), QStringList({QFileInfo(first).fileName()}));

        // Changed: a new one, and of today only the newest stays.
        const QString second = exitOnce(u"INSERT INTO Place (Name) VALUES ('Later')"_s);
        QVERIFY(!second.isEmpty());
        // The first backup is gone: both were taken on the same day, and of one day the newest
        // stays.
        QCOMPARE(BackupsOf(*m_files), QStringList({QFileInfo(second).fileName()}));
        QCOMPARE(readRows(second), readRows(m_files->database()));
        QCOMPARE(readBytes(second), readBytes(m_files->database()));
        QCOMPARE(filesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
    }

    void exitRemovesBackupsNoLongerKept()
    {
        WriteFullSample(m_files->database(), 300);
        // No exit has run yet, so the folder has to be made before files are copied into it.
        QVERIFY(QDir().mkpath(backupsFolder(*m_files)));
        // Ten days on which the program ran, all more than four weeks ago.
        const QDateTime now = QDateTime::currentDateTime();
        QStringList old;
        // Runs from the newest day to the oldest, so the front of the list holds the days to be
        // kept. Even 31 days ago lies outside the four weeks, whatever the weekday, so just the
        // seven days count.
        for (int daysAgo = 31; daysAgo <= 40; ++daysAgo) {
            old << backupFileName(QDateTime(now.date().addDays(-daysAgo), QTime(12, 0)));
            QVERIFY(QFile::copy(m_files->database(), QDir(backupsFolder(*m_files)).filePath(old.last())));
        }
        // The journal belongs to the oldest backup, which is due to go. It is missing from the
        // expected list, so it must be removed along with its file.
        writeBytes(QDir(backupsFolder(*m_files)).filePath(old.last() + u"-journal"_s), "journal");
        writeBytes(QDir(backupsFolder(*m_files)).filePath(u"notes.txt"_s), "the user's own");

        Database db = openCheckedDatabase(m_files->database());
        const CompactionResult result = compactAtExit(db, *m_files);

        QVERIFY2(result.backupError.isEmpty(), qPrintable(result.backupError));
        // Today's and the six newest days before it.
        QStringList expected = old.mid(0, 6);
        // Today's backup is one of the seven days, which leaves six for the old ones: those of 31
        // to 36 days ago. The file that is not a backup stays as well.
        expected << QFileInfo(result.backup).fileName() << u"notes.txt"_s;
        expected.sort();
        QCOMPARE(BackupsOf(*m_files), expected);
    }

    void failedBackupLosesNothing()
    {
        WriteFullSample(m_files->database());
        const Rows rows = readRows(m_files->database());
        // A file where the folder should be.
        writeBytes(backupsFolder(*m_files), "not a folder");

        Database db = openCheckedDatabase(m_files->database());
        const CompactionResult result = compactAtExit(db, *m_files);

        // The failed backup is reported apart from `error`, which stays empty: compacting goes on
        // without a backup, and the rows survive.
        QVERIFY(!result.backupError.isEmpty());
        QVERIFY(result.backupError.contains(u"Backups"_s));
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QVERIFY(result.compacted);
        // The file standing in the way is neither overwritten nor removed to make room for the
        // folder.
        QCOMPARE(readBytes(backupsFolder(*m_files)), QByteArray("not a folder"));
        QCOMPARE(filesIn(m_dir->path()), QStringList({"Backups", "Tovaro.Mdb"}));
        QCOMPARE(readRows(m_files->database()), rows);
    }

    void backupIsACopyWhereNoLinkCanBeMade()
    {
        QTemporaryDir other(u"/dev/shm/tovaro-backups-XXXXXX"_s);
        if (!other.isValid() || Device(other.path()) == Device(m_dir->path()))
            QSKIP("No second file system (/dev/shm) to put the backups folder on");
        QVERIFY(QFile::link(other.path(), backupsFolder(*m_files)));
        WriteFullSample(m_files->database());
        const Rows rows = readRows(m_files->database());
        // Taken before the exit; the backup has to match these bytes, not those of the compacted
        // file.
        const QByteArray bytes = readBytes(m_files->database());

        Database db = openCheckedDatabase(m_files->database());
        const CompactionResult result = compactAtExit(db, *m_files);

        QVERIFY2(result.backupError.isEmpty(), qPrintable(result.backupError));
        QVERIFY(result.compacted);
        // Looks into the other folder directly and not through the link, which shows that the
        // backup really arrived there.
        QCOMPARE(QDir(other.path()).entryList(QDir::Files), QStringList({QFileInfo(result.backup).fileName()}));
        QCOMPARE(readBytes(result.backup), bytes);
        QCOMPARE(readRows(m_files->database()), rows);
    }

    // Every step of the exit, killed right after it, then the next start and
    // a whole exit; an older backup is there all along.
    void exitWithBackupsKilledAtEveryStepLosesNothing_data()
    {
        QTest::addColumn<CompactionStep>("step");
        QTest::addColumn<bool>("copied");
        // Listed in the order in which the exit reaches them. Each is run with the backups beside
        // the database and again on another file system, which makes ten rows.
        const std::pair<const char *, CompactionStep> steps[] = {{"written", CompactionStep::Written},
                                                                 {"synced", CompactionStep::Synced},
                                                                 {"verified", CompactionStep::Verified},
                                                                 {"backed up", CompactionStep::BackedUp},
                                                                 {"replaced", CompactionStep::Replaced}};
        for (const auto &[name, step] : steps) {
            QTest::addRow("%s", name) << step << false;
            QTest::addRow("%s, backups on another file system", name) << step << true;
        }
    }
    void exitWithBackupsKilledAtEveryStepLosesNothing()
    {
        QFETCH(CompactionStep, step);
        QFETCH(bool, copied);
        QTemporaryDir other(u"/dev/shm/tovaro-backups-XXXXXX"_s);
        if (copied) {
            if (!other.isValid() || Device(other.path()) == Device(m_dir->path()))
                QSKIP("No second file system (/dev/shm) to put the backups folder on");
            QVERIFY(QFile::link(other.path(), backupsFolder(*m_files)));
        }
        WriteFullSample(m_files->database());
        QVERIFY(QDir().mkpath(backupsFolder(*m_files)));
        const QString older =
            QDir(backupsFolder(*m_files)).filePath(backupFileName(QDateTime::currentDateTime().addDays(-1)));
        // A smaller sample with yesterday's name, so the older backup differs from the database
        // and belongs to another day than any backup made now.
        writeSampleDatabase(older, 100);
        const Rows rows = readRows(m_files->database());
        // Guards the count of lost rows below, which would be 0 for an empty sample too.
        QVERIFY(countRows(rows) > 500);
        {
            // The block closes the connection before recovery looks at the files, as the end of
            // the process would.
            Database db = openCheckedDatabase(m_files->database());
            // The callback returns false at the chosen step and the exit stops there. For Verified
            // it answers true at Written and Synced and false after that. The result is not looked
            // at, as a killed exit would have handed none back.
            compactAtExit(db, *m_files, [&](CompactionStep reached) { return reached != step; });
        }

        // Whichever step was the last, the database path holds a whole file, either the old or the
        // new one, so there is nothing to restore.
        QCOMPARE(recoverDatabaseFile(*m_files), Recovery::Nothing);
        // No backup is the live file under a second name, which the next run would change.
        for (const QString &name : BackupsOf(*m_files))
            QVERIFY2(Inode(QDir(backupsFolder(*m_files)).filePath(name)) != Inode(m_files->database()),
                     qPrintable(name));
        // Taken after recovery, so a compacted copy that the stopped exit left behind must be gone
        // by now.
        QStringList left = filesIn(m_dir->path());
        left.removeAll(u"Backups"_s); // the link to the other file system
        QCOMPARE(left, QStringList({"Tovaro.Mdb"}));
        // Called for its check alone; the connection is dropped at once.
        openCheckedDatabase(m_files->database());
        // Rows added in the meantime would not matter here; a missing or altered one would.
        QCOMPARE(RowsLost(rows, readRows(m_files->database())), 0);
        for (const QString &name : BackupsOf(*m_files))
            openCheckedDatabase(QDir(backupsFolder(*m_files)).filePath(name));

        Database db = openCheckedDatabase(m_files->database());
        const CompactionResult result = compactAtExit(db, *m_files);
        QVERIFY2(result.error.isEmpty() && result.backupError.isEmpty(), qPrintable(result.error + result.backupError));
        QCOMPARE(readRows(m_files->database()), rows);
        // The older backup is of yesterday, so it counts as a day of its own and outlasts today's
        // exits.
        QVERIFY(BackupsOf(*m_files).contains(QFileInfo(older).fileName()));
    }

    void repairCopyMovesAmongTheBackups()
    {
        WriteFullSample(m_files->database());
        // The second, smaller sample plays the part of the damaged copy. It need not be broken,
        // since the test compares just its bytes and its name.
        WriteFullSample(m_files->backup(), 600);
        const QByteArray damaged = readBytes(m_files->backup());
        writeBytes(m_files->backup() + u"-journal"_s, "journal bytes");
        const QByteArray bytes = readBytes(m_files->database());

        Database db(m_files->database());
        // The empty function stands for no step callback, and the last argument asks for the
        // repair copy to be taken away.
        const CompactionResult result = compactAtExit(db, *m_files, {}, RepairCopy::remove);

        QVERIFY2(result.error.isEmpty() && result.backupError.isEmpty(), qPrintable(result.error + result.backupError));
        QVERIFY(result.backupRemoved);
        QCOMPARE(filesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
        // The database is not rewritten in this exit although its sample has free pages to give
        // up, and the folder holds no Exit backup either.
        QCOMPARE(readBytes(m_files->database()), bytes);
        const QString kept = QFileInfo(result.keptDamaged).fileName();
        // The journal gets the new name of its file plus "-journal". SQLite finds a journal by
        // that name, so the two have to move together.
        QCOMPARE(BackupsOf(*m_files), QStringList({kept, kept + u"-journal"_s}));
        QCOMPARE(parseBackupFileName(kept)->kind, BackupKind::Damaged);
        QCOMPARE(readBytes(result.keptDamaged), damaged);
        QCOMPARE(readBytes(result.keptDamaged + u"-journal"_s), QByteArray("journal bytes"));
    }

    void linkedDatabaseIsReplacedWhereItPoints_data()
    {
        // clang-format off
        QTest::addColumn<QString>("link");
        // A relative link is read from the folder that holds it, so from data this leads up and
        // into elsewhere.
        QTest::newRow("relative link") << "../elsewhere/Real.Mdb";
        // A marker, because the path of the temporary folder is known only when the test runs; it
        // is replaced by the target below.
        QTest::newRow("absolute link") << "ABSOLUTE";
        QTest::newRow("link to a link") << "Second.lnk";
        // clang-format on
    }
    void linkedDatabaseIsReplacedWhereItPoints()
    {
        QFETCH(QString, link);
        // The test needs two folders side by side and makes its own tree instead of using m_dir.
        QTemporaryDir top;
        const QString data = top.filePath(u"data"_s);
        const QString elsewhere = top.filePath(u"elsewhere"_s);
        QVERIFY(QDir().mkpath(data) && QDir().mkpath(elsewhere));
        const QString target = elsewhere + u"/Real.Mdb"_s;
        WriteFullSample(target);
        const Rows rows = readRows(target);
        const qint64 sizeBefore = QFileInfo(target).size();
        const DataFiles files(data);
        if (link == u"ABSOLUTE"_s) {
            link = target;
        } else if (link == u"Second.lnk"_s) {
            QVERIFY(QFile::link(target, data + u"/Second.lnk"_s));
        }
        // symlink stores the text of the link as given, so a relative one stays relative. It
        // returns 0 when it succeeds.
        QVERIFY(::symlink(QFile::encodeName(link).constData(), QFile::encodeName(files.database()).constData()) == 0);

        // From here on the exit works with the file names of the resolved place. With those of the
        // link, a rename would put a plain file where the link was.
        const DatabaseLink resolved = resolveDatabaseLink(files);
        QCOMPARE(resolved.state, DatabaseLink::State::Resolved);
        // Canonical on both sides, because the temporary folder may itself lie behind a link.
        QCOMPARE(resolved.files.database(), QFileInfo(target).canonicalFilePath());
        QCOMPARE(recoverDatabaseFile(resolved.files), Recovery::Nothing);
        Database db = openCheckedDatabase(resolved.files.database());
        const CompactionResult result = compactAtExit(db, resolved.files);

        QVERIFY2(result.error.isEmpty() && result.backupError.isEmpty(), qPrintable(result.error + result.backupError));
        QVERIFY(result.compacted);
        // The link is still a link and leads to the same path as before; just the file at that
        // path was replaced.
        QVERIFY(QFileInfo(files.database()).isSymLink());
        QCOMPARE(QFileInfo(files.database()).canonicalFilePath(), QFileInfo(target).canonicalFilePath());
        QVERIFY(QFileInfo(target).size() < sizeBefore);
        QCOMPARE(readRows(files.database()), rows);
        // The backups lie beside the real file and not beside the link.
        QCOMPARE(QFileInfo(result.backup).absolutePath(), QFileInfo(elsewhere + u"/Backups"_s).canonicalFilePath());
        QCOMPARE(readRows(result.backup), rows);
        QStringList inData = filesIn(data);
        // The middle link exists in one of the three rows; in the others this removes nothing.
        inData.removeAll(u"Second.lnk"_s);
        QCOMPARE(inData, QStringList({"Tovaro.Mdb"}));
    }

    void danglingLinkIsReported()
    {
        // The folder "gone" is never made, so the link leads nowhere.
        QVERIFY(QFile::link(m_dir->filePath(u"gone/Real.Mdb"_s), m_files->database()));
        const DatabaseLink resolved = resolveDatabaseLink(*m_files);
        QCOMPARE(resolved.state, DatabaseLink::State::Dangling);
        QCOMPARE(resolved.target, m_dir->filePath(u"gone/Real.Mdb"_s));
        // A data folder that does not exist counts as having no link, which keeps it apart from a
        // link with a missing target.
        QCOMPARE(resolveDatabaseLink(DataFiles(m_dir->filePath(u"none"_s))).state, DatabaseLink::State::NoLink);
    }

    void loneCopiesAreSalvagedOrKept_data()
    {
        // clang-format off
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("content");
        QTest::addColumn<Recovery>("recovery");
        // The rows fall into two groups. A copy with something readable in it becomes the
        // database, to be salvaged if it is not whole. One without tables, or one that is no
        // database, is moved among the backups as unfinished.
        QTest::newRow("partial compacted copy") << "Tovaro.Compact.tmp"
                                                << "truncated" << Recovery::SalvagingCompacted;
        QTest::newRow("compacted copy with a damaged page") << "Tovaro.Compact.tmp"
                                                            << "damaged" << Recovery::SalvagingCompacted;
        QTest::newRow("compacted copy without tables") << "Tovaro.Compact.tmp"
                                                       << "empty" << Recovery::KeptUnfinished;
        QTest::newRow("compacted copy of garbage") << "Tovaro.Compact.tmp"
                                                   << "garbage" << Recovery::KeptUnfinished;
        QTest::newRow("sound upgrade copy") << "Tovaro.Pre16.Bak"
                                            << "sound" << Recovery::RestoredUpgradeBackup;
        QTest::newRow("partial upgrade copy") << "Tovaro.Pre16.Bak"
                                              << "truncated" << Recovery::SalvagingUpgradeBackup;
        // clang-format on
    }
    void loneCopiesAreSalvagedOrKept()
    {
        QFETCH(QString, copy);
        QFETCH(QString, content);
        QFETCH(Recovery, recovery);
        const QString path = m_dir->filePath(copy);
        if (content == u"garbage"_s) {
            // Bytes of one value have no SQLite header, so the file cannot be opened as a
            // database.
            writeBytes(path, QByteArray(8192, '\x5A'));
        } else if (content == u"empty"_s) {
            Database db(path, Database::OpenMode::Create);
            // SQLite writes a new file only with the first change. Setting a number in the header
            // makes it a valid database that has no tables.
            db.exec(u"PRAGMA user_version = 1"_s);
        } else {
            WriteFullSample(path);
            if (content == u"truncated"_s)
                QVERIFY(QFile::resize(path, QFileInfo(path).size() / 2));
            if (content == u"damaged"_s) {
                // Takes a page from the middle of the leaves of Person: with nine leaves, the one
                // at index 4. Such pages hold rows, so the file header and the list of tables stay
                // readable.
                const QList<qint64> leaves = pagesOf(path, u"Person"_s, u"leaf"_s);
                damagePage(path, leaves.at(leaves.size() / 2));
            }
        }
        const QByteArray bytes = readBytes(path);

        // No database file is there, so the copy is all that recovery has to work with.
        QCOMPARE(recoverDatabaseFile(*m_files), recovery);

        if (recovery == Recovery::KeptUnfinished) {
            QCOMPARE(filesIn(m_dir->path()), QStringList());
            const QStringList kept = BackupsOf(*m_files);
            QCOMPARE(kept.size(), 1);
            QCOMPARE(parseBackupFileName(kept.first())->kind, BackupKind::Unfinished);
            // Kept byte for byte, so nothing was tried out on the file itself.
            QCOMPARE(readBytes(QDir(backupsFolder(*m_files)).filePath(kept.first())), bytes);
            // Nothing that a later exit does removes it.
            QVERIFY(BackupsToRemove(kept, QDate::currentDate().addYears(5)).isEmpty());
        } else {
            QCOMPARE(filesIn(m_dir->path()), QStringList({"Tovaro.Mdb"}));
            // Recovery just puts the copy in the database's place and leaves its bytes alone. The
            // recovery value tells the caller whether it still has to be salvaged.
            QCOMPARE(readBytes(m_files->database()), bytes);
        }
    }
};

// The tests use files and no widgets, so a QCoreApplication is enough and they run without a
// display.
QTEST_GUILESS_MAIN(TestBackups)
#include "test_backups.moc"
