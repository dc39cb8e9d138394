/*
 * Wraps Linux file calls and turns their failures into DbError with the SQLITE_IOERR code, the
 * path and the system's error text. linkOrCopy and cloneOrCopy write under a partial name, flush,
 * close and only then rename, so the final name never shows a half-written copy. Small guard
 * objects close descriptors and unlink unfinished output when an exception leaves a function. A
 * rename is made durable by syncDirectoryOf, which callers run themselves. HeldFile reads through
 * one descriptor, so it stays with the file it opened even when another takes over the path.
 */
#include "data/FileOps.h"

#include "data/DbError.h"
#include "data/Logging.h"

#include <sqlite3.h>

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tovaro::fileops {

namespace {

[[noreturn]] void fail(const QString &what, const QString &path, int error)
{
    throw DbError(SQLITE_IOERR, SQLITE_IOERR,
                  u"%1 %2: %3"_s.arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

// Closes a descriptor on every path out of a function.
class Fd
{
public:
    Fd(const QString &path, int flags, mode_t mode = 0)
        : m_fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, mode))
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    // Reports a failed close: on some file systems that is where a write error shows.
    int release()
    {
        const int rc = ::close(m_fd);
        // Cleared even when close fails: Linux has freed the number by then, and a second close
        // from the destructor could hit an unrelated file.
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

void syncPath(const QString &path, int flags, const QString &what)
{
    Fd fd(path, flags);
    if (!fd.ok())
        fail(u"Cannot open"_s, path, errno);
    if (::fsync(fd.get()) != 0)
        fail(what, path, errno);
}

} // namespace

// The files that can hold changes to play back. The -shm index holds none, so it appears only in
// sidecarSuffixes, which is used for deleting.
const QStringList &journalSuffixes()
{
    static const QStringList suffixes{u"-journal"_s, u"-wal"_s};
    return suffixes;
}

const QStringList &sidecarSuffixes()
{
    static const QStringList suffixes{u"-journal"_s, u"-wal"_s, u"-shm"_s};
    return suffixes;
}

QString partialCopySuffix()
{
    return u".part"_s;
}

bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

// Follows symbolic links. A path that is missing or cannot be examined gives false, so false does
// not prove that a file is there.
bool isOtherThanFile(const QString &path)
{
    struct stat info
    {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

bool hasJournal(const QString &dbPath)
{
    for (const QString &suffix : journalSuffixes())
        if (exists(dbPath + suffix))
            return true;
    return false;
}

void remove(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        fail(u"Cannot delete"_s, path, errno);
}

void removeDatabase(const QString &dbPath)
{
    // The database goes first: without its journal, a database cut off in mid-transaction could no
    // longer be rolled back. The first failure stops the rest, and a repeated call passes over
    // what is already gone.
    remove(dbPath);
    for (const QString &suffix : sidecarSuffixes())
        remove(dbPath + suffix);
}

// For cleanup inside error handlers, where a second exception would hide the first.
void removeDatabaseQuietly(const QString &dbPath) noexcept
{
    try {
        removeDatabase(dbPath);
    } catch (const DbError &e) {
        qCInfo(lcFiles).noquote() << u"Left in place: %1"_s.arg(e.message());
    }
}

namespace {

// Removes a file written in part unless the copy got through: a partial copy
// of a database can later look like a sound one.
class PartialFile
{
public:
    explicit PartialFile(const QString &path)
        : m_path(path)
    {
    }
    ~PartialFile()
    {
        if (!m_done)
            ::unlink(QFile::encodeName(m_path).constData());
    }
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    void done() { m_done = true; }

private:
    QString m_path;
    bool m_done = false;
};

} // namespace

void copyFile(const QString &source, const QString &dest)
{
    // Without O_NONBLOCK a named pipe would block the open until a writer came.
    Fd in(source, O_RDONLY | O_NONBLOCK);
    if (!in.ok())
        fail(u"Cannot open"_s, source, errno);
    // A pipe or a device may never end: only a file has a size to copy.
    struct stat status;
    if (::fstat(in.get(), &status) != 0)
        fail(u"Cannot read"_s, source, errno);
    if (!S_ISREG(status.st_mode))
        throw DbError(SQLITE_IOERR, SQLITE_IOERR, u"Cannot copy %1: it is not a file"_s.arg(source));
    Fd out(dest, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!out.ok())
        fail(u"Cannot create"_s, dest, errno);
    // Made only once the open has succeeded, so a destination that could not be opened is not
    // deleted. From here on, each throw removes the output.
    PartialFile partial(dest);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(u"Cannot read"_s, source, errno);
        }
        // A write may take fewer bytes than asked: with 100 read and 60 written, the next call
        // starts at byte 60 and asks for 40.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.get(), buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            // Nothing written and no error: retrying would never end.
            if (put <= 0)
                fail(u"Cannot write"_s, dest, put < 0 ? errno : ENOSPC);
            done += put;
        }
    }
    if (::fsync(out.get()) != 0)
        fail(u"Cannot flush"_s, dest, errno);
    if (out.release() != 0)
        fail(u"Cannot write"_s, dest, errno);
    partial.done();
}

void syncFile(const QString &path)
{
    syncPath(path, O_RDONLY, u"Cannot flush"_s);
}

void syncDirectoryOf(const QString &path)
{
    syncPath(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY, u"Cannot flush the folder"_s);
}

// Tries a real write instead of reading permission bits. An empty result means writable, otherwise
// it is the reason. The process id and O_EXCL keep the probe from touching a file that is already
// there.
QString whyNotWritable(const QString &folder)
{
    const QString probe = folder + u"/.Tovaro.probe.%1"_s.arg(::getpid());
    const QByteArray name = QFile::encodeName(probe);
    int error = 0;
    {
        Fd fd(probe, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (!fd.ok()) {
            error = errno;
        } else {
            // A full disk still lets a file be made; writing into it fails.
            const std::vector<char> page(4096, 0);
            // A short write sets no errno. With 1000 of 4096 bytes written it stays 0, and the
            // result is reported as a full disk.
            errno = 0;
            if (::write(fd.get(), page.data(), page.size()) != static_cast<ssize_t>(page.size()))
                error = errno ? errno : ENOSPC;
            else if (::fsync(fd.get()) != 0)
                error = errno;
            ::unlink(name.constData());
        }
    }
    return error ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}

// Replaces an existing target in one step, so callers that must not overwrite check for it first.
// Both paths must be on one file system.
void rename(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(u"Cannot rename %1 to"_s.arg(from), to, errno);
}

void makeDirectory(const QString &path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0 && errno != EEXIST)
        fail(u"Cannot create the folder"_s, path, errno);
}

// True means both names share one file, so later writes in place through either name show in both;
// false means an independent copy was made.
bool linkOrCopy(const QString &source, const QString &dest)
{
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(dest).constData()) == 0)
        return true;
    const int error = errno;
    // These errors say that a link is impossible here, not that the source or destination is bad,
    // so a copy can still work. An existing destination gives EEXIST and is thrown.
    if (error != EXDEV && error != EPERM && error != EOPNOTSUPP && error != EMLINK && error != ENOSYS)
        fail(u"Cannot link %1 to"_s.arg(source), dest, error);
    // Checked again because an error such as EXDEV says nothing about the destination, and the
    // rename below would silently replace it.
    if (exists(dest))
        fail(u"Cannot copy %1 to"_s.arg(source), dest, EEXIST);
    // Written under another name, so that a copy cut short never looks whole.
    const QString part = dest + partialCopySuffix();
    try {
        copyFile(source, part);
        rename(part, dest);
    } catch (const DbError &) {
        ::unlink(QFile::encodeName(part).constData());
        throw;
    }
    return false;
}

