#include "data/Upgrade.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/RecordKind.h"
#include "data/Schema.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <QScopeGuard>

#include <functional>

namespace tovaro {

namespace {

struct UpgradeStep
{
    QString message;
    void (*run)(Database &);
};

const UpgradeStep *NextStep(const std::optional<QString> &version)
{
    static const UpgradeStep from13{QStringLiteral("Updating Database 1.3 to 1.4"), Upgrade13To14};
    static const UpgradeStep from14{QStringLiteral("Updating Database 1.4 to 1.5"), Upgrade14To15};
    static const UpgradeStep from15{QStringLiteral("Updating Database 1.5 to 1.6"), Upgrade15To16};
    if (!version)
        return &from13;
    if (*version == QLatin1String("1.4"))
        return &from14;
    if (*version == QLatin1String("1.5"))
        return &from15;
    return nullptr;
}

QString Quoted(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Reports the first link row that names a missing record.
void CheckForeignKeys(Database &db)
{
    QString table;
    qint64 row = 0;
    qint64 rule = 0;
    QString primary;
    {
        Statement check = db.prepare(QStringLiteral("PRAGMA foreign_key_check"));
        if (!check.next())
            return;
        table = check.value(0).toString();
        row = check.value(1).toLongLong();
        primary = check.value(2).toString();
        rule = check.value(3).toLongLong();
    }
    const QString column =
        db.scalar(QStringLiteral("SELECT \"from\" FROM pragma_foreign_key_list(?1) WHERE id = ?2"), {table, rule})
            .toString();
    const QString missing =
        db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(Quoted(column), Quoted(table)), {row})
            .toString();
    throw DbError(SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_FOREIGNKEY,
                  QStringLiteral("FOREIGN KEY constraint failed: %1 holds a link to %2 %3, which does not exist")
                      .arg(table, primary, missing));
}

// A step either happens completely or not at all.
void RunAsOneTransaction(Database &db, const std::function<void()> &body)
{
    // The pragma does nothing inside a transaction, and dropping a record
    // table with the rules on would delete every link of its records.
    if (db.inTransaction())
        throw DbError(QStringLiteral("A database upgrade cannot run inside a transaction."));
    db.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    const auto restore = qScopeGuard([&db] {
        try {
            db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        } catch (const DbError &) {
        }
    });
    Transaction transaction(db);
    body();
    CheckForeignKeys(db);
    transaction.commit();
}

const ColumnDef &LayoutColumn(const QString &table, const QString &column)
{
    const TableDef *layout = FindTable(table);
    for (const ColumnDef &c : layout->columns)
        if (c.name == column)
            return c;
    qFatal("%s.%s is not a column of the current layout", qPrintable(table), qPrintable(column));
}

// Appends columns with their definitions in the current layout.
void AddFields(Database &db, const QString &table, const QStringList &columns)
{
    for (const QString &column : columns)
        db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, ColumnSql(LayoutColumn(table, column))));
}

void WriteInitialization(Database &db, const QString &assignments, const QVariantList &values)
{
    if (db.execute(QStringLiteral("UPDATE Initialization SET ") + assignments, values) == 0)
        throw DbError(QStringLiteral("The settings row is missing from the database."));
}

struct RebuiltColumn
{
    QString definition;
    QString name;
    QString source; // an expression over the old row
};

// The table's columns as they are. One that the current layout has, with the
// same type, gets that layout's definition with its rules; another, such as
// the old Picture column, keeps its own type.
QList<RebuiltColumn> KeptColumns(Database &db, const QString &table)
{
    const TableDef *layout = FindTable(table);
    QList<RebuiltColumn> columns;
    Statement info = db.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid"));
    info.bind(1, table);
    while (info.next()) {
        const QString name = info.value(0).toString();
        const QString type = info.value(1).toString();
        QString definition = Quoted(name) + u' ' + type;
        for (const ColumnDef &c : layout->columns) {
            const QString current = ColumnSql(c);
            if (c.name.compare(name, Qt::CaseInsensitive) == 0
                && current.section(u' ', 1, 1).compare(type, Qt::CaseInsensitive) == 0)
                definition = current;
        }
        columns << RebuiltColumn{definition, Quoted(name), Quoted(name)};
    }
    return columns;
}

