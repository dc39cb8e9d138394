#include "app/Lifecycle.h"

#include "app/AboutBox.h"
#include "widgets/AppContext.h"
#include "widgets/Help.h"
#include "app/IntroWindow.h"
#include "app/MainWindow.h"
#include "widgets/MessageBox.h"
#include "widgets/PopUp.h"
#include "app/WindowFactory.h"
#include "data/Backups.h"
#include "data/DatabaseFiles.h"
#include "data/DatabaseLink.h"
#include "data/DbError.h"
#include "data/Logging.h"
#include "widgets/EngineError.h"
#include "data/FileOps.h"
#include "data/Schema.h"
#include "data/StarterRecords.h"
#include "data/Upgrade.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QThread>

namespace tovaro {

namespace {

const QString Title = QStringLiteral("Tovaro");

// Every step shows in one busy notice, which the next step takes over.
class UpgradeNotices : public UpgradeObserver
{
public:
    explicit UpgradeNotices(const AppContext &context)
        : m_context(context)
    {
    }

    void stepStarted(const QString &message) override
    {
        if (m_notice)
            m_notice->setBusy(message);
        else
            m_notice = PopUp::showBusy(m_context, message);
    }

    void stepFinished() override
    {
        m_notice->setMessage(QStringLiteral("Database Update Successful"));
        m_notice->paintNow();
        QCoreApplication::processEvents();
        m_notice->closeAfter(PopUp::NoticeMilliseconds);
    }

    void rowsFixed(const UpgradeFixes &fixes) override { m_fixes << fixes; }

    void close()
    {
        if (m_notice)
            m_notice->close();
    }

