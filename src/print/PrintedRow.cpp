#include "print/PrintedRow.h"

#include "data/Database.h"
#include "fields/TextFunctions.h"
#include "fields/FieldTable.h"
#include "fields/FieldText.h"

namespace tovaro {

QString PrintedRow::text(const QString &column) const
{
    const QVariant stored = values.value(column);
    if (const FieldSpec *field = FindFieldByColumn(kind, column))
        return ShownFieldText(kind, *field, stored);
    return ShownText(stored, KindColumnType(kind, column).value_or(ColumnType::Text));
}

QString PrintedRow::personName() const
{
    return text(QStringLiteral("FirstName")) + u' ' + text(QStringLiteral("LastName"));
}

std::optional<PrintedRow> ReadPrintedRow(Database &db, const WindowRef &ref)
{
    const std::optional<qint32> id = RecordNumberFromText(ref.RecordID);
    if (!IsRecordKind(ref.Kind) || !id)
        return std::nullopt;
    Statement row = db.prepare(QStringLiteral("SELECT * FROM %1 WHERE RecordID = ?1 LIMIT 1").arg(ref.Kind));
    row.bind(1, *id);
    if (!row.next())
        return std::nullopt;
    PrintedRow printed { ref.Kind, {} };
    for (int column = 0; column < row.columnCount(); ++column)
        printed.values.insert(row.columnName(column), row.value(column));
    return printed;
}

} // namespace tovaro
