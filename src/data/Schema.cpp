#include "data/Schema.h"

#include "data/Database.h"
#include "data/RecordKind.h"

namespace tovaro {

namespace {

ColumnDef text(const char *name, int size) { return {QString::fromLatin1(name), ColumnType::Text, size}; }
ColumnDef column(const char *name, ColumnType type) { return {QString::fromLatin1(name), type, 0}; }

QList<ColumnDef> auditColumns()
{
    return {column("LastRead", ColumnType::DateTime), text("LastReadBy", 50), column("LastWrite", ColumnType::DateTime),
            text("LastWriteBy", 50)};
}

TableDef recordTable(const char *name, const QList<ColumnDef> &kindColumns)
{
    TableDef table{QString::fromLatin1(name), {column("RecordID", ColumnType::Counter)}};
    table.columns << kindColumns;
    table.columns << column("Description", ColumnType::Memo) << column("Picture", ColumnType::Memo)
                  << column("ParentChild", ColumnType::Integer) << auditColumns();
    return table;
}

QList<TableDef> buildTables()
{
    TableDef init{QStringLiteral("Initialization"),
                  {text("Version", 10), column("Wallpaper", ColumnType::Boolean),
                   column("FirstNameSort", ColumnType::Boolean), column("OpenActionLimitHours", ColumnType::Integer),
                   text("ApplicationDrive", 1), text("ApplicationDirectory", 255), text("DataDrive", 1),
                   text("DataDirectory", 255)}};
    for (int key = 4; key <= 12; ++key)
        init.columns << ColumnDef{QStringLiteral("F%1Function").arg(key), ColumnType::Memo, 0};
    init.columns << auditColumns();

    QList<TableDef> tables{init};
    tables << recordTable("Person", {text("FirstName", 15), text("MiddleName", 15), text("LastName", 15),
                                     text("JobTitle", 50), text("Alias", 50), column("DateOfBirth", ColumnType::DateTime),
                                     text("Phone1", 40), text("Phone2", 40)});
    tables << recordTable("Place", {text("Name", 50), text("Street", 60), text("City", 30), text("State", 2),
                                    text("ZipCode", 10), text("GPSLocation", 30), text("VoiceNumber", 40),
                                    text("DataNumber", 40), text("FaxNumber", 40), text("OtherNumber", 40)});
    tables << recordTable("Item", {text("Name", 50), text("IDNumber", 50), column("Date", ColumnType::DateTime),
                                   column("WarrantyDuration", ColumnType::Integer), column("Cost", ColumnType::Currency),
                                   text("GPSLocation", 30)});
    tables << recordTable("Action", {text("Name", 50), column("Priority", ColumnType::Integer),
                                     column("DateStarted", ColumnType::DateTime),
                                     column("DateCompletedEstimate", ColumnType::DateTime),
                                     column("DateCompletedActual", ColumnType::DateTime)});
    for (const QString &link : LinkTables()) {
        TableDef table{link, {column("IDFrom", ColumnType::Long), column("IDTo", ColumnType::Long), text("Relation", 50)}};
        table.columns << auditColumns();
        tables << table;
    }
    return tables;
}

QList<ForeignKeyDef> buildForeignKeys()
{
    // Per record kind: its same-kind table first (From, To), then the tables
    // it shares with the other kinds in kind order.
    QList<ForeignKeyDef> keys;
    for (const QString &kind : RecordKinds()) {
        const QString own = kind + u'_' + kind;
        keys << ForeignKeyDef{kind + QStringLiteral("From"), kind, own, QStringLiteral("IDFrom")};
        keys << ForeignKeyDef{kind + QStringLiteral("To"), kind, own, QStringLiteral("IDTo")};
        for (const QString &other : RecordKinds()) {
            if (other == kind)
                continue;
            const bool kindFirst = KindOrder(kind) < KindOrder(other);
            keys << ForeignKeyDef{kind + other, kind, LinkTableName(kind, other),
                                  kindFirst ? QStringLiteral("IDFrom") : QStringLiteral("IDTo")};
        }
    }
    return keys;
}

QList<LookupIndexDef> buildLookupIndexes()
{
    QList<LookupIndexDef> indexes;
    for (const QString &kind : RecordKinds()) {
        const TableDef *table = FindTable(kind);
        for (const ColumnDef &c : table->columns) {
            // The kind's own columns lie between RecordID and Description.
            if (c.name == QLatin1String("Description"))
                break;
            if (c.type == ColumnType::Text)
                indexes << LookupIndexDef{kind + u'_' + c.name, kind, c.name};
        }
    }
    return indexes;
}

} // namespace

const QList<TableDef> &SchemaTables()
{
    static const QList<TableDef> tables = buildTables();
    return tables;
}

const TableDef *FindTable(const QString &name)
{
    for (const TableDef &table : SchemaTables())
        if (table.name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    return nullptr;
}

const QList<ForeignKeyDef> &SchemaForeignKeys()
{
    static const QList<ForeignKeyDef> keys = buildForeignKeys();
    return keys;
}

const QList<LookupIndexDef> &LookupIndexes()
{
    static const QList<LookupIndexDef> indexes = buildLookupIndexes();
    return indexes;
}


QString ColumnRule(const ColumnDef &c)
{
    switch (c.type) {
    case ColumnType::Boolean:
        return QStringLiteral("%1 IN (0, 1)").arg(c.name);
    case ColumnType::Integer:
        return QStringLiteral("%1 BETWEEN -32768 AND 32767").arg(c.name);
    case ColumnType::Long:
        return QStringLiteral("%1 BETWEEN -2147483648 AND 2147483647").arg(c.name);
    case ColumnType::Text:
        return QStringLiteral("length(%1) <= %2").arg(c.name).arg(c.size);
    case ColumnType::Counter:
    case ColumnType::Currency:
    case ColumnType::DateTime:
    case ColumnType::Memo:
        break;
    }
    return {};
}

QString ColumnSql(const ColumnDef &c)
{
    QString type;
    switch (c.type) {
    case ColumnType::Counter:
        return c.name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    case ColumnType::Boolean:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Currency:
        type = QStringLiteral("INTEGER");
        break;
    case ColumnType::DateTime:
    case ColumnType::Memo:
    case ColumnType::Text:
        type = QStringLiteral("TEXT");
        break;
    }
    const QString rule = ColumnRule(c);
    return rule.isEmpty() ? c.name + u' ' + type : QStringLiteral("%1 %2 CHECK (%3)").arg(c.name, type, rule);
}

QStringList ForeignKeySql(const QString &table)
{
    QStringList constraints;
    for (const ForeignKeyDef &key : SchemaForeignKeys()) {
        if (key.foreignTable.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        constraints << QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (RecordID) ON DELETE CASCADE")
                           .arg(key.name, key.foreignColumn, key.primaryTable);
    }
    return constraints;
}

QString CreateTableSql(const TableDef &table)
{
    QStringList parts;
    for (const ColumnDef &c : table.columns)
        parts << ColumnSql(c);
    parts << ForeignKeySql(table.name);
    return QStringLiteral("CREATE TABLE %1 (\n    %2\n)").arg(table.name, parts.join(QStringLiteral(",\n    ")));
}

QStringList CreateIndexSql(const QString &table)
{
    QStringList statements;
    // Cascading deletes and relation lists look links up by either end.
    if (LinkTables().contains(table, Qt::CaseInsensitive)) {
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_IDFrom ON %1 (IDFrom)").arg(table)
                   << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_IDTo ON %1 (IDTo)").arg(table);
    }
    for (const LookupIndexDef &index : LookupIndexes())
        if (index.table.compare(table, Qt::CaseInsensitive) == 0)
            statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3 COLLATE NOCASE)")
                              .arg(index.name, index.table, index.column);
    return statements;
}

void CreateSchemaObjects(Database &db)
{
    Transaction transaction(db);
    for (const TableDef &table : SchemaTables())
        db.exec(CreateTableSql(table));
    for (const TableDef &table : SchemaTables())
        for (const QString &sql : CreateIndexSql(table.name))
            db.exec(sql);
    transaction.commit();
}

void CreateDatabaseSchema(const QString &path)
{
    Database db(path, Database::OpenMode::Create);
    CreateSchemaObjects(db);
}

bool HasTovaroTables(Database &db)
{
    if (!db.tableExists(QStringLiteral("Initialization")))
        return false;
    for (const QString &kind : RecordKinds())
        if (!db.tableExists(kind))
            return false;
    return true;
}

} // namespace tovaro
