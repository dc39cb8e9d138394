#include "browse/SearchEntries.h"

#include "data/Database.h"
#include "fields/InParts.h"
#include "fields/TextFunctions.h"
#include "relations/RelationStore.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

const QString ParentPrefix = u"Parent - "_s;
const QString BossPrefix = u"Boss - "_s;

bool isAscii(QUtf8StringView utf8)
{
    // No early exit, so that the loop is vectorised.
    unsigned char bits = 0;
    for (const char c : utf8)
        bits |= static_cast<unsigned char>(c);
    return bits < 0x80;
}

// A column as the list shows it: the engine's text, but a number with a
// fraction as Qt writes it, as the list always showed it.
class ColumnText
{
public:
    ColumnText() = default;
    // engineText: as the engine's || writes a number, for a Person's name
    // parts, which the engine always put together.
    ColumnText(const Statement &rows, int column, bool engineText = false)
    {
        if (!engineText && rows.isFloat(column))
            m_converted = rows.value(column).toString();
        else
            m_utf8 = rows.text(column);
    }

    bool isEmpty() const { return m_converted.isEmpty() && m_utf8.isEmpty(); }
    // At least the length in UTF-16 units.
    qsizetype room() const { return m_converted.size() + m_utf8.size(); }
    QString toString() const { return m_converted.isEmpty() ? m_utf8.toString() : m_converted; }

    void appendTo(QString &text) const
    {
        if (!m_converted.isEmpty())
            text += m_converted;
        else if (isAscii(m_utf8))
            text += QLatin1StringView(m_utf8.data(), m_utf8.size());
        else
            text += m_utf8.toString();
    }

private:
    QUtf8StringView m_utf8;
    QString m_converted;
};

qsizetype digitCount(qint32 number)
{
    qsizetype digits = 1;
    for (; number >= 10; number /= 10)
        ++digits;
    return digits;
}

// The kind's name expression: a Person's name is put together by the engine,
// with every part that may be Null read as empty.
QString nameColumn(RecordKind kind, bool firstNameSort)
{
    if (kind != RecordKind::Person)
        return kindName(kind) + u".Name"_s;
    const QString first = u"ifnull(Person.FirstName, '')"_s;
    const QString middle = u"ifnull(Person.MiddleName, '')"_s;
    const QString last = u"ifnull(Person.LastName, '')"_s;
    return firstNameSort ? first + u" || ' ' || "_s + middle + u" || ' ' || "_s + last
                         : last + u" || ' ' || "_s + first + u" || ' ' || "_s + middle;
}

// The column an entry of the kind needs besides its name, empty for none.
QString extraColumn(RecordKind kind)
{
    if (kind == RecordKind::Item)
        return u"IDNumber"_s;
    if (kind == RecordKind::Action)
        return u"DateCompletedActual"_s;
    return {};
}

// "Name AS Name[, Extra AS Extra], RecordID AS RecordID": the columns every
// row is read by, in this order.
QString selectList(RecordKind kind, bool firstNameSort)
{
    const QString table = kindName(kind);
    QString list = nameColumn(kind, firstNameSort) + u" AS Name, "_s;
    const QString extra = extraColumn(kind);
    if (!extra.isEmpty())
        list += table + u'.' + extra + u" AS "_s + extra + u", "_s;
    return list + table + u".RecordID AS RecordID"_s;
}

// An entry's text: start, then what follows the kind name and the middle.
// Made in one piece: a kind view makes one for every record.
QString entryText(RecordKind kind, QStringView start, const ColumnText &name, const ColumnText &extra, qint32 recordId)
{
    constexpr QLatin1StringView Dash(" - ");
    QString text;
    if (kind == RecordKind::Item) {
        text.reserve(start.size() + name.room() + (extra.isEmpty() ? 0 : Dash.size() + extra.room()));
        text += start;
        name.appendTo(text);
        if (!extra.isEmpty()) {
            text += Dash;
            extra.appendTo(text);
        }
    } else if (kind == RecordKind::Action) {
        const bool open = extra.isEmpty();
        text.reserve(start.size() + (open ? 2 : 0) + name.room() + Dash.size() + digitCount(recordId));
        text += start;
        if (open)
            text += QLatin1StringView("**");
        name.appendTo(text);
        text += Dash;
        text += QString::number(recordId);
    } else {
        text.reserve(start.size() + name.room());
        text += start;
        name.appendTo(text);
    }
    return text;
}

