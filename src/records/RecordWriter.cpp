/*
 * Builds and runs the SQL that stores a record's row and stamps its reads and writes. Table and
 * column names are spliced into the statement text while values are bound, so names are checked
 * before a statement is built from them. saveRecordRow tries an UPDATE if it has a number and goes
 * on to an INSERT when no row was hit; readFieldAndStamp fetches its value first and leaves the
 * stamp to stampRead, which keeps a DbError to itself.
 */
#include "records/RecordWriter.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/Logging.h"
#include "fields/FieldTable.h"
#include "fields/RecordKind.h"
#include "fields/TextFunctions.h"
#include "fields/Values.h"

#include <QStringList>

#include <algorithm>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

bool writableColumn(RecordKind kind, const QString &column)
{
    if (column == u"Description"_s || column == u"Picture"_s)
        return true;
    // A name missing from the kind's field table is refused just like a field marked NotWritten.
    const FieldSpec *field = findFieldByColumn(kindName(kind), column);
    return field && field->saveAs != SaveAs::NotWritten;
}

} // namespace

SavedRecord saveRecordRow(Database &db, RecordKind kind, std::optional<qint32> recordId,
                          const QHash<QString, QVariant> &values)
{
    const QString table = kindName(kind);
    QStringList columns = values.keys();
    // QHash has no fixed key order; sorting gives the same statement text for the same set of
    // columns.
    std::sort(columns.begin(), columns.end());
    for (const QString &column : columns)
        if (!writableColumn(kind, column))
            throw DbError(u"The record window does not write the column %1 of %2"_s.arg(column, table));

    QVariantList params;
    for (const QString &column : columns)
        params << values.value(column);
    params << nowForDb() << CurrentUserName();
    // This is the 1-based placeholder number of LastWrite. With 3 columns params holds 5 values,
    // so LastWrite is ?4, LastWriteBy ?5 and the record number of the UPDATE ?6.
    const qsizetype stampParam = params.size() - 1;

    if (recordId) {
        QStringList assignments;
        for (qsizetype i = 0; i < columns.size(); ++i)
            assignments << u"%1 = ?%2"_s.arg(columns.at(i)).arg(i + 1);
        assignments << u"LastWrite = ?%1"_s.arg(stampParam) << u"LastWriteBy = ?%1"_s.arg(stampParam + 1);
        const QString sql =
            u"UPDATE %1 SET %2 WHERE RecordID = ?%3"_s.arg(table, assignments.join(u", "_s)).arg(stampParam + 2);
        // The number is appended to a temporary list, so params still fits the INSERT below when
        // no row was updated.
        if (db.execute(sql, params + QVariantList{*recordId}) > 0)
            return SavedRecord{QString::number(*recordId), false};
    }

    // A row deleted meanwhile comes back under a new number.
    QStringList names = columns;
    names << u"LastWrite"_s << u"LastWriteBy"_s << u"ParentChild"_s;
    QStringList placeholders;
    for (qsizetype i = 1; i <= params.size(); ++i)
        placeholders << u"?%1"_s.arg(i);
    // ParentChild is a literal without a parameter: 3 columns give 6 names against ?1 to ?5 and
    // this 0.
    placeholders << u"0"_s;
    db.execute(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(table, names.join(u", "_s), placeholders.join(u", "_s)),
               params);
    return SavedRecord{QString::number(db.lastInsertRowId()), true};
}

std::optional<QVariant> readFieldAndStamp(Database &db, const RecordRef &record, const QString &column)
{
    const QString table = kindName(record.kind);
    if (!kindColumnType(table, column))
        throw DbError(u"%1 has no column %2"_s.arg(table, column));
    QVariant value;
    {
        // The block ends the statement's life before stampRead updates the same row.
        Statement stmt = db.prepare(u"SELECT %1 FROM %2 WHERE RecordID = ?1"_s.arg(column, table));
        stmt.bind(1, record.id);
        if (!stmt.next())
            return std::nullopt;
        value = stmt.value(0);
    }
    stampRead(db, record);
    return value;
}

bool stampRead(Database &db, const RecordRef &record)
{
    try {
        // No list shows when a record was read: Search windows need not refill.
        const Database::UnlistedChanges unlisted(db);
        // False also means that no row has this number; only a DbError is logged.
        return db.execute(
                   u"UPDATE %1 SET LastRead = ?1, LastReadBy = ?2 WHERE RecordID = ?3"_s.arg(kindName(record.kind)),
                   {nowForDb(), CurrentUserName(), record.id})
               > 0;
    } catch (const DbError &e) {
        qCInfo(lcRecords).noquote() << u"The read stamp of %1 %2 was not written: %3"_s.arg(kindName(record.kind))
                                           .arg(record.id)
                                           .arg(e.message());
        return false;
    }
}

} // namespace tovaro
