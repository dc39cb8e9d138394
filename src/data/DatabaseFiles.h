#pragma once

#include "data/Database.h"
#include "data/DbError.h"

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tovaro {

// The files of the data folder.
class DataFiles
{
public:
    explicit DataFiles(const QString &dataDir);
    // The files that work on the database at `database` in place, beside it.
    static DataFiles beside(const QString &database);

    QString dataDir() const { return m_dir; }
    QString database() const;      // Tovaro.Mdb
    QString backup() const;        // Tovaro.Bak, the copy taken before a repair
    QString upgradeBackup() const; // Tovaro.Pre16.Bak, the copy taken before an upgrade
    QString damagedCopy() const;   // Tovaro.Damaged.Bak, the copy taken before a repair when Tovaro.Bak is in use
    QString compacting() const;    // the compacted copy written at exit before it replaces the database
    QString lockFile() const;      // Tovaro.Lock
    QString exitMarker() const;    // Tovaro.Exiting, held while the Tovaro holding the lock ends

private:
    QString m_dir;
    QString m_database;
};

class InstanceLock;

// The file opens as a database but holds none of Tovaro's tables.
class NotTovaroDatabase : public DbError
{
public:
    using DbError::DbError;
};

// How much of the file openCheckedDatabase reads to prove it sound.
enum class DamageCheck {
    Full,   // every page (PRAGMA quick_check)
    Schema, // the header, the schema and the tables only: finds a garbage or truncated file, not a damaged page
};

// Opens an existing file read-write and proves it sound. Throws DbError with
// the engine's codes for a damaged file (a failed page check is SQLITE_CORRUPT
// carrying the check's findings), and NotTovaroDatabase when the file is sound
// but holds no Tovaro tables.
Database openCheckedDatabase(const QString &path, DamageCheck check = DamageCheck::Full);

// The damage check worth its time at start-up: every page after a run that
// did not end normally (its lock was left behind), and for a file small
// enough to read at once; else the schema only, as a normal exit left the file
// sound. Call it after lock.tryLock() succeeded.
DamageCheck startUpDamageCheck(const DataFiles &files, const InstanceLock &lock);

// Copies a database file to dest, replacing an older copy. A rollback journal
// or write-ahead log of the source is copied to dest's matching name, so that
// the copy holds what the journal holds; a journal of the older copy is removed.
// A copy that fails part way is removed with what it wrote.
void copyDatabaseFile(const QString &source, const QString &dest);

// Copies an open database to dest through the engine, replacing an older copy
// only once the new one is complete and on disk.
void copyOpenDatabase(Database &db, const QString &dest);

struct RepairReport
{
    qint64 rowsSaved = 0;      // rows in the rebuilt file
    qint64 orphansDropped = 0; // link rows dropped because a record they name was lost
    // Tables that lost rows: they could not be read to the end, or held rows
    // that break their own rules; "sqlite_master" when the schema was damaged.
    QStringList damagedTables;
};

// Rebuilds the damaged database at path from everything that can still be
// read, keeping the file's own layout and record numbers, and puts the new
// file in place of the old one. The old file's journal is removed, so take a
// copy with copyDatabaseFile first. Throws DbError, leaving every file as it
// was, when nothing can be read or the rebuilt file cannot be written.
RepairReport repairDatabase(const QString &path);

// The file exists and is a sound Tovaro database. A journal of it is played
// back into a copy for the check, so that the file stays as it is.
bool isSoundTovaroDatabase(const QString &path);

// At start-up, for a database that failed its check: keeps a copy of the
// damaged file and repairs it. A Tovaro.Bak that may be a sound database is
// never replaced by that copy, which then goes to Tovaro.Damaged.Bak; of the
// repaired file and a sound Tovaro.Bak, the one holding more rows becomes the
// database, and Tovaro.Bak stays as it is.
struct StartUpRepair
{
    enum class Outcome {
        Failed,     // nothing usable; Tovaro.Mdb is as it was
        Repaired,   // Tovaro.Mdb is the repaired file
        FromBackup, // Tovaro.Mdb is a copy of Tovaro.Bak
    };
    Outcome outcome = Outcome::Failed;
    QString damagedCopy;                // where the damaged file was kept; empty when no copy was made
    std::optional<qint64> backupRows;   // rows of Tovaro.Bak when it is a sound Tovaro database
    std::optional<RepairReport> repair; // when the repair got through
    std::optional<DbError> error;       // the first thing that failed
};
StartUpRepair RepairAtStartUp(const DataFiles &files);

// At start-up, before anything opens the database: puts the data back under
// its own name when an interrupted exit, repair or upgrade left it only under
// another one, and removes what such an interruption left beside a database.
// Never removes the only copy of the data. A lone backup that is not a sound
// Tovaro database is kept as it is (KeptBackup), so that a new database can be
// made. A lone copy of an exit or an upgrade that is not sound takes the
// database's name to be repaired (Salvaging...), or, when no Tovaro table of
// it can be read, goes among the backups (KeptUnfinished).
enum class Recovery {
    Nothing,
    RestoredBackup,
    RestoredCompacted,
    KeptBackup,
    RestoredUpgradeBackup,
    SalvagingCompacted,
    SalvagingUpgradeBackup,
    KeptUnfinished,
};
Recovery recoverDatabaseFile(const DataFiles &files);

// The steps of the exit. A file that is rewritten goes through the first five,
// one compacted in place through the last three, one without free pages
// through the last alone.
enum class CompactionStep {
    Written,
    Synced,
    Verified,
    BackedUp,
    Replaced,
    Reclaimed,    // in place: the free pages are gone, not yet committed; a kill leaves a hot journal
    Committed,    // in place: the file holds no free pages
    BackupCopied, // in place, or without free pages: the backup is kept, when one is
};
// How the exit left the file.
enum class Compaction {
    None,      // not compacted (failed, stopped, or skipped after a repair)
    Unneeded,  // the file held no free pages, and too little room in its pages for a rewrite
    InPlace,   // free pages given back in the file itself
    Rewritten, // replaced by a compacted copy
};
struct CompactionResult
{
    bool compacted = false; // the file holds no free pages now
    Compaction how = Compaction::None;
    qint64 pagesReclaimed = 0;  // free pages the file held before
    bool backupRemoved = false; // the pre-repair copy has left the folder, for keptDamaged
    QString error;              // empty when nothing failed; the database then is as it was
    int errorCode = 0;          // the engine's code of the failure
    QString backup;             // the file kept in the backups folder; empty when none was kept
    QString keptDamaged;        // where the pre-repair copy is kept now
    QString backupError;        // why no backup was kept, or old ones could not be removed; nothing was lost
};
enum class RepairCopy { remove, Keep };
// At exit: closes db and compacts the database file. A file set up to give
// back free pages in place (auto_vacuum incremental, as every new file is)
// does so in the engine's own transaction, and one without free pages is left
// as it is; a file not set up for it, or of which a fifth or more could be
// given back (mostly room in half-empty pages, which only a rewrite packs), is
// rewritten into a compacted copy that replaces it and is set up for the next
// exits. A rewrite keeps the file it replaces among the backups; a file left
// in place keeps a clone or copy of itself there, unless the newest backup
// already is the file as it is. When the pre-repair backup of this run exists
// (RepairCopy::remove), it is moved among the backups instead and the database
// is left as it is; a backup kept from an earlier run stays, and the database
// is compacted as usual. Nothing that happens at any point, a crash or kill
// included, loses data. Every Statement of db must be gone; while one exists
// nothing is done and db stays open. continueAfter is called after each step;
// returning false stops right there, leaving the files as a killed process
// would, except that a stop at Reclaimed rolls the transaction back, as the
// next start does after a kill.
CompactionResult compactAtExit(Database &db, const DataFiles &files,
                               const std::function<bool(CompactionStep)> &continueAfter = {},
                               RepairCopy repairCopy = RepairCopy::remove);

// One program per data folder. The lock is held until destruction; a lock
// left by a process that no longer runs is cleared, one held by a running
// instance never, however old.
class InstanceLock
{
public:
    explicit InstanceLock(const QString &dataDir);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Does not wait for another instance.
    bool tryLock();
    // After tryLock succeeded: the lock of an earlier run was still there, so
    // that run did not end normally.
    bool previousRunEndedUncleanly() const { return m_clearedStaleLock; }

    // While the lock is held: tells every other instance that this one is
    // ending, until the lock is gone. The system drops the mark with the
    // process, so a killed instance leaves none that counts.
    void markExiting();

    // After tryLock failed: why.
    enum class Failure {
        None,
        HeldByAnother,
        HeldByExiting, // the instance that holds it is ending: the lock is free soon
        FolderNotWritable,
    };
    Failure failure() const { return m_failure; }
    // For FolderNotWritable, the system's words for the cause ("Read-only file system").
    QString failureCause() const { return m_cause; }

private:
    bool exitMarked() const;

    QLockFile m_lock;
    QString m_exitMarker;
    int m_exitMarkerFd = -1;
    bool m_clearedStaleLock = false;
    Failure m_failure = Failure::None;
    QString m_cause;
};

} // namespace tovaro
