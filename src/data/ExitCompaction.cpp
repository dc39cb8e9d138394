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
    qint64 pageSize = 0;
};

FreeSpace ReadFreeSpace(Database &db)
{
    return {db.scalar(u"PRAGMA auto_vacuum"_s).toLongLong(), db.scalar(u"PRAGMA page_count"_s).toLongLong(),
            db.scalar(u"PRAGMA freelist_count"_s).toLongLong(), db.scalar(u"PRAGMA page_size"_s).toLongLong()};
}

constexpr qint64 IncrementalVacuum = 2;

quint32 BigEndian(const QByteArray &bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

// The unused bytes of a table or index page: the gap between its cell
// pointers and its cells, its free blocks and its fragments.
qint64 UnusedInPage(const QByteArray &page)
{
    const quint8 type = quint8(page.at(0));
    const bool leaf = type == 0x0A || type == 0x0D;
    if (!leaf && type != 0x02 && type != 0x05)
        return 0;
    const qint64 headerEnd = (leaf ? 8 : 12) + 2 * qint64(BigEndian(page, 3, 2));
    const qint64 contentStart = BigEndian(page, 5, 2) ? BigEndian(page, 5, 2) : 65536;
    qint64 unused = std::max<qint64>(0, contentStart - headerEnd) + quint8(page.at(7));
    for (qint64 block = BigEndian(page, 1, 2), hops = 0; block != 0 && block + 4 <= page.size() && hops < 1000;
         ++hops) {
        unused += BigEndian(page, block + 2, 2);
        block = BigEndian(page, block, 2);
    }
    return std::min<qint64>(unused, page.size());
}

// The share of the file a rewrite could give back, estimated: its free pages,
// and the unused room inside the pages of its tables and indexes, which a
// rewrite packs and giving pages back in place does not (rows deleted here and
// there leave pages half empty without freeing any). The room is measured on
// evenly spread pages, their kind read from the file's own page map; the
// guard holds off every writer while they are read.
double ReclaimableShare(const fileops::HeldFile &held, const FreeSpace &space)
{
    constexpr qint64 Samples = 256;
    const QByteArray reserved = held.read(20, 1);
    const qint64 entriesPerMap = (space.pageSize - (reserved.isEmpty() ? 0 : quint8(reserved.at(0)))) / 5;
    QMap<qint64, QByteArray> maps;
    qint64 sampled = 0, unused = 0;
    const qint64 step = std::max<qint64>(1, space.pages / Samples);
    for (qint64 page = 3; page <= space.pages; page += step) {
        const qint64 map = 2 + (page - 2) / (entriesPerMap + 1) * (entriesPerMap + 1);
        if (page == map)
            continue;
        if (!maps.contains(map))
            maps.insert(map, held.read((map - 1) * space.pageSize, space.pageSize));
        const QByteArray &entries = maps[map];
        const qsizetype entry = 5 * (page - map - 1);
        if (entry + 1 > entries.size())
            break;
        const quint8 kind = quint8(entries.at(entry));
        // 5 is a page of a tree below its root, 3 and 4 a row's overflow;
        // roots (1) stay however empty, free pages (2) are counted exactly.
        if (kind == 5)
            unused += UnusedInPage(held.read((page - 1) * space.pageSize, space.pageSize));
        else if (kind != 3 && kind != 4)
            continue;
        ++sampled;
    }
    const double inPages = sampled ? double(unused) / double(sampled * space.pageSize) : 0.0;
    const double free = double(space.freePages) / double(space.pages);
    return free + inPages * (1.0 - free);
}

// A file that cannot give pages back in place is rewritten (which sets it up
// for the next exits), as is one of which a fifth or more could be given
// back, mostly room inside pages that only a rewrite packs; else free pages
// go back in place, and a file without any is left as it is.
Compaction ChooseCompaction(const FreeSpace &space, const fileops::HeldFile &held)
{
    if (space.autoVacuum != IncrementalVacuum)
        return space.autoVacuum == 0 || space.freePages > 0 ? Compaction::Rewritten : Compaction::Unneeded;
    if (ReclaimableShare(held, space) >= 0.2)
        return Compaction::Rewritten;
    return space.freePages == 0 ? Compaction::Unneeded : Compaction::InPlace;
}

// The guard must hold off every writer while the copy is read.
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
bool CompactInPlace(Database &guard, const FreeSpace &space, const DataFiles &files, const fileops::HeldFile &held,
                    const QDateTime &now, const std::function<bool(CompactionStep)> &proceed, CompactionResult &result)
{
    guard.exec(u"PRAGMA incremental_vacuum"_s);
    if (const qint64 left = ReadFreeSpace(guard).freePages; left != 0)
        throw DbError(SQLITE_CORRUPT, SQLITE_CORRUPT,
                      u"%1 still holds %2 free pages after they were given back"_s.arg(files.database()).arg(left));
    if (!proceed(CompactionStep::Reclaimed))
        return false;
    guard.exec(u"COMMIT"_s);
    result.compacted = true;
    result.how = Compaction::InPlace;
    result.pagesReclaimed = space.freePages;
    if (!proceed(CompactionStep::Committed))
        return false;
    // The backup is taken of the compacted file, the smaller one, with
    // writers held off again; a writer that came first only costs the backup.
    try {
        guard.exec(u"BEGIN IMMEDIATE"_s);
    } catch (const DbError &e) {
        result.backupError = e.message();
        return true;
    }
    KeepExitCopy(files, held, now, result);
    return proceed(CompactionStep::BackupCopied);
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
        switch (ChooseCompaction(space, held)) {
        case Compaction::Unneeded:
            KeepExitCopy(files, held, now, result);
            if (!proceed(CompactionStep::BackupCopied))
                return result;
            result.compacted = true;
            result.how = Compaction::Unneeded;
            break;
        case Compaction::InPlace:
            if (!CompactInPlace(guard, space, files, held, now, proceed, result))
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
    } else if (result.how == Compaction::Rewritten) {
        const qint64 sizeAfter = QFileInfo(database).size();
        qCInfo(lcFiles).noquote() << u"Exit compaction done: %1 went from %2 to %3 bytes, %4 reclaimed"_s.arg(name)
                                         .arg(sizeBefore)
                                         .arg(sizeAfter)
                                         .arg(sizeBefore - sizeAfter);
    } else if (result.how == Compaction::InPlace) {
        const qint64 sizeAfter = QFileInfo(database).size();
        qCInfo(lcFiles).noquote()
            << u"Exit compaction done in place: %1 went from %2 to %3 bytes, %4 free pages given back"_s.arg(name)
                   .arg(sizeBefore)
                   .arg(sizeAfter)
                   .arg(result.pagesReclaimed);
    } else if (result.how == Compaction::Unneeded) {
        qCInfo(lcFiles).noquote() << u"Exit compaction not needed: %1 (%2 bytes) holds no free pages"_s.arg(name).arg(
            sizeBefore);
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
