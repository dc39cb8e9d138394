#pragma once

struct sqlite3;

namespace tovaro {

// Functions of the program's own, offered on every connection. Nothing in
// the schema uses them, so any SQLite tool still opens the file.
//
// tovaro_like(pattern, text): LIKE with \ as escape character that folds the
// case of every letter, not only of the ASCII ones.
inline constexpr char SqlLikeFunction[] = "tovaro_like";
// tovaro_shown(value, type): the value as a record window's box shows it in
// the current locale; type is a ColumnType as an integer.
inline constexpr char SqlShownFunction[] = "tovaro_shown";

void registerSqlFunctions(sqlite3 *db);

} // namespace tovaro
