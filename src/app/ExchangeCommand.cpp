/*
 * Runs an import or export from start to end and turns its outcome into an exit status. The steps
 * build on one another: the folder is prepared and locked, the database file is found, recovered
 * or made, then opened, upgraded and handed to exchange. A step that cannot go on throws Stop with
 * a message and status for runExchangeCommand to print; an ExchangeError or DbError that gets that
 * far ends in ExitFailed. Progress and faults go to err, so that out carries the report alone.
 */
#include "app/ExchangeCommand.h"

#include "app/StartTexts.h"
#include "data/DatabaseFiles.h"
#include "data/DatabaseLink.h"
#include "data/DbError.h"
#include "data/FileOps.h"
#include "data/Logging.h"
#include "data/Paths.h"
#include "data/Schema.h"
#include "data/StarterRecords.h"
#include "data/Upgrade.h"
#include "exchange/Exchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <memory>
#include <optional>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// Ends the command with its message and exit status.
struct Stop
{
    int status;
    QString message;
    // The file failed its check: the lock stays as a crashed run leaves it,
    // so that the next start reads every page and repairs the file.
    bool keepLock = false;
};

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

// Prints the steps of an upgrade as they run and gathers the row fixes they report, so that
// upgradeDatabase can decide afterwards whether the backup is still needed.
class PrintedUpgrade : public UpgradeObserver
{
public:
    explicit PrintedUpgrade(QTextStream &err)
        : m_err(err)
    {
    }

    void stepStarted(const QString &message) override { m_err << message << Qt::endl; }
    void stepFinished() override { m_err << u"Database Update Successful"_s << Qt::endl; }
    void rowsFixed(const UpgradeFixes &fixes) override { m_fixes << fixes; }
    const UpgradeFixes &fixes() const { return m_fixes; }

private:
    QTextStream &m_err;
    UpgradeFixes m_fixes;
};

// Runs before the folder is prepared, so an unreadable file ends the import with nothing made or
// locked. The files are opened just as a test: importFiles gets the paths and can still fail on
// one later.
void checkReadable(const QStringList &files)
{
    for (const QString &path : files) {
        QFile file(path);
        if (QFileInfo(path).isDir())
            throw Stop{ExitFailed, u"Cannot read %1: it is a folder"_s.arg(shown(path))};
        if (!file.open(QIODevice::ReadOnly))
            throw Stop{ExitFailed, u"Cannot read %1: %2"_s.arg(shown(path), file.errorString())};
    }
}

// The Tovaro that holds the folder while it compacts the file at its exit
// lets go within seconds; one that runs on is never waited for.
std::unique_ptr<InstanceLock> lockFolder(const QString &dataDir, QTextStream &err)
{
    auto lock = std::make_unique<InstanceLock>(dataDir);
    bool locked = lock->tryLock();
    if (!locked && lock->failure() == InstanceLock::Failure::HeldByExiting) {
        err << u"Waiting for the Tovaro that is closing in %1"_s.arg(shown(dataDir)) << Qt::endl;
        // Goes on only while the failure remains HeldByExiting. If another Tovaro takes the folder
        // meanwhile, the loop ends and failure() picks the message below.
        while (!(locked = lock->tryLock()) && lock->failure() == InstanceLock::Failure::HeldByExiting)
            QThread::msleep(100);
    }
    if (locked)
        return lock;
    if (lock->failure() == InstanceLock::Failure::FolderNotWritable)
        throw Stop{ExitBadArguments,
                   u"The folder %1 cannot be written: %2"_s.arg(shown(dataDir), lock->failureCause())};
    throw Stop{ExitFailed, u"Tovaro is running in %1; close it first"_s.arg(shown(dataDir))};
}

