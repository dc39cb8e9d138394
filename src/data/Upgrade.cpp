#include "data/Upgrade.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/Logging.h"
#include "data/RecordIdentity.h"
#include "data/Schema.h"
#include "fields/RecordKind.h"


#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>

#include <functional>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

struct UpgradeStep
{
    QString message;
    void (*run)(Database &, UpgradeFixes *);
};

const UpgradeStep *NextStep(const std::optional<QString> &version)
{
    static const UpgradeStep from13{u"Updating Database 1.3 to 1.4"_s, Upgrade13To14};
    static const UpgradeStep from14{u"Updating Database 1.4 to 1.5"_s, Upgrade14To15};
    static const UpgradeStep from15{u"Updating Database 1.5 to 1.6"_s, Upgrade15To16};
    static const UpgradeStep from16{u"Updating Database 1.6 to 1.7"_s, Upgrade16To17};
    if (!version)
        return &from13;
    if (*version == u"1.4"_s)
        return &from14;
    if (*version == u"1.5"_s)
        return &from15;
    if (*version == u"1.6"_s)
        return &from16;
    return nullptr;
}

QString Quoted(const QString &name)
{
    return u'"' + QString(name).replace(u'"', u"\"\""_s) + u'"';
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
    return db.scalar(u"SELECT type FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE"_s, {table, column})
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
            Statement check = db.prepare(u"PRAGMA foreign_key_check"_s);
            while (check.next())
                if (!check.isNull(1))
                    orphans.append({check.value(0).toString(), check.value(1).toLongLong()});
        }
        qint64 round = 0;
        for (const auto &[table, rowid] : std::as_const(orphans)) {
            const int count = db.execute(u"DELETE FROM %1 WHERE rowid = ?1"_s.arg(Quoted(table)), {rowid});
            removed[table] += count;
            round += count;
        }
        // A column named rowid hides the row numbers of its table: such rows
        // cannot be picked out, and stay.
        if (round == 0)
            break;
    }
    for (const QString &link : linkTables())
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
        throw DbError(u"A database upgrade cannot run inside a transaction."_s);
    db.exec(u"PRAGMA foreign_keys = OFF"_s);
    const auto restore = qScopeGuard([&db] {
        try {
            db.exec(u"PRAGMA foreign_keys = ON"_s);
        } catch (const DbError &e) {
            qCWarning(lcData).noquote() << u"Foreign keys could not be turned back on after an upgrade "
                                           u"step: %1"_s.arg(e.message());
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
    const TableDef *layout = findTable(table);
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
            db.exec(u"ALTER TABLE %1 ADD COLUMN %2"_s.arg(table, columnSql(LayoutColumn(table, column))));
}

// A repair makes a table whose definition was lost as the current layout
// has it; one that is missing altogether is made so too.
void AddMissingTables(Database &db)
{
    for (const TableDef &table : schemaTables())
        if (!db.tableExists(table.name))
            db.exec(createTableSql(table));
}

void WriteInitialization(Database &db, const QString &assignments, const QVariantList &values)
{
    // A repair may have lost the settings row; the steps write a new one.
    if (db.execute(u"UPDATE Initialization SET "_s + assignments, values) > 0)
        return;
    db.exec(u"INSERT INTO Initialization DEFAULT VALUES"_s);
    db.execute(u"UPDATE Initialization SET "_s + assignments, values);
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
    RebuiltColumn column{columnSql(c), value, value};
    const QString rule = columnRule(c);
    if (rule.isEmpty())
        return column;
    const bool text = c.type == ColumnType::Text;
    const QString instead = text ? u"substr(%1, 1, %2)"_s.arg(value).arg(c.size) : u"NULL"_s;
    column.source = u"CASE WHEN %1 IS NULL OR (%2) THEN %1 ELSE %3 END"_s.arg(value, rule, instead);
    column.unfit = u"%1 IS NOT NULL AND NOT (%2)"_s.arg(value, rule);
    column.kind = text ? UpgradeFix::Kind::CutTexts : UpgradeFix::Kind::ClearedValues;
    column.size = c.size;
    return column;
}

// The table's columns as they are. One that the current layout has, with the
// same type, gets that layout's definition with its rules; another, such as
// the old Picture column, keeps its own type.
QList<RebuiltColumn> KeptColumns(Database &db, const QString &table)
{
    const TableDef *layout = findTable(table);
    QList<RebuiltColumn> columns;
    Statement info = db.prepare(u"SELECT name, type FROM pragma_table_info(?1) ORDER BY cid"_s);
    info.bind(1, table);
    while (info.next()) {
        const QString name = info.value(0).toString();
        const QString type = info.value(1).toString();
        RebuiltColumn kept{Quoted(name) + u' ' + type, Quoted(name), Quoted(name)};
        for (const ColumnDef &c : layout->columns) {
            const QString current = columnSql(c);
            if (c.name.compare(name, Qt::CaseInsensitive) == 0
                && current.section(u' ', 1, 1).compare(type, Qt::CaseInsensitive) == 0)
                kept = Fitted(c);
        }
        columns << kept;
    }
    return columns;
}

void removeColumn(QList<RebuiltColumn> &columns, const QString &column)
{
    columns.removeIf([&](const RebuiltColumn &c) { return c.name.compare(Quoted(column), Qt::CaseInsensitive) == 0; });
}

// The indexes a new file has, by name.
QStringList LayoutIndexNames(const QString &table)
{
    QStringList names;
    for (const QString &sql : createIndexSql(table))
        names << sql.section(u' ', 5, 5);
    return names;
}

QVariant Counter(Database &db, const QString &table)
{
    if (!db.tableExists(u"sqlite_sequence"_s))
        return {};
    return db.scalar(u"SELECT max(seq) FROM sqlite_sequence WHERE name = ?1 COLLATE NOCASE"_s, {table});
}

// Gives the table the given columns in their order, and the referential
// rules of the current layout. Rows keep their numbers, and the counter its
// value: dropping a table drops its counter, and the new one would restart
// from the highest number left, handing out the numbers of deleted records.
// Values that break a column's rule are changed to fit and added to fixes.
// The indexes and triggers of the table come back, but for the indexes a new
// file has, which the step to 1.6 makes as a new file has them.
void RebuildTable(Database &db, const QString &table, const QList<RebuiltColumn> &columns, UpgradeFixes *fixes)
{
    const QString rebuilt = table + u"_Rebuilt"_s;
    QStringList indexes;
    {
        const QStringList layoutIndexes = LayoutIndexNames(table);
        Statement stmt = db.prepare(u"SELECT name, sql FROM sqlite_master WHERE type IN ('index', 'trigger') "
                                    u"AND tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL ORDER BY type"_s);
        stmt.bind(1, table);
        while (stmt.next())
            if (!layoutIndexes.contains(stmt.value(0).toString(), Qt::CaseInsensitive))
                indexes << stmt.value(1).toString();
    }
    const QVariant counter = Counter(db, table);
    for (const RebuiltColumn &c : columns) {
        if (c.unfit.isEmpty())
            continue;
        const qint64 count = db.scalar(u"SELECT count(*) FROM %1 WHERE %2"_s.arg(Quoted(table), c.unfit)).toLongLong();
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
    definitions << foreignKeySql(table);
    db.exec(u"CREATE TABLE %1 (%2)"_s.arg(rebuilt, definitions.join(u", "_s)));
    // A record table's RecordID is its row number; a link table has none of its own.
    const bool ownRowNumber =
        db.scalar(u"SELECT count(*) FROM pragma_table_info(?1) WHERE pk > 0 AND upper(type) = 'INTEGER'"_s, {rebuilt})
            .toInt()
        == 1;
    if (!ownRowNumber) {
        targets.prepend(u"rowid"_s);
        sources.prepend(u"rowid"_s);
    }
    db.exec(
        u"INSERT INTO %1 (%2) SELECT %3 FROM %4"_s.arg(rebuilt, targets.join(u", "_s), sources.join(u", "_s), table));
    db.exec(u"DROP TABLE %1"_s.arg(table));
    db.exec(u"ALTER TABLE %1 RENAME TO %2"_s.arg(rebuilt, table));
    for (const QString &sql : std::as_const(indexes)) {
        try {
            db.exec(sql);
        } catch (const DbError &e) {
            // It named a column that is gone; it goes with the column.
            qCInfo(lcData).noquote() << u"An index of %1 went with its column: %2"_s.arg(table, e.message());
        }
    }

    const QVariant now = Counter(db, table);
    if (counter.isNull() && now.isNull())
        return;
    const qint64 keep = std::max(counter.isNull() ? 0 : counter.toLongLong(), now.isNull() ? 0 : now.toLongLong());
    db.execute(u"DELETE FROM sqlite_sequence WHERE name = ?1 COLLATE NOCASE"_s, {table});
    db.execute(u"INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"_s, {table, keep});
}

void DeleteField(Database &db, const QString &table, const QString &column, UpgradeFixes *fixes)
{
    if (!HasColumn(db, table, column))
        return;
    QList<RebuiltColumn> columns = KeptColumns(db, table);
    removeColumn(columns, column);
    RebuildTable(db, table, columns, fixes);
}

// Whatever rules the old file had, every table gets the columns, rules and
// indexes of a new file; its own extra columns and indexes stay.
void ConformToLayout(Database &db, UpgradeFixes *fixes)
{
    for (const TableDef &table : schemaTables()) {
        QStringList missing;
        for (const ColumnDef &c : table.columns)
            if (c.type != ColumnType::Counter && !HasColumn(db, table.name, c.name))
                missing << c.name;
        AddFields(db, table.name, missing);
        RebuildTable(db, table.name, KeptColumns(db, table.name), fixes);
        for (const QString &sql : createIndexSql(table.name))
            db.exec(sql);
    }
}

bool IsNumber(const QString &text)
{
    static const QRegularExpression number(u"^ *[+-]? *([0-9]+(\\.[0-9]*)?|\\.[0-9]+) *$"_s);
    return number.match(text).hasMatch();
}

} // namespace

std::optional<QString> readDatabaseVersion(Database &db)
{
    try {
        const QVariant version = db.scalar(u"SELECT Version FROM Initialization LIMIT 1"_s);
        if (version.isNull())
            return std::nullopt;
        return version.toString();
    } catch (const DbError &e) {
        qCInfo(lcData).noquote() << u"No version could be read: %1"_s.arg(e.message());
        return std::nullopt;
    }
}

// Only a 1.3 file has no Version column. One that has it and yet no version
// in it lost its settings row to damage: its layout tells how far it got, so
// that no step runs on a file it has changed already.
std::optional<QString> LayoutVersion(Database &db)
{
    if (const std::optional<QString> version = readDatabaseVersion(db))
        return version;
    const QString init = u"Initialization"_s;
    const QString person = u"Person"_s;
    if (!HasColumn(db, init, u"Version"_s))
        return std::nullopt;
    if (DeclaredType(db, person, u"Phone1"_s).compare(u"TEXT"_s, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (!HasColumn(db, person, u"JobTitle"_s))
        return u"1.4"_s;
    if (!HasColumn(db, init, u"Wallpaper"_s))
        return u"1.5"_s;
    if (!db.tableExists(IdentityTable))
        return u"1.6"_s;
    return CurrentSchemaVersion;
}

// A file of the current layout whose settings row was lost to damage, or
// whose version in it was: the row comes back as a new file has it.
bool LostItsSettingsRow(Database &db)
{
    return !readDatabaseVersion(db) && LayoutVersion(db) == CurrentSchemaVersion;
}

void RestoreSettingsRow(Database &db)
{
    Transaction transaction(db);
    if (db.execute(u"UPDATE Initialization SET Version = ?1"_s, {CurrentSchemaVersion}) == 0)
        db.execute(u"INSERT INTO Initialization (Version, Wallpaper, FirstNameSort, "
                   u"OpenActionLimitHours) VALUES (?1, 1, 1, 72)"_s,
                   {CurrentSchemaVersion});
    transaction.commit();
}

bool needsUpgrade(Database &db)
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
            throw DbError(u"%1 did not change the database's version."_s.arg(step->message));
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

bool lacksLayoutIndexes(Database &db)
{
    QStringList names;
    for (const TableDef &table : schemaTables())
        names << LayoutIndexNames(table.name);
    if (db.tableExists(IdentityTable))
        for (const QString &sql : identityIndexSql())
            names << sql.section(u' ', 6, 6);
    for (const QString &name : std::as_const(names))
        if (db.scalar(u"SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?1 COLLATE NOCASE"_s, {name})
                .toInt()
            == 0)
            return true;
    return false;
}

void AddLayoutIndexes(Database &db)
{
    Transaction transaction(db);
    for (const TableDef &table : schemaTables())
        for (const QString &sql : createIndexSql(table.name))
            db.exec(sql);
    if (db.tableExists(IdentityTable))
        createIdentityTable(db);
    transaction.commit();
}

void Upgrade13To14(Database &db, UpgradeFixes *fixes)
{
    RunAsOneTransaction(db, fixes, [&db](UpgradeFixes *found) {
        AddMissingTables(db);
        const QString init = u"Initialization"_s;
        AddFields(db, init, {u"Version"_s});
        WriteInitialization(db, u"Version = ?1"_s, {u"1.4"_s});
        QStringList added;
        for (int key = 4; key <= 12; ++key)
            added << u"F%1Function"_s.arg(key);
        added << u"LastReadBy"_s << u"LastWriteBy"_s;
        AddFields(db, init, added);

        for (const char *column : {"Phone1", "Phone2"})
            RetypeField(db, u"Person"_s, QString::fromLatin1(column), 40, found);
        for (const char *column : {"VoiceNumber", "FaxNumber", "DataNumber", "OtherNumber"})
            RetypeField(db, u"Place"_s, QString::fromLatin1(column), 40, found);

        // The relations of the time give way to the twenty named, cascading ones.
        for (const QString &link : linkTables())
            RebuildTable(db, link, KeptColumns(db, link), found);

        // The old flag was 1 for a top-level record; now it counts parents.
        for (const QString &kind : recordKinds())
            db.exec(u"UPDATE %1 SET ParentChild = CASE WHEN ParentChild = 1 THEN 0 ELSE 1 END"_s.arg(kind));
    });
}

void Upgrade14To15(Database &db, UpgradeFixes *fixes)
{
    RunAsOneTransaction(db, fixes, [&db](UpgradeFixes *found) {
        AddMissingTables(db);
        WriteInitialization(db, u"Version = ?1"_s, {u"1.5"_s});
        const QString picture = u"Picture"_s;
        for (const QString &kind : recordKinds())
            DeleteField(db, kind, picture, found);
        for (const QString &kind : recordKinds())
            AddFields(db, kind, {picture});
        AddFields(db, u"Person"_s, {u"JobTitle"_s});
        AddFields(db, u"Place"_s, {u"GPSLocation"_s});
        AddFields(db, u"Item"_s, {u"WarrantyDuration"_s, u"GPSLocation"_s});
        for (const QString &link : linkTables())
            AddFields(db, link, {u"LastRead"_s, u"LastReadBy"_s, u"LastWrite"_s, u"LastWriteBy"_s});
    });
}

void Upgrade15To16(Database &db, UpgradeFixes *fixes)
{
    RunAsOneTransaction(db, fixes, [&db](UpgradeFixes *found) {
        AddMissingTables(db);
        AddFields(db, u"Initialization"_s, {u"Wallpaper"_s, u"FirstNameSort"_s, u"OpenActionLimitHours"_s});
        WriteInitialization(db, u"Version = ?1, Wallpaper = 1, FirstNameSort = 1, OpenActionLimitHours = 72"_s,
                            {u"1.6"_s});
        for (const QString &link : linkTables())
            PrefixNumericRelations(db, link, found);
        // The record tables and links are complete only now; a new file has
        // them so from the start.
        ConformToLayout(db, found);
    });
}

void Upgrade16To17(Database &db, UpgradeFixes *fixes)
{
    RunAsOneTransaction(db, fixes, [&db](UpgradeFixes *) {
        AddMissingTables(db);
        createIdentityTable(db);
        WriteInitialization(db, u"Version = ?1"_s, {CurrentSchemaVersion});
    });
}

void RetypeField(Database &db, const QString &table, const QString &column, int size, UpgradeFixes *fixes)
{
    // Lost with a damaged table's old definition; the step to 1.6 adds it.
    if (!HasColumn(db, table, column))
        return;
    QList<RebuiltColumn> columns = KeptColumns(db, table);
    removeColumn(columns, column);
    // A number held as a real reads as it would be written: 5551, not 5551.0.
    const QString text =
        u"CASE typeof(%1) WHEN 'real' THEN printf('%.15g', %1) ELSE CAST(%1 AS TEXT) END"_s.arg(Quoted(column));
    columns << RebuiltColumn{columnSql(ColumnDef{column, ColumnType::Text, size}),
                             Quoted(column),
                             u"ifnull(substr(%1, 1, %2), '')"_s.arg(text).arg(size),
                             u"length(%1) > %2"_s.arg(text).arg(size),
                             UpgradeFix::Kind::CutTexts,
                             size};
    RebuildTable(db, table, columns, fixes);
}

void PrefixNumericRelations(Database &db, const QString &linkTable, UpgradeFixes *fixes)
{
    QList<qint64> rows;
    {
        Statement stmt = db.prepare(u"SELECT rowid, Relation FROM %1 WHERE Relation IS NOT NULL"_s.arg(linkTable));
        while (stmt.next())
            if (IsNumber(stmt.value(1).toString()))
                rows << stmt.value(0).toLongLong();
    }
    // Such a long number names no record; cut, it still fits the column.
    const int size = LayoutColumn(linkTable, u"Relation"_s).size;
    Statement prefix = db.prepare(
        u"UPDATE %1 SET Relation = substr('Parent - ' || Relation, 1, %2) WHERE rowid = ?1"_s.arg(linkTable).arg(size));
    qint64 cut = 0;
    for (qint64 row : std::as_const(rows)) {
        cut += db.scalar(
                     u"SELECT length('Parent - ' || Relation) > %1 FROM %2 WHERE rowid = ?1"_s.arg(size).arg(linkTable),
                     {row})
                   .toLongLong();
        prefix.bind(1, row).execute();
        prefix.reset();
    }
    AddFix(fixes, UpgradeFix{linkTable, u"Relation"_s, UpgradeFix::Kind::CutTexts, cut, size});
}

} // namespace tovaro
