/*
 * Reads one record's whole row into a hash and turns single values into shown text on request, so
 * that the printouts share one way of formatting.
 */
#include "print/PrintedRow.h"

#include "data/Database.h"
#include "fields/FieldTable.h"
#include "fields/FieldText.h"

namespace tovaro {

using namespace Qt::StringLiterals;

QString PrintedRow::text(const QString &column) const
{
    const QVariant stored = values.value(column);
    const QString table = kindName(kind);
    // The field's own description decides the format first; without one the column's type does,
    // with Text as the last resort.
    if (const FieldSpec *field = findFieldByColumn(table, column))
        return shownFieldText(table, *field, stored);
    return shownText(stored, kindColumnType(table, column).value_or(ColumnType::Text));
}

QString PrintedRow::personName() const
{
    return text(u"FirstName"_s) + u' ' + text(u"LastName"_s);
}

std::optional<PrintedRow> readPrintedRow(Database &db, const RecordRef &record)
{
    // A table name cannot be a bound parameter, so it goes into the statement's text.
    Statement row = db.prepare(u"SELECT * FROM %1 WHERE RecordID = ?1 LIMIT 1"_s.arg(kindName(record.kind)));
    row.bind(1, record.id);
    if (!row.next())
        return std::nullopt;
    PrintedRow printed{record.kind, {}};
    for (int column = 0; column < row.columnCount(); ++column)
        printed.values.insert(row.columnName(column), row.value(column));
    return printed;
}

} // namespace tovaro
