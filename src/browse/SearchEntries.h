#pragma once

#include "data/RecordKind.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace tovaro {

class Database;

// One line of a Search window's list.
struct SearchEntry {
    QString text;
    qint32 itemData = 0; // the record's RecordID; 0 for "..", headings and sub-list entries

    bool operator==(const SearchEntry &) const = default;
};

inline const QString UpEntryText = QStringLiteral("..");
inline const QString OpenActionsHeading = QStringLiteral("Action - **Non-Completed Actions");
inline const QString WithinLimitEntryText = QStringLiteral("Actions Within The Normal Completion Time");
inline const QString BeyondLimitEntryText = QStringLiteral("Actions Beyond The Normal Completion Time");

// The entry that leads back one view.
SearchEntry UpEntry();

// A RecordID read from a table as item data; nullopt for a number that is no
// positive 32-bit value, which only a change from outside the program
// writes and which would name another record or none.
std::optional<qint32> ItemDataFromRecordId(const QVariant &recordId);

// "First Middle Last" when firstNameSort is on, else "Last First Middle";
// Null parts count as empty, so an empty middle name leaves two spaces.
QString PersonName(const QVariant &first, const QVariant &middle, const QVariant &last, bool firstNameSort);

// The record an entry names: Kind from the entry's first six characters
// ("Person", "Place", "Item", "Action"; any other text is kept as it is and
// names no kind), RecordID the item data in decimal ("0" for an entry without
// a record), Slot 0.
WindowRef EntryRef(const SearchEntry &entry);

// Every top-level record (ParentChild 0) of kind, plus the open-actions
// heading for Action. Not "..": the caller adds it. An unknown kind lists
// nothing. Engine errors are thrown as DbError.
QList<SearchEntry> KindViewEntries(Database &db, const QString &kind, bool firstNameSort);

// "Relations to type (Person)".
QString KindViewCaption(const QString &kind);

// The query that lists the records of kind related to the record of view,
// with Name, the kind's extra column (IDNumber or DateCompletedActual),
// RecordID and Relation; the viewed record's number is parameter 1. Empty sql
// when view does not name a record of a record kind or kind is no record kind.
struct RelatedQuery {
    QString sql;
    QVariantList params;

    bool isValid() const { return !sql.isEmpty(); }
};
RelatedQuery RelatedRecordsQuery(const WindowRef &view, const QString &kind, bool firstNameSort);

// Appends the records of kind related to the viewed record. False, appending
// nothing, when RelatedRecordsQuery refuses the pair. Engine errors are
// thrown as DbError.
bool ListRelatedOfKind(
    Database &db, const WindowRef &view, const QString &kind, bool firstNameSort, QList<SearchEntry> &entries);
// ListRelatedOfKind for the four kinds in their order.
bool ListAllRelated(Database &db, const WindowRef &view, bool firstNameSort, QList<SearchEntry> &entries);

// "Relations to (" + Name + ")" for a record view, where a Person's name is
// first and last name; nullopt when the record is not found.
std::optional<QString> RecordViewCaption(Database &db, const WindowRef &view);

// Characters as the database engine counts them: code points, so a letter
// beyond the Basic Multilingual Plane counts once.
qsizetype CharacterCount(const QString &text);

// Twips.
inline constexpr int MinSearchListWidth = 3735;
inline constexpr int SearchWindowExtraWidth = 230; // the window is this much wider than its list

// The list's width for its longest entry: 80 twips per character, at least
// MinSearchListWidth, cut to the space between windowLeft and the screen's
// right edge.
int SearchListWidth(const QList<SearchEntry> &entries, int windowLeft, int screenWidth);

} // namespace tovaro
