#pragma once

#include <QString>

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
void storeSettings(Database &db, const Settings &settings);

// The command line the user gave function key Fn, n from 4 to 12; empty when
// none is stored. Read and written each time, never cached.
QString loadFunctionKeyCommand(Database &db, int n);
void storeFunctionKeyCommand(Database &db, int n, const QString &command);

} // namespace tovaro
