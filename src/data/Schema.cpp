/*
 * Turns the table, foreign key and index definitions into SQL and runs it to make a new database.
 * columnRule feeds columnSql, which together with foreignKeySql fills a CREATE TABLE;
 * createSchemaObjects then runs tables, indexes and the identity table in one transaction. The
 * upgrade steps use the same builders, so a change here alters upgraded files as well as new ones.
 */
#include "data/Schema.h"

#include "data/Database.h"
#include "data/RecordIdentity.h"
#include "fields/RecordKind.h"

namespace tovaro {

using namespace Qt::StringLiterals;

// NULL passes each of these rules, because SQLite counts a CHECK that yields NULL as met.
QString columnRule(const ColumnDef &c)
{
    switch (c.type) {
    case ColumnType::Boolean:
        return u"%1 IN (0, 1)"_s.arg(c.name);
    case ColumnType::Integer:
        return u"%1 BETWEEN -32768 AND 32767"_s.arg(c.name);
    case ColumnType::Long:
        return u"%1 BETWEEN -2147483648 AND 2147483647"_s.arg(c.name);
    case ColumnType::Text:
        return u"length(%1) <= %2"_s.arg(c.name).arg(c.size);
    case ColumnType::Counter:
    case ColumnType::Currency:
    case ColumnType::DateTime:
    case ColumnType::Memo:
        break;
    }
    return {};
}

QString columnSql(const ColumnDef &c)
{
    QString type;
    switch (c.type) {
    case ColumnType::Counter:
        // AUTOINCREMENT keeps SQLite from giving a deleted record's number to a later one.
        return c.name + u" INTEGER PRIMARY KEY AUTOINCREMENT"_s;
    case ColumnType::Boolean:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Currency:
        type = u"INTEGER"_s;
        break;
    case ColumnType::DateTime:
    case ColumnType::Memo:
    case ColumnType::Text:
        type = u"TEXT"_s;
        break;
    }
    const QString rule = columnRule(c);
    // A Text column City of size 50 becomes "City TEXT CHECK (length(City) <= 50)". KeptColumns in
    // the upgrade reads the type as the second word, so the name and type must stay first, with
    // single spaces.
    return rule.isEmpty() ? c.name + u' ' + type : u"%1 %2 CHECK (%3)"_s.arg(c.name, type, rule);
}

QStringList foreignKeySql(const QString &table)
{
    QStringList constraints;
    for (const ForeignKeyDef &key : schemaForeignKeys()) {
        if (key.foreignTable.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        constraints << u"CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (RecordID) ON DELETE CASCADE"_s.arg(
            key.name, key.foreignColumn, key.primaryTable);
    }
    return constraints;
}

QString createTableSql(const TableDef &table)
{
    QStringList parts;
    for (const ColumnDef &c : table.columns)
        parts << columnSql(c);
    parts << foreignKeySql(table.name);
    return u"CREATE TABLE %1 (\n    %2\n)"_s.arg(table.name, parts.join(u",\n    "_s));
}

// LayoutIndexNames takes the index name as the sixth word of each statement, so the words before
// it must keep their number and spacing.
QStringList createIndexSql(const QString &table)
{
    QStringList statements;
    // Cascading deletes and relation lists look links up by either end.
    if (linkTables().contains(table, Qt::CaseInsensitive)) {
        statements << u"CREATE INDEX IF NOT EXISTS %1_IDFrom ON %1 (IDFrom)"_s.arg(table)
                   << u"CREATE INDEX IF NOT EXISTS %1_IDTo ON %1 (IDTo)"_s.arg(table);
    }
    for (const LookupIndexDef &index : lookupIndexes()) {
        if (index.table.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        statements << u"CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)"_s.arg(index.name, index.table, index.expressions);
    }
    return statements;
}

void createSchemaObjects(Database &db)
{
    Transaction transaction(db);
    for (const TableDef &table : schemaTables())
        db.exec(createTableSql(table));
    for (const TableDef &table : schemaTables())
        for (const QString &sql : createIndexSql(table.name))
            db.exec(sql);
    createIdentityTable(db);
    transaction.commit();
}

void CreateDatabaseSchema(const QString &path)
{
    Database db(path, Database::OpenMode::Create);
    createSchemaObjects(db);
}

// RecordIdentity is not asked for, since a file gets it only with the step to 1.7.
bool hasTovaroTables(Database &db)
{
    if (!db.tableExists(u"Initialization"_s))
        return false;
    for (const QString &kind : recordKinds())
        if (!db.tableExists(kind))
            return false;
    return true;
}

} // namespace tovaro
