#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovaro {

// The record kinds, in their order; a kind's name is its table's name.
enum class RecordKind { Person, Place, Item, Action };

const QList<RecordKind> &allRecordKinds();
QString kindName(RecordKind kind);
// nullopt for a text that names no kind ("Search", "person", "").
std::optional<RecordKind> recordKindFromName(const QString &name);
QString linkTableName(RecordKind kindA, RecordKind kindB);

// One record: its kind and its RecordID. Id 0 names no stored record (a list
// entry without a record), but is still a record number.
struct RecordRef
{
    RecordKind kind = RecordKind::Person;
    qint32 id = 0;

    bool operator==(const RecordRef &) const = default;
};

// The four record kinds, in their order: "Person", "Place", "Item", "Action".
const QStringList &recordKinds();
bool isRecordKind(const QString &kind);
// Position in the kind order, -1 for a text that names no kind.
int kindOrder(const QString &kind);
// Name of the link table joining two kinds, the earlier kind first.
QString linkTableName(const QString &kindA, const QString &kindB);
// The ten link tables, in creation order.
const QStringList &linkTables();

// Names a window and the record it shows. Kind is a record kind or "Search";
// RecordID is the record number in decimal, empty when none is shown.
struct WindowRef
{
    QString Kind;
    qint16 Slot = -1;
    QString RecordID;

    bool operator==(const WindowRef &) const = default;
};

// The record that a kind name and a record number in decimal text name;
// nullopt when the kind is none of the four or the text is no record number.
std::optional<RecordRef> parseRecordRef(const QString &kindText, const QString &idText);
std::optional<RecordRef> parseRecordRef(const WindowRef &ref);

} // namespace tovaro
