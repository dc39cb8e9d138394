/*
 * Brings one database file from whatever state the folder is in to an open, current database, and
 * compacts it when the session ends. start() runs its steps in a fixed order, and a step that
 * returns false ends the start. The steps hand results on through members: m_files from the link
 * check, m_salvaging from the recovery to the damage check, m_repairCopy from the repair to the
 * compaction in exit(). Longer work on the file runs inside runWithBusyNotice(). The lock is taken
 * before the database is touched and released only after the compaction.
 */
#include "app/Lifecycle.h"

#include "app/AboutBox.h"
#include "app/IntroWindow.h"
#include "app/MainWindow.h"
#include "app/StartTexts.h"
#include "app/WindowFactory.h"
#include "data/Backups.h"
#include "data/DatabaseFiles.h"
#include "data/DatabaseLink.h"
#include "data/DbError.h"
#include "data/FileOps.h"
#include "data/Logging.h"
#include "data/Schema.h"
#include "data/StarterRecords.h"
#include "data/Timing.h"
#include "data/Upgrade.h"
#include "widgets/AppContext.h"
#include "widgets/BusyWork.h"
#include "widgets/EngineError.h"
#include "widgets/Help.h"
#include "widgets/MessageBox.h"
#include "widgets/PopUp.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QThread>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

const QString Title = u"Tovaro"_s;

// The start-up's own messages have always named the engine's error number.
QString engineText(const DbError &e)
{
    // A code of 0 stands for no engine error, and the message is then shown alone. With code 11
    // and the message "text" the result is "text (error 11)".
    return e.code() ? u"%1 (error %2)"_s.arg(e.message()).arg(e.code()) : e.message();
}

// Every step shows in one busy notice, which the next step takes over.
class UpgradeNotices : public UpgradeObserver
{
public:
    explicit UpgradeNotices(const AppContext &context)
        : m_context(context)
    {
    }

    // The first step creates the notice and later ones change its text. If the notice has been
    // deleted in the meantime, the QPointer reads null and a new one is shown.
    void stepStarted(const QString &message) override
    {
        if (m_notice)
            m_notice->setBusy(message);
        else
            m_notice = PopUp::showBusy(m_context, message);
    }

    void stepFinished() override
    {
        // Relies on stepStarted() having run before, as that is where the notice comes from. The
        // work runs on without returning to the event loop, so the text is painted and pending
        // events are handled here; otherwise the success might not be seen before the next step
        // replaces it.
        m_notice->setMessage(u"Database Update Successful"_s);
        m_notice->paintNow();
        QCoreApplication::processEvents();
        m_notice->closeAfter(PopUp::NoticeMilliseconds);
    }

    // Adds up over all steps; upgradeDatabase() reads the sum at the end to decide whether the
    // copy taken before the update may go.
    void rowsFixed(const UpgradeFixes &fixes) override { m_fixes << fixes; }

    void close()
    {
        if (m_notice)
            m_notice->close();
    }

    const UpgradeFixes &fixes() const { return m_fixes; }

private:
    const AppContext &m_context;
    // Becomes null by itself when the notice is deleted, which the checks in stepStarted() and
    // close() depend on.
    QPointer<PopUp> m_notice;
    UpgradeFixes m_fixes;
};

// Only a count of exactly 1 takes the singular: 1 gives "1 row", while 0 gives "0 rows" and 2
// gives "2 rows".
QString Counted(qint64 count, const QString &one, const QString &many)
{
    return u"%1 %2"_s.arg(count).arg(count == 1 ? one : many);
}

