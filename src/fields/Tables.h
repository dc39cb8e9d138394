#pragma once

#include <QList>
#include <QString>

namespace tovaro {

using namespace Qt::StringLiterals;

enum class ColumnType { Boolean, Integer, Long, Currency, DateTime, Text, Memo, Counter };

struct ColumnDef
{
    QString name;
    ColumnType type;
    int size = 0; // most characters, for Text
};

struct TableDef
{
    QString name;
    QList<ColumnDef> columns;
};

struct ForeignKeyDef
{
    QString name;
    QString primaryTable;
    QString foreignTable;
    QString foreignColumn;
};

// An index that lets a lookup by the beginning of a shown text search instead
// of scan: a case-insensitive one on a text column of a record table; on a
// date or number column one on the parts of the stored value that a typed
// beginning narrows.
struct LookupIndexDef
{
    QString name; // "Person_LastName"
    QString table;
    QString column;
    QString expressions; // what it holds: "LastName COLLATE NOCASE"
};

// The layout version this program writes.
inline const QString CurrentSchemaVersion = u"1.7"_s;

// The fifteen tables in creation order, each with its columns in order.
const QList<TableDef> &schemaTables();
const TableDef *findTable(const QString &name);
// The twenty referential rules in creation order.
const QList<ForeignKeyDef> &schemaForeignKeys();

// One index per text, date or number column of the four record tables' own
// columns.
const QList<LookupIndexDef> &lookupIndexes();

// The expressions those indexes hold; a query must write them exactly so, or
// the engine does not use the index. For a date stored "yyyy-MM-dd HH:mm:ss"
// the key is "MM-dd", for a number the integer itself; a value stored in
// another form (no such date, not an integer) has the key OtherFormKey, which
// a lookup always reads: there are hardly any. Null has none.
QString lookupKeyExpression(const QString &column, ColumnType type);
QString yearExpression(const QString &column); // "yyyy", for a date
inline const QString OtherFormKey = u"''"_s;

} // namespace tovaro
