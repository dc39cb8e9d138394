#pragma once

#include "data/DatabaseFiles.h"

namespace tovaro {

// Throws unless the open database reads as sound and holds Tovaro's tables.
void proveSound(Database &db, DamageCheck check);

// The file passes the full check, opened read-only so that nothing changes.
bool isSoundTovaroFile(const QString &path);

// The files a repair of dbPath works with, beside it so that the result can
// be renamed into place.
QString repairWorkCopy(const QString &dbPath);
QString repairResult(const QString &dbPath);

} // namespace tovaro
