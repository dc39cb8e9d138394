#pragma once

#include <QString>

namespace tovaro {

// Writes the settings row and the sample records with their links into the
// new, empty database at path. Either all of them are written or none: an
// engine error is thrown as DbError and leaves the file as it was.
void SeedStarterRecords(const QString &path);

} // namespace tovaro
