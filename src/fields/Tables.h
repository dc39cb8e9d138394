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
// beginning narrows, led by whether the value is stored in another form.
struct LookupIndexDef
{
    QString name; // "Person_LastName"
    QString table;
    QString column;
    QString expressions; // what it holds: "LastName COLLATE NOCASE"
};

// The layout version this program writes.
inline const QString CurrentSchemaVersion = u"1.6"_s;

// The fifteen tables in creation order, each with its columns in order.
const QList<TableDef> &schemaTables();
const TableDef *findTable(const QString &name);
// The twenty referential rules in creation order.
const QList<ForeignKeyDef> &schemaForeignKeys();

// One index per text, date or number column of the four record tables' own
// columns.
const QList<LookupIndexDef> &lookupIndexes();

// The expressions those indexes hold; a query must write them exactly so, or
// the engine does not use the index. Over a stored date "yyyy-MM-dd HH:mm:ss":
QString monthDayExpression(const QString &column); // "MM-dd"
QString yearExpression(const QString &column);     // "yyyy"
// 1 for a stored value that is not in the form the two above read (for a
// number: not an integer), else 0, Null included. Such values are so rare
// that a lookup reads them all.
QString otherFormCondition(const QString &column, ColumnType type);

} // namespace tovaro
