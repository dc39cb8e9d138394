#include "data/Upgrade.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/Logging.h"
#include "fields/RecordKind.h"
#include "data/Schema.h"


#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>

#include <functional>

namespace tovaro {

namespace {

struct UpgradeStep
{
    QString message;
    void (*run)(Database &, UpgradeFixes *);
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

// Adds to what the steps so far had to change.
void AddFix(UpgradeFixes *fixes, const UpgradeFix &fix)
{
    if (!fixes || fix.count <= 0)
        return;
    for (UpgradeFix &known : *fixes) {
        if (known.table == fix.table && known.column == fix.column && known.kind == fix.kind) {
            known.count += fix.count;
            return;
        }
    }
    fixes->append(fix);
}

bool HasColumn(Database &db, const QString &table, const QString &column)
{
    return db.columnNames(table).contains(column, Qt::CaseInsensitive);
}

QString DeclaredType(Database &db, const QString &table, const QString &column)
{
    return db
        .scalar(QStringLiteral("SELECT type FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE"), {table, column})
        .toString();
}

// 1.3 had no cascading rules, so deleting a record there left its links
// behind; such rows name nothing and go.
void RemoveOrphanedLinks(Database &db, UpgradeFixes *fixes)
{
    QMap<QString, qint64> removed;
    for (;;) {
        QList<std::pair<QString, qint64>> orphans;
        {
            Statement check = db.prepare(QStringLiteral("PRAGMA foreign_key_check"));
            while (check.next())
                if (!check.isNull(1))
                    orphans.append({check.value(0).toString(), check.value(1).toLongLong()});
        }
        qint64 round = 0;
        for (const auto &[table, rowid] : std::as_const(orphans)) {
            const int count = db.execute(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(Quoted(table)), {rowid});
            removed[table] += count;
            round += count;
        }
        // A column named rowid hides the row numbers of its table: such rows
        // cannot be picked out, and stay.
        if (round == 0)
            break;
    }
    for (const QString &link : LinkTables())
        for (auto it = removed.cbegin(); it != removed.cend(); ++it)
            if (it.key().compare(link, Qt::CaseInsensitive) == 0)
                AddFix(fixes, UpgradeFix{link, QString(), UpgradeFix::Kind::RemovedLinks, it.value()});
}

// A step either happens completely or not at all; what it had to change is
// reported only once it is committed.
void RunAsOneTransaction(Database &db, UpgradeFixes *fixes, const std::function<void(UpgradeFixes *)> &body)
{
    // The pragma does nothing inside a transaction, and dropping a record
    // table with the rules on would delete every link of its records.
    if (db.inTransaction())
        throw DbError(QStringLiteral("A database upgrade cannot run inside a transaction."));
    db.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    const auto restore = qScopeGuard([&db] {
        try {
            db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        } catch (const DbError &e) {
            qCWarning(lcData).noquote() << QStringLiteral("Foreign keys could not be turned back on after an upgrade "
                                                          "step: %1")
                                               .arg(e.message());
        }
    });
    Transaction transaction(db);
    UpgradeFixes stepFixes;
    body(&stepFixes);
    RemoveOrphanedLinks(db, &stepFixes);
    transaction.commit();
    for (const UpgradeFix &fix : std::as_const(stepFixes))
        AddFix(fixes, fix);
}

const ColumnDef &LayoutColumn(const QString &table, const QString &column)
{
    const TableDef *layout = FindTable(table);
    for (const ColumnDef &c : layout->columns)
        if (c.name == column)
            return c;
    qFatal("%s.%s is not a column of the current layout", qPrintable(table), qPrintable(column));
}

// Appends columns with their definitions in the current layout. A file
// repaired from damage may have a table of the current layout already.
void AddFields(Database &db, const QString &table, const QStringList &columns)
{
    for (const QString &column : columns)
        if (!HasColumn(db, table, column))
            db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, ColumnSql(LayoutColumn(table, column))));
}

// A repair makes a table whose definition was lost as the current layout
// has it; one that is missing altogether is made so too.
void AddMissingTables(Database &db)
{
    for (const TableDef &table : SchemaTables())
        if (!db.tableExists(table.name))
            db.exec(CreateTableSql(table));
}

void WriteInitialization(Database &db, const QString &assignments, const QVariantList &values)
{
    // A repair may have lost the settings row; the steps write a new one.
    if (db.execute(QStringLiteral("UPDATE Initialization SET ") + assignments, values) > 0)
        return;
    db.exec(QStringLiteral("INSERT INTO Initialization DEFAULT VALUES"));
    db.execute(QStringLiteral("UPDATE Initialization SET ") + assignments, values);
}

struct RebuiltColumn
{
    QString definition;
    QString name;
    QString source; // an expression over the old row
    // A condition over the old row: its value breaks the column's rule, and
    // source gives what fits instead.
    QString unfit = {};
    UpgradeFix::Kind kind = UpgradeFix::Kind::CutTexts;
    int size = 0;
};

// A column of the current layout filled from the old column of that name:
// a text longer than the column is cut, as RetypeField cuts, and a number out
// of its range is cleared.
RebuiltColumn Fitted(const ColumnDef &c)
{
    const QString value = Quoted(c.name);
    RebuiltColumn column{ColumnSql(c), value, value};
    const QString rule = ColumnRule(c);
    if (rule.isEmpty())
        return column;
    const bool text = c.type == ColumnType::Text;
    const QString instead = text ? QStringLiteral("substr(%1, 1, %2)").arg(value).arg(c.size) : QStringLiteral("NULL");
    column.source = QStringLiteral("CASE WHEN %1 IS NULL OR (%2) THEN %1 ELSE %3 END").arg(value, rule, instead);
    column.unfit = QStringLiteral("%1 IS NOT NULL AND NOT (%2)").arg(value, rule);
    column.kind = text ? UpgradeFix::Kind::CutTexts : UpgradeFix::Kind::ClearedValues;
    column.size = c.size;
    return column;
}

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
        RebuiltColumn kept{Quoted(name) + u' ' + type, Quoted(name), Quoted(name)};
        for (const ColumnDef &c : layout->columns) {
            const QString current = ColumnSql(c);
            if (c.name.compare(name, Qt::CaseInsensitive) == 0
                && current.section(u' ', 1, 1).compare(type, Qt::CaseInsensitive) == 0)
                kept = Fitted(c);
        }
        columns << kept;
    }
    return columns;
}

