#pragma once

#include "data/DatabaseFiles.h"

namespace tovaro {

// Throws unless the open database reads as sound and holds Tovaro's tables.
void ProveSound(Database &db, DamageCheck check);

// The file passes the full check, opened read-only so that nothing changes.
bool IsSoundTovaroFile(const QString &path);

// The files a repair of dbPath works with, beside it so that the result can
// be renamed into place.
QString RepairWorkCopy(const QString &dbPath);
QString RepairResult(const QString &dbPath);

} // namespace tovaro
