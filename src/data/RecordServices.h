#pragma once

#include <QString>

namespace tovaro {

class Database;

// True when the table of kind holds the record. A text that is not a record
// kind or not a record number gives false without touching the database.
bool RecordExists(Database &db, const QString &kind, const QString &recordId);

} // namespace tovaro
