#include "data/Backups.h"
#include "data/DatabaseFilesPrivate.h"
#include "data/FileOps.h"
#include "data/Logging.h"
#include "fields/Tables.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace tovaro {

using namespace Qt::StringLiterals;

bool isSoundTovaroFile(const QString &path)
{
    // Read-only, so that checking changes nothing, not even a hot journal.
    try {
        Database db(path, Database::OpenMode::ReadOnly);
        proveSound(db, DamageCheck::Full);
        return true;
    } catch (const DbError &e) {
        qCInfo(lcFiles).noquote() << u"%1 is not sound: %2"_s.arg(QDir::toNativeSeparators(path), e.message());
        return false;
    }
}

namespace {

// As above for a file that may have a journal: the check plays the journal
// back into a copy, so that the file itself stays as it is.
bool IsSoundTovaroFileWithJournal(const QString &path)
{
    const QString work = repairWorkCopy(path);
    bool sound = false;
    try {
        copyDatabaseFile(path, work);
        Database db(work, Database::OpenMode::ReadWrite);
        proveSound(db, DamageCheck::Full);
        sound = true;
    } catch (const DbError &e) {
        qCInfo(lcFiles).noquote() << u"%1 is not sound: %2"_s.arg(QDir::toNativeSeparators(path), e.message());
    }
    fileops::removeDatabaseQuietly(work);
    return sound;
}

// Moves a database file and its journal to another name. The journal moves
// first: a database that appears under the new name must find its journal
// there, and an interrupted move is finished by moving again.
void MoveDatabase(const QString &from, const QString &to)
{
    for (const QString &suffix : fileops::journalSuffixes())
        if (fileops::exists(from + suffix))
            fileops::rename(from + suffix, to + suffix);
    fileops::remove(from + u"-shm"_s);
    fileops::remove(to + u"-shm"_s);
    fileops::rename(from, to);
    fileops::syncDirectoryOf(to);
}

// A journal whose database is gone belongs to nothing; beside a database that
// later takes that name it would be played back into it.
void RemoveOrphanedSidecars(const QString &dbPath)
{
    for (const QString &suffix : fileops::sidecarSuffixes())
        fileops::remove(dbPath + suffix);
}

// Whether the repair may find rows in a file that does not check as sound: a
// garbage file, or one whose readable schema names none of Tovaro's tables
// (what an interrupted compaction can leave), holds none it could read.
bool MayHoldTovaroRows(const QString &path)
{
    try {
        Database db(path, Database::OpenMode::ReadOnly);
        Statement stmt = db.prepare(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s);
        while (stmt.next())
            if (findTable(stmt.value(0).toString()))
                return true;
        return false;
    } catch (const DbError &e) {
        return e.code() != SQLITE_NOTADB;
    }
}

// The database is gone and a copy of it is all there is: a sound copy takes
// the database's name; one that is not sound takes it too, so that start-up
// repairs it; one that the repair could not read either is kept among the
// backups. None is ever removed.
std::optional<Recovery> RecoverLoneCopy(const DataFiles &files)
{
    struct Copy
    {
        QString path;
        Recovery restored, salvaging;
    };
    const Copy copies[] = {
        {files.compacting(), Recovery::RestoredCompacted, Recovery::SalvagingCompacted},
        {files.upgradeBackup(), Recovery::RestoredUpgradeBackup, Recovery::SalvagingUpgradeBackup},
    };
    for (const Copy &copy : copies) {
        if (!fileops::exists(copy.path))
            continue;
        if (isSoundTovaroFile(copy.path)) {
            MoveDatabase(copy.path, files.database());
            return copy.restored;
        }
        if (MayHoldTovaroRows(copy.path)) {
            MoveDatabase(copy.path, files.database());
            return copy.salvaging;
        }
        moveIntoBackups(files, copy.path, BackupKind::Unfinished, QDateTime::currentDateTime());
        return Recovery::KeptUnfinished;
    }
    return std::nullopt;
}

} // namespace

DataFiles::DataFiles(const QString &dataDir)
    : m_dir(dataDir)
    , m_database(QDir(dataDir).filePath(u"Tovaro.Mdb"_s))
{
}

DataFiles DataFiles::beside(const QString &database)
{
    DataFiles files(QFileInfo(database).absolutePath());
    files.m_database = QFileInfo(database).absoluteFilePath();
    return files;
}

QString DataFiles::database() const
{
    return m_database;
}

QString DataFiles::backup() const
{
    return QDir(m_dir).filePath(u"Tovaro.Bak"_s);
}

QString DataFiles::upgradeBackup() const
{
    return QDir(m_dir).filePath(u"Tovaro.Pre16.Bak"_s);
}

QString DataFiles::damagedCopy() const
{
    return QDir(m_dir).filePath(u"Tovaro.Damaged.Bak"_s);
}

