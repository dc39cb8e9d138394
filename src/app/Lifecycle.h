#pragma once

#include "data/DatabaseFiles.h"
#include "widgets/BusyWork.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tovaro {

class AppContext;
class IntroWindow;
class MainWindow;

// The pauses of a first start. Tests shorten them; users cannot.
struct StartupTimings
{
    int splashMilliseconds = 5000;
    int createdNoticeMilliseconds = 3000;
    int afterNoticeMilliseconds = 1000;
    // How long the work on the file may take before its busy notice shows.
    int startNoticeMilliseconds = StartUpNoticeMilliseconds;
    int exitNoticeMilliseconds = BusyNoticeMilliseconds;
    // Blocks the thread; nothing repaints meanwhile.
    std::function<void(int milliseconds)> sleep;
};

// Takes the program from launch to a usable main window, and back to the
// desktop with the database compacted. It fills the context of the run: the
// folders, the database, the settings, the backdrop and the main window.
class Lifecycle : public QObject
{
    Q_OBJECT

public:
    explicit Lifecycle(AppContext &context, StartupTimings timings = {});
    ~Lifecycle() override;

    // False when the program cannot go on; the user has been told why.
    bool start(const QString &startDirectory);
    void exit();

    MainWindow *mainWindow() const { return m_main.get(); }
    IntroWindow *introWindow() const { return m_intro.get(); }

private:
    bool lockFolder();
    bool waitForEndingInstance();
    bool createDatabase(const DataFiles &files);
    bool openDatabase(const DataFiles &files);
    void openChecked(const QString &path, DamageCheck check);
    bool upgradeDatabase(const DataFiles &files);
    bool resolveDatabaseLink(const QString &dataDir);
    void tellRecovery(Recovery recovery, const DataFiles &files);
    bool restoreOfferedBackup(const DataFiles &files);
    void tellExitBackupFailed(const CompactionResult &result);
    void closeWindowsOfTheRun();
    void fail(const QString &text);
    void sleep(int milliseconds);

    AppContext &m_context;
    StartupTimings m_timings;
    std::unique_ptr<InstanceLock> m_lock;
    // beside the file that Tovaro.Mdb names when it is a link.
    std::optional<DataFiles> m_files;
    // The file took the database's name to be repaired: every page is read.
    bool m_salvaging = false;
    std::unique_ptr<IntroWindow> m_intro;
    std::unique_ptr<MainWindow> m_main;
    bool m_exiting = false;
    // Only the copy this run's repair took goes at exit; one kept from an
    // earlier run was named to the user as kept.
    RepairCopy m_repairCopy = RepairCopy::Keep;
};

} // namespace tovaro
