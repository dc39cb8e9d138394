#include "data/DatabaseFilesPrivate.h"
#include "data/FileOps.h"
#include "data/Schema.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// Enough findings to tell what is wrong; the check stops after them.
constexpr int MaxFindings = 10;

} // namespace

void proveSound(Database &db, DamageCheck check)
{
    // Opening reads nothing. A file that is not a database, or is shorter
    // than its header says, fails at the first read of the schema, which
    // both checks make.
    if (check == DamageCheck::Full) {
        QStringList findings;
        Statement stmt = db.prepare(u"PRAGMA quick_check(%1)"_s.arg(MaxFindings));
        while (stmt.next()) {
            const QString finding = stmt.value(0).toString();
            if (finding != u"ok"_s)
                findings << finding;
        }
        if (!findings.isEmpty())
            throw DbError(SQLITE_CORRUPT, SQLITE_CORRUPT,
                          u"database disk image is malformed: %1"_s.arg(findings.join(u"; "_s)));
    }
    if (!hasTovaroTables(db))
        throw NotTovaroDatabase(SQLITE_NOTADB, SQLITE_NOTADB, u"%1 holds no Tovaro database"_s.arg(db.path()));
}

DamageCheck startUpDamageCheck(const DataFiles &files, const InstanceLock &lock)
{
    // A page check reads about 300 MB a second on a current desktop, so a
    // file of this size is checked within a tenth of a second.
    constexpr qint64 QuickToReadBytes = qint64(32) << 20;
    if (lock.previousRunEndedUncleanly() || QFileInfo(files.database()).size() <= QuickToReadBytes)
        return DamageCheck::Full;
    return DamageCheck::Schema;
}

Database openCheckedDatabase(const QString &path, DamageCheck check)
{
    Database db(path, Database::OpenMode::ReadWrite);
    proveSound(db, check);
    return db;
}

void copyDatabaseFile(const QString &source, const QString &dest)
{
    if (!fileops::exists(source))
        throw DbError(SQLITE_CANTOPEN, SQLITE_CANTOPEN, u"File not found: %1"_s.arg(source));
    // The older copy's journal must go first: beside the new copy it would be
    // played back into it. The source's journal goes in before the copy itself.
    fileops::removeDatabase(dest);
    try {
        for (const QString &suffix : fileops::journalSuffixes())
            if (fileops::exists(source + suffix))
                fileops::copyFile(source + suffix, dest + suffix);
        fileops::copyFile(source, dest);
        fileops::syncDirectoryOf(dest);
    } catch (const DbError &) {
        // A journal without its file, or a file cut short, must not be taken
        // for a copy later.
        fileops::removeDatabaseQuietly(dest);
        throw;
    }
}

void copyOpenDatabase(Database &db, const QString &dest)
{
    const QString temp = dest + u".tmp"_s;
    fileops::removeDatabase(temp);
    try {
        db.backupTo(temp);
        fileops::syncFile(temp);
        // A journal left beside an older copy would be played back into the new one.
        for (const QString &suffix : fileops::sidecarSuffixes())
            fileops::remove(dest + suffix);
        fileops::rename(temp, dest);
        fileops::syncDirectoryOf(dest);
    } catch (const DbError &) {
        fileops::removeDatabaseQuietly(temp);
        throw;
    }
}

QString repairWorkCopy(const QString &dbPath)
{
    const QFileInfo info(dbPath);
    return info.absoluteDir().filePath(info.completeBaseName() + u".Salvage.tmp"_s);
}

QString repairResult(const QString &dbPath)
{
    const QFileInfo info(dbPath);
    return info.absoluteDir().filePath(info.completeBaseName() + u".Repair.tmp"_s);
}

} // namespace tovaro
