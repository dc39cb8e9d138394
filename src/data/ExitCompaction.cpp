#include "data/Backups.h"
#include "data/DatabaseFilesPrivate.h"
#include "data/FileOps.h"
#include "data/Logging.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QMap>

namespace tovaro {

using namespace Qt::StringLiterals;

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
        Statement stmt = db.prepare(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s);
        while (stmt.next())
            tables << stmt.value(0).toString();
    }
    for (const QString &table : std::as_const(tables))
        contents.rows[table] =
            db.scalar(u"SELECT count(*) FROM \"%1\""_s.arg(QString(table).replace(u'"', u"\"\""_s))).toLongLong();
    if (tables.contains(u"sqlite_sequence"_s)) {
        Statement stmt = db.prepare(u"SELECT name, seq FROM sqlite_sequence"_s);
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
        result.backup = keepExitBackup(files, now);
    } catch (const DbError &e) {
        result.backupError = e.message();
    }
}

void PruneOldBackups(const DataFiles &files, const QDateTime &now, CompactionResult &result)
{
    try {
        pruneBackups(files, now.date());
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
        result.keptDamaged = moveIntoBackups(files, files.backup(), BackupKind::Damaged, now);
        result.backupRemoved = true;
        PruneOldBackups(files, now, result);
    } catch (const DbError &e) {
        result.backupError = e.message();
    }
}

// What the file's header says about its free pages.
struct FreeSpace
{
    qint64 autoVacuum = 0; // 0 none, 1 full, 2 incremental
    qint64 pages = 0;
    qint64 freePages = 0;
};

FreeSpace ReadFreeSpace(Database &db)
{
    return {db.scalar(u"PRAGMA auto_vacuum"_s).toLongLong(), db.scalar(u"PRAGMA page_count"_s).toLongLong(),
            db.scalar(u"PRAGMA freelist_count"_s).toLongLong()};
}

constexpr qint64 IncrementalVacuum = 2;

// In place, every page after the first free one may have to move, each
// written to the journal and the file: with a third of the file free or
// more, writing the rest once into a copy, in order, costs about as much.
// A file that cannot give pages back in place is rewritten, and gets that
// setting with the rewrite; one without free pages is left as it is.
Compaction ChooseCompaction(const FreeSpace &space)
{
    if (space.freePages == 0)
        return Compaction::Unneeded;
    if (space.autoVacuum != IncrementalVacuum || space.freePages * 3 >= space.pages)
        return Compaction::Rewritten;
    return Compaction::InPlace;
}

void KeepExitCopy(const DataFiles &files, const fileops::HeldFile &held, const QDateTime &now, CompactionResult &result)
{
    try {
        result.backup = keepExitCopy(files, held, now);
    } catch (const DbError &e) {
        result.backupError = e.message();
    }
}

// In the engine's own transaction, which the guard holds: a kill at any point
// leaves a hot journal that the next open plays back, or the finished file.
void CompactInPlace(Database &guard, const FreeSpace &space, const DataFiles &files, const fileops::HeldFile &held,
                    const QDateTime &now, const std::function<bool(CompactionStep)> &proceed, CompactionResult &result)
{
    KeepExitCopy(files, held, now, result);
    if (!proceed(CompactionStep::BackupCopied))
        return;
    guard.exec(u"PRAGMA incremental_vacuum"_s);
    const FreeSpace after = ReadFreeSpace(guard);
    if (after.freePages != 0)
        throw DbError(
            SQLITE_CORRUPT, SQLITE_CORRUPT,
            u"%1 still holds %2 free pages after they were given back"_s.arg(files.database()).arg(after.freePages));
    if (!proceed(CompactionStep::Reclaimed))
        return;
    guard.exec(u"COMMIT"_s);
    result.compacted = true;
    result.how = Compaction::InPlace;
    result.pagesReclaimed = space.freePages;
    proceed(CompactionStep::Committed);
}

