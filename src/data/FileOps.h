#pragma once

#include <QString>
#include <QStringList>

// File steps for the database's lifecycle, durable where it matters. Every
// failure is thrown as DbError (SQLITE_IOERR) naming the file and the cause.
namespace tovaro::fileops {

// The engine's sidecars that hold data belonging to a database file.
const QStringList &journalSuffixes();
// Every sidecar the engine may leave, the shared-memory index included.
const QStringList &sidecarSuffixes();

bool exists(const QString &path);
// Something is at path (after following links) that is not a regular file:
// a folder, a named pipe, a device. The engine would block or fail on it.
bool isOtherThanFile(const QString &path);
bool hasJournal(const QString &dbPath);

// Removes a file if it exists.
void remove(const QString &path);
// Removes a database file, then its sidecars, so that a sidecar is never left
// beside a file that it does not belong to.
void removeDatabase(const QString &dbPath);
// As removeDatabase, for clean-up after a failure: errors are ignored.
void removeDatabaseQuietly(const QString &dbPath) noexcept;

// Writes a copy of source at dest (replacing it) and flushes it to disk. When
// that fails, dest is removed again.
void copyFile(const QString &source, const QString &dest);
void syncFile(const QString &path);
void syncDirectoryOf(const QString &path);
// Empty when a file can be created and written in the folder; else the
// system's words for why not ("No space left on device").
QString whyNotWritable(const QString &folder);
// rename(2): atomically replaces an existing target.
void rename(const QString &from, const QString &to);
// Creates a folder unless it exists.
void makeDirectory(const QString &path);
// Gives the file a second name at dest, which must not exist; where the file
// system cannot do that (another file system, no hard links), writes a copy.
// True when a link was made. A copy is written as dest + partialCopySuffix()
// and renamed when complete.
bool linkOrCopy(const QString &source, const QString &dest);
QString partialCopySuffix();

// A file kept open for as long as the object lives. Closing any descriptor
// of a file drops every lock the process holds on it, the engine's too: open
// it before the engine's connections and let it go after they are closed.
class HeldFile
{
public:
    explicit HeldFile(const QString &path);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    QString path() const { return m_path; }
    qint64 size() const;
    // Up to size bytes from offset; fewer at the end of the file.
    QByteArray read(qint64 offset, qint64 size) const;

private:
    friend bool cloneOrCopy(const HeldFile &source, const QString &dest);
    QString m_path;
    int m_fd = -1;
};

// Writes dest (which must not exist) as a clone of the held file that shares
// its blocks until either changes, where the file system can (a reflink), else
// as a copy; flushed to disk, written as dest + partialCopySuffix() and renamed
// when complete. True when it is a clone.
bool cloneOrCopy(const HeldFile &source, const QString &dest);

} // namespace tovaro::fileops