// How a related record's entry names its relation to the viewed record. The
// whole number after the prefix decides: record 5 is not the parent named by
// "Parent - 15".
QString relationMiddle(const QString &text, qint32 viewedId)
{
    const QString trimmed = trimSpaces(text);
    const QString viewed = QString::number(viewedId);
    if (trimmed.startsWith(ParentPrefix))
        return QStringView(trimmed).sliced(ParentPrefix.size()) == viewed ? u" - "_s : u" - Parent - "_s;
    if (trimmed.startsWith(BossPrefix))
        return QStringView(trimmed).sliced(BossPrefix.size()) == viewed ? u" - Employee - "_s : u" - Boss - "_s;
    return u" - "_s + text + u" - "_s;
}

// "Person - " + Name of a kind view, from the name parts of one row: put
// together here, as the engine's || costs more than the scan itself.
QString personEntryText(const Statement &rows, bool firstNameSort)
{
    const ColumnText first(rows, 0, true);
    const ColumnText middle(rows, 1, true);
    const ColumnText last(rows, 2, true);
    const std::array<const ColumnText *, 3> parts = firstNameSort ? std::array{&first, &middle, &last}
                                                                  : std::array{&last, &first, &middle};
    const QLatin1StringView head("Person - ");
    QString text;
    text.reserve(head.size() + first.room() + middle.room() + last.room() + 2);
    text += head;
    parts[0]->appendTo(text);
    text += u' ';
    parts[1]->appendTo(text);
    text += u' ';
    parts[2]->appendTo(text);
    return text;
}

// The rows of one kind view, read in parts by RecordID, which is the order of
// a scan of the whole table: parts put together in their order are the rows
// of one scan.
struct KindViewRows
{
    RecordKind kind;
    bool firstNameSort;
};

QString kindViewSql(const KindViewRows &view, bool inPart)
{
    const QString table = kindName(view.kind);
    const QString columns = view.kind == RecordKind::Person ? u"FirstName, MiddleName, LastName, RecordID"_s
                                                            : selectList(view.kind, view.firstNameSort);
    // A Null counter counts as 0 everywhere else, so such a record is top-level too.
    QString sql = u"SELECT %1 FROM %2 WHERE ifnull(ParentChild, 0) = 0"_s.arg(columns, table);
    if (inPart)
        sql += u" AND RecordID BETWEEN ?1 AND ?2"_s;
    return sql;
}

void appendKindViewRows(Statement &rows, const KindViewRows &view, QList<SearchEntry> &entries)
{
    if (view.kind == RecordKind::Person) {
        while (rows.next())
            if (const std::optional<qint32> id = itemDataFromRecordId(rows.integer(3)))
                entries.append(SearchEntry{personEntryText(rows, view.firstNameSort), *id});
        return;
    }
    const bool hasExtra = !extraColumn(view.kind).isEmpty();
    const int idColumn = hasExtra ? 2 : 1;
    const QString head = kindName(view.kind) + u" - "_s;
    while (rows.next()) {
        // RecordID is the rowid: always a whole number.
        const std::optional<qint32> id = itemDataFromRecordId(rows.integer(idColumn));
        if (!id)
            continue;
        const ColumnText extra = hasExtra ? ColumnText(rows, 1) : ColumnText();
        entries.append(SearchEntry{entryText(view.kind, head, ColumnText(rows, 0), extra, *id), *id});
    }
}

