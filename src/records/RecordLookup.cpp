/*
 * Turns the ticked query boxes into one SELECT with parameters and returns the first row it finds.
 * buildLookupQuery checks each column against the schema and lets QueryBuilder collect the WHERE
 * terms and their values side by side; LookupRecord then prepares, binds and reads. Where it can,
 * a term joins two conditions: one that an index can serve and that may let too many rows through,
 * and an exact comparison that decides.
 */
#include "records/RecordLookup.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/Logging.h"
#include "data/SqlFunctions.h"
#include "fields/FieldTable.h"
#include "fields/RecordKind.h"
#include "fields/ShownPrefix.h"
#include "fields/Tables.h"
#include "fields/TextFunctions.h"
#include "fields/TextMatch.h"
#include "records/RecordWriter.h"

#include <QHash>
#include <QStringList>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// Beginnings beyond ASCII are searched as this many index ranges at most.
constexpr qsizetype MaxPrefixRanges = 8;

bool isTextColumn(ColumnType type)
{
    return type == ColumnType::Text || type == ColumnType::Memo;
}

// Every character whose case folding equals that of c. The engine's NOCASE
// holds an ASCII letter's two cases as one, so only the lower case is given.
QList<char32_t> caseVariants(char32_t c)
{
    // Built once, on the first call, by walking through all code points; later calls only look up.
    // The folded form itself is left out of the map and put first in the result: k gives k and the
    // Kelvin sign U+212A, é gives é and É.
    static const QHash<char32_t, QList<char32_t>> byFolding = [] {
        QHash<char32_t, QList<char32_t>> map;
        for (char32_t x = 0; x <= QChar::LastValidCodePoint; ++x) {
            const char32_t folded = QChar::toCaseFolded(x);
            if (folded != x && !(x >= U'A' && x <= U'Z'))
                map[folded].append(x);
        }
        return map;
    }();
    const char32_t folded = QChar::toCaseFolded(c);
    return QList<char32_t>{folded} + byFolding.value(folded);
}

QString fromCodePoints(const QList<char32_t> &codePoints)
{
    return QString::fromUcs4(codePoints.constData(), codePoints.size());
}

// A half-open stretch of the index: low belongs to it, high does not.
struct Range
{
    QString low;
    QString high; // null: no upper end
};

// Index ranges, in the engine's NOCASE order, that hold every text that
// begins with the typed characters folding case: one range per way of
// spelling the typed beginning up to its first wildcard. They may hold more;
// the folding function decides.
QList<Range> prefixRanges(const QString &typed)
{
    // Starts with one empty spelling, so that the first character has something to extend. Each
    // character then multiplies the list by its variants: "ké" makes 2 x 2 = 4 spellings.
    QList<QList<char32_t>> spellings{{}};
    for (const char32_t c : typed.toUcs4()) {
        if (c == U'*' || c == U'?')
            break;
        const QList<char32_t> variants = caseVariants(c);
        // Stopping early is allowed, because a shorter beginning only widens the ranges. With 8
        // spellings, one more character of two variants would make 16, so it is left to the
        // folding function.
        if (spellings.size() * variants.size() > MaxPrefixRanges)
            break;
        QList<QList<char32_t>> longer;
        for (const QList<char32_t> &spelling : spellings)
            for (const char32_t variant : variants)
                longer.append(spelling + QList<char32_t>{variant});
        spellings = longer;
    }
    QList<Range> ranges;
    // All spellings have the same length, so the first speaks for all. It is empty when the text
    // is empty or starts with a wildcard, and then no range can narrow the search.
    if (spellings.first().isEmpty())
        return ranges;
    for (QList<char32_t> spelling : spellings) {
        Range range{fromCodePoints(spelling), QString()};
        char32_t &last = spelling.last();
        if (last < QChar::LastValidCodePoint) {
            // The next code point after the last one closes the range: a beginning of é (U+00E9)
            // runs up to, but not including, ê (U+00EA). The step from U+D7FF jumps to U+E000,
            // since surrogates are not characters that can be encoded.
            last = last + 1 == 0xd800 ? 0xe000 : last + 1;
            range.high = fromCodePoints(spelling);
        }
        ranges << range;
    }
    return ranges;
}

class QueryBuilder
{
public:
    void addRecordId(qint32 id) { m_where << u"RecordID = %1"_s.arg(param(id)); }

    // Column names come from the schema only, never from the caller.
    void addBeginsWith(const QString &column, ColumnType type, const QString &typed)
    {
        // Text columns are compared as they are stored, which leaves their index usable; other
        // types first pass through the SQL function that gives the text a box shows.
        const QString operand =
            isTextColumn(type)
                ? column
                : u"%1(%2, %3)"_s.arg(QLatin1String(SqlShownFunction), column).arg(static_cast<int>(type));
        // Holds a placeholder such as ?1, not the pattern itself.
        const QString pattern = param(likePatternForPrefix(typed));
        // The engine's LIKE folds only ASCII letters but searches the NOCASE index.
        if (isAsciiOnly(typed)) {
            const QString like = u"%1 LIKE %2 ESCAPE '\\'"_s.arg(operand, pattern);
            m_where << (isTextColumn(type) ? like : narrowed(column, type, typed, like));
            return;
        }
        const QString folding = u"%1(%2, %3)"_s.arg(QLatin1String(SqlLikeFunction), pattern, operand);
        if (!isTextColumn(type)) {
            m_where << narrowed(column, type, typed, folding);
            return;
        }
        const QList<Range> ranges = prefixRanges(typed);
        if (ranges.isEmpty()) {
            m_where << folding;
            return;
        }
        QStringList alternatives;
        for (const Range &range : ranges) {
            QString term = u"%1 COLLATE NOCASE >= %2"_s.arg(column, param(range.low));
            if (!range.high.isNull())
                term += u" AND %1 COLLATE NOCASE < %2"_s.arg(column, param(range.high));
            alternatives << u'(' + term + u')';
        }
        // The brackets around the alternatives are needed: AND binds tighter than OR, so without
        // them the folding test would apply to the last range only.
        m_where << u'(' + alternatives.join(u" OR "_s) + u") AND "_s + folding;
    }

