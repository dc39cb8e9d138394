#pragma once

#include <QString>

#include <optional>

namespace tovaro {

class Database;

// The layout version in the settings row; nothing when it cannot be read,
// which marks a file of the oldest layout (it has no Version column).
std::optional<QString> ReadDatabaseVersion(Database &db);

// Told of every step UpgradeDatabase runs, so that a window can show it.
class UpgradeObserver
{
public:
    virtual ~UpgradeObserver() = default;
    // Before the step changes anything: "Updating Database 1.3 to 1.4" and so on.
    virtual void stepStarted(const QString &message) = 0;
    // Once the step is committed.
    virtual void stepFinished() = 0;
};

// True for a file of version 1.3, 1.4 or 1.5, which UpgradeDatabase brings
// to the current layout.
bool NeedsUpgrade(Database &db);

// Runs, one after another, the steps from the file's version to the current
// one; a file of any other version is left alone. Gives the number of steps
// run. A step that fails throws DbError with the engine's message and leaves
// the file as it was before that step; the steps before it stay done.
// Must not be called inside a transaction.
int UpgradeDatabase(Database &db, UpgradeObserver &observer);

// The steps. Each is one transaction, run with foreign keys off and committed
// only when every link row still names its records.
void Upgrade13To14(Database &db);
void Upgrade14To15(Database &db);
void Upgrade15To16(Database &db);

// Parts of the steps, for use inside one of them.
// Turns a column of any type into a Text column of the given size, holding
// the old values as text (a Null as the empty text); it becomes the table's
// last column.
void RetypeField(Database &db, const QString &table, const QString &column, int size);
// A parent relation used to be stored as the bare number of the parent:
// rewrites such relations of one link table as "Parent - " and that number.
void PrefixNumericRelations(Database &db, const QString &linkTable);

} // namespace tovaro
