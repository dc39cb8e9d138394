/*
 * Keeps dated copies of the database in a Backups folder inside the data directory, and puts one
 * back when the live file has to be replaced. A file's name is the sole record of when it was
 * taken and of its kind, so backupFileName and parseBackupFileName must stay inverses; files whose
 * names don't parse are neither pruned as backups nor restored. Copies come in at exit or when a
 * file is moved aside, BackupsToRemove decides which have outlived their use, and
 * newestSoundBackup picks the candidate whose path restoreBackup takes. Failures in the file steps
 * travel as DbError.
 */
#include "data/Backups.h"

#include "data/DatabaseFilesPrivate.h"
#include "data/FileOps.h"

#include <sqlite3.h>

#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// Both writes and parses names. It resolves whole seconds, which is why FreeBackupPath steps by
// one second.
const QString DateFormat = u"yyyy-MM-dd HHmmss"_s;

// The leading space belongs to the suffix. The pattern in parseBackupFileName spells the same
// texts out again, so a new or changed kind needs both places.
QString KindSuffix(BackupKind kind)
{
    switch (kind) {
    case BackupKind::Exit:
        return {};
    case BackupKind::Damaged:
        return u" Damaged"_s;
    case BackupKind::Unfinished:
        return u" Unfinished"_s;
    }
    return {};
}

// The Monday of the date's week: dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday
// (3) goes back 1 - 3 = -2 days.
QDate WeekStart(const QDate &date)
{
    return date.addDays(1 - date.dayOfWeek());
}

// Two exits within one second, or a file kept at the moment of an exit's
// backup, take the next free second.
QString FreeBackupPath(const DataFiles &files, QDateTime taken, BackupKind kind)
{
    const QDir folder(backupsFolder(files));
    for (int tries = 0;; ++tries) {
        const QString path = folder.filePath(backupFileName(taken, kind));
        // A stray journal also makes a name taken, since SQLite could play it into the new file of
        // that name.
        if (!fileops::exists(path) && !fileops::hasJournal(path))
            return path;
        // Reached after 101 names, the asked second and the 100 after it, so the search can't run
        // on without end.
        if (tries == 100)
            throw DbError(SQLITE_CANTOPEN, SQLITE_CANTOPEN, u"No free name for a backup in %1"_s.arg(folder.path()));
        taken = taken.addSecs(1);
    }
}

bool IsSoundBackup(const QString &path)
{
    // A file with a journal beside it may be incomplete without it, so it is passed over before
    // its content is checked.
    return !fileops::hasJournal(path) && isSoundTovaroFile(path);
}

} // namespace

QString backupsFolder(const DataFiles &files)
{
    return QDir(files.dataDir()).filePath(u"Backups"_s);
}

QString backupFileName(const QDateTime &taken, BackupKind kind)
{
    return u"Tovaro %1%2.Mdb"_s.arg(taken.toString(DateFormat), KindSuffix(kind));
}

std::optional<BackupName> parseBackupFileName(const QString &fileName)
{
    static const QRegularExpression pattern(u"^Tovaro (\\d{4}-\\d\\d-\\d\\d \\d{6})( Damaged| Unfinished)?\\.Mdb$"_s);
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    BackupName name;
    name.taken = QDateTime::fromString(match.captured(1), DateFormat);
    // The pattern checks digits only; a month 13 or a 30 February matches it and is turned away
    // here.
    if (!name.taken.isValid())
        return std::nullopt;
    if (match.captured(2) == KindSuffix(BackupKind::Damaged))
        name.kind = BackupKind::Damaged;
    else if (match.captured(2) == KindSuffix(BackupKind::Unfinished))
        name.kind = BackupKind::Unfinished;
    return name;
}