void readKindViewPart(Database &db, const KindViewRows &view, qint64 first, qint64 last, QList<SearchEntry> &entries)
{
    Statement rows = db.prepare(kindViewSql(view, true));
    rows.bindAll({first, last});
    appendKindViewRows(rows, view, entries);
}

// A table of more rows than this is read in parts, each on a thread and a
// connection of its own: reading a row costs more than the engine's scan.
constexpr qint64 PartedKindView = 20000;

int kindViewParts(Database &db, qint64 rowSpan)
{
    // Another connection would not see what this one has not committed.
    if (rowSpan <= PartedKindView || db.inTransaction() || !QFileInfo::exists(db.path()))
        return 1;
    return workParts();
}

QList<SearchEntry> readKindView(Database &db, const KindViewRows &view, int parts)
{
    const QString table = kindName(view.kind);
    qint64 low = 0;
    qint64 high = 0;
    {
        Statement bounds = db.prepare(u"SELECT min(RecordID), max(RecordID) FROM "_s + table);
        bounds.next();
        low = bounds.integer(0);
        high = bounds.integer(1);
    }
    const qint64 span = high < low ? 0 : high - low + 1;
    if (parts <= 0)
        parts = kindViewParts(db, span);
    // Room for every record, the heading and the caller's "..": a list grown
    // step by step to a million entries holds its last two copies at the
    // same time.
    const qint64 rowCount = db.scalar(u"SELECT count(*) FROM "_s + table).toLongLong();
    QList<SearchEntry> entries;
    if (parts <= 1) {
        entries.reserve(rowCount + 2);
        if (view.kind == RecordKind::Action)
            entries.append(SearchEntry{OpenActionsHeading, 0});
        Statement rows = db.prepare(kindViewSql(view, false));
        appendKindViewRows(rows, view, entries);
        return entries;
    }

    // The first part is read here on the program's connection, into the list given
    // back, which then grows in place to hold the others.
    const qint64 step = span / parts + 1;
    const qint64 partRoom = std::min(step, rowCount);
    // Room made here, so that it goes back to where this thread's memory
    // comes from, which the next fill uses again.
    entries.reserve(partRoom + 2);
    std::vector<QList<SearchEntry>> others(std::size_t(parts - 1));
    for (QList<SearchEntry> &part : others)
        part.reserve(partRoom);
    const QString path = db.path();
    runInParts(parts, [&](int part) {
        const qint64 first = low + part * step;
        const qint64 last = std::min(high, first + step - 1);
        if (part == 0) {
            if (view.kind == RecordKind::Action)
                entries.append(SearchEntry{OpenActionsHeading, 0});
            readKindViewPart(db, view, first, last, entries);
        } else {
            Database own(path, Database::OpenMode::ReadOnlyOnOneThread);
            readKindViewPart(own, view, first, last, others[std::size_t(part - 1)]);
        }
    });
    qsizetype total = entries.size() + 1;
    for (const QList<SearchEntry> &part : others)
        total += part.size();
    entries.reserve(total);
    for (QList<SearchEntry> &part : others) {
        for (SearchEntry &entry : part)
            entries.append(std::move(entry));
        part = {};
    }
    return entries;
}

} // namespace


bool isLargeKindView(Database &db, RecordKind kind)
{
    // About 100 ms of reading and sorting; the highest number bounds the
    // count without reading the table.
    constexpr qint64 LargeView = 30000;
    return db.scalar(u"SELECT max(RecordID) FROM "_s + kindName(kind)).toLongLong() > LargeView;
}

QList<SearchEntry> kindViewEntries(Database &db, RecordKind kind, bool firstNameSort, int parts)
{
    return readKindView(db, KindViewRows{kind, firstNameSort}, parts);
}

QString KindViewCaption(const QString &kind)
{
    return u"Relations to type ("_s + kind + u')';
}

