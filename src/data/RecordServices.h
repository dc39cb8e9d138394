#pragma once

#include "fields/RecordKind.h"

namespace tovaro {

class Database;

// True when the table of the record's kind holds the record.
bool RecordExists(Database &db, const RecordRef &record);

} // namespace tovaro
