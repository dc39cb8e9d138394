/*
 * Builds the database layout as plain data: the tables with their columns, the referential rules
 * between record and link tables, and the lookup indexes with the SQL expressions they hold. Each
 * list is made on the first call of its accessor and then stays unchanged for the rest of the run,
 * so references and pointers into it remain good. The index list is derived from the table list
 * through findTable, which builds the tables first if nothing has asked for them yet.
 */
#include "fields/Tables.h"

#include "fields/RecordKind.h"

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

ColumnDef text(const char *name, int size)
{
    return {QString::fromLatin1(name), ColumnType::Text, size};
}
ColumnDef column(const char *name, ColumnType type)
{
    return {QString::fromLatin1(name), type, 0};
}

QList<ColumnDef> auditColumns()
{
    return {column("LastRead", ColumnType::DateTime), text("LastReadBy", 50), column("LastWrite", ColumnType::DateTime),
            text("LastWriteBy", 50)};
}

// The column order matters: buildLookupIndexes stops at Description, so a shared text, date or
// number column put before it would get an index in every record table.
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
    TableDef init{u"Initialization"_s,
                  {text("Version", 10), column("Wallpaper", ColumnType::Boolean),
                   column("FirstNameSort", ColumnType::Boolean), column("OpenActionLimitHours", ColumnType::Integer),
                   text("ApplicationDrive", 1), text("ApplicationDirectory", 255), text("DataDrive", 1),
                   text("DataDirectory", 255)}};
    for (int key = 4; key <= 12; ++key)
        init.columns << ColumnDef{u"F%1Function"_s.arg(key), ColumnType::Memo, 0};
    init.columns << auditColumns();

    QList<TableDef> tables{init};
    // The names given to recordTable must agree with recordKinds(), apart from case:
    // buildLookupIndexes looks each kind up by name and relies on finding it.
    tables << recordTable("Person",
                          {text("FirstName", 15), text("MiddleName", 15), text("LastName", 15), text("JobTitle", 50),
                           text("Alias", 50), column("DateOfBirth", ColumnType::DateTime), text("Phone1", 40),
                           text("Phone2", 40)});
    tables << recordTable("Place", {text("Name", 50), text("Street", 60), text("City", 30), text("State", 2),
                                    text("ZipCode", 10), text("GPSLocation", 30), text("VoiceNumber", 40),
                                    text("DataNumber", 40), text("FaxNumber", 40), text("OtherNumber", 40)});
    tables << recordTable("Item", {text("Name", 50), text("IDNumber", 50), column("Date", ColumnType::DateTime),
                                   column("WarrantyDuration", ColumnType::Integer),
                                   column("Cost", ColumnType::Currency), text("GPSLocation", 30)});
    tables << recordTable("Action", {text("Name", 50), column("Priority", ColumnType::Integer),
                                     column("DateStarted", ColumnType::DateTime),
                                     column("DateCompletedEstimate", ColumnType::DateTime),
                                     column("DateCompletedActual", ColumnType::DateTime)});
    for (const QString &link : linkTables()) {
        TableDef table{link,
                       {column("IDFrom", ColumnType::Long), column("IDTo", ColumnType::Long), text("Relation", 50)}};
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
    for (const QString &kind : recordKinds()) {
        const QString own = kind + u'_' + kind;
        // Two rules on one table, since a record can stand at either end of a link to its own
        // kind: Person gives PersonFrom and PersonTo, both on Person_Person.
        keys << ForeignKeyDef{kind + u"From"_s, kind, own, u"IDFrom"_s};
        keys << ForeignKeyDef{kind + u"To"_s, kind, own, u"IDTo"_s};
        for (const QString &other : recordKinds()) {
            if (other == kind)
                continue;
            // Both kinds of a pair get a rule, at opposite ends of the link: of PersonPlace and
            // PlacePerson, the one whose kind comes first in kindOrder takes IDFrom, the other
            // IDTo.
            const bool kindFirst = kindOrder(kind) < kindOrder(other);
            keys << ForeignKeyDef{kind + other, kind, linkTableName(kind, other), kindFirst ? u"IDFrom"_s : u"IDTo"_s};
        }
    }
    return keys;
}

