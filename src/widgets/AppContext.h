#pragma once

#include "data/Database.h"
#include "data/Paths.h"
#include "data/Settings.h"
#include "widgets/PaintTiming.h"
#include "widgets/WindowRegistry.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

namespace tovaro {

// What the windows of one run share: the folders, the open database, the
// settings, the registry of open windows, the backdrop and the main window.
// The shell makes one for the run and hands it to every window it makes; a
// test makes its own.
class AppContext
{
public:
    AppContext();
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    const AppPaths &paths() const { return m_paths; }
    void setPaths(const AppPaths &paths) { m_paths = paths; }

    // None while the start has not opened the file yet, and after the exit.
    Database *database() const { return m_db.get(); }
    void setDatabase(std::unique_ptr<Database> db) { m_db = std::move(db); }

    Settings &settings() { return m_settings; }
    const Settings &settings() const { return m_settings; }

    WindowRegistry &registry() { return m_registry; }
    const WindowRegistry &registry() const { return m_registry; }

    // The splash, kept as the wallpaper behind every window.
    QWidget *intro() const { return m_intro; }
    void setIntro(QWidget *intro) { m_intro = intro; }
    QWidget *mainWindow() const { return m_main; }
    void setMainWindow(QWidget *main) { m_main = main; }

    // F2 in any window; the shell says how.
    void showAboutBox() const;
    void setAboutBox(std::function<void()> show) { m_showAboutBox = std::move(show); }

    // True while work on another thread holds the database (an import or
    // an export): the windows leave it alone, and start no such work, until
    // it ends.
    bool databaseBusy() const { return m_databaseBusy; }
    void setDatabaseBusy(bool busy) { m_databaseBusy = busy; }

    // A folder of this run's own for files handed to other programs (the
    // export a drag carries out), made when first asked for and removed with
    // everything in it when the context ends at exit; empty when it cannot
    // be made.
    QString handOverFolder();

    // Installed on the application by the shell when the timing log is on.
    InputClock &inputClock() { return m_inputClock; }

private:
    AppPaths m_paths;
    std::unique_ptr<Database> m_db;
    Settings m_settings;
    WindowRegistry m_registry;
    QPointer<QWidget> m_intro;
    QPointer<QWidget> m_main;
    std::function<void()> m_showAboutBox;
    InputClock m_inputClock;
    std::unique_ptr<QTemporaryDir> m_handOver;
    bool m_databaseBusy = false;
};

} // namespace tovaro