// A failed repair is logged as a warning, the two successful outcomes as information. Repaired
// reads done.repair without a check, so that outcome requires it to be set; the error and the name
// of the copy may be missing and are then logged as "none" and "no copy".
void LogRepair(const StartUpRepair &done)
{
    const QString copy = done.damagedCopy.isEmpty() ? u"no copy"_s : QFileInfo(done.damagedCopy).fileName();
    const QString error = done.error ? done.error->message() : u"none"_s;
    switch (done.outcome) {
    case StartUpRepair::Outcome::Failed:
        qCWarning(lcFiles).noquote() << u"Repair of Tovaro.Mdb failed (damaged file kept as %1): %2"_s.arg(copy, error);
        break;
    case StartUpRepair::Outcome::Repaired:
        qCInfo(lcFiles).noquote() << u"Tovaro.Mdb repaired: %1 rows saved, damaged tables [%2], damaged "
                                     u"file kept as %3, first error: %4"_s.arg(done.repair->rowsSaved)
                                         .arg(done.repair->damagedTables.join(u", "_s), copy, error);
        break;
    case StartUpRepair::Outcome::FromBackup:
        qCInfo(lcFiles).noquote() << u"Tovaro.Mdb replaced by a copy of Tovaro.Bak (%1 rows), damaged file kept as %2"_s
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
    // Calling an empty std::function throws, and StartupTimings leaves this one empty by default,
    // so the real pause is filled in here. A test that passes its own function keeps it.
    if (!m_timings.sleep)
        m_timings.sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
}

// Defined here and not in the header, because deleting through the unique_ptr members needs the
// complete IntroWindow and MainWindow, which the header only declares. Members go in reverse order
// of declaration: the main window first, then the backdrop, and the folder lock after both.
Lifecycle::~Lifecycle() = default;

void Lifecycle::sleep(int milliseconds)
{
    m_timings.sleep(milliseconds);
}

// Reports why the start ends, in the log and to the user; it stops nothing itself, so the caller
// has to return false after it. Before start() has made the main window m_main is null, and the
// message then has no parent.
void Lifecycle::fail(const QString &text)
{
    qCWarning(lcFiles).noquote() << u"Start-up stopped: %1"_s.arg(text);
    MessageBox::critical(m_main.get(), Title, text);
}

bool Lifecycle::start(const QString &startDirectory)
{
    AppContext &app = m_context;
    app.setPaths(AppPaths::fromStartDirectory(startDirectory));
    // Stands in until LoadSettings() has read the real values at the end of the start. With
    // Wallpaper on, a splash timer that runs out before then leaves the backdrop in place, as
    // IntroWindow hides itself only when the setting is off.
    app.settings() = Settings{};
    app.settings().Wallpaper = true;

    // Both checks come before any window is made and before the database is touched, so a start
    // refused here has changed nothing in Tovaro.Mdb.
    if (!lockFolder())
        return false;
    if (!resolveDatabaseLink(app.paths().DataDir))
        return false;
    // Refers to the value inside m_files, which resolveDatabaseLink() has just set. It stays valid
    // for the rest of the start as long as no later step assigns m_files again.
    const DataFiles &files = *m_files;

    m_intro = std::make_unique<IntroWindow>(app, m_timings.splashMilliseconds);
    app.setIntro(m_intro.get());
    m_intro->show();

    app.registry().reset();
    useWindowFactory(app);
    app.setAboutBox([&app] { AboutBox::showModal(app); });

    m_main = std::make_unique<MainWindow>(app);
    app.setMainWindow(m_main.get());
    connect(m_main.get(), &MainWindow::exitRequested, this, &Lifecycle::exit);
    m_main->show();

    // Has to come before the test for a missing file: the recovery may give another file the name
    // Tovaro.Mdb, and creating a database first would take that name away. If the file is still
    // missing afterwards, a new one is created.
    const Recovery recovery = recoverDatabaseFile(files);
    tellRecovery(recovery, files);
    if (!FileExists(files.database())) {
        if (!createDatabase(files))
            return false;
        // tellRecovery() says nothing about this case, because the message also reports the new
        // database and so can only be shown once createDatabase() has succeeded.
        if (recovery == Recovery::KeptBackup)
            MessageBox::information(
                m_main.get(), Title,
                u"Tovaro.Mdb is missing, and Tovaro.Bak in %1 is not a sound Tovaro database: the "
                u"database cannot be restored from it.\n\n"
                u"Tovaro.Bak has been kept as it is, and a new database Tovaro.Mdb has been created."_s.arg(
                    QDir::toNativeSeparators(app.paths().DataDir)));
    }
    if (!openDatabase(files))
        return false;

    if (!upgradeDatabase(files))
        return false;
    try {
        // Built once per older file; on a large one that takes a while.
        if (lacksLayoutIndexes(*app.database()))
            runWithBusyNotice(m_context, u"Updating Database"_s, m_timings.startNoticeMilliseconds,
                              [&] { AddLayoutIndexes(*app.database()); });
    } catch (const DbError &e) {
        // Lookups on dates and numbers still work, only slower.
        qCWarning(lcFiles).noquote() << u"The indexes of lookups could not be made: %1"_s.arg(e.message());
    }
    // Comes last because the settings live in the database, which has to be open and in the
    // current layout by now. They replace the defaults set at the top of this method.
    try {
        app.settings() = LoadSettings(*app.database());
    } catch (const DbError &e) {
        showEngineError(lcFiles(), m_main.get(), Title, u"The settings could not be read."_s, e);
        return false;
    }
    return true;
}

bool Lifecycle::lockFolder()
{
    AppContext &app = m_context;
    // A second Tovaro on the same folder would compact the file from under
    // the first one; it must not touch anything.
    m_lock = std::make_unique<InstanceLock>(app.paths().DataDir);
    // Each tryLock() is followed by a look at failure() to tell why it did not succeed. Only a
    // holder that is already exiting is worth waiting for; a running one, or a folder that cannot
    // be written, ends the start at once.
    bool locked = m_lock->tryLock();
    if (!locked && m_lock->failure() == InstanceLock::Failure::HeldByExiting)
        locked = waitForEndingInstance();
    if (locked)
        return true;
    const QString folder = QDir::toNativeSeparators(app.paths().DataDir);
    // After a wait, failure() gives the reason of the last attempt and not of the first, so the
    // message fits what is true now.
    if (m_lock->failure() == InstanceLock::Failure::FolderNotWritable)
        fail(u"The folder %1 cannot be written: %2.\n\n"
             u"Tovaro keeps its database in this folder and has to write there. Start Tovaro "
             u"from a folder that can be written, or make room on the disk."_s.arg(folder, m_lock->failureCause()));
    else
        fail(u"Tovaro is already running in the folder %1.\n\n"
             u"Only one Tovaro at a time can work on its database."_s.arg(folder));
    m_lock.reset();
    return false;
}

// The Tovaro that holds the folder has closed its windows and compacts the
// file: this one starts once it has ended, or was ended.
bool Lifecycle::waitForEndingInstance()
{
    constexpr unsigned long PollMilliseconds = 100;
    qCInfo(lcFiles).noquote() << u"Waiting for the Tovaro that is closing in %1"_s.arg(
        QDir::toNativeSeparators(m_context.paths().DataDir));
    InstanceLock &lock = *m_lock;
    bool locked = false;
    runWithBusyNotice(m_context, u"Waiting for Tovaro to Close"_s, m_timings.startNoticeMilliseconds, [&] {
        // The assignment inside the condition is intended: each round tries the lock, keeps the
        // result in locked and reads the reason only if it failed. The loop ends when the lock is
        // won or when the reason changes, for example because another Tovaro took the folder
        // first; locked is then false and lockFolder() reports it.
        while (!(locked = lock.tryLock()) && lock.failure() == InstanceLock::Failure::HeldByExiting)
            QThread::msleep(PollMilliseconds);
    });
    return locked;
}

bool Lifecycle::createDatabase(const DataFiles &files)
{
    PopUp *notice = PopUp::showBusy(m_context, u"Creating New Database"_s);
    // Built under a name of its own and moved in when complete, so that an
    // interrupted creation never leaves a half-made Tovaro.Mdb behind.
    const QString fresh = files.database() + u".new"_s;
    // An earlier creation that was interrupted may have left this file. The schema has to be built
    // in an empty file, so the remainder goes first.
    QFile::remove(fresh);
    try {
        CreateDatabaseSchema(fresh);
        SeedStarterRecords(fresh);
    } catch (const DbError &e) {
        QFile::remove(fresh);
        notice->close();
        showEngineError(lcFiles(), m_main.get(), Title, u"A new database cannot be created."_s, e);
        return false;
    }
    // Renaming never replaces a file: a Tovaro.Mdb that exists but cannot be
    // read stays as it is.
    if (!QFile::rename(fresh, files.database())) {
        QFile::remove(fresh);
        notice->close();
        fail(u"A new database cannot be created: %1 exists but cannot be read."_s.arg(
            QDir::toNativeSeparators(files.database())));
        return false;
    }
    // The new name is on the disk for certain only once the directory itself has been written out;
    // without this a power failure could undo the rename.
    try {
        fileops::syncDirectoryOf(files.database());
    } catch (const DbError &e) {
        notice->close();
        showEngineError(lcFiles(), m_main.get(), Title, u"A new database cannot be created."_s, e);
        return false;
    }

    notice->setMessage(u"Database Creation Successful"_s);
    // The pause that follows blocks the thread, so the new text has to be painted before it. With
    // the default timings the text stays for 3000 ms, and the help opens 1000 ms after it has
    // gone.
    notice->paintNow();
    sleep(m_timings.createdNoticeMilliseconds);
    notice->hide();
    sleep(m_timings.afterNoticeMilliseconds);
    openHelp(m_main.get());
    notice->close();
    return true;
}

// Tries the file as it is, then a backup the user accepts, then a repair. Success leaves the open
// database in the context. False means the user has been told why, either by fail() or by
// showEngineError().
bool Lifecycle::openDatabase(const DataFiles &files)
{
    AppContext &app = m_context;
    const QString folder = QDir::toNativeSeparators(app.paths().DataDir);
    try {
        const TimedScope timed(u"start"_s, u"check"_s);
        // A file that the recovery has just renamed to Tovaro.Mdb is known to be incomplete, so it
        // gets the full check; otherwise startUpDamageCheck() chooses how much is read.
        openChecked(files.database(), m_salvaging ? DamageCheck::Full : startUpDamageCheck(files, *m_lock));
        return true;
    } catch (const NotTovaroDatabase &) {
        // An interrupted vacuum leaves a sound file without tables; beside
        // a sound backup it is handled as damaged, which keeps both files.
        qCInfo(lcFiles) << "Tovaro.Mdb holds no Tovaro table";
        // Without a sound backup the file may belong to another program, so it is left alone and
        // the start ends. With one, control leaves this handler and goes on to the restore and
        // repair below, just as for a damaged file.
        if (!isSoundTovaroDatabase(files.backup())) {
            fail(u"The file Tovaro.Mdb in %1 is not a Tovaro database.\n\n"
                 u"It has been left as it is. Move it elsewhere to start with a new database."_s.arg(folder));
            return false;
        }
    } catch (const DbError &e) {
        // Damaged: go back to a backup, or keep a copy, rebuild from what
        // can be read, try once more.
        qCWarning(lcFiles).noquote() << u"Tovaro.Mdb did not open soundly, it is restored or repaired: %1"_s.arg(
            e.message());
    }
    // A file just restored or rebuilt is opened once more, with the check.
    const auto reopen = [&] {
        try {
            openChecked(files.database(), DamageCheck::Full);
            return true;
        } catch (const DbError &e) {
            showEngineError(lcFiles(), m_main.get(), Title, u"Tovaro.Mdb cannot be opened after it was put back."_s, e);
            return false;
        }
    };
    // False covers three cases that all lead to the repair: no sound backup was found, the user
    // answered No, or the backup could not be put in place.
    if (restoreOfferedBackup(files))
        return reopen();

    StartUpRepair done;
    runWithBusyNotice(m_context, u"Repairing Database"_s, m_timings.startNoticeMilliseconds,
                      [&] { done = RepairAtStartUp(files); });
    LogRepair(done);
    const QString copy = QFileInfo(done.damagedCopy).fileName();
    if (done.outcome == StartUpRepair::Outcome::Failed) {
        QString kept = done.damagedCopy.isEmpty()
                           ? u"Tovaro.Mdb has been left as it is. Move it elsewhere to start with a new "
                             u"database."_s
                           : u"Tovaro.Mdb has been left as it is, and a copy of it has been kept as %1. "
                             u"Move Tovaro.Mdb elsewhere to start with a new database; %1 then stays as "
                             u"it is."_s.arg(copy);
        // The sentence about Tovaro.Bak is added only if the damaged copy was not itself given
        // that name; otherwise the text would name the same file twice.
        if (fileops::exists(files.backup()) && copy != u"Tovaro.Bak"_s)
            kept += u" Tovaro.Bak has been kept as it is."_s;
        fail(u"Tovaro.Mdb in %1 is damaged and cannot be repaired.\n\n%2\n\n%3"_s.arg(
            folder, done.error ? engineText(*done.error) : QString(), kept));
        return false;
    }
    const auto rows = [](qint64 count) { return Counted(count, u"row"_s, u"rows"_s); };
    // Starts with a space because most messages append it to a finished sentence; the one that
    // uses it alone trims it. Damaged tables A and B give " Some rows of A, B could not be read.",
    // and no damaged table gives an empty text.
    const QString lost = done.repair && !done.repair->damagedTables.isEmpty()
                             ? u" Some rows of %1 could not be read."_s.arg(done.repair->damagedTables.join(u", "_s))
                             : QString();
    // The order of these branches matters. First comes the case where the damaged file itself
    // became Tovaro.Bak, so that no older backup has to be mentioned. Next, a missing backupRows
    // means a backup exists but could not be checked. Only after that may backupRows be read, as
    // the last two branches do: one for a repair that saved more rows than the backup holds, one
    // for a backup that replaced the file.
    if (done.damagedCopy == files.backup()) {
        // The copy goes at the next exit, as the repaired file holds all it could give.
        m_repairCopy = RepairCopy::remove;
        MessageBox::information(
            m_main.get(), Title,
            u"Tovaro.Mdb in %1 was damaged and has been rebuilt. %2\n\n"
            u"The damaged file was kept as Tovaro.Bak; at exit it moves to the folder Backups."_s.arg(
                folder, lost.isEmpty() ? u"No row was lost: all %1 could be read."_s.arg(rows(done.repair->rowsSaved))
                                       : lost.trimmed()));
    } else if (!done.backupRows) {
        MessageBox::information(
            m_main.get(), Title,
            u"Tovaro.Mdb in %1 was damaged and has been rebuilt: %2 could be read from it.%3\n\n"
            u"Tovaro.Bak beside it could not be checked (%4) and has been kept as it is; the damaged "
            u"file has been kept as %5. Both stay in %1 until you delete them."_s.arg(
                folder, rows(done.repair->rowsSaved), lost, done.error ? engineText(*done.error) : u"unknown"_s, copy));
    } else if (done.outcome == StartUpRepair::Outcome::Repaired) {
        MessageBox::information(
            m_main.get(), Title,
            u"Tovaro.Mdb in %1 was damaged and has been rebuilt: %2 could be read from it, more than "
            u"Tovaro.Bak beside it holds (%3).%4\n\n"
            u"Tovaro.Bak, a sound Tovaro database, has been kept as it is, and the damaged file has "
            u"been kept as %5. Both stay in %1 until you delete them."_s.arg(folder, rows(done.repair->rowsSaved),
                                                                             rows(*done.backupRows), lost, copy));
    } else {
        // Here the repair may have produced nothing at all, so done.repair is tested before its
        // row count is used.
        const QString read = done.repair ? u"only %1 could be read from it"_s.arg(rows(done.repair->rowsSaved))
                                         : u"nothing could be read from it"_s;
        MessageBox::information(
            m_main.get(), Title,
            u"Tovaro.Mdb in %1 was damaged and %2, while Tovaro.Bak beside it is a sound Tovaro "
            u"database holding %3. Tovaro.Mdb has been replaced by a copy of Tovaro.Bak.\n\n"
            u"Tovaro.Bak has been kept as it is, and the damaged file has been kept as %4. Both stay "
            u"in %1 until you delete them."_s.arg(folder, read, rows(*done.backupRows), copy));
    }
    // The rebuilt or replaced file gets the full check too. If that fails the start ends; no
    // second repair is tried.
    return reopen();
}

// A page check of a large file takes seconds; the windows go on painting.
void Lifecycle::openChecked(const QString &path, DamageCheck check)
{
    // The optional lets the work build the Database inside the lambda while the result outlives
    // it. The context receives the connection only after the open has succeeded; when the open
    // throws, the callers in openDatabase() decide what comes next.
    std::optional<Database> db;
    runWithBusyNotice(m_context, u"Checking Database"_s, m_timings.startNoticeMilliseconds,
                      [&] { db.emplace(openCheckedDatabase(path, check)); });
    m_context.setDatabase(std::make_unique<Database>(std::move(*db)));
}

// A copy is made before the first step and removed only if the upgrade succeeded without changing
// rows that did not fit. After a failure, or when rows were fixed, it stays as the only record of
// the old content.
bool Lifecycle::upgradeDatabase(const DataFiles &files)
{
    Database &db = *m_context.database();
    if (!needsUpgrade(db))
        return true;
    // A copy left by an upgrade that did not finish shows the file as it was
    // before any step, so it is kept rather than replaced.
    const QString backup = files.upgradeBackup();
    if (!fileops::exists(backup)) {
        try {
            copyOpenDatabase(db, backup);
        } catch (const DbError &e) {
            // No copy, no upgrade: the steps change the file in place, so the start ends here
            // while the database is still untouched.
            fail(u"Tovaro.Mdb has to be updated to the current layout, but a copy of it could not be made "
                 u"first.\n\n%1\n\nThe database has been left as it is."_s.arg(engineText(e)));
            return false;
        }
    }

    UpgradeNotices notices(m_context);
    try {
        UpgradeDatabase(db, notices);
    } catch (const DbError &e) {
        notices.close();
        fail(u"The update of Tovaro.Mdb to the current layout failed.\n\n%1\n\n"
             u"The step that failed has been undone. A copy of the database as it was before the "
             u"update has been kept as Tovaro.Pre16.Bak."_s.arg(engineText(e)));
        return false;
    }
    if (notices.fixes().isEmpty()) {
        fileops::removeDatabaseQuietly(backup);
        return true;
    }
    MessageBox::information(m_main.get(), Title,
                            u"Tovaro.Mdb has been updated to the current layout. Some rows of the old file did "
                            u"not fit the new layout:\n\n%1\n\n"
                            u"The file as it was before the update has been kept as Tovaro.Pre16.Bak."_s.arg(
                                upgradeFixesText(notices.fixes())));
    return true;
}

bool Lifecycle::resolveDatabaseLink(const QString &dataDir)
{
    // The qualifier is needed, since inside the class the plain name finds this method and not the
    // free function.
    const DatabaseLink link = tovaro::resolveDatabaseLink(DataFiles(dataDir));
    if (link.state == DatabaseLink::State::Dangling) {
        // Creating a database would write it wherever the link points.
        fail(u"Tovaro.Mdb in %1 is a link to %2, which does not exist.\n\n"
             u"Nothing has been changed. Bring the file back where the link points, or remove the "
             u"link to start with a new database."_s.arg(QDir::toNativeSeparators(dataDir),
                                                         QDir::toNativeSeparators(link.target)));
        return false;
    }
    if (fileops::isOtherThanFile(link.files.database())) {
        // Opening a named pipe would wait for a writer for ever.
        fail(u"Tovaro.Mdb in %1 is not a file: it is a folder, a pipe or a device.\n\n"
             u"Nothing has been changed. Move it elsewhere to start with a new database."_s.arg(
                 QDir::toNativeSeparators(dataDir)));
        return false;
    }
    // Set only when both checks have passed. If Tovaro.Mdb is a link, the files used from here on
    // lie beside its target, while the lock stays in the start folder.
    m_files = link.files;
    return true;
}

void Lifecycle::tellRecovery(Recovery recovery, const DataFiles &files)
{
    const QString folder = QDir::toNativeSeparators(files.dataDir());
    if (recovery != Recovery::Nothing)
        qCInfo(lcFiles).noquote() << u"Tovaro.Mdb was missing: %1"_s.arg(recoveryText(recovery));
    switch (recovery) {
    case Recovery::SalvagingCompacted:
    case Recovery::SalvagingUpgradeBackup:
        // Has to be set before openDatabase() runs, which then asks for the full check and so
        // finds the damage that leads to the restore or repair.
        m_salvaging = true;
        MessageBox::information(m_main.get(), Title,
                                u"Tovaro.Mdb is missing in %1. %2 was there instead, but it is not complete.\n\n"
                                u"It has been renamed Tovaro.Mdb, and Tovaro now saves what can be read from it."_s.arg(
                                    folder, recovery == Recovery::SalvagingCompacted
                                                ? u"Tovaro.Compact.tmp, the copy written while Tovaro ended,"_s
                                                : u"Tovaro.Pre16.Bak, the copy taken before an update,"_s));
        break;
    case Recovery::RestoredUpgradeBackup:
        MessageBox::information(m_main.get(), Title,
                                u"Tovaro.Mdb is missing in %1. The copy taken before an update, "
                                u"Tovaro.Pre16.Bak, has been renamed Tovaro.Mdb."_s.arg(folder));
        break;
    case Recovery::KeptUnfinished:
        MessageBox::information(
            m_main.get(), Title,
            u"Tovaro.Mdb is missing in %1. A copy that Tovaro left there cannot be read as a Tovaro "
            u"database; it has been kept in the folder %2.\n\nA new database Tovaro.Mdb is created."_s.arg(
                folder, QDir::toNativeSeparators(backupsFolder(files))));
        break;
    // Nothing to tell here, or told elsewhere: start() itself reports a backup that was kept
    // because it is not sound.
    default:
        break;
    }
}

// A backup loses only what changed since the exit that kept it; a repair may
// lose rows anywhere. The user chooses.
bool Lifecycle::restoreOfferedBackup(const DataFiles &files)
{
    const std::optional<FoundBackup> found = newestSoundBackup(files);
    if (!found)
        return false;
    // Taken once and used twice, so that the file name promised in the question and the time given
    // to restoreBackup() agree even if the user takes minutes to answer.
    const QDateTime now = QDateTime::currentDateTime();
    const QString taken = QLocale().toString(found->taken.date(), QLocale::LongFormat) + u' '
                          + QLocale().toString(found->taken.time(), QLocale::ShortFormat);
    const QMessageBox::StandardButton answer = MessageBox::question(
        m_main.get(), Title,
        u"Tovaro.Mdb in %1 is damaged.\n\n"
        u"A sound backup of it from %2 is kept in the folder Backups beside it. Go back to that "
        u"backup?\n\n"
        u"Yes puts the backup \"%3\" in place of Tovaro.Mdb; changes made after %2 are not in it. "
        u"The damaged file is kept in Backups as \"%4\".\n"
        u"No repairs the damaged file from what can still be read."_s.arg(QDir::toNativeSeparators(files.dataDir()),
                                                                          taken, QFileInfo(found->path).fileName(),
                                                                          backupFileName(now, BackupKind::Damaged)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return false;
    try {
        restoreBackup(files, found->path, now);
        qCInfo(lcFiles).noquote() << u"Tovaro.Mdb was damaged; the backup %1 has been put in its place"_s.arg(
            QFileInfo(found->path).fileName());
        return true;
    } catch (const DbError &e) {
        qCWarning(lcFiles).noquote() << u"The backup %1 could not be put in place, Tovaro.Mdb is repaired: %2"_s.arg(
            QFileInfo(found->path).fileName(), e.message());
        MessageBox::warning(m_main.get(), Title,
                            u"The backup could not be put in place of Tovaro.Mdb.\n\n%1\n\n"
                            u"Tovaro.Mdb is repaired instead."_s.arg(engineText(e)));
        return false;
    }
}

void Lifecycle::tellExitBackupFailed(const CompactionResult &result)
{
    if (result.backupError.isEmpty())
        return;
    // Has no parent, since exit() has hidden the windows by the time this is shown.
    MessageBox::warning(nullptr, Title,
                        u"Tovaro could not keep a backup of Tovaro.Mdb this time, or could not remove "
                        u"older backups:\n\n%1\n\nNothing has been lost: Tovaro.Mdb holds every "
                        u"record."_s.arg(result.backupError));
}

// Nothing may use the connection while the compaction works on it on a
// thread of its own: the windows that could go.
void Lifecycle::closeWindowsOfTheRun()
{
    if (m_main)
        m_main->hide();
    // The list holds guarded pointers. All windows are hidden before the first is deleted, so they
    // vanish together; deleting one may delete others, whose pointers then read null, and deleting
    // null does nothing. The main window and the backdrop are only hidden, as Lifecycle owns them.
    const QList<QPointer<QWidget>> windows = m_context.registry().WindowTable();
    for (const QPointer<QWidget> &window : windows) {
        if (window)
            window->hide();
    }
    if (m_intro)
        m_intro->hide();
    // Deleting a window deletes those it owns; the pointers tell which are left.
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
}

void Lifecycle::exit()
{
    // The request can come again while the compaction or a message is still running; a second pass
    // would then work on a connection already in use.
    if (m_exiting)
        return;
    m_exiting = true;
    const TimedScope timed(u"exit"_s, u"total"_s);
    AppContext &app = m_context;

    closeWindowsOfTheRun();
    // From here another Tovaro started on this folder waits in waitForEndingInstance() instead of
    // being refused. The lock itself is still held, so the file is not shared during the
    // compaction.
    if (m_lock)
        m_lock->markExiting();

    if (app.database()) {
        Database &db = *app.database();
        // m_files is empty if the start ended before the link check passed; the start folder is
        // used then.
        const DataFiles files = m_files ? *m_files : DataFiles(app.paths().DataDir);
        CompactionResult result;
        runWithBusyNotice(app, u"Compacting Database"_s, m_timings.exitNoticeMilliseconds,
                          [&] { result = compactAtExit(db, files, {}, m_repairCopy); });
        // Closes the session's hold on the database before any message waits for the user. The
        // reference db must not be used after this line.
        app.setDatabase(nullptr);
        if (!result.error.isEmpty()) {
            // Only these two engine codes mean that somebody else holds the file; the text then
            // reads "another program is using the file, " followed by the engine's message. Any
            // other code shows the message alone.
            const bool inUse = result.errorCode == SQLITE_BUSY || result.errorCode == SQLITE_LOCKED;
            MessageBox::warning(nullptr, Title,
                                u"Tovaro.Mdb in %1 has not been compacted: %2%3.\n\n"
                                u"Nothing has been lost: the database has been kept as it was, and the next start "
                                u"works on it as usual."_s.arg(
                                    QDir::toNativeSeparators(app.paths().DataDir),
                                    inUse ? u"another program is using the file, "_s : QString(), result.error));
        }
        tellExitBackupFailed(result);
    }
    QDir::setCurrent(app.paths().AppDir);
    // Released only now, with the compaction done and the connection gone, so a waiting Tovaro
    // finds the file finished. The call below merely asks the event loop to end, and this object
    // may live on for a while after it.
    m_lock.reset();
    QCoreApplication::exit(0);
}

} // namespace tovaro
