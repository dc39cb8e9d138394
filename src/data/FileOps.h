#pragma once

#include <QString>
#include <QStringList>

// File steps for the database's lifecycle, durable where it matters. Every
// failure is thrown as DbError (SQLITE_IOERR) naming the file and the cause.
namespace tovaro::fileops {

// The engine's sidecars that hold data belonging to a database file.
const QStringList &JournalSuffixes();
// Every sidecar the engine may leave, the shared-memory index included.
const QStringList &SidecarSuffixes();

bool Exists(const QString &path);
// Something is at path (after following links) that is not a regular file:
// a folder, a named pipe, a device. The engine would block or fail on it.
bool IsOtherThanFile(const QString &path);
bool HasJournal(const QString &dbPath);

// Removes a file if it exists.
void Remove(const QString &path);
// Removes a database file, then its sidecars, so that a sidecar is never left
// beside a file that it does not belong to.
void RemoveDatabase(const QString &dbPath);
// As RemoveDatabase, for clean-up after a failure: errors are ignored.
void RemoveDatabaseQuietly(const QString &dbPath) noexcept;

// Writes a copy of source at dest (replacing it) and flushes it to disk. When
// that fails, dest is removed again.
void CopyFile(const QString &source, const QString &dest);
void SyncFile(const QString &path);
void SyncDirectoryOf(const QString &path);
// Empty when a file can be created and written in the folder; else the
// system's words for why not ("No space left on device").
QString WhyNotWritable(const QString &folder);
// rename(2): atomically replaces an existing target.
void Rename(const QString &from, const QString &to);
// Creates a folder unless it exists.
void MakeDirectory(const QString &path);
// Gives the file a second name at dest, which must not exist; where the file
// system cannot do that (another file system, no hard links), writes a copy.
// True when a link was made. A copy is written as dest + PartialCopySuffix()
// and renamed when complete.
bool LinkOrCopy(const QString &source, const QString &dest);
QString PartialCopySuffix();

} // namespace tovaro::fileops
