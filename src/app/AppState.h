#pragma once

#include "data/Paths.h"
#include "app/WindowRegistry.h"
#include "data/Database.h"
#include "data/Settings.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tovaro {

// What the windows share for the whole run: the folders, the open database,
// the settings and the registry of open windows.
struct AppState
{
    AppPaths Paths;
    std::unique_ptr<Database> Db;
    Settings Config;
    WindowRegistry Registry;
    QPointer<QWidget> Intro;
    QPointer<QWidget> Main;
};

AppState &App();

// The pictures and the help page compiled into the program.
void LoadResources();

} // namespace tovaro