DataFiles databaseFiles(const QString &dataDir)
{
    // Both refusals come before recovery and creation, so that neither acts on a name that is a
    // dangling link or no file. Later steps use the DataFiles returned here, whose folder may
    // differ from dataDir when Tovaro.Mdb is a link.
    const DatabaseLink link = resolveDatabaseLink(DataFiles(dataDir));
    if (link.state == DatabaseLink::State::Dangling)
        throw Stop{ExitFailed,
                   u"Tovaro.Mdb in %1 is a link to %2, which does not exist; nothing has been changed"_s.arg(
                       shown(dataDir), shown(link.target))};
    if (fileops::isOtherThanFile(link.files.database()))
        throw Stop{ExitFailed, u"Tovaro.Mdb in %1 is not a file; nothing has been changed"_s.arg(shown(dataDir))};
    return link.files;
}

// As the first start makes it, under a name of its own until it is complete.
void createDatabase(const DataFiles &files)
{
    const QString fresh = files.database() + u".new"_s;
    // A half-made file from an interrupted run would otherwise be in the way of the new schema.
    QFile::remove(fresh);
    try {
        CreateDatabaseSchema(fresh);
        SeedStarterRecords(fresh);
    } catch (const DbError &) {
        QFile::remove(fresh);
        throw;
    }
    // QFile::rename refuses to replace an existing file, so a Tovaro.Mdb that FileExists did not
    // see is kept and reported.
    if (!QFile::rename(fresh, files.database())) {
        QFile::remove(fresh);
        throw Stop{ExitFailed,
                   u"A new database cannot be made: %1 exists but cannot be read"_s.arg(shown(files.database()))};
    }
    fileops::syncDirectoryOf(files.database());
}

Database openDatabase(const DataFiles &files, const InstanceLock &lock, bool salvaging)
{
    const QString folder = shown(files.dataDir());
    try {
        return openCheckedDatabase(files.database(), salvaging ? DamageCheck::Full : startUpDamageCheck(files, lock));
    } catch (const NotTovaroDatabase &) {
        // keepLock stays false here: a file of another kind is nothing for the next start to
        // repair.
        throw Stop{ExitFailed, u"Tovaro.Mdb in %1 is not a Tovaro database; it has been left as it is"_s.arg(folder)};
    } catch (const DbError &e) {
        qCWarning(lcFiles).noquote() << u"Tovaro.Mdb did not open soundly: %1"_s.arg(e.message());
        throw Stop{ExitFailed,
                   u"Tovaro.Mdb in %1 is damaged (%2); nothing has been changed: start Tovaro in %1 to repair it"_s.arg(
                       folder, e.message()),
                   true};
    }
}

void upgradeDatabase(Database &db, const DataFiles &files, QTextStream &err)
{
    if (needsUpgrade(db)) {
        // A copy left by an upgrade that did not finish shows the file as it
        // was before any step: it is kept.
        const QString backup = files.upgradeBackup();
        if (!fileops::exists(backup))
            copyOpenDatabase(db, backup);
        PrintedUpgrade printed(err);
        try {
            UpgradeDatabase(db, printed);
        } catch (const DbError &e) {
            throw Stop{ExitFailed,
                       u"The update of Tovaro.Mdb to the current layout failed: %1; the step that failed has "
                       u"been undone, and the file as it was before the update is kept as "
                       u"Tovaro.Pre16.Bak"_s.arg(e.message())};
        }
        // With no fixes reported, the backup has no more use. Even one fix keeps it, since it
        // still holds the rows as they were.
        if (printed.fixes().isEmpty()) {
            fileops::removeDatabaseQuietly(backup);
        } else {
            err << u"Some rows of the old file did not fit the new layout:"_s << Qt::endl
                << upgradeFixesText(printed.fixes()) << Qt::endl
                << u"The file as it was before the update is kept as Tovaro.Pre16.Bak."_s << Qt::endl;
        }
    }
    // Apart from the upgrade, since a file already on the current layout may lack the indexes too.
    // A DbError here is logged and goes no further, so the import or export still runs.
    try {
        if (lacksLayoutIndexes(db)) {
            err << u"Updating Database"_s << Qt::endl;
            AddLayoutIndexes(db);
        }
    } catch (const DbError &e) {
        // Lookups on dates and numbers still work, only slower.
        qCWarning(lcFiles).noquote() << u"The indexes of lookups could not be made: %1"_s.arg(e.message());
    }
}

