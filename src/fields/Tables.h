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

// A case-insensitive index on a text column of a record table, which lets a
// lookup by the beginning of the text (LIKE 'abc%') search instead of scan.
struct LookupIndexDef
{
    QString name; // "Person_LastName"
    QString table;
    QString column;
};

// The layout version this program writes.
inline const QString CurrentSchemaVersion = u"1.6"_s;

// The fifteen tables in creation order, each with its columns in order.
const QList<TableDef> &schemaTables();
const TableDef *findTable(const QString &name);
// The twenty referential rules in creation order.
const QList<ForeignKeyDef> &schemaForeignKeys();

// One case-free index per text column of the four record tables' own columns.
const QList<LookupIndexDef> &lookupIndexes();

} // namespace tovaro