// Works on names and a date alone and touches no file; pruneBackups does the removing.
QStringList BackupsToRemove(const QStringList &fileNames, const QDate &today)
{
    QMap<QString, BackupName> named;
    for (const QString &fileName : fileNames)
        if (const std::optional<BackupName> name = parseBackupFileName(fileName))
            named.insert(fileName, *name);

    // Days with an exit or damaged backup. A day that has only unfinished files doesn't use up one
    // of the seven kept days.
    QSet<QDate> ranOn;
    for (const BackupName &name : std::as_const(named))
        if (name.kind != BackupKind::Unfinished)
            ranOn.insert(name.taken.date());
    QList<QDate> days(ranOn.cbegin(), ranOn.cend());
    std::sort(days.begin(), days.end(), std::greater<>());
    // The seven newest days that have a backup, not the last seven calendar days, so a long pause
    // in use doesn't age out the copies from before it.
    const QSet<QDate> keptDays(days.cbegin(), days.cbegin() + std::min<qsizetype>(days.size(), 7));
    const QDate thisWeek = WeekStart(today);
    const auto inKeptWeek = [&](const QDate &date) {
        // Both ends are Mondays, so the division is exact. The week starting 21 days before this
        // one gives 3 and is kept; the one 28 days before gives 4 and is not. Later weeks come out
        // negative.
        const qint64 weeksAgo = WeekStart(date).daysTo(thisWeek) / 7;
        return weeksAgo >= 0 && weeksAgo < 4;
    };

    // The newest exit backup of each day and of each week.
    QMap<QDate, QString> newestOfDay, newestOfWeek;
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        if (it->kind != BackupKind::Exit)
            continue;
        // Each exit backup competes twice, for its day and for its week, and may win both.
        for (auto [newest, key] :
             {std::pair{&newestOfDay, it->taken.date()}, std::pair{&newestOfWeek, WeekStart(it->taken.date())}}) {
            const auto current = newest->constFind(key);
            if (current == newest->cend() || named.value(*current).taken < it->taken)
                newest->insert(key, it.key());
        }
    }

    QStringList remove;
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        const QDate date = it->taken.date();
        // Unfinished files are never removed here, nor are files dated after today, as a clock set
        // back would make them.
        if (it->kind == BackupKind::Unfinished || date > today)
            continue;
        bool keep = false;
        // Every damaged file of a kept day or week stays, while of the exit backups only the
        // newest does.
        if (it->kind == BackupKind::Damaged)
            keep = keptDays.contains(date) || inKeptWeek(date);
        else
            keep = (keptDays.contains(date) && newestOfDay.value(date) == it.key())
                   || (inKeptWeek(date) && newestOfWeek.value(WeekStart(date)) == it.key());
        if (!keep)
            remove << it.key();
    }
    return remove;
}

QString keepExitBackup(const DataFiles &files, const QDateTime &now)
{
    fileops::makeDirectory(backupsFolder(files));
    const QString path = FreeBackupPath(files, now, BackupKind::Exit);
    // No flush of its own: the flush of the database's folder after the
    // rename writes this name out with it where the file system keeps its
    // changes in order, and a backup lost in a crash loses no data.
    fileops::linkOrCopy(files.database(), path);
    // Where a link was made, this path and the database are one file until one name is replaced,
    // and a write in place would change both; removeBackupsOfTheLiveFile drops such names.
    return path;
}

namespace {

// The newest exit backup is the file as it is now: the same size and header,
// which counts every commit (in rollback journal mode, the program's own; a
// write-ahead log leaves the count alone, so such a file always differs).
bool NewestBackupIsTheFile(const DataFiles &files, const fileops::HeldFile &database)
{
    constexpr qint64 HeaderBytes = 100;
    const QByteArray header = database.read(0, HeaderBytes);
    // The size test must come first, as at() needs those bytes to exist. Bytes 18 and 19 are
    // SQLite's write and read format versions: 1 is rollback journal, 2 write-ahead log.
    if (header.size() != HeaderBytes || header.at(18) != 1 || header.at(19) != 1)
        return false;
    const QDir folder(backupsFolder(files));
    QString newest;
    QDateTime newestTaken;
    for (const QString &name : folder.entryList(QDir::Files))
        if (const std::optional<BackupName> parsed = parseBackupFileName(name);
            parsed && parsed->kind == BackupKind::Exit && (newest.isEmpty() || parsed->taken > newestTaken)) {
            newest = name;
            newestTaken = parsed->taken;
        }
    if (newest.isEmpty())
        return false;
    QFile backup(folder.filePath(newest));
    // A backup that can't be opened counts as different, so a new copy is made.
    return backup.open(QIODevice::ReadOnly) && backup.size() == database.size() && backup.read(HeaderBytes) == header;
}

} // namespace

// Returns an empty string when the newest exit backup already matches and nothing was copied.
QString keepExitCopy(const DataFiles &files, const fileops::HeldFile &database, const QDateTime &now)
{
    if (NewestBackupIsTheFile(files, database))
        return {};
    const QString folder = backupsFolder(files);
    // Must be asked before the folder is made. On failure only a folder made here is removed, and
    // rmdir takes only an empty one.
    const bool madeFolder = !fileops::exists(folder);
    fileops::makeDirectory(folder);
    try {
        const QString path = FreeBackupPath(files, now, BackupKind::Exit);
        fileops::cloneOrCopy(database, path);
        return path;
    } catch (const DbError &) {
        // A full disk leaves the folder as it found it.
        if (madeFolder)
            QDir().rmdir(folder);
        throw;
    }
}