QList<RecordRef> recordsOf(Database &db, const QList<RecordKind> &kinds)
{
    QList<RecordRef> records;
    for (RecordKind kind : kinds) {
        // A table name cannot be bound as a parameter, so it is put into the text; it comes from
        // kindName, not from what the user typed after --kind.
        Statement ids = db.prepare(u"SELECT RecordID FROM %1 ORDER BY RecordID"_s.arg(kindName(kind)));
        while (ids.next())
            records << RecordRef{kind, static_cast<qint32>(ids.integer(0))};
    }
    return records;
}

void exchange(const CommandLine &command, Database &db, const AppPaths &paths, QTextStream &out)
{
    if (command.action == CommandLine::Action::Import) {
        const ImportReport report = importFiles(db, command.files, paths.PictureDir);
        out << report.text() << Qt::endl;
        for (const QString &note : report.notes)
            out << note << Qt::endl;
    } else {
        const ExportReport report =
            exportRecords(db, recordsOf(db, command.kinds), command.files.first(), paths.PictureDir);
        out << report.text() << Qt::endl;
        for (const QString &file : report.files)
            out << shown(file) << Qt::endl;
    }
}

} // namespace

// Treats an action other than Import as an export, so the caller must pass one of the two.
int runExchangeCommand(const CommandLine &command, QTextStream &out, QTextStream &err)
{
    const bool importing = command.action == CommandLine::Action::Import;
    const QString folder = command.folder.isEmpty() ? QDir::currentPath() : command.folder;
    const QString noDatabase = u"There is no Tovaro database in %1"_s.arg(shown(QDir(folder).absolutePath()));
    // Declared outside the try so that the handler for Stop can reach it, and so that db, declared
    // inside, is closed before the lock is let go.
    std::unique_ptr<InstanceLock> lock;
    try {
        // The folder test for an export must precede prepareFolder, which would make a missing
        // folder. An export has nothing to read there, while an import may start a new database in
        // it.
        if (importing)
            checkReadable(command.files);
        else if (!QFileInfo(folder).isDir())
            throw Stop{ExitFailed, noDatabase};
        if (const std::optional<QString> why = prepareFolder(folder))
            throw Stop{ExitBadArguments, *why};
        const AppPaths paths = AppPaths::fromStartDirectory(folder);
        lock = lockFolder(paths.DataDir, err);
        const DataFiles files = databaseFiles(paths.DataDir);

        // Comes before the FileExists test, so that a file that can be put back is not passed over
        // for a new database. With SalvagingCompacted, for instance, salvaging is true, err tells
        // of an unfinished copy, and openDatabase runs the Full check.
        const Recovery recovery = recoverDatabaseFile(files);
        const bool salvaging = recovery == Recovery::SalvagingCompacted || recovery == Recovery::SalvagingUpgradeBackup;
        // Only a start of the program repairs: here an unfinished copy is checked page by page.
        if (recovery != Recovery::Nothing)
            err << u"Tovaro.Mdb was missing in %1: %2"_s.arg(
                shown(files.dataDir()), salvaging ? u"an unfinished copy took its place"_s : recoveryText(recovery))
                << Qt::endl;
        if (!FileExists(files.database())) {
            if (!importing)
                throw Stop{ExitFailed, noDatabase};
            createDatabase(files);
            err << u"A new database Tovaro.Mdb has been made in %1"_s.arg(shown(files.dataDir())) << Qt::endl;
        }
        Database db = openDatabase(files, *lock, salvaging);
        upgradeDatabase(db, files, err);
        exchange(command, db, paths, out);
        return ExitDone;
    } catch (const Stop &stop) {
        err << u"tovaro: "_s << stop.message << Qt::endl;
        // release() gives up the pointer without destroying the lock, so its destructor does not
        // run. The pointer is not null: keepLock is set in openDatabase alone, after lockFolder
        // has returned.
        if (stop.keepLock)
            (void)lock.release();
        return stop.status;
    } catch (const ExchangeError &e) {
        err << u"tovaro: "_s << e.message() << Qt::endl;
    } catch (const DbError &e) {
        err << u"tovaro: "_s << e.message() << Qt::endl;
    }
    return ExitFailed;
}

} // namespace tovaro