RelatedQuery RelatedRecordsQuery(const RecordRef &viewed, RecordKind kind, bool firstNameSort)
{
    const QString table = linkTableName(viewed.kind, kind);
    const QString other = kindName(kind);
    QString sql = u"SELECT "_s + selectList(kind, firstNameSort) + u", "_s + table + u".Relation AS Relation FROM "_s
                  + other + u", "_s + table + u" WHERE "_s;
    const QString viewedOnFrom = u"(%1.IDFrom = ?1 AND %1.IDTo = %2.RecordID)"_s.arg(table, other);
    const QString viewedOnTo = u"(%1.IDFrom = %2.RecordID AND %1.IDTo = ?1)"_s.arg(table, other);
    if (kind == viewed.kind)
        sql += viewedOnFrom + u" OR "_s + viewedOnTo;
    else
        sql += KindOrderSwapped(viewed.kind, kind) ? viewedOnTo : viewedOnFrom;
    return RelatedQuery{sql, {viewed.id}};
}

void ListRelatedOfKind(Database &db, const RecordRef &viewed, RecordKind kind, bool firstNameSort,
                       QList<SearchEntry> &entries)
{
    const RelatedQuery query = RelatedRecordsQuery(viewed, kind, firstNameSort);
    Statement rows = db.prepare(query.sql);
    rows.bindAll(query.params);
    const bool hasExtra = !extraColumn(kind).isEmpty();
    const int idColumn = hasExtra ? 2 : 1;
    const int relationColumn = idColumn + 1;
    while (rows.next()) {
        const std::optional<qint32> id = itemDataFromRecordId(rows.integer(idColumn));
        if (!id)
            continue;
        const ColumnText extra = hasExtra ? ColumnText(rows, 1) : ColumnText();
        const QString start = kindName(kind) + relationMiddle(ColumnText(rows, relationColumn).toString(), viewed.id);
        entries.append(SearchEntry{entryText(kind, start, ColumnText(rows, 0), extra, *id), *id});
    }
}

void ListAllRelated(Database &db, const RecordRef &viewed, bool firstNameSort, QList<SearchEntry> &entries)
{
    for (const RecordKind kind : allRecordKinds())
        ListRelatedOfKind(db, viewed, kind, firstNameSort, entries);
}

std::optional<QString> recordViewCaption(Database &db, const RecordRef &viewed)
{
    const QString name = viewed.kind == RecordKind::Person ? u"ifnull(FirstName, '') || ' ' || ifnull(LastName, '')"_s
                                                           : u"ifnull(Name, '')"_s;
    Statement row = db.prepare(u"SELECT %1 FROM %2 WHERE RecordID = ?1 LIMIT 1"_s.arg(name, kindName(viewed.kind)));
    row.bind(1, viewed.id);
    if (!row.next())
        return std::nullopt;
    return u"Relations to ("_s + row.value(0).toString() + u')';
}


qsizetype longestEntry(const QList<SearchEntry> &entries)
{
    qsizetype longest = 0;
    for (const SearchEntry &entry : entries)
        longest = std::max(longest, characterCount(entry.text));
    return longest;
}

int searchListWidth(const QList<SearchEntry> &entries, int windowLeft, int screenWidth)
{
    return searchListWidth(longestEntry(entries), windowLeft, screenWidth);
}

int searchListWidth(qsizetype longest, int windowLeft, int screenWidth)
{
    constexpr qint64 TwipsPerCharacter = 80;
    qint64 width = std::max<qint64>(longest * TwipsPerCharacter, MinSearchListWidth);
    // A window that starts beyond the screen's right edge has no space to be
    // cut to; a width of zero or less would hide the list.
    const qint64 space = qint64(screenWidth) - windowLeft;
    if (space > 0)
        width = std::min(width, space);
    return static_cast<int>(std::min<qint64>(width, std::numeric_limits<int>::max()));
}

} // namespace tovaro
