#pragma once

#include "data/Database.h"
#include "fields/SearchEntry.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace tovaro {

// What a Search window's list was filled from. While none of it changes, a
// refill would give the same list: the data, the view, the order of a
// Person's name parts and the locale's order.
struct SearchListStamp
{
    WindowRef view;
    bool firstNameSort = true;
    QLocale locale;
    Database::ChangeStamp data;

    bool operator==(const SearchListStamp &) const = default;
};

// A kind view of kind that takes long enough to fill for a busy cursor.
bool isLargeKindView(Database &db, RecordKind kind);

// Every top-level record (ParentChild 0) of kind, plus the open-actions
// heading for Action. Not "..": the caller adds it, in the room kept for it.
// Engine errors are thrown as DbError. A large table is read in parts, each
// on a thread and a read-only connection of its own; parts forces their
// number, 1 reading all on db alone. The entries come in the same order
// either way.
QList<SearchEntry> kindViewEntries(Database &db, RecordKind kind, bool firstNameSort, int parts = 0);

// "Relations to type (Person)"; the view's kind as it stands.
QString KindViewCaption(const QString &kind);

// The query that lists the records of kind related to the viewed record,
// with Name, the kind's extra column (IDNumber or DateCompletedActual),
// RecordID and Relation; the viewed record's number is parameter 1.
struct RelatedQuery
{
    QString sql;
    QVariantList params;
};
RelatedQuery RelatedRecordsQuery(const RecordRef &viewed, RecordKind kind, bool firstNameSort);

// Appends the records of kind related to the viewed record. Engine errors are
// thrown as DbError.
void ListRelatedOfKind(Database &db, const RecordRef &viewed, RecordKind kind, bool firstNameSort,
                       QList<SearchEntry> &entries);
// ListRelatedOfKind for the four kinds in their order.
void ListAllRelated(Database &db, const RecordRef &viewed, bool firstNameSort, QList<SearchEntry> &entries);

// "Relations to (" + Name + ")" for a record view, where a Person's name is
// first and last name; nullopt when the record is not found.
std::optional<QString> recordViewCaption(Database &db, const RecordRef &viewed);


// Twips.
inline constexpr int MinSearchListWidth = 3735;
inline constexpr int SearchWindowExtraWidth = 230; // the window is this much wider than its list

// The list's width for its longest entry: 80 twips per character, at least
// MinSearchListWidth, cut to the space between windowLeft and the screen's
// right edge.
int searchListWidth(const QList<SearchEntry> &entries, int windowLeft, int screenWidth);
// The same for the length in characters of the longest entry.
int searchListWidth(qsizetype longest, int windowLeft, int screenWidth);
qsizetype longestEntry(const QList<SearchEntry> &entries);

} // namespace tovaro
