#include "data/Backups.h"
#include "data/DatabaseFilesPrivate.h"
#include "data/FileOps.h"
#include "data/Logging.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QMap>

namespace tovaro {

namespace {

// What a compacted copy must hold to replace the database.
struct Contents
{
    QMap<QString, qint64> rows;
    QMap<QString, qint64> counters;

    bool operator==(const Contents &) const = default;
};

Contents ReadContents(Database &db)
{
    Contents contents;
    QStringList tables;
    {
        Statement stmt = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        while (stmt.next())
            tables << stmt.value(0).toString();
    }
    for (const QString &table : std::as_const(tables))
        contents.rows[table] = db.scalar(QStringLiteral("SELECT count(*) FROM \"%1\"")
                                             .arg(QString(table).replace(u'"', QStringLiteral("\"\""))))
                                   .toLongLong();
    if (tables.contains(QStringLiteral("sqlite_sequence"))) {
        Statement stmt = db.prepare(QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
        while (stmt.next())
            contents.counters[stmt.value(0).toString()] = stmt.value(1).toLongLong();
    }
    return contents;
}

// A backup is never worth the data: a failure to keep one is reported and
// the exit goes on.
void KeepBackupBeforeReplacing(const DataFiles &files, const QDateTime &now, CompactionResult &result)
{
    try {
        result.backup = KeepExitBackup(files, now);
    } catch (const DbError &e) {
        result.backupError = e.message();
    }
}

void PruneOldBackups(const DataFiles &files, const QDateTime &now, CompactionResult &result)
{
    try {
        PruneBackups(files, now.date());
    } catch (const DbError &e) {
        if (result.backupError.isEmpty())
            result.backupError = e.message();
    }
}

// The copy taken before this run's repair holds what the repair could not
// read; it stays among the backups for as long as they reach back to its day.
void KeepRepairCopy(const DataFiles &files, const QDateTime &now, CompactionResult &result)
{
    try {
        result.keptDamaged = MoveIntoBackups(files, files.backup(), BackupKind::Damaged, now);
        result.backupRemoved = true;
        PruneOldBackups(files, now, result);
    } catch (const DbError &e) {
        result.backupError = e.message();
    }
}

CompactionResult Compact(Database &db, const DataFiles &files, const std::function<bool(CompactionStep)> &continueAfter,
                         RepairCopy repairCopy, bool &skipped)
{
    const auto proceed = [&](CompactionStep step) { return !continueAfter || continueAfter(step); };
    const QString database = files.database();
    const QString temp = files.compacting();
    CompactionResult result;
    const QDateTime now = QDateTime::currentDateTime();
    try {
        // VACUUM fails while a statement runs, and the connection cannot be
        // closed while one exists: the caller must have finished them all.
        db.close();
        if (repairCopy == RepairCopy::Remove && fileops::Exists(files.backup())) {
            // The repaired file is freshly written; it gets compacted at the next exit.
            KeepRepairCopy(files, now, result);
            skipped = true;
            return result;
        }
        fileops::RemoveDatabase(temp);
        // Another program may write to the file (it is plain SQLite): from
        // the count of the rows until the copy has replaced the file, no
        // other writer may commit, or its write would be lost with the old
        // file. A write transaction that is never used holds them off; a
        // vacuum cannot run inside one, so it is held by a connection of its own.
        Database guard(database);
        guard.exec(QStringLiteral("BEGIN IMMEDIATE"));
        Contents expected;
        {
            Database live(database);
            // VACUUM INTO syncs its output as the source connection would;
            // flushing once at the end below is enough.
            live.exec(QStringLiteral("PRAGMA synchronous = OFF"));
            expected = ReadContents(live);
            live.vacuumInto(temp);
        }
        if (!proceed(CompactionStep::Written))
            return result;

        fileops::SyncFile(temp);
        if (!proceed(CompactionStep::Synced))
            return result;

        {
            Database copy(temp, Database::OpenMode::ReadOnly);
            ProveSound(copy, DamageCheck::Full);
            if (ReadContents(copy) != expected)
                throw DbError(SQLITE_CORRUPT, SQLITE_CORRUPT,
                              QStringLiteral("The compacted copy %1 does not hold every row").arg(temp));
        }
        if (!proceed(CompactionStep::Verified))
            return result;

        // A journal beside the database would be played back into the copy.
        if (fileops::HasJournal(database))
            throw DbError(SQLITE_BUSY, SQLITE_BUSY,
                          QStringLiteral("%1 still has a journal; it is left uncompacted").arg(database));
        KeepBackupBeforeReplacing(files, now, result);
        if (!proceed(CompactionStep::BackedUp))
            return result;

        fileops::Rename(temp, database);
        result.compacted = true;
        fileops::SyncDirectoryOf(database);
        if (!proceed(CompactionStep::Replaced))
            return result;
        if (result.backupError.isEmpty())
            PruneOldBackups(files, now, result);
    } catch (const DbError &e) {
        if (!result.compacted) {
            fileops::RemoveDatabaseQuietly(temp);
            RemoveBackupsOfTheLiveFile(files);
            result.backup.clear();
        }
        result.error = e.message();
        result.errorCode = e.code();
    }
    return result;
}

void LogCompaction(const CompactionResult &result, const QString &database, qint64 sizeBefore, bool skipped)
{
    const QString name = QDir::toNativeSeparators(database);
    if (!result.error.isEmpty()) {
        qCWarning(lcFiles).noquote() << QStringLiteral("Exit compaction failed, %1 is kept as it was: %2 (engine code %3)")
                                            .arg(name, result.error)
                                            .arg(result.errorCode);
    } else if (result.compacted) {
        const qint64 sizeAfter = QFileInfo(database).size();
        qCInfo(lcFiles).noquote() << QStringLiteral("Exit compaction done: %1 went from %2 to %3 bytes, %4 reclaimed")
                                         .arg(name)
                                         .arg(sizeBefore)
                                         .arg(sizeAfter)
                                         .arg(sizeBefore - sizeAfter);
    } else if (skipped) {
        qCInfo(lcFiles).noquote()
            << QStringLiteral("Exit compaction skipped: %1 was rebuilt in this run and is compacted at the next exit")
                   .arg(name);
    } else {
        qCInfo(lcFiles).noquote() << QStringLiteral("Exit compaction stopped before %1 was replaced").arg(name);
    }
    if (!result.backup.isEmpty())
        qCInfo(lcFiles).noquote() << QStringLiteral("Backup kept at exit: %1").arg(QDir::toNativeSeparators(result.backup));
    if (!result.keptDamaged.isEmpty())
        qCInfo(lcFiles).noquote() << QStringLiteral("The file damaged before this run's repair is kept as %1")
                                         .arg(QDir::toNativeSeparators(result.keptDamaged));
    if (!result.backupError.isEmpty())
        qCWarning(lcFiles).noquote() << QStringLiteral("Backups at exit: %1").arg(result.backupError);
}

} // namespace

CompactionResult CompactAtExit(Database &db, const DataFiles &files,
                               const std::function<bool(CompactionStep)> &continueAfter, RepairCopy repairCopy)
{
    const qint64 sizeBefore = QFileInfo(files.database()).size();
    bool skipped = false;
    const CompactionResult result = Compact(db, files, continueAfter, repairCopy, skipped);
    LogCompaction(result, files.database(), sizeBefore, skipped);
    return result;
}

} // namespace tovaro