HeldFile::HeldFile(const QString &path)
    : m_path(path)
    , m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
{
    if (m_fd < 0)
        fail(u"Cannot open"_s, path, errno);
}

// Closing any descriptor of a file drops the POSIX locks this process holds on it, SQLite's
// included. The object must therefore outlive every connection to the same file.
HeldFile::~HeldFile()
{
    ::close(m_fd);
}

qint64 HeldFile::size() const
{
    struct stat status
    {};
    if (::fstat(m_fd, &status) != 0)
        fail(u"Cannot read"_s, m_path, errno);
    return status.st_size;
}

// Leaves the descriptor's position alone. Past the end the result is shorter, not an error: 16
// bytes asked at offset 96 of a 100-byte file give 4. Callers check the size before indexing.
QByteArray HeldFile::read(qint64 offset, qint64 size) const
{
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(m_fd, bytes.data() + done, static_cast<size_t>(size - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(u"Cannot read"_s, m_path, errno);
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

namespace {

void CopyBytes(int in, int out, const QString &source, const QString &dest)
{
    // In the kernel where it can; the plain loop where it cannot (another
    // file system on an older kernel).
    for (;;) {
        // Null offsets make the kernel advance both descriptors, so if a later call fails, the
        // plain loop continues where this one stopped instead of starting over.
        const ssize_t put = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (put == 0)
            return;
        if (put > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            fail(u"Cannot copy %1 to"_s.arg(source), dest, errno);
        break;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            return;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(u"Cannot read"_s, source, errno);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                fail(u"Cannot write"_s, dest, put < 0 ? errno : ENOSPC);
            done += put;
        }
    }
}

} // namespace

bool cloneOrCopy(const HeldFile &source, const QString &dest)
{
    if (exists(dest))
        fail(u"Cannot copy %1 to"_s.arg(source.path()), dest, EEXIST);
    const QString part = dest + partialCopySuffix();
    bool cloned = false;
    {
        Fd out(part, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (!out.ok())
            fail(u"Cannot create"_s, part, errno);
        PartialFile partial(part);
        // A clone shares the source's blocks until either file changes, so it costs little time or
        // space. Any failure falls back to copying bytes and is not reported.
        cloned = ::ioctl(out.get(), FICLONE, source.m_fd) == 0;
        if (!cloned) {
            // The descriptor is shared with nothing: reading from its start is safe.
            if (::lseek(source.m_fd, 0, SEEK_SET) != 0)
                fail(u"Cannot read"_s, source.path(), errno);
            CopyBytes(source.m_fd, out.get(), source.path(), part);
        }
        if (::fsync(out.get()) != 0)
            fail(u"Cannot flush"_s, part, errno);
        if (out.release() != 0)
            fail(u"Cannot write"_s, part, errno);
        partial.done();
    }
    // The guard was released with the finished file and no longer removes it, so a failed rename
    // has to clean up here.
    try {
        rename(part, dest);
    } catch (const DbError &) {
        ::unlink(QFile::encodeName(part).constData());
        throw;
    }
    return cloned;
}

} // namespace tovaro::fileops