void RemoveColumn(QList<RebuiltColumn> &columns, const QString &column)
{
    columns.removeIf([&](const RebuiltColumn &c) { return c.name.compare(Quoted(column), Qt::CaseInsensitive) == 0; });
}

// The indexes a new file has, by name.
QStringList LayoutIndexNames(const QString &table)
{
    QStringList names;
    for (const QString &sql : CreateIndexSql(table))
        names << sql.section(u' ', 5, 5);
    return names;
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
// Values that break a column's rule are changed to fit and added to fixes.
// The indexes and triggers of the table come back, but for the indexes a new
// file has, which the last step makes as a new file has them.
void RebuildTable(Database &db, const QString &table, const QList<RebuiltColumn> &columns, UpgradeFixes *fixes)
{
    const QString rebuilt = table + QStringLiteral("_Rebuilt");
    QStringList indexes;
    {
        const QStringList layoutIndexes = LayoutIndexNames(table);
        Statement stmt = db.prepare(
            QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type IN ('index', 'trigger') "
                           "AND tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL ORDER BY type"));
        stmt.bind(1, table);
        while (stmt.next())
            if (!layoutIndexes.contains(stmt.value(0).toString(), Qt::CaseInsensitive))
                indexes << stmt.value(1).toString();
    }
    const QVariant counter = Counter(db, table);
    for (const RebuiltColumn &c : columns) {
        if (c.unfit.isEmpty())
            continue;
        const qint64 count =
            db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(Quoted(table), c.unfit)).toLongLong();
        QString name = c.name;
        AddFix(fixes, UpgradeFix{table, name.remove(u'"'), c.kind, count, c.size});
    }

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
    for (const QString &sql : std::as_const(indexes)) {
        try {
            db.exec(sql);
        } catch (const DbError &e) {
            // It named a column that is gone; it goes with the column.
            qCInfo(lcData).noquote() << QStringLiteral("An index of %1 went with its column: %2").arg(table, e.message());
        }
    }

    const QVariant now = Counter(db, table);
    if (counter.isNull() && now.isNull())
        return;
    const qint64 keep = std::max(counter.isNull() ? 0 : counter.toLongLong(), now.isNull() ? 0 : now.toLongLong());
    db.execute(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?1 COLLATE NOCASE"), {table});
    db.execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"), {table, keep});
}

