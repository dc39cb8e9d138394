#pragma once

#include "fields/RecordKind.h"

#include <QString>
#include <QVariantHash>

#include <optional>

namespace tovaro {

class Database;

// One stored record as the printouts read it, column name to value.
struct PrintedRow
{
    RecordKind kind;
    QVariantHash values;

    // The column's value as boxes and lists show it: empty for Null, dates in
    // the general format, numbers and currency as plain decimals.
    QString text(const QString &column) const;
    // First name, one space, last name; no middle name.
    QString personName() const;
};

// The record read from its table; nullopt when no such row is stored.
// Engine errors are thrown as DbError.
std::optional<PrintedRow> readPrintedRow(Database &db, const RecordRef &record);

} // namespace tovaro
