#pragma once

#include <QtGlobal>

namespace tovaro {

class Database;

// The settings of the one Initialization row, as the program holds them.
struct Settings
{
    bool Wallpaper = true;
    bool FirstNameSort = true;
    qint16 OpenActionLimitHours = 72;

    bool operator==(const Settings &) const = default;
};

// A Null column keeps the value a new database starts with.
Settings LoadSettings(Database &db);
void StoreSettings(Database &db, const Settings &settings);

} // namespace tovaro
