#pragma once

#include "fields/RecordKind.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace tovaro {

using namespace Qt::StringLiterals;

// One line of a Search window's list.
struct SearchEntry
{
    QString text;
    qint32 itemData = 0; // the record's RecordID; 0 for "..", headings and sub-list entries

    bool operator==(const SearchEntry &) const = default;
};

inline const QString UpEntryText = u".."_s;
inline const QString OpenActionsHeading = u"Action - **Non-Completed Actions"_s;
inline const QString WithinLimitEntryText = u"Actions Within The Normal Completion Time"_s;
inline const QString BeyondLimitEntryText = u"Actions Beyond The Normal Completion Time"_s;

// The entry that leads back one view.
SearchEntry upEntry();

// A RecordID read from a table as item data; nullopt for a number that is no
// positive 32-bit value, which only a change from outside the program
// writes and which would name another record or none.
std::optional<qint32> itemDataFromRecordId(const QVariant &recordId);
std::optional<qint32> itemDataFromRecordId(qint64 recordId);

// The record an entry names: Kind from the entry's first six characters
// ("Person", "Place", "Item", "Action"; any other text is kept as it is and
// names no kind), RecordID the item data in decimal ("0" for an entry without
// a record), Slot 0.
WindowRef EntryRef(const SearchEntry &entry);
// The same as a record: nullopt when the entry names no kind (id 0 for an
// entry without a record).
std::optional<RecordRef> entryRecord(const SearchEntry &entry);

// Characters as the database engine counts them: code points, so a letter
// beyond the Basic Multilingual Plane counts once.
qsizetype characterCount(const QString &text);

} // namespace tovaro
