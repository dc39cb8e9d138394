#pragma once

#include "fields/RecordKind.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <optional>

namespace tovaro {

class Database;

struct SavedRecord
{
    QString recordId; // the written row's number in decimal
    bool added;       // a new row was added
};

// Writes one record. When recordId names an existing row, the given columns
// are updated; otherwise (none, or the row was deleted meanwhile)
// a new row with them is added, with ParentChild 0. LastWrite and LastWriteBy
// are stamped. Columns not in values keep their value. values may name the
// kind's field columns, Description and Picture; any other name, and any
// engine error, throws DbError with nothing written.
SavedRecord saveRecordRow(Database &db, RecordKind kind, std::optional<qint32> recordId,
                          const QHash<QString, QVariant> &values);

// Reads one column of the stored row back and stamps its read (LastRead,
// LastReadBy); a failure of the stamp alone is ignored, as for a lookup.
// nullopt when no such row is stored (nothing is stamped then).
// Throws DbError for a column the table does not have and when the read fails.
std::optional<QVariant> readFieldAndStamp(Database &db, const RecordRef &record, const QString &column);

// Stamps the read of one row (LastRead, LastReadBy). The stamp is
// bookkeeping: a failure to write it is ignored and gives false.
bool stampRead(Database &db, const RecordRef &record);

} // namespace tovaro
