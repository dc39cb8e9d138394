#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tovaro {

class Database;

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
inline const QString CurrentSchemaVersion = QStringLiteral("1.6");

// The fifteen tables in creation order, each with its columns in order.
const QList<TableDef> &SchemaTables();
const TableDef *FindTable(const QString &name);
// The twenty referential rules in creation order.
const QList<ForeignKeyDef> &SchemaForeignKeys();

// The column's definition as it appears in CREATE TABLE or ADD COLUMN.
QString ColumnSql(const ColumnDef &column);
// The rule every value of the column meets, as an SQL condition on the
// column's name (its CHECK); empty for a column without one.
QString ColumnRule(const ColumnDef &column);
// The referential rules of a link table, as table constraints; none for another table.
QStringList ForeignKeySql(const QString &table);
QString CreateTableSql(const TableDef &table);
// The indexes the table has besides its key, as CREATE INDEX statements.
QStringList CreateIndexSql(const QString &table);

// One case-free index per text column of the four record tables' own columns.
const QList<LookupIndexDef> &LookupIndexes();

// Creates a new database file holding all tables and rules and no rows.
// Throws DbError when the file exists or cannot be written.
void CreateDatabaseSchema(const QString &path);
// Creates the tables and rules on an open, empty database.
void CreateSchemaObjects(Database &db);

// True when the open database holds the tables every version of the layout has.
bool HasTovaroTables(Database &db);

} // namespace tovaro