void RemoveColumn(QList<RebuiltColumn> &columns, const QString &table, const QString &column)
{
    const qsizetype before = columns.size();
    columns.removeIf([&](const RebuiltColumn &c) { return c.name.compare(Quoted(column), Qt::CaseInsensitive) == 0; });
    if (columns.size() == before)
        throw DbError(SQLITE_ERROR, SQLITE_ERROR, QStringLiteral("no such column: %1.%2").arg(table, column));
}

QVariant Counter(Database &db, const QString &table)
{
    if (!db.tableExists(QStringLiteral("sqlite_sequence")))
        return {};
    return db.scalar(QStringLiteral("SELECT max(seq) FROM sqlite_sequence WHERE name = ?1 COLLATE NOCASE"), {table});
}

// Gives the table the given columns in their order, and the referential
// rules of the current layout. Rows keep their numbers, and the counter its
// value: dropping a table drops its counter, and the new one would restart
// from the highest number left, handing out the numbers of deleted records.
void RebuildTable(Database &db, const QString &table, const QList<RebuiltColumn> &columns)
{
    const QString rebuilt = table + QStringLiteral("_Rebuilt");
    QStringList indexes;
    {
        Statement stmt = db.prepare(QStringLiteral(
            "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL"));
        stmt.bind(1, table);
        while (stmt.next())
            indexes << stmt.value(0).toString();
    }
    const QVariant counter = Counter(db, table);

    QStringList definitions;
    QStringList targets;
    QStringList sources;
    for (const RebuiltColumn &c : columns) {
        definitions << c.definition;
        targets << c.name;
        sources << c.source;
    }
    definitions << ForeignKeySql(table);
    db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(rebuilt, definitions.join(QStringLiteral(", "))));
    // A record table's RecordID is its row number; a link table has none of its own.
    const bool ownRowNumber =
        db.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info(?1) WHERE pk > 0 AND upper(type) = 'INTEGER'"),
                  {rebuilt})
            .toInt()
        == 1;
    if (!ownRowNumber) {
        targets.prepend(QStringLiteral("rowid"));
        sources.prepend(QStringLiteral("rowid"));
    }
    db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                .arg(rebuilt, targets.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")), table));
    db.exec(QStringLiteral("DROP TABLE %1").arg(table));
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(rebuilt, table));
    for (const QString &sql : std::as_const(indexes))
        db.exec(sql);

    const QVariant now = Counter(db, table);
    if (counter.isNull() && now.isNull())
        return;
    const qint64 keep = std::max(counter.isNull() ? 0 : counter.toLongLong(), now.isNull() ? 0 : now.toLongLong());
    db.execute(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?1 COLLATE NOCASE"), {table});
    db.execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"), {table, keep});
}

void DeleteField(Database &db, const QString &table, const QString &column)
{
    QList<RebuiltColumn> columns = KeptColumns(db, table);
    RemoveColumn(columns, table, column);
    RebuildTable(db, table, columns);
}

bool IsNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^ *[+-]? *([0-9]+(\\.[0-9]*)?|\\.[0-9]+) *$"));
    return number.match(text).hasMatch();
}

} // namespace

std::optional<QString> ReadDatabaseVersion(Database &db)
{
    try {
        const QVariant version = db.scalar(QStringLiteral("SELECT Version FROM Initialization LIMIT 1"));
        if (version.isNull())
            return std::nullopt;
        return version.toString();
    } catch (const DbError &) {
        return std::nullopt;
    }
}

bool NeedsUpgrade(Database &db)
{
    return NextStep(ReadDatabaseVersion(db)) != nullptr;
}

int UpgradeDatabase(Database &db, UpgradeObserver &observer)
{
    int run = 0;
    const UpgradeStep *last = nullptr;
    while (const UpgradeStep *step = NextStep(ReadDatabaseVersion(db))) {
        if (step == last)
            throw DbError(QStringLiteral("%1 did not change the database's version.").arg(step->message));
        observer.stepStarted(step->message);
        step->run(db);
        observer.stepFinished();
        last = step;
        ++run;
    }
    return run;
}

