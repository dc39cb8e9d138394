#include "records/RecordWriter.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/Logging.h"
#include "fields/RecordKind.h"
#include "fields/TextFunctions.h"
#include "fields/Values.h"
#include "fields/FieldTable.h"

#include <QStringList>

#include <algorithm>

namespace tovaro {

namespace {

void requireKind(const QString &kind)
{
    if (!IsRecordKind(kind))
        throw DbError(QStringLiteral("Not a record kind: %1").arg(kind));
}

bool writableColumn(const QString &kind, const QString &column)
{
    if (column == QLatin1String("Description") || column == QLatin1String("Picture"))
        return true;
    const FieldSpec *field = FindFieldByColumn(kind, column);
    return field && field->saveAs != SaveAs::NotWritten;
}

} // namespace

SavedRecord SaveRecordRow(Database &db, const QString &kind, const QString &recordId,
                          const QHash<QString, QVariant> &values)
{
    requireKind(kind);
    QStringList columns = values.keys();
    std::sort(columns.begin(), columns.end());
    for (const QString &column : columns)
        if (!writableColumn(kind, column))
            throw DbError(QStringLiteral("The record window does not write the column %1 of %2").arg(column, kind));

    QVariantList params;
    for (const QString &column : columns)
        params << values.value(column);
    params << NowForDb() << CurrentUserName();
    const qsizetype stampParam = params.size() - 1;

    if (const std::optional<qint32> id = RecordNumberFromText(recordId)) {
        QStringList assignments;
        for (qsizetype i = 0; i < columns.size(); ++i)
            assignments << QStringLiteral("%1 = ?%2").arg(columns.at(i)).arg(i + 1);
        assignments << QStringLiteral("LastWrite = ?%1").arg(stampParam)
                    << QStringLiteral("LastWriteBy = ?%1").arg(stampParam + 1);
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE RecordID = ?%3")
                                .arg(kind, assignments.join(QStringLiteral(", ")))
                                .arg(stampParam + 2);
        if (db.execute(sql, params + QVariantList{*id}) > 0)
            return SavedRecord{QString::number(*id), false};
    }

    // A row deleted meanwhile comes back under a new number.
    QStringList names = columns;
    names << QStringLiteral("LastWrite") << QStringLiteral("LastWriteBy") << QStringLiteral("ParentChild");
    QStringList placeholders;
    for (qsizetype i = 1; i <= params.size(); ++i)
        placeholders << QStringLiteral("?%1").arg(i);
    placeholders << QStringLiteral("0");
    db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(kind, names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
               params);
    return SavedRecord{QString::number(db.lastInsertRowId()), true};
}

std::optional<QVariant> ReadFieldAndStamp(Database &db, const QString &kind, const QString &recordId,
                                          const QString &column)
{
    requireKind(kind);
    if (!KindColumnType(kind, column))
        throw DbError(QStringLiteral("%1 has no column %2").arg(kind, column));
    const std::optional<qint32> id = RecordNumberFromText(recordId);
    if (!id)
        return std::nullopt;
    QVariant value;
    {
        Statement stmt = db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE RecordID = ?1").arg(column, kind));
        stmt.bind(1, *id);
        if (!stmt.next())
            return std::nullopt;
        value = stmt.value(0);
    }
    StampRead(db, kind, *id);
    return value;
}

bool StampRead(Database &db, const QString &kind, qint32 recordId)
{
    if (!IsRecordKind(kind))
        return false;
    try {
        return db.execute(QStringLiteral("UPDATE %1 SET LastRead = ?1, LastReadBy = ?2 WHERE RecordID = ?3").arg(kind),
                          {NowForDb(), CurrentUserName(), recordId})
            > 0;
    } catch (const DbError &e) {
        qCInfo(lcRecords).noquote() << QStringLiteral("The read stamp of %1 %2 was not written: %3")
                                           .arg(kind)
                                           .arg(recordId)
                                           .arg(e.message());
        return false;
    }
}

} // namespace tovaro
