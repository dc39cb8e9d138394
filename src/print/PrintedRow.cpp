#include "print/PrintedRow.h"

#include "data/Database.h"
#include "fields/FieldTable.h"
#include "fields/FieldText.h"

namespace tovaro {

using namespace Qt::StringLiterals;

QString PrintedRow::text(const QString &column) const
{
    const QVariant stored = values.value(column);
    const QString table = KindName(kind);
    if (const FieldSpec *field = FindFieldByColumn(table, column))
        return ShownFieldText(table, *field, stored);
    return ShownText(stored, KindColumnType(table, column).value_or(ColumnType::Text));
}

QString PrintedRow::personName() const
{
    return text(u"FirstName"_s) + u' ' + text(u"LastName"_s);
}

std::optional<PrintedRow> ReadPrintedRow(Database &db, const RecordRef &record)
{
    Statement row
        = db.prepare(u"SELECT * FROM %1 WHERE RecordID = ?1 LIMIT 1"_s.arg(KindName(record.kind)));
    row.bind(1, record.id);
    if (!row.next())
        return std::nullopt;
    PrintedRow printed { record.kind, {} };
    for (int column = 0; column < row.columnCount(); ++column)
        printed.values.insert(row.columnName(column), row.value(column));
    return printed;
}

} // namespace tovaro
