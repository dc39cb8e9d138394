#pragma once

#include "data/DatabaseFiles.h"
#include "data/FileOps.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovaro {

enum class BackupKind {
    Exit,       // the database as an exit found it, before compacting
    Damaged,    // a damaged database, kept as it was before a repair or a restore
    Unfinished, // a copy that no step of the program could read; never removed by the program
};

struct BackupName
{
    QDateTime taken;
    BackupKind kind = BackupKind::Exit;
};

// The folder "Backups" beside the database, where the exits keep the file as
// they found it.
QString backupsFolder(const DataFiles &files);

// "Tovaro 2026-12-20 081500.Mdb", "Tovaro 2026-12-20 081500 Damaged.Mdb".
QString backupFileName(const QDateTime &taken, BackupKind kind = BackupKind::Exit);
std::optional<BackupName> parseBackupFileName(const QString &fileName);

// Which backups the folder no longer keeps on `today`. Kept are the newest
// exit backup of each of the last 7 days on which the program ran and the
// newest of each of the last 4 calendar weeks; a damaged file stays as long as
// its day or week is kept. Names this program did not give, and backups dated
// after today, are never removed.
QStringList BackupsToRemove(const QStringList &fileNames, const QDate &today);

// At exit, before the compacted copy takes the database's name: the database
// file gets a second name in the folder (a copy where the file system has no
// hard links). Gives the backup's path.
QString keepExitBackup(const DataFiles &files, const QDateTime &now);

// At an exit that leaves the database in place, while no other program can
// write to it: a clone of the file where the file system can share its
// blocks, else a copy; none when the newest exit backup already is the file
// as it is. Never a second name of the live file, which the next run would
// change. Gives the backup's path, empty when none was needed; throws DbError.
QString keepExitCopy(const DataFiles &files, const fileops::HeldFile &database, const QDateTime &now);

// A kill between keepExitBackup and the rename, or a rename that failed,
// leaves a backup that is a second name of the live database: the next run's
// writes would change it. Such names are removed; the database keeps its own.
void removeBackupsOfTheLiveFile(const DataFiles &files) noexcept;

// Removes what BackupsToRemove names, with their journals. Throws DbError.
void pruneBackups(const DataFiles &files, const QDate &today);

// Moves a database file, journal first, into the folder under a name of the
// given kind. Gives the new path.
QString moveIntoBackups(const DataFiles &files, const QString &path, BackupKind kind, const QDateTime &now);

struct FoundBackup
{
    QString path;
    QDateTime taken;
};

// The newest exit backup that opens as a sound Tovaro database.
std::optional<FoundBackup> newestSoundBackup(const DataFiles &files);

// Puts a copy of the backup in place of the damaged database, which is kept
// in the folder first, journal and all. Gives the path where it was kept. A
// kill at any point leaves either the damaged database in place or the copy.
QString restoreBackup(const DataFiles &files, const QString &backup, const QDateTime &now);
// Where restoreBackup writes the copy before it takes the database's name.
QString restoreWorkCopy(const DataFiles &files);

} // namespace tovaro
