#pragma once

#include <QString>

#include <optional>

namespace tovaro {

class Database;

// The layout version in the settings row; nothing when it cannot be read,
// which marks a file of the oldest layout (it has no Version column).
std::optional<QString> ReadDatabaseVersion(Database &db);

} // namespace tovaro