// True for a value stored in another form than the one the key reads.
QString otherFormCondition(const QString &column, ColumnType type)
{
    // A null has the type 'null', which is not listed, so it stays null as a key instead of
    // getting OtherFormKey.
    if (type != ColumnType::DateTime)
        return u"(typeof(%1) IN ('real', 'text', 'blob'))"_s.arg(column);
    // The stored form, on a valid day: the engine's date() rolls an impossible
    // day over into the next month, and there is no year 0. Only a day after
    // the 28th needs date(), the dearest part of this at every write.
    const QString day = u"[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]"_s;
    // The pattern alone lets through hours 24 to 29, months 00 and 13 to 19 and days 00 and 32 to
    // 39, which the further tests catch. A date without a time passes the hour test, as it has
    // nothing at position 12. '2023-02-30' fits the pattern, but date() gives '2023-03-02', so it
    // counts as another form. IS is needed instead of = because date() gives null for a day such
    // as 39: the whole condition would become null, and CASE would take the value for a regular
    // one.
    return u"(%1 IS NOT NULL AND NOT ((%1 GLOB '%2' OR %1 GLOB '%2[ T][0-2][0-9]:[0-5][0-9]:[0-5][0-9]') "
           u"AND substr(%1, 12, 2) < '24' AND substr(%1, 1, 4) <> '0000' AND substr(%1, 6, 2) BETWEEN '01' AND '12' "
           u"AND substr(%1, 9, 2) <> '00' "
           u"AND (substr(%1, 9, 2) <= '28' OR date(substr(%1, 1, 10), '+0 days') IS substr(%1, 1, 10))))"_s.arg(column,
                                                                                                                day);
}

QList<LookupIndexDef> buildLookupIndexes()
{
    QList<LookupIndexDef> indexes;
    for (const QString &kind : recordKinds()) {
        const TableDef *table = findTable(kind);
        for (const ColumnDef &c : table->columns) {
            // The kind's own columns lie between RecordID and Description.
            if (c.name == u"Description"_s)
                break;
            const QString name = kind + u'_' + c.name;
            switch (c.type) {
            case ColumnType::Text:
                // The engine's LIKE ignores ASCII case, and it can search an index for a beginning
                // only when the index is in NOCASE order too.
                indexes << LookupIndexDef{name, kind, c.name, c.name + u" COLLATE NOCASE"_s};
                break;
            case ColumnType::DateTime:
                // With month and day ahead of the year, '1987-03-05' is filed under '03-05', then
                // '1987': a lookup can go straight to a month and day and narrow by year within
                // it.
                indexes << LookupIndexDef{name, kind, c.name,
                                          lookupKeyExpression(c.name, c.type) + u", "_s + yearExpression(c.name)};
                break;
            case ColumnType::Integer:
            case ColumnType::Long:
            case ColumnType::Currency:
                indexes << LookupIndexDef{name, kind, c.name, lookupKeyExpression(c.name, c.type)};
                break;
            // These types get no index. Naming them instead of writing a default lets the compiler
            // warn when a new type is not handled here.
            case ColumnType::Boolean:
            case ColumnType::Memo:
            case ColumnType::Counter:
                break;
            }
        }
    }
    return indexes;
}

} // namespace

const QList<TableDef> &schemaTables()
{
    static const QList<TableDef> tables = buildTables();
    return tables;
}

// Ignores case. The pointer leads into the static list, so the caller does not own it; it is null
// for an unknown name.
const TableDef *findTable(const QString &name)
{
    for (const TableDef &table : schemaTables())
        if (table.name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    return nullptr;
}

const QList<ForeignKeyDef> &schemaForeignKeys()
{
    static const QList<ForeignKeyDef> keys = buildForeignKeys();
    return keys;
}

const QList<LookupIndexDef> &lookupIndexes()
{
    static const QList<LookupIndexDef> indexes = buildLookupIndexes();
    return indexes;
}

QString lookupKeyExpression(const QString &column, ColumnType type)
{
    // The five characters from position 6 of '1987-03-05 10:00:00' are '03-05'. The form is tested
    // before this key is used, so pieces of a malformed date are not taken for a month and day.
    const QString key = type == ColumnType::DateTime ? u"substr(%1, 6, 5)"_s.arg(column) : column;
    return u"(CASE WHEN %1 THEN %2 ELSE %3 END)"_s.arg(otherFormCondition(column, type), OtherFormKey, key);
}

QString yearExpression(const QString &column)
{
    return u"substr(%1, 1, 4)"_s.arg(column);
}

} // namespace tovaro
