#include "records/RecordLookup.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/RecordKind.h"
#include "data/RecordServices.h"
#include "data/SqlFunctions.h"
#include "records/FieldTable.h"
#include "records/RecordWriter.h"
#include "records/TextMatch.h"

#include <QStringList>

namespace tovaro {

namespace {

bool isTextColumn(ColumnType type)
{
    return type == ColumnType::Text || type == ColumnType::Memo;
}

// The engine's LIKE folds only ASCII letters but can search a NOCASE index;
// the program's own function folds every letter and always scans.
QString beginsWith(const QString &operand, const QString &typed, int param)
{
    if (IsAsciiOnly(typed))
        return QStringLiteral("%1 LIKE ?%2 ESCAPE '\\'").arg(operand).arg(param);
    return QStringLiteral("%1(?%2, %3)").arg(QLatin1String(SqlLikeFunction)).arg(param).arg(operand);
}

} // namespace

std::optional<LookupQuery> BuildLookupQuery(const QString &kind, const QList<LookupCondition> &conditions,
                                            const std::optional<QString> &recordId)
{
    if (!IsRecordKind(kind) || (conditions.isEmpty() && !recordId))
        return std::nullopt;
    QStringList where;
    QVariantList params;
    auto equalsRecordId = [&](const QString &text) {
        const std::optional<qint32> id = RecordNumberFromText(text);
        if (!id)
            return false;
        params << *id;
        where << QStringLiteral("RecordID = ?%1").arg(params.size());
        return true;
    };
    for (const LookupCondition &condition : conditions) {
        const std::optional<ColumnType> type = KindColumnType(kind, condition.column);
        if (!type)
            return std::nullopt;
        // Spliced names come from the schema only, never from the caller.
        if (*type == ColumnType::Counter) {
            if (!equalsRecordId(condition.typed))
                return std::nullopt;
            continue;
        }
        params << LikePatternForPrefix(condition.typed);
        const QString operand = isTextColumn(*type)
            ? condition.column
            : QStringLiteral("%1(%2, %3)")
                  .arg(QLatin1String(SqlShownFunction), condition.column)
                  .arg(static_cast<int>(*type));
        where << beginsWith(operand, condition.typed, static_cast<int>(params.size()));
    }
    if (recordId && !equalsRecordId(*recordId))
        return std::nullopt;
    return LookupQuery{QStringLiteral("SELECT * FROM %1 WHERE %2 LIMIT 1").arg(kind, where.join(QStringLiteral(" AND "))),
                       params};
}

std::optional<RecordRow> LookupRecord(Database &db, const QString &kind, const QList<LookupCondition> &conditions,
                                      const std::optional<QString> &recordId)
{
    const std::optional<LookupQuery> query = BuildLookupQuery(kind, conditions, recordId);
    if (!query)
        return std::nullopt;
    RecordRow row;
    try {
        Statement stmt = db.prepare(query->sql);
        stmt.bindAll(query->params);
        if (!stmt.next())
            return std::nullopt;
        for (int i = 0; i < stmt.columnCount(); ++i)
            row.insert(stmt.columnName(i), stmt.value(i));
    } catch (const DbError &) {
        return std::nullopt;
    }
    if (recordId)
        StampRead(db, kind, *RecordNumberFromText(*recordId));
    return row;
}

} // namespace tovaro
