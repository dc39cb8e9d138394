#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tovaro {

class Database;

// The layout version in the settings row; nothing when it cannot be read,
// which marks a file of the oldest layout (it has no Version column).
std::optional<QString> readDatabaseVersion(Database &db);

// Rows of the old file that the current layout does not allow, and what the
// upgrade did with them so that it could go on.
struct UpgradeFix
{
    enum class Kind {
        RemovedLinks, // link rows naming records that no longer exist
        CutTexts,     // texts longer than their column, cut to its size
        ClearedValues // numbers outside their column's range, now Null
    };
    QString table;
    QString column; // empty for removed links
    Kind kind;
    qint64 count;
    int size = 0; // the column's size, for cut texts

    bool operator==(const UpgradeFix &) const = default;
};
using UpgradeFixes = QList<UpgradeFix>;

// Told of every step UpgradeDatabase runs, so that a window can show it.
class UpgradeObserver
{
public:
    virtual ~UpgradeObserver() = default;
    // Before the step changes anything: "Updating Database 1.3 to 1.4" and so on.
    virtual void stepStarted(const QString &message) = 0;
    // Once the step is committed, with the rows it had to change.
    virtual void stepFinished() = 0;
    virtual void rowsFixed(const UpgradeFixes &fixes) { (void)fixes; }
};

// True for a file of version 1.3, 1.4, 1.5 or 1.6, which UpgradeDatabase brings
// to the current layout.
bool needsUpgrade(Database &db);

// Runs, one after another, the steps from the file's version to the current
// one; a file of any other version is left alone. Gives the number of steps
// run. A step that fails throws DbError with the engine's message and leaves
// the file as it was before that step; the steps before it stay done.
// Must not be called inside a transaction.
int UpgradeDatabase(Database &db, UpgradeObserver &observer);

// True when the file lacks an index that a new file has, as one written
// before lookups on dates and numbers had their indexes does.
bool lacksLayoutIndexes(Database &db);
// Makes those indexes, in one transaction; the file stays as it is when one
// cannot be made (DbError). On a file of a million records it takes seconds.
void AddLayoutIndexes(Database &db);

// The steps. Each is one transaction, run with foreign keys off; link rows
// that name missing records are removed before it commits. A step never fails
// on a row that an old version could hold: what the current layout does not
// allow is cut or cleared and added to fixes. 1.5 to 1.6 gives every table the
// columns, rules and indexes of a new file.
void Upgrade13To14(Database &db, UpgradeFixes *fixes = nullptr);
void Upgrade14To15(Database &db, UpgradeFixes *fixes = nullptr);
void Upgrade15To16(Database &db, UpgradeFixes *fixes = nullptr);
// Adds the table of the records' stable identities.
void Upgrade16To17(Database &db, UpgradeFixes *fixes = nullptr);

// Parts of the steps, for use inside one of them.
// Turns a column of any type into a Text column of the given size, holding
// the old values as text (a Null as the empty text, a longer text cut to the
// size); it becomes the table's last column.
void RetypeField(Database &db, const QString &table, const QString &column, int size, UpgradeFixes *fixes = nullptr);
// A parent relation used to be stored as the bare number of the parent:
// rewrites such relations of one link table as "Parent - " and that number.
void PrefixNumericRelations(Database &db, const QString &linkTable, UpgradeFixes *fixes = nullptr);

} // namespace tovaro