void DeleteField(Database &db, const QString &table, const QString &column, UpgradeFixes *fixes)
{
    if (!HasColumn(db, table, column))
        return;
    QList<RebuiltColumn> columns = KeptColumns(db, table);
    RemoveColumn(columns, column);
    RebuildTable(db, table, columns, fixes);
}

// Whatever rules the old file had, every table gets the columns, rules and
// indexes of a new file; its own extra columns and indexes stay.
void ConformToLayout(Database &db, UpgradeFixes *fixes)
{
    for (const TableDef &table : SchemaTables()) {
        QStringList missing;
        for (const ColumnDef &c : table.columns)
            if (c.type != ColumnType::Counter && !HasColumn(db, table.name, c.name))
                missing << c.name;
        AddFields(db, table.name, missing);
        RebuildTable(db, table.name, KeptColumns(db, table.name), fixes);
        for (const QString &sql : CreateIndexSql(table.name))
            db.exec(sql);
    }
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
    } catch (const DbError &e) {
        qCInfo(lcData).noquote() << QStringLiteral("No version could be read: %1").arg(e.message());
        return std::nullopt;
    }
}

// Only a 1.3 file has no Version column. One that has it and yet no version
// in it lost its settings row to damage: its layout tells how far it got, so
// that no step runs on a file it has changed already.
std::optional<QString> LayoutVersion(Database &db)
{
    if (const std::optional<QString> version = ReadDatabaseVersion(db))
        return version;
    const QString init = QStringLiteral("Initialization");
    const QString person = QStringLiteral("Person");
    if (!HasColumn(db, init, QStringLiteral("Version")))
        return std::nullopt;
    if (DeclaredType(db, person, QStringLiteral("Phone1")).compare(QLatin1String("TEXT"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (!HasColumn(db, person, QStringLiteral("JobTitle")))
        return QStringLiteral("1.4");
    if (!HasColumn(db, init, QStringLiteral("Wallpaper")))
        return QStringLiteral("1.5");
    return CurrentSchemaVersion;
}

// A file of the current layout whose settings row was lost to damage, or
// whose version in it was: the row comes back as a new file has it.
bool LostItsSettingsRow(Database &db)
{
    return !ReadDatabaseVersion(db) && LayoutVersion(db) == CurrentSchemaVersion;
}

void RestoreSettingsRow(Database &db)
{
    Transaction transaction(db);
    if (db.execute(QStringLiteral("UPDATE Initialization SET Version = ?1"), {CurrentSchemaVersion}) == 0)
        db.execute(QStringLiteral("INSERT INTO Initialization (Version, Wallpaper, FirstNameSort, "
                                  "OpenActionLimitHours) VALUES (?1, 1, 1, 72)"),
                   {CurrentSchemaVersion});
    transaction.commit();
}

bool NeedsUpgrade(Database &db)
{
    return NextStep(LayoutVersion(db)) != nullptr || LostItsSettingsRow(db);
}

int UpgradeDatabase(Database &db, UpgradeObserver &observer)
{
    if (LostItsSettingsRow(db)) {
        RestoreSettingsRow(db);
        return 0;
    }
    int run = 0;
    const UpgradeStep *last = nullptr;
    while (const UpgradeStep *step = NextStep(LayoutVersion(db))) {
        if (step == last)
            throw DbError(QStringLiteral("%1 did not change the database's version.").arg(step->message));
        observer.stepStarted(step->message);
        UpgradeFixes fixes;
        step->run(db, &fixes);
        observer.stepFinished();
        if (!fixes.isEmpty())
            observer.rowsFixed(fixes);
        last = step;
        ++run;
    }
    return run;
}

void Upgrade13To14(Database &db, UpgradeFixes *fixes)
{
    RunAsOneTransaction(db, fixes, [&db](UpgradeFixes *found) {
        AddMissingTables(db);
        const QString init = QStringLiteral("Initialization");
        AddFields(db, init, {QStringLiteral("Version")});
        WriteInitialization(db, QStringLiteral("Version = ?1"), {QStringLiteral("1.4")});
        QStringList added;
        for (int key = 4; key <= 12; ++key)
            added << QStringLiteral("F%1Function").arg(key);
        added << QStringLiteral("LastReadBy") << QStringLiteral("LastWriteBy");
        AddFields(db, init, added);

        for (const char *column : {"Phone1", "Phone2"})
            RetypeField(db, QStringLiteral("Person"), QString::fromLatin1(column), 40, found);
        for (const char *column : {"VoiceNumber", "FaxNumber", "DataNumber", "OtherNumber"})
            RetypeField(db, QStringLiteral("Place"), QString::fromLatin1(column), 40, found);

        // The relations of the time give way to the twenty named, cascading ones.
        for (const QString &link : LinkTables())
            RebuildTable(db, link, KeptColumns(db, link), found);

        // The old flag was 1 for a top-level record; now it counts parents.
        for (const QString &kind : RecordKinds())
            db.exec(
                QStringLiteral("UPDATE %1 SET ParentChild = CASE WHEN ParentChild = 1 THEN 0 ELSE 1 END").arg(kind));
    });
}

void Upgrade14To15(Database &db, UpgradeFixes *fixes)
{
    RunAsOneTransaction(db, fixes, [&db](UpgradeFixes *found) {
        AddMissingTables(db);
        WriteInitialization(db, QStringLiteral("Version = ?1"), {QStringLiteral("1.5")});
        const QString picture = QStringLiteral("Picture");
        for (const QString &kind : RecordKinds())
            DeleteField(db, kind, picture, found);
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

void Upgrade15To16(Database &db, UpgradeFixes *fixes)
{
    RunAsOneTransaction(db, fixes, [&db](UpgradeFixes *found) {
        AddMissingTables(db);
        AddFields(
            db, QStringLiteral("Initialization"),
            {QStringLiteral("Wallpaper"), QStringLiteral("FirstNameSort"), QStringLiteral("OpenActionLimitHours")});
        WriteInitialization(db,
                            QStringLiteral("Version = ?1, Wallpaper = 1, FirstNameSort = 1, OpenActionLimitHours = 72"),
                            {CurrentSchemaVersion});
        for (const QString &link : LinkTables())
            PrefixNumericRelations(db, link, found);
        // The layout is complete only now; a new file has it from the start.
        ConformToLayout(db, found);
    });
}

void RetypeField(Database &db, const QString &table, const QString &column, int size, UpgradeFixes *fixes)
{
    // Lost with a damaged table's old definition; the last step adds it.
    if (!HasColumn(db, table, column))
        return;
    QList<RebuiltColumn> columns = KeptColumns(db, table);
    RemoveColumn(columns, column);
    // A number held as a real reads as it would be written: 5551, not 5551.0.
    const QString text =
        QStringLiteral("CASE typeof(%1) WHEN 'real' THEN printf('%.15g', %1) ELSE CAST(%1 AS TEXT) END")
            .arg(Quoted(column));
    columns << RebuiltColumn{ColumnSql(ColumnDef{column, ColumnType::Text, size}), Quoted(column),
                             QStringLiteral("ifnull(substr(%1, 1, %2), '')").arg(text).arg(size),
                             QStringLiteral("length(%1) > %2").arg(text).arg(size), UpgradeFix::Kind::CutTexts, size};
    RebuildTable(db, table, columns, fixes);
}

void PrefixNumericRelations(Database &db, const QString &linkTable, UpgradeFixes *fixes)
{
    QList<qint64> rows;
    {
        Statement stmt =
            db.prepare(QStringLiteral("SELECT rowid, Relation FROM %1 WHERE Relation IS NOT NULL").arg(linkTable));
        while (stmt.next())
            if (IsNumber(stmt.value(1).toString()))
                rows << stmt.value(0).toLongLong();
    }
    // Such a long number names no record; cut, it still fits the column.
    const int size = LayoutColumn(linkTable, QStringLiteral("Relation")).size;
    Statement prefix = db.prepare(
        QStringLiteral("UPDATE %1 SET Relation = substr('Parent - ' || Relation, 1, %2) WHERE rowid = ?1")
            .arg(linkTable)
            .arg(size));
    qint64 cut = 0;
    for (qint64 row : std::as_const(rows)) {
        cut += db.scalar(QStringLiteral("SELECT length('Parent - ' || Relation) > %1 FROM %2 WHERE rowid = ?1")
                             .arg(size)
                             .arg(linkTable),
                         {row})
                   .toLongLong();
        prefix.bind(1, row).execute();
        prefix.reset();
    }
    AddFix(fixes, UpgradeFix{linkTable, QStringLiteral("Relation"), UpgradeFix::Kind::CutTexts, cut, size});
}

} // namespace tovaro
