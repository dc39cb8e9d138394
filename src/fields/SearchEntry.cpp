/*
 * Links list entries to the records they stand for: record numbers are narrowed to 32 bits with a
 * range check, and an entry's kind is read back from how its text begins.
 */
#include "fields/SearchEntry.h"

#include <limits>

namespace tovaro {

using namespace Qt::StringLiterals;

SearchEntry upEntry()
{
    return SearchEntry{UpEntryText, 0};
}

std::optional<qint32> itemDataFromRecordId(const QVariant &recordId)
{
    bool ok = false;
    const qint64 id = recordId.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return itemDataFromRecordId(id);
}

std::optional<qint32> itemDataFromRecordId(qint64 recordId)
{
    if (recordId <= 0 || recordId > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(recordId);
}

WindowRef EntryRef(const SearchEntry &entry)
{
    const QString start = entry.text.left(6);
    // A beginning that matches no kind is kept as it is: ".." stays "..", which entryRecord then
    // finds to be no kind.
    QString kind = start;
    if (start == u"Person")
        kind = u"Person"_s;
    else if (start == u"Place ")
        kind = u"Place"_s;
    else if (start == u"Item -")
        kind = u"Item"_s;
    else if (start == u"Action")
        kind = u"Action"_s;
    return WindowRef{kind, 0, QString::number(entry.itemData)};
}

std::optional<RecordRef> entryRecord(const SearchEntry &entry)
{
    const std::optional<RecordKind> kind = recordKindFromName(EntryRef(entry).Kind);
    // Zero passes here, though itemDataFromRecordId refuses it.
    if (!kind || entry.itemData < 0)
        return std::nullopt;
    return RecordRef{*kind, entry.itemData};
}

qsizetype characterCount(const QString &text)
{
    qsizetype count = text.size();
    // A surrogate pair is two units but one character, so its second unit is taken off; a lone
    // surrogate still counts as one.
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate())
            --count;
    return count;
}

} // namespace tovaro