void Upgrade13To14(Database &db)
{
    RunAsOneTransaction(db, [&db] {
        const QString init = QStringLiteral("Initialization");
        AddFields(db, init, {QStringLiteral("Version")});
        WriteInitialization(db, QStringLiteral("Version = ?1"), {QStringLiteral("1.4")});
        QStringList added;
        for (int key = 4; key <= 12; ++key)
            added << QStringLiteral("F%1Function").arg(key);
        added << QStringLiteral("LastReadBy") << QStringLiteral("LastWriteBy");
        AddFields(db, init, added);

        for (const char *column : {"Phone1", "Phone2"})
            RetypeField(db, QStringLiteral("Person"), QString::fromLatin1(column), 40);
        for (const char *column : {"VoiceNumber", "FaxNumber", "DataNumber", "OtherNumber"})
            RetypeField(db, QStringLiteral("Place"), QString::fromLatin1(column), 40);

        // The relations of the time give way to the twenty named, cascading ones.
        for (const QString &link : LinkTables())
            RebuildTable(db, link, KeptColumns(db, link));

        // The old flag was 1 for a top-level record; now it counts parents.
        for (const QString &kind : RecordKinds())
            db.exec(
                QStringLiteral("UPDATE %1 SET ParentChild = CASE WHEN ParentChild = 1 THEN 0 ELSE 1 END").arg(kind));
    });
}

void Upgrade14To15(Database &db)
{
    RunAsOneTransaction(db, [&db] {
        WriteInitialization(db, QStringLiteral("Version = ?1"), {QStringLiteral("1.5")});
        const QString picture = QStringLiteral("Picture");
        for (const QString &kind : RecordKinds())
            DeleteField(db, kind, picture);
        for (const QString &kind : RecordKinds())
            AddFields(db, kind, {picture});
        AddFields(db, QStringLiteral("Person"), {QStringLiteral("JobTitle")});
        AddFields(db, QStringLiteral("Place"), {QStringLiteral("GPSLocation")});
        AddFields(db, QStringLiteral("Item"), {QStringLiteral("WarrantyDuration"), QStringLiteral("GPSLocation")});
        for (const QString &link : LinkTables())
            AddFields(db, link,
                      {QStringLiteral("LastRead"), QStringLiteral("LastReadBy"), QStringLiteral("LastWrite"),
                       QStringLiteral("LastWriteBy")});
    });
}

void Upgrade15To16(Database &db)
{
    RunAsOneTransaction(db, [&db] {
        AddFields(
            db, QStringLiteral("Initialization"),
            {QStringLiteral("Wallpaper"), QStringLiteral("FirstNameSort"), QStringLiteral("OpenActionLimitHours")});
        WriteInitialization(db,
                            QStringLiteral("Version = ?1, Wallpaper = 1, FirstNameSort = 1, OpenActionLimitHours = 72"),
                            {CurrentSchemaVersion});
        for (const QString &link : LinkTables())
            PrefixNumericRelations(db, link);
        // The layout is complete only now; a new file has these from the start.
        for (const TableDef &table : SchemaTables())
            for (const QString &sql : CreateIndexSql(table.name))
                db.exec(sql);
    });
}

void RetypeField(Database &db, const QString &table, const QString &column, int size)
{
    QList<RebuiltColumn> columns = KeptColumns(db, table);
    RemoveColumn(columns, table, column);
    // A number held as a real reads as it would be written: 5551, not 5551.0.
    const QString text =
        QStringLiteral("CASE typeof(%1) WHEN 'real' THEN printf('%.15g', %1) ELSE CAST(%1 AS TEXT) END")
            .arg(Quoted(column));
    columns << RebuiltColumn{ColumnSql(ColumnDef{column, ColumnType::Text, size}), Quoted(column),
                             QStringLiteral("ifnull(substr(%1, 1, %2), '')").arg(text).arg(size)};
    RebuildTable(db, table, columns);
}

void PrefixNumericRelations(Database &db, const QString &linkTable)
{
    QList<qint64> rows;
    {
        Statement stmt =
            db.prepare(QStringLiteral("SELECT rowid, Relation FROM %1 WHERE Relation IS NOT NULL").arg(linkTable));
        while (stmt.next())
            if (IsNumber(stmt.value(1).toString()))
                rows << stmt.value(0).toLongLong();
    }
    Statement prefix =
        db.prepare(QStringLiteral("UPDATE %1 SET Relation = 'Parent - ' || Relation WHERE rowid = ?1").arg(linkTable));
    for (qint64 row : std::as_const(rows)) {
        prefix.bind(1, row).execute();
        prefix.reset();
    }
}

} // namespace tovaro