    const UpgradeFixes &fixes() const { return m_fixes; }

private:
    const AppContext &m_context;
    QPointer<PopUp> m_notice;
    UpgradeFixes m_fixes;
};

QString Counted(qint64 count, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

// One line per table, in the order the steps met them.
QString FixesText(const UpgradeFixes &fixes)
{
    QStringList tables;
    QHash<QString, QStringList> told;
    for (const UpgradeFix &fix : fixes) {
        if (!tables.contains(fix.table))
            tables << fix.table;
        QString what;
        switch (fix.kind) {
        case UpgradeFix::Kind::RemovedLinks:
            what = Counted(fix.count, QStringLiteral("link to a record that no longer exists was removed"),
                           QStringLiteral("links to records that no longer exist were removed"));
            break;
        case UpgradeFix::Kind::CutTexts:
            what = Counted(fix.count, QStringLiteral("text"), QStringLiteral("texts"))
                   + QStringLiteral(" of %1 longer than %2 characters %3 cut")
                         .arg(fix.column)
                         .arg(fix.size)
                         .arg(fix.count == 1 ? QStringLiteral("was") : QStringLiteral("were"));
            break;
        case UpgradeFix::Kind::ClearedValues:
            what = Counted(fix.count, QStringLiteral("value"), QStringLiteral("values"))
                   + QStringLiteral(" of %1 out of range %2 cleared")
                         .arg(fix.column, fix.count == 1 ? QStringLiteral("was") : QStringLiteral("were"));
            break;
        }
        told[fix.table] << what;
    }
    QStringList lines;
    for (const QString &table : std::as_const(tables))
        lines << QStringLiteral("%1: %2.").arg(table, told.value(table).join(QStringLiteral("; ")));
    return lines.join(u'\n');
}

QString RecoveryText(Recovery recovery)
{
    switch (recovery) {
    case Recovery::Nothing:
        return QStringLiteral("nothing to put back");
    case Recovery::RestoredBackup:
        return QStringLiteral("Tovaro.Bak has been put back");
    case Recovery::RestoredCompacted:
        return QStringLiteral("the copy compacted at exit has been put back");
    case Recovery::KeptBackup:
        return QStringLiteral("Tovaro.Bak is not sound and has been kept as it is");
    case Recovery::RestoredUpgradeBackup:
        return QStringLiteral("Tovaro.Pre16.Bak has been put back");
    case Recovery::SalvagingCompacted:
        return QStringLiteral("the unfinished copy compacted at exit is repaired");
    case Recovery::SalvagingUpgradeBackup:
        return QStringLiteral("the unfinished Tovaro.Pre16.Bak is repaired");
    case Recovery::KeptUnfinished:
        return QStringLiteral("an unreadable copy has been kept among the backups");
    }
    return QString();
}

void LogRepair(const StartUpRepair &done)
{
    const QString copy = done.damagedCopy.isEmpty() ? QStringLiteral("no copy") : QFileInfo(done.damagedCopy).fileName();
    const QString error = done.error ? done.error->message() : QStringLiteral("none");
    switch (done.outcome) {
    case StartUpRepair::Outcome::Failed:
        qCWarning(lcFiles).noquote()
            << QStringLiteral("Repair of Tovaro.Mdb failed (damaged file kept as %1): %2").arg(copy, error);
        break;
    case StartUpRepair::Outcome::Repaired:
        qCInfo(lcFiles).noquote() << QStringLiteral("Tovaro.Mdb repaired: %1 rows saved, damaged tables [%2], damaged "
                                                    "file kept as %3, first error: %4")
                                         .arg(done.repair->rowsSaved)
                                         .arg(done.repair->damagedTables.join(QStringLiteral(", ")), copy, error);
        break;
    case StartUpRepair::Outcome::FromBackup:
        qCInfo(lcFiles).noquote()
            << QStringLiteral("Tovaro.Mdb replaced by a copy of Tovaro.Bak (%1 rows), damaged file kept as %2")
                   .arg(done.backupRows.value_or(0))
                   .arg(copy);
        break;
    }
}

} // namespace

Lifecycle::Lifecycle(AppContext &context, StartupTimings timings)
    : m_context(context)
    , m_timings(std::move(timings))
{
    if (!m_timings.sleep)
        m_timings.sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
}

Lifecycle::~Lifecycle() = default;

void Lifecycle::sleep(int milliseconds)
{
    m_timings.sleep(milliseconds);
}

void Lifecycle::fail(const QString &text)
{
    qCWarning(lcFiles).noquote() << QStringLiteral("Start-up stopped: %1").arg(text);
    MessageBox::critical(m_main.get(), Title, text);
}

bool Lifecycle::start(const QString &startDirectory)
{
    AppContext &app = m_context;
    app.setPaths(AppPaths::FromStartDirectory(startDirectory));
    app.settings() = Settings{};
    app.settings().Wallpaper = true;

    // A second Tovaro on the same folder would compact the file from under
    // the first one; it must not touch anything.
    m_lock = std::make_unique<InstanceLock>(app.paths().DataDir);
    if (!m_lock->tryLock()) {
        const QString folder = QDir::toNativeSeparators(app.paths().DataDir);
        if (m_lock->failure() == InstanceLock::Failure::FolderNotWritable)
            fail(QStringLiteral("The folder %1 cannot be written: %2.\n\n"
                                "Tovaro keeps its database in this folder and has to write there. Start Tovaro "
                                "from a folder that can be written, or make room on the disk.")
                     .arg(folder, m_lock->failureCause()));
        else
            fail(QStringLiteral("Tovaro is already running in the folder %1.\n\n"
                                "Only one Tovaro at a time can work on its database.")
                     .arg(folder));
        m_lock.reset();
        return false;
    }
    if (!resolveDatabaseLink(app.paths().DataDir))
        return false;
    const DataFiles &files = *m_files;

    m_intro = std::make_unique<IntroWindow>(app, m_timings.splashMilliseconds);
    app.setIntro(m_intro.get());
    m_intro->show();

    app.registry().reset();
    UseWindowFactory(app);
    app.setAboutBox([&app] { AboutBox::showModal(app); });

    m_main = std::make_unique<MainWindow>(app);
    app.setMainWindow(m_main.get());
    connect(m_main.get(), &MainWindow::exitRequested, this, &Lifecycle::exit);
    m_main->show();

    const Recovery recovery = RecoverDatabaseFile(files);
    tellRecovery(recovery, files);
    if (!FileExists(files.database())) {
        if (!createDatabase(files))
            return false;
        if (recovery == Recovery::KeptBackup)
            MessageBox::information(
                m_main.get(), Title,
                QStringLiteral("Tovaro.Mdb is missing, and Tovaro.Bak in %1 is not a sound Tovaro database: the "
                               "database cannot be restored from it.\n\n"
                               "Tovaro.Bak has been kept as it is, and a new database Tovaro.Mdb has been created.")
                    .arg(QDir::toNativeSeparators(app.paths().DataDir)));
    }
    if (!openDatabase(files))
        return false;

    if (!upgradeDatabase(files))
        return false;
    try {
        app.settings() = LoadSettings(*app.database());
    } catch (const DbError &e) {
        ShowEngineError(lcFiles(), m_main.get(), Title, QStringLiteral("The settings could not be read."), e);
        return false;
    }
    return true;
}

bool Lifecycle::createDatabase(const DataFiles &files)
{
    PopUp *notice = PopUp::showBusy(m_context, QStringLiteral("Creating New Database"));
    // Built under a name of its own and moved in when complete, so that an
    // interrupted creation never leaves a half-made Tovaro.Mdb behind.
    const QString fresh = files.database() + QStringLiteral(".new");
    QFile::remove(fresh);
    try {
        CreateDatabaseSchema(fresh);
        SeedStarterRecords(fresh);
    } catch (const DbError &e) {
        QFile::remove(fresh);
        notice->close();
        ShowEngineError(lcFiles(), m_main.get(), Title, QStringLiteral("A new database cannot be created."), e);
        return false;
    }
    // Renaming never replaces a file: a Tovaro.Mdb that exists but cannot be
    // read stays as it is.
    if (!QFile::rename(fresh, files.database())) {
        QFile::remove(fresh);
        notice->close();
        fail(QStringLiteral("A new database cannot be created: %1 exists but cannot be read.")
                 .arg(QDir::toNativeSeparators(files.database())));
        return false;
    }
    try {
        fileops::SyncDirectoryOf(files.database());
    } catch (const DbError &e) {
        notice->close();
        ShowEngineError(lcFiles(), m_main.get(), Title, QStringLiteral("A new database cannot be created."), e);
        return false;
    }

    notice->setMessage(QStringLiteral("Database Creation Successful"));
    notice->paintNow();
    sleep(m_timings.createdNoticeMilliseconds);
    notice->hide();
    sleep(m_timings.afterNoticeMilliseconds);
    OpenHelp(m_main.get());
    notice->close();
    return true;
}

bool Lifecycle::openDatabase(const DataFiles &files)
{
    AppContext &app = m_context;
    const QString folder = QDir::toNativeSeparators(app.paths().DataDir);
    try {
        app.setDatabase(std::make_unique<Database>(OpenCheckedDatabase(
            files.database(), m_salvaging ? DamageCheck::Full : StartUpDamageCheck(files, *m_lock))));
        return true;
    } catch (const NotTovaroDatabase &) {
        // An interrupted vacuum leaves a sound file without tables; beside
        // a sound backup it is handled as damaged, which keeps both files.
        qCInfo(lcFiles) << "Tovaro.Mdb holds no Tovaro table";
        if (!IsSoundTovaroDatabase(files.backup())) {
            fail(QStringLiteral("The file Tovaro.Mdb in %1 is not a Tovaro database.\n\n"
                                "It has been left as it is. Move it elsewhere to start with a new database.")
                     .arg(folder));
            return false;
        }
    } catch (const DbError &e) {
        // Damaged: go back to a backup, or keep a copy, rebuild from what
        // can be read, try once more.
        qCWarning(lcFiles).noquote() << QStringLiteral("Tovaro.Mdb did not open soundly, it is restored or repaired: %1")
                                            .arg(e.message());
    }
    // A file just restored or rebuilt is opened once more, with the check.
    const auto reopen = [&] {
        try {
            app.setDatabase(std::make_unique<Database>(OpenCheckedDatabase(files.database())));
            return true;
        } catch (const DbError &e) {
            ShowEngineError(lcFiles(), m_main.get(), Title,
                            QStringLiteral("Tovaro.Mdb cannot be opened after it was put back."), e);
            return false;
        }
    };
    if (restoreOfferedBackup(files))
        return reopen();

    const StartUpRepair done = RepairAtStartUp(files);
    LogRepair(done);
    const QString copy = QFileInfo(done.damagedCopy).fileName();
    if (done.outcome == StartUpRepair::Outcome::Failed) {
        QString kept = done.damagedCopy.isEmpty()
                           ? QStringLiteral("Tovaro.Mdb has been left as it is. Move it elsewhere to start with a new "
                                            "database.")
                           : QStringLiteral("Tovaro.Mdb has been left as it is, and a copy of it has been kept as %1. "
                                            "Move Tovaro.Mdb elsewhere to start with a new database; %1 then stays as "
                                            "it is.")
                                 .arg(copy);
        if (fileops::Exists(files.backup()) && copy != QLatin1String("Tovaro.Bak"))
            kept += QStringLiteral(" Tovaro.Bak has been kept as it is.");
        fail(QStringLiteral("Tovaro.Mdb in %1 is damaged and cannot be repaired.\n\n%2\n\n%3")
                 .arg(folder, done.error ? done.error->message() : QString(), kept));
        return false;
    }
    const auto rows = [](qint64 count) { return Counted(count, QStringLiteral("row"), QStringLiteral("rows")); };
    const QString lost = done.repair && !done.repair->damagedTables.isEmpty()
                             ? QStringLiteral(" Some rows of %1 could not be read.")
                                   .arg(done.repair->damagedTables.join(QStringLiteral(", ")))
                             : QString();
    if (done.damagedCopy == files.backup()) {
        // The copy goes at the next exit, as the repaired file holds all it could give.
        m_repairCopy = RepairCopy::Remove;
        MessageBox::information(
            m_main.get(), Title,
            QStringLiteral("Tovaro.Mdb in %1 was damaged and has been rebuilt. %2\n\n"
                           "The damaged file was kept as Tovaro.Bak; at exit it moves to the folder Backups.")
                .arg(folder, lost.isEmpty() ? QStringLiteral("No row was lost: all %1 could be read.")
                                                  .arg(rows(done.repair->rowsSaved))
                                            : lost.trimmed()));
    } else if (!done.backupRows) {
        MessageBox::information(
            m_main.get(), Title,
            QStringLiteral("Tovaro.Mdb in %1 was damaged and has been rebuilt: %2 could be read from it.%3\n\n"
                           "Tovaro.Bak beside it could not be checked (%4) and has been kept as it is; the damaged "
                           "file has been kept as %5. Both stay in %1 until you delete them.")
                .arg(folder, rows(done.repair->rowsSaved), lost,
                     done.error ? done.error->message() : QStringLiteral("unknown"), copy));
    } else if (done.outcome == StartUpRepair::Outcome::Repaired) {
        MessageBox::information(
            m_main.get(), Title,
            QStringLiteral("Tovaro.Mdb in %1 was damaged and has been rebuilt: %2 could be read from it, more than "
                           "Tovaro.Bak beside it holds (%3).%4\n\n"
                           "Tovaro.Bak, a sound Tovaro database, has been kept as it is, and the damaged file has "
                           "been kept as %5. Both stay in %1 until you delete them.")
                .arg(folder, rows(done.repair->rowsSaved), rows(*done.backupRows), lost, copy));
    } else {
        const QString read =
            done.repair ? QStringLiteral("only %1 could be read from it").arg(rows(done.repair->rowsSaved))
                        : QStringLiteral("nothing could be read from it");
        MessageBox::information(
            m_main.get(), Title,
            QStringLiteral("Tovaro.Mdb in %1 was damaged and %2, while Tovaro.Bak beside it is a sound Tovaro "
                           "database holding %3. Tovaro.Mdb has been replaced by a copy of Tovaro.Bak.\n\n"
                           "Tovaro.Bak has been kept as it is, and the damaged file has been kept as %4. Both stay "
                           "in %1 until you delete them.")
                .arg(folder, read, rows(*done.backupRows), copy));
    }
    return reopen();
}

bool Lifecycle::upgradeDatabase(const DataFiles &files)
{
    Database &db = *m_context.database();
    if (!NeedsUpgrade(db))
        return true;
    // A copy left by an upgrade that did not finish shows the file as it was
    // before any step, so it is kept rather than replaced.
    const QString backup = files.upgradeBackup();
    if (!fileops::Exists(backup)) {
        try {
            CopyOpenDatabase(db, backup);
        } catch (const DbError &e) {
            fail(QStringLiteral("Tovaro.Mdb has to be updated to version 1.6, but a copy of it could not be made "
                                "first.\n\n%1\n\nThe database has been left as it is.")
                     .arg(e.message()));
            return false;
        }
    }

    UpgradeNotices notices(m_context);
    try {
        UpgradeDatabase(db, notices);
    } catch (const DbError &e) {
        notices.close();
        fail(QStringLiteral("The update of Tovaro.Mdb to version 1.6 failed.\n\n%1\n\n"
                            "The step that failed has been undone. A copy of the database as it was before the "
                            "update has been kept as Tovaro.Pre16.Bak.")
                 .arg(e.message()));
        return false;
    }
    if (notices.fixes().isEmpty()) {
        fileops::RemoveDatabaseQuietly(backup);
        return true;
    }
    MessageBox::information(m_main.get(), Title,
                            QStringLiteral("Tovaro.Mdb has been updated to version 1.6. Some rows of the old file did "
                                           "not fit the new layout:\n\n%1\n\n"
                                           "The file as it was before the update has been kept as Tovaro.Pre16.Bak.")
                                .arg(FixesText(notices.fixes())));
    return true;
}

bool Lifecycle::resolveDatabaseLink(const QString &dataDir)
{
    const DatabaseLink link = ResolveDatabaseLink(DataFiles(dataDir));
    if (link.state == DatabaseLink::State::Dangling) {
        // Creating a database would write it wherever the link points.
        fail(QStringLiteral("Tovaro.Mdb in %1 is a link to %2, which does not exist.\n\n"
                            "Nothing has been changed. Bring the file back where the link points, or remove the "
                            "link to start with a new database.")
                 .arg(QDir::toNativeSeparators(dataDir), QDir::toNativeSeparators(link.target)));
        return false;
    }
    if (fileops::IsOtherThanFile(link.files.database())) {
        // Opening a named pipe would wait for a writer for ever.
        fail(QStringLiteral("Tovaro.Mdb in %1 is not a file: it is a folder, a pipe or a device.\n\n"
                            "Nothing has been changed. Move it elsewhere to start with a new database.")
                 .arg(QDir::toNativeSeparators(dataDir)));
        return false;
    }
    m_files = link.files;
    return true;
}

void Lifecycle::tellRecovery(Recovery recovery, const DataFiles &files)
{
    const QString folder = QDir::toNativeSeparators(files.dataDir());
    if (recovery != Recovery::Nothing)
        qCInfo(lcFiles).noquote() << QStringLiteral("Tovaro.Mdb was missing: %1").arg(RecoveryText(recovery));
    switch (recovery) {
    case Recovery::SalvagingCompacted:
    case Recovery::SalvagingUpgradeBackup:
        m_salvaging = true;
        MessageBox::information(
            m_main.get(), Title,
            QStringLiteral("Tovaro.Mdb is missing in %1. %2 was there instead, but it is not complete.\n\n"
                           "It has been renamed Tovaro.Mdb, and Tovaro now saves what can be read from it.")
                .arg(folder, recovery == Recovery::SalvagingCompacted
                                 ? QStringLiteral("Tovaro.Compact.tmp, the copy written while Tovaro ended,")
                                 : QStringLiteral("Tovaro.Pre16.Bak, the copy taken before an update,")));
        break;
    case Recovery::RestoredUpgradeBackup:
        MessageBox::information(m_main.get(), Title,
                                QStringLiteral("Tovaro.Mdb is missing in %1. The copy taken before an update, "
                                               "Tovaro.Pre16.Bak, has been renamed Tovaro.Mdb.")
                                    .arg(folder));
        break;
    case Recovery::KeptUnfinished:
        MessageBox::information(
            m_main.get(), Title,
            QStringLiteral("Tovaro.Mdb is missing in %1. A copy that Tovaro left there cannot be read as a Tovaro "
                           "database; it has been kept in the folder %2.\n\nA new database Tovaro.Mdb is created.")
                .arg(folder, QDir::toNativeSeparators(BackupsFolder(files))));
        break;
    default:
        break;
    }
}

// A backup loses only what changed since the exit that kept it; a repair may
// lose rows anywhere. The user chooses.
bool Lifecycle::restoreOfferedBackup(const DataFiles &files)
{
    const std::optional<FoundBackup> found = NewestSoundBackup(files);
    if (!found)
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    const QString taken = QLocale().toString(found->taken.date(), QLocale::LongFormat) + u' ' +
                          QLocale().toString(found->taken.time(), QLocale::ShortFormat);
    const QMessageBox::StandardButton answer = MessageBox::question(
        m_main.get(), Title,
        QStringLiteral("Tovaro.Mdb in %1 is damaged.\n\n"
                       "A sound backup of it from %2 is kept in the folder Backups beside it. Go back to that "
                       "backup?\n\n"
                       "Yes puts the backup \"%3\" in place of Tovaro.Mdb; changes made after %2 are not in it. "
                       "The damaged file is kept in Backups as \"%4\".\n"
                       "No repairs the damaged file from what can still be read.")
            .arg(QDir::toNativeSeparators(files.dataDir()), taken, QFileInfo(found->path).fileName(),
                 BackupFileName(now, BackupKind::Damaged)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return false;
    try {
        RestoreBackup(files, found->path, now);
        qCInfo(lcFiles).noquote() << QStringLiteral("Tovaro.Mdb was damaged; the backup %1 has been put in its place")
                                         .arg(QFileInfo(found->path).fileName());
        return true;
    } catch (const DbError &e) {
        qCWarning(lcFiles).noquote() << QStringLiteral("The backup %1 could not be put in place, Tovaro.Mdb is repaired: %2")
                                            .arg(QFileInfo(found->path).fileName(), e.message());
        MessageBox::warning(m_main.get(), Title,
                            QStringLiteral("The backup could not be put in place of Tovaro.Mdb.\n\n%1\n\n"
                                           "Tovaro.Mdb is repaired instead.")
                                .arg(e.message()));
        return false;
    }
}

void Lifecycle::tellExitBackupFailed(const CompactionResult &result)
{
    if (result.backupError.isEmpty())
        return;
    MessageBox::warning(nullptr, Title,
                        QStringLiteral("Tovaro could not keep a backup of Tovaro.Mdb this time, or could not remove "
                                       "older backups:\n\n%1\n\nNothing has been lost: Tovaro.Mdb holds every "
                                       "record.")
                            .arg(result.backupError));
}

void Lifecycle::exit()
{
    if (m_exiting)
        return;
    m_exiting = true;
    AppContext &app = m_context;

    if (m_main)
        m_main->hide();
    for (QWidget *window : app.registry().openWindows())
        window->hide();
    if (m_intro)
        m_intro->hide();

    if (app.database()) {
        const CompactionResult result =
            CompactAtExit(*app.database(), m_files ? *m_files : DataFiles(app.paths().DataDir), {}, m_repairCopy);
        app.setDatabase(nullptr);
        if (!result.error.isEmpty()) {
            const bool inUse = result.errorCode == SQLITE_BUSY || result.errorCode == SQLITE_LOCKED;
            MessageBox::warning(
                nullptr, Title,
                QStringLiteral("Tovaro.Mdb in %1 has not been compacted: %2%3.\n\n"
                               "Nothing has been lost: the database has been kept as it was, and the next start "
                               "works on it as usual.")
                    .arg(QDir::toNativeSeparators(app.paths().DataDir),
                         inUse ? QStringLiteral("another program is using the file, ") : QString(), result.error));
        }
        tellExitBackupFailed(result);
    }
    QDir::setCurrent(app.paths().AppDir);
    m_lock.reset();
    QCoreApplication::exit(0);
}

} // namespace tovaro