    LookupQuery query(RecordKind kind) const
    {
        // There is no ORDER BY, so among several matches the engine chooses which row comes first.
        // At least one term must have been added, or WHERE would be left without a condition.
        return {u"SELECT * FROM %1 WHERE %2 LIMIT 1"_s.arg(kindName(kind), m_where.join(u" AND "_s)), m_params};
    }

private:
    // A shown date or number: the conditions that its indexes serve, and the
    // comparison of the shown text, which decides.
    QString narrowed(const QString &column, ColumnType type, const QString &typed, const QString &shownMatches)
    {
        const QString beginning = literalBeginning(typed);
        const QString key = lookupKeyExpression(column, type);
        QStringList alternatives;
        if (type == ColumnType::DateTime) {
            // No value means the typed text cannot be narrowed to dates, and the comparison of the
            // shown text has to do all the work.
            const std::optional<QList<DateCandidates>> candidates = shownDateCandidates(beginning);
            if (!candidates)
                return shownMatches;
            for (const DateCandidates &dates : *candidates)
                alternatives << dateAlternative(key, yearExpression(column), dates);
        } else {
            const std::optional<QList<IntegerRange>> ranges = shownIntegerRanges(beginning, type);
            if (!ranges)
                return shownMatches;
            for (const IntegerRange &range : *ranges)
                alternatives << (range.low == range.high
                                     ? u"%1 = %2"_s.arg(key, param(range.low))
                                     : u"%1 BETWEEN %2 AND %3"_s.arg(key, param(range.low), param(range.high)));
        }
        // Rows with this key are let through whatever was typed, for the shown text to decide. It
        // also keeps the OR list from being empty when there are no candidates.
        alternatives << key + u" = "_s + OtherFormKey;
        return u"(("_s + alternatives.join(u") OR ("_s) + u")) AND "_s + shownMatches;
    }

    QString dateAlternative(const QString &monthDay, const QString &year, const DateCandidates &dates)
    {
        QStringList days;
        for (const QString &day : dates.monthDays)
            days << param(day);
        QString term = u"%1 IN (%2)"_s.arg(monthDay, days.join(u", "_s));
        // Counts the year digits not yet typed. "19" lacks two and gives BETWEEN '1900' AND
        // '1999', "1987" lacks none and gives an equality, and with no digits at all the year is
        // left open.
        const qsizetype missing = 4 - dates.yearDigits.size();
        if (missing == 0)
            term += u" AND %1 = %2"_s.arg(year, param(dates.yearDigits));
        else if (missing < 4)
            term += u" AND %1 BETWEEN %2 AND %3"_s.arg(year, param(QString(dates.yearDigits + QString(missing, u'0'))),
                                                       param(QString(dates.yearDigits + QString(missing, u'9'))));
        return term;
    }

    // Appends first, so the size is the number of the new value: the first is ?1. As each
    // placeholder carries its number, two calls within one argument list may run in either order
    // without swapping their values.
    QString param(const QVariant &value)
    {
        m_params << value;
        return u"?%1"_s.arg(m_params.size());
    }

    QStringList m_where;
    QVariantList m_params;
};

} // namespace

std::optional<LookupQuery> buildLookupQuery(RecordKind kind, const QList<LookupCondition> &conditions,
                                            std::optional<qint32> recordId)
{
    // Without a condition the SELECT would have no WHERE terms and could return any row.
    if (conditions.isEmpty() && !recordId)
        return std::nullopt;
    QueryBuilder builder;
    for (const LookupCondition &condition : conditions) {
        // Column names go into the SQL as text, so one that the schema does not know ends the
        // lookup here.
        const std::optional<ColumnType> type = kindColumnType(kindName(kind), condition.column);
        if (!type)
            return std::nullopt;
        if (*type == ColumnType::Counter) {
            // A counter is matched as a whole number, not by its beginning: "12" finds record 12
            // and not 120.
            const std::optional<qint32> id = recordNumberFromText(condition.typed);
            if (!id)
                return std::nullopt;
            builder.addRecordId(*id);
        } else {
            builder.addBeginsWith(condition.column, *type, condition.typed);
        }
    }
    if (recordId)
        builder.addRecordId(*recordId);
    return builder.query(kind);
}

std::optional<RecordRow> LookupRecord(Database &db, RecordKind kind, const QList<LookupCondition> &conditions,
                                      std::optional<qint32> recordId)
{
    const std::optional<LookupQuery> query = buildLookupQuery(kind, conditions, recordId);
    if (!query)
        return std::nullopt;
    RecordRow row;
    try {
        Statement stmt = db.prepare(query->sql);
        stmt.bindAll(query->params);
        if (!stmt.next())
            return std::nullopt;
        for (int i = 0; i < stmt.columnCount(); ++i)
            row.insert(stmt.columnName(i), stmt.value(i));
    } catch (const DbError &e) {
        qCInfo(lcRecords).noquote() << u"A lookup in %1 failed and ends as if nothing matched: %2"_s.arg(kindName(kind),
                                                                                                         e.message());
        return std::nullopt;
    }
    // Only a lookup by number counts as a read. The row was copied before the stamp, so it still
    // holds the earlier read values, and the statement has gone out of scope with the try block.
    if (recordId)
        stampRead(db, RecordRef{kind, *recordId});
    return row;
}

} // namespace tovaro