CompactionResult Compact(Database &db, const DataFiles &files, const std::function<bool(CompactionStep)> &continueAfter,
                         RepairCopy repairCopy, bool &skipped)
{
    const auto proceed = [&](CompactionStep step) { return !continueAfter || continueAfter(step); };
    const QString database = files.database();
    const QString temp = files.compacting();
    CompactionResult result;
    const QDateTime now = QDateTime::currentDateTime();
    bool rewriting = false;
    try {
        // VACUUM fails while a statement runs, and the connection cannot be
        // closed while one exists: the caller must have finished them all.
        db.close();
        if (repairCopy == RepairCopy::remove && fileops::exists(files.backup())) {
            // The repaired file is freshly written; it gets compacted at the next exit.
            KeepRepairCopy(files, now, result);
            skipped = true;
            return result;
        }
        fileops::removeDatabase(temp);
        // Opened before any connection and closed after the last: see HeldFile.
        const fileops::HeldFile held(database);
        // Another program may write to the file (it is plain SQLite): from
        // the count of the rows until the copy has replaced the file, no
        // other writer may commit, or its write would be lost with the old
        // file. A write transaction that is never used holds them off; a
        // vacuum cannot run inside one, so it is held by a connection of its own.
        Database guard(database);
        guard.exec(u"BEGIN IMMEDIATE"_s);
        const FreeSpace space = ReadFreeSpace(guard);
        switch (ChooseCompaction(space)) {
        case Compaction::Unneeded:
            KeepExitCopy(files, held, now, result);
            if (!proceed(CompactionStep::BackupCopied))
                return result;
            result.compacted = true;
            result.how = Compaction::Unneeded;
            break;
        case Compaction::InPlace:
            CompactInPlace(guard, space, files, held, now, proceed, result);
            if (!result.compacted)
                return result;
            break;
        case Compaction::None:
        case Compaction::Rewritten:
            rewriting = true;
            break;
        }
        if (!rewriting) {
            if (result.backupError.isEmpty())
                PruneOldBackups(files, now, result);
            return result;
        }

        Contents expected;
        {
            Database live(database);
            // VACUUM INTO syncs its output as the source connection would;
            // flushing once at the end below is enough.
            live.exec(u"PRAGMA synchronous = OFF"_s);
            // Taken by VACUUM INTO's output, not by this file: it needs no
            // rewrite again for that. Only a file without the setting is
            // asked, as changing another one writes to it at once.
            if (space.autoVacuum == 0)
                live.exec(u"PRAGMA auto_vacuum = INCREMENTAL"_s);
            expected = ReadContents(live);
            live.vacuumInto(temp);
        }
        if (!proceed(CompactionStep::Written))
            return result;

        fileops::syncFile(temp);
        if (!proceed(CompactionStep::Synced))
            return result;

        {
            Database copy(temp, Database::OpenMode::ReadOnly);
            proveSound(copy, DamageCheck::Full);
            if (ReadContents(copy) != expected)
                throw DbError(SQLITE_CORRUPT, SQLITE_CORRUPT,
                              u"The compacted copy %1 does not hold every row"_s.arg(temp));
        }
        if (!proceed(CompactionStep::Verified))
            return result;

        // A journal beside the database would be played back into the copy.
        if (fileops::hasJournal(database))
            throw DbError(SQLITE_BUSY, SQLITE_BUSY, u"%1 still has a journal; it is left uncompacted"_s.arg(database));
        KeepBackupBeforeReplacing(files, now, result);
        if (!proceed(CompactionStep::BackedUp))
            return result;

        fileops::rename(temp, database);
        result.compacted = true;
        result.how = Compaction::Rewritten;
        result.pagesReclaimed = space.freePages;
        fileops::syncDirectoryOf(database);
        if (!proceed(CompactionStep::Replaced))
            return result;
        if (result.backupError.isEmpty())
            PruneOldBackups(files, now, result);
    } catch (const DbError &e) {
        if (!result.compacted && rewriting) {
            fileops::removeDatabaseQuietly(temp);
            removeBackupsOfTheLiveFile(files);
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
        qCWarning(lcFiles).noquote() << u"Exit compaction failed, %1 is kept as it was: %2 (engine code %3)"_s
                                            .arg(name, result.error)
                                            .arg(result.errorCode);
    } else if (result.compacted) {
        const qint64 sizeAfter = QFileInfo(database).size();
        qCInfo(lcFiles).noquote() << u"Exit compaction done: %1 went from %2 to %3 bytes, %4 reclaimed"_s.arg(name)
                                         .arg(sizeBefore)
                                         .arg(sizeAfter)
                                         .arg(sizeBefore - sizeAfter);
    } else if (skipped) {
        qCInfo(lcFiles).noquote()
            << u"Exit compaction skipped: %1 was rebuilt in this run and is compacted at the next exit"_s.arg(name);
    } else {
        qCInfo(lcFiles).noquote() << u"Exit compaction stopped before %1 was replaced"_s.arg(name);
    }
    if (!result.backup.isEmpty())
        qCInfo(lcFiles).noquote() << u"Backup kept at exit: %1"_s.arg(QDir::toNativeSeparators(result.backup));
    if (!result.keptDamaged.isEmpty())
        qCInfo(lcFiles).noquote() << u"The file damaged before this run's repair is kept as %1"_s.arg(
            QDir::toNativeSeparators(result.keptDamaged));
    if (!result.backupError.isEmpty())
        qCWarning(lcFiles).noquote() << u"Backups at exit: %1"_s.arg(result.backupError);
}

} // namespace

CompactionResult compactAtExit(Database &db, const DataFiles &files,
                               const std::function<bool(CompactionStep)> &continueAfter, RepairCopy repairCopy)
{
    const qint64 sizeBefore = QFileInfo(files.database()).size();
    bool skipped = false;
    const CompactionResult result = Compact(db, files, continueAfter, repairCopy, skipped);
    LogCompaction(result, files.database(), sizeBefore, skipped);
    return result;
}

} // namespace tovaro