void removeBackupsOfTheLiveFile(const DataFiles &files) noexcept
{
    struct stat live
    {};
    // With a link count below 2 the file has no other name, so the folder needn't be searched.
    if (::stat(QFile::encodeName(files.database()).constData(), &live) != 0 || live.st_nlink < 2)
        return;
    const QDir folder(backupsFolder(files));
    for (const QString &name : folder.entryList(QDir::Files)) {
        struct stat st
        {};
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        // An inode number is unique only within its device, so both are compared. Unlinking takes
        // away the backup's name; the data stays under the database's own.
        if (parseBackupFileName(name) && ::stat(path.constData(), &st) == 0 && st.st_dev == live.st_dev
            && st.st_ino == live.st_ino)
            ::unlink(path.constData());
    }
}

void pruneBackups(const DataFiles &files, const QDate &today)
{
    const QDir folder(backupsFolder(files));
    if (!folder.exists())
        return;
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    for (const QString &name : BackupsToRemove(names, today))
        fileops::removeDatabase(folder.filePath(name));
    // What a copy cut short by a kill left behind.
    for (const QString &name : names)
        if (name.endsWith(u".Mdb"_s + fileops::partialCopySuffix())
            && parseBackupFileName(name.chopped(fileops::partialCopySuffix().size())))
            fileops::remove(folder.filePath(name));
}

QString moveIntoBackups(const DataFiles &files, const QString &path, BackupKind kind, const QDateTime &now)
{
    fileops::makeDirectory(backupsFolder(files));
    const QString dest = FreeBackupPath(files, now, kind);
    for (const QString &suffix : fileops::journalSuffixes())
        if (fileops::exists(path + suffix))
            fileops::rename(path + suffix, dest + suffix);
    // SQLite rebuilds this shared-memory index from the write-ahead log, so it needn't be kept.
    fileops::remove(path + u"-shm"_s);
    fileops::rename(path, dest);
    // The new name is flushed before the loss of the old one, so a crash between the two doesn't
    // lose both.
    fileops::syncDirectoryOf(dest);
    fileops::syncDirectoryOf(path);
    return dest;
}

std::optional<FoundBackup> newestSoundBackup(const DataFiles &files)
{
    const QDir folder(backupsFolder(files));
    QList<std::pair<QDateTime, QString>> exits;
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name))
        if (const std::optional<BackupName> parsed = parseBackupFileName(name);
            parsed && parsed->kind == BackupKind::Exit)
            exits.append({parsed->taken, folder.filePath(name)});
    // Newest first, so the check of whole files stops at the first sound one.
    std::sort(exits.begin(), exits.end(), std::greater<>());
    for (const auto &[taken, path] : std::as_const(exits))
        if (IsSoundBackup(path))
            return FoundBackup{path, taken};
    return std::nullopt;
}

// Beside the database, so the final rename stays within one folder. The fixed name lets the next
// restore clear away what an interrupted one left.
QString restoreWorkCopy(const DataFiles &files)
{
    return files.database() + u".Restore.tmp"_s;
}

QString restoreBackup(const DataFiles &files, const QString &backup, const QDateTime &now)
{
    const QString database = files.database();
    const QString fresh = restoreWorkCopy(files);
    fileops::removeDatabase(fresh);
    try {
        // The copy comes first: if it fails, as on a full disk, the database and its journals are
        // still untouched.
        fileops::copyFile(backup, fresh);
        // The damaged file stays under its name until the copy replaces it;
        // its journal is kept beside the kept file, never played into the copy.
        fileops::makeDirectory(backupsFolder(files));
        const QString kept = FreeBackupPath(files, now, BackupKind::Damaged);
        for (const QString &suffix : fileops::journalSuffixes())
            if (fileops::exists(database + suffix))
                fileops::linkOrCopy(database + suffix, kept + suffix);
        fileops::linkOrCopy(database, kept);
        fileops::syncDirectoryOf(kept);
        // Only after the kept files are flushed, and before the rename: an old journal still lying
        // here would be taken for the restored file's.
        for (const QString &suffix : fileops::sidecarSuffixes())
            fileops::remove(database + suffix);
        // Replaces the name, not the content, so a kept file that is a link still holds the
        // damaged data.
        fileops::rename(fresh, database);
        fileops::syncDirectoryOf(database);
        return kept;
    } catch (const DbError &) {
        // The quiet form keeps a failed cleanup from hiding the error being passed on.
        fileops::removeDatabaseQuietly(fresh);
        throw;
    }
}

} // namespace tovaro
