/*
 * Fills a new database with the settings row, a few sample records and the links between them, all
 * in one transaction. Each write goes through insertRow; insertRecord also checks the number the
 * record received, because the links name records by fixed numbers. The links come last, since
 * their foreign keys point at the records.
 */
#include "data/StarterRecords.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "fields/Tables.h"
#include "fields/Values.h"

#include <utility>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

using Columns = QList<std::pair<QString, QVariant>>;

// Names, placeholders and values grow together, so position n means the same column in all three:
// columns A and B give "(A, B) VALUES (?1, ?2)". Only the values are bound; table and column names
// go into the SQL text as they are. The list must not be empty, as SQLite accepts no empty column
// list.
void insertRow(Database &db, const QString &table, const Columns &columns)
{
    QStringList names;
    QStringList placeholders;
    QVariantList values;
    for (const auto &[name, value] : columns) {
        names << name;
        placeholders << u"?%1"_s.arg(values.size() + 1);
        values << value;
    }
    db.execute(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(table, names.join(u", "_s), placeholders.join(u", "_s)),
               values);
}

// The link rows name the records by the numbers a new file hands out. In a
// file that was not new they would join the wrong records, so refuse it.
void insertRecord(Database &db, const QString &table, qint64 expectedId, const Columns &columns)
{
    insertRow(db, table, columns);
    // The counter never goes back, so even an emptied table gives itself away: if its highest
    // number was 5, the first record here gets 6 instead of 1. The throw comes before the commit.
    if (db.lastInsertRowId() != expectedId)
        throw DbError(u"Starter records need a new database: %1 %2 was numbered %3"_s.arg(table)
                          .arg(expectedId)
                          .arg(db.lastInsertRowId()));
}

// The link's own row number goes unchecked, since nothing here refers to it.
void insertLink(Database &db, const QString &table, qint32 idFrom, qint32 idTo, const QString &relation)
{
    insertRow(db, table, {{u"IDFrom"_s, idFrom}, {u"IDTo"_s, idTo}, {u"Relation"_s, relation}});
}

} // namespace

void SeedStarterRecords(const QString &path)
{
    // The tables must exist already; CreateDatabaseSchema makes them.
    Database db(path);
    Transaction transaction(db);

    // Version marks the file as current, so that no upgrade step runs on it. The other values
    // repeat the defaults in Settings and those RestoreSettingsRow writes, and should change
    // together with them.
    insertRow(db, u"Initialization"_s,
              {{u"Version"_s, CurrentSchemaVersion},
               {u"Wallpaper"_s, 1},
               {u"FirstNameSort"_s, 1},
               {u"OpenActionLimitHours"_s, 72}});

    insertRecord(db, u"Person"_s, 1,
                 {{u"FirstName"_s, u"Marten"_s},
                  {u"MiddleName"_s, u"Ellis"_s},
                  {u"LastName"_s, u"Okonkwo-Hale"_s},
                  {u"Alias"_s, u"Tovaro Designer"_s},
                  {u"DateOfBirth"_s, u"1958-03-14 00:00:00"_s},
                  {u"Description"_s, u"Designer of Tovaro"_s},
                  {u"ParentChild"_s, 0}});
    insertRecord(db, u"Place"_s, 1,
                 {{u"Name"_s, u"Home"_s},
                  {u"Street"_s, u"27 Larkspur Lane"_s},
                  {u"City"_s, u"Millbrook"_s},
                  {u"State"_s, u"VT"_s},
                  {u"ZipCode"_s, u"05999"_s},
                  {u"ParentChild"_s, 0}});

    // parentChild has to agree with the links below, as it counts parents: item 1 has none and
    // gets 0, while items 2 to 5 each stand once as IDTo in Item_Item and get 1.
    const auto item = [&db](qint64 id, const QString &name, const QString &description, const QVariant &cost,
                            int parentChild) {
        insertRecord(db, u"Item"_s, id,
                     {{u"Name"_s, name},
                      {u"Date"_s, nowForDb()},
                      {u"Description"_s, description},
                      {u"Cost"_s, cost},
                      {u"ParentChild"_s, parentChild}});
    };
    // The empty braces make an invalid QVariant, so the item has no cost rather than a cost of
    // zero.
    item(1, u"Computer"_s, u"Dictionary meaning goes here"_s, {}, 0);
    item(2, u"Compaq"_s, u"Computer Hardware Company"_s, {}, 1);
    item(3, u"Dell"_s, u"Computer Hardware Company"_s, {}, 1);
    item(4, u"Presario"_s, u"Standard Desktop"_s, currencyFromUnits(2500), 1);
    item(5, u"OptiPlex 590"_s, u"Pentium Desktop"_s, currencyFromUnits(2700), 1);

    const auto action = [&db](qint64 id, const QString &name, int priority, const QString &description,
                              int parentChild) {
        // Read once, so that all three dates are equal even if the clock moves on between calls.
        const QString now = nowForDb();
        insertRecord(db, u"Action"_s, id,
                     {{u"Name"_s, name},
                      {u"Priority"_s, priority},
                      {u"DateStarted"_s, now},
                      {u"DateCompletedEstimate"_s, now},
                      {u"DateCompletedActual"_s, now},
                      {u"Description"_s, description},
                      {u"ParentChild"_s, parentChild}});
    };
    action(1, u"Personal Tasks"_s, 3, u"Tasks not related to work"_s, 0);
    action(2, u"Go Grocery Shopping"_s, 4, u"Need Milk"_s, 1);

    // The number in a "Parent - n" relation repeats idFrom: item 2 is the parent of item 4, hence
    // "Parent - 2".
    insertLink(db, u"Action_Action"_s, 1, 2, u"Parent - 1"_s);
    insertLink(db, u"Item_Item"_s, 1, 2, u"Parent - 1"_s);
    insertLink(db, u"Item_Item"_s, 1, 3, u"Parent - 1"_s);
    insertLink(db, u"Item_Item"_s, 2, 4, u"Parent - 2"_s);
    insertLink(db, u"Item_Item"_s, 3, 5, u"Parent - 3"_s);
    // Between two kinds, the first number belongs to the kind named first: 1, 5 in Person_Item
    // joins person 1 to item 5.
    insertLink(db, u"Person_Action"_s, 1, 2, u"Task"_s);
    insertLink(db, u"Person_Item"_s, 1, 5, u"Owner"_s);
    insertLink(db, u"Person_Place"_s, 1, 1, u"Home"_s);
    insertLink(db, u"Place_Item"_s, 1, 5, u"Location"_s);

    transaction.commit();
}

} // namespace tovaro