QString DataFiles::compacting() const
{
    return QDir(m_dir).filePath(u"Tovaro.Compact.tmp"_s);
}

QString DataFiles::lockFile() const
{
    return QDir(m_dir).filePath(u"Tovaro.Lock"_s);
}

QString DataFiles::exitMarker() const
{
    return QDir(m_dir).filePath(u"Tovaro.Exiting"_s);
}

bool isSoundTovaroDatabase(const QString &path)
{
    return fileops::exists(path) && IsSoundTovaroFileWithJournal(path);
}

Recovery recoverDatabaseFile(const DataFiles &files)
{
    const QString database = files.database();
    if (fileops::exists(database)) {
        // The database is the authority; these are leftovers of an exit or a
        // repair that did not finish.
        fileops::removeDatabase(files.compacting());
        fileops::removeDatabase(repairResult(database));
        fileops::removeDatabase(repairWorkCopy(database));
        fileops::removeDatabase(restoreWorkCopy(files));
        removeBackupsOfTheLiveFile(files);
        return Recovery::Nothing;
    }
    const bool backup = fileops::exists(files.backup());
    // A journal left under the database's name is the backup's own when an
    // earlier restore was interrupted after moving it, so it stays, and
    // without it the backup cannot be checked.
    if (backup && (fileops::hasJournal(database) || IsSoundTovaroFileWithJournal(files.backup()))) {
        MoveDatabase(files.backup(), database);
        return Recovery::RestoredBackup;
    }
    // Otherwise the backup is the copy of a file that could not be repaired:
    // restored, it would fail again at every start. It stays as it is.
    RemoveOrphanedSidecars(database);
    if (const std::optional<Recovery> lone = RecoverLoneCopy(files))
        return *lone;
    return backup ? Recovery::KeptBackup : Recovery::Nothing;
}

InstanceLock::InstanceLock(const QString &dataDir)
    : m_lock(DataFiles(dataDir).lockFile())
    , m_exitMarker(DataFiles(dataDir).exitMarker())
{
    // Never stale by age: only a lock whose process is gone may be taken over.
    m_lock.setStaleLockTime(0);
}

InstanceLock::~InstanceLock()
{
    // The lock goes before the mark: an instance that finds the lock held
    // and no mark takes the holder for one that runs on.
    m_lock.unlock();
    if (m_exitMarkerFd >= 0) {
        ::unlink(QFile::encodeName(m_exitMarker).constData());
        ::close(m_exitMarkerFd);
    }
}

bool InstanceLock::tryLock()
{
    if (m_lock.isLocked())
        return true;
    m_failure = Failure::None;
    m_cause.clear();
    // A second look, for a holder that ended between the first and the look
    // at its mark.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool leftBehind = fileops::exists(m_lock.fileName());
        if (m_lock.tryLock(0)) {
            m_clearedStaleLock = leftBehind;
            // Only a holder of the lock marks it: a mark found now is stale.
            if (!exitMarked())
                ::unlink(QFile::encodeName(m_exitMarker).constData());
            return true;
        }
        if (m_lock.error() != QLockFile::LockFailedError)
            break;
        if (exitMarked()) {
            m_failure = Failure::HeldByExiting;
            return false;
        }
    }
    // A lock file that cannot be made, or a stale one that cannot be
    // removed, says nothing about another instance.
    qint64 holder = 0;
    QString host, application;
    const bool held = m_lock.error() == QLockFile::LockFailedError && m_lock.getLockInfo(&holder, &host, &application)
                      && holder > 0 && (::kill(static_cast<pid_t>(holder), 0) == 0 || errno == EPERM);
    if (held) {
        m_failure = Failure::HeldByAnother;
        return false;
    }
    m_cause = fileops::whyNotWritable(QFileInfo(m_lock.fileName()).absolutePath());
    m_failure = m_cause.isEmpty() && m_lock.error() == QLockFile::LockFailedError ? Failure::HeldByAnother
                                                                                  : Failure::FolderNotWritable;
    if (m_failure == Failure::FolderNotWritable && m_cause.isEmpty())
        m_cause = u"the lock file %1 cannot be made"_s.arg(QFileInfo(m_lock.fileName()).fileName());
    return false;
}

void InstanceLock::markExiting()
{
    if (!m_lock.isLocked() || m_exitMarkerFd >= 0)
        return;
    // The system's own file lock says that the mark is held; it goes with
    // the process, however that ends.
    const int fd = ::open(QFile::encodeName(m_exitMarker).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another start then says that Tovaro is running, as it would without the mark.
        qCWarning(lcFiles).noquote() << u"The mark of the ending Tovaro %1 cannot be made: %2"_s.arg(
            QDir::toNativeSeparators(m_exitMarker), QString::fromLocal8Bit(strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return;
    }
    m_exitMarkerFd = fd;
}

bool InstanceLock::exitMarked() const
{
    const int fd = ::open(QFile::encodeName(m_exitMarker).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace tovaro
