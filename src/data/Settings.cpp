/*
 * Reads and writes the one Initialization row: the general settings as a struct, the function key
 * commands a column at a time. The UPDATE statements need no WHERE clause for a single row, and
 * they change nothing when it is missing.
 */
#include "data/Settings.h"

#include "data/Database.h"
#include "data/DbError.h"

namespace tovaro {

using namespace Qt::StringLiterals;

Settings LoadSettings(Database &db)
{
    Settings settings;
    Statement row = db.prepare(u"SELECT Wallpaper, FirstNameSort, OpenActionLimitHours FROM Initialization LIMIT 1"_s);
    // A missing row is an error, while a Null column only leaves the struct's default, such as 72
    // hours.
    if (!row.next())
        throw DbError(u"The settings row is missing from the database."_s);
    if (!row.isNull(0))
        settings.Wallpaper = row.value(0).toLongLong() != 0;
    if (!row.isNull(1))
        settings.FirstNameSort = row.value(1).toLongLong() != 0;
    if (!row.isNull(2))
        settings.OpenActionLimitHours = static_cast<qint16>(row.value(2).toLongLong());
    return settings;
}

void storeSettings(Database &db, const Settings &settings)
{
    db.execute(u"UPDATE Initialization SET Wallpaper = ?1, FirstNameSort = ?2, OpenActionLimitHours = ?3"_s,
               {settings.Wallpaper ? 1 : 0, settings.FirstNameSort ? 1 : 0, settings.OpenActionLimitHours});
}

namespace {

// Only a key that has a column names one: the number goes into the SQL text.
QString functionKeyColumn(int n)
{
    if (n < 4 || n > 12)
        throw DbError(u"F%1 has no command of its own."_s.arg(n));
    return u"F%1Function"_s.arg(n);
}

} // namespace

QString loadFunctionKeyCommand(Database &db, int n)
{
    return db.scalar(u"SELECT %1 AS Function FROM Initialization"_s.arg(functionKeyColumn(n))).toString();
}

void storeFunctionKeyCommand(Database &db, int n, const QString &command)
{
    // For n = 5 the text becomes "SET F5Function = ?1": a column name cannot be bound, but the
    // command is, so quotes in it need no escaping.
    db.execute(u"UPDATE Initialization SET %1 = ?1"_s.arg(functionKeyColumn(n)), {command});
}

} // namespace tovaro
