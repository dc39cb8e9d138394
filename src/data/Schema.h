#pragma once

#include "fields/Tables.h"

#include <QString>
#include <QStringList>

namespace tovaro {

class Database;

// The column's definition as it appears in CREATE TABLE or ADD COLUMN.
QString columnSql(const ColumnDef &column);
// The rule every value of the column meets, as an SQL condition on the
// column's name (its CHECK); empty for a column without one.
QString columnRule(const ColumnDef &column);
// The referential rules of a link table, as table constraints; none for another table.
QStringList foreignKeySql(const QString &table);
QString createTableSql(const TableDef &table);
// The indexes the table has besides its key, as CREATE INDEX statements.
QStringList createIndexSql(const QString &table);

// Creates a new database file holding all tables and rules and no rows.
// Throws DbError when the file exists or cannot be written.
void CreateDatabaseSchema(const QString &path);
// Creates the tables and rules on an open, empty database.
void createSchemaObjects(Database &db);

// True when the open database holds the tables every version of the layout has.
bool hasTovaroTables(Database &db);

} // namespace tovaro
