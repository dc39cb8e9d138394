#include "fields/ShownPrefix.h"

#include "fields/FieldText.h"
#include "fields/Values.h"

#include <QDate>
#include <QMap>

#include <limits>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// The most a value of the type reaches above and below zero.
struct Bounds
{
    quint64 positive;
    quint64 negative;
};

Bounds boundsOf(ColumnType type)
{
    switch (type) {
    case ColumnType::Integer:
        return {32767, 32768};
    case ColumnType::Long:
        return {2147483647, 2147483648};
    default:
        return {quint64(std::numeric_limits<qint64>::max()), quint64(std::numeric_limits<qint64>::max()) + 1};
    }
}

struct Magnitudes
{
    quint64 low;
    quint64 high;
};

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

std::optional<quint64> digitsValue(QStringView digits)
{
    if (digits.size() > 19)
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// The fractions of ten-thousandths whose shown digits (trailing zeros cut)
// begin with the typed ones; a shown fraction is never empty.
std::optional<Magnitudes> fractionsBeginningWith(QStringView typed)
{
    if (typed.size() > 4)
        return std::nullopt;
    for (const QChar c : typed)
        if (!isAsciiDigit(c))
            return std::nullopt;
    quint64 width = 1;
    for (qsizetype i = typed.size(); i < 4; ++i)
        width *= 10;
    const quint64 low = *digitsValue(typed) * width;
    Magnitudes fractions{low, low + width - 1};
    // The lowest has only zeros after the typed digits: it is shown shorter.
    if (typed.isEmpty() || typed.endsWith(u'0'))
        ++fractions.low;
    if (fractions.low > fractions.high)
        return std::nullopt;
    return fractions;
}

// The magnitudes (stored integers without their sign) whose shown number,
// read without its sign, begins with text.
QList<Magnitudes> magnitudesBeginningWith(QStringView text, bool currency, quint64 most, const QLocale &locale)
{
    const quint64 scale = currency ? quint64(CurrencyScale) : 1;
    qsizetype digits = 0;
    while (digits < text.size() && isAsciiDigit(text.at(digits)))
        ++digits;
    const QStringView units = text.left(digits);
    const QStringView rest = text.mid(digits);
    const std::optional<quint64> typedUnits = digitsValue(units);
    // The units are shown without leading zeros, and always.
    if (units.isEmpty() || (units.size() > 1 && units.startsWith(u'0')) || !typedUnits || *typedUnits > most / scale)
        return {};
    const quint64 u = *typedUnits;
    QList<Magnitudes> ranges;
    if (rest.isEmpty()) {
        // Units of 12, 120-129, 1200-1299 and so on, each with any fraction.
        for (quint64 low = u, width = 1;; low *= 10, width *= 10) {
            const quint64 high = low + width > most / scale ? most : (low + width) * scale - 1;
            ranges << Magnitudes{low * scale, high};
            if (u == 0 || low > most / scale / 10)
                break;
        }
        return ranges;
    }
    const QString point = locale.decimalPoint();
    if (!currency || point.isEmpty())
        return {};
    std::optional<Magnitudes> fractions;
    if (rest.startsWith(point))
        fractions = fractionsBeginningWith(rest.mid(point.size()));
    else if (QStringView(point).startsWith(rest))
        fractions = fractionsBeginningWith({});
    if (!fractions)
        return {};
    const quint64 whole = u * scale;
    if (whole + fractions->low > most)
        return {};
    return {Magnitudes{whole + fractions->low, std::min(most, whole + fractions->high)}};
}

} // namespace

QString literalBeginning(const QString &typed)
{
    qsizetype end = 0;
    while (end < typed.size() && typed.at(end) != u'*' && typed.at(end) != u'?')
        ++end;
    return typed.left(end);
}

std::optional<QList<IntegerRange>> shownIntegerRanges(const QString &prefix, ColumnType type, const QLocale &locale)
{
    if (prefix.isEmpty())
        return std::nullopt;
    const Bounds bounds = boundsOf(type);
    const bool currency = type == ColumnType::Currency;
    const bool negative = prefix.startsWith(u'-');
    QList<IntegerRange> ranges;
    if (negative && prefix.size() == 1) {
        ranges << IntegerRange{qint64(0 - bounds.negative), -1};
        return ranges;
    }
    const QStringView text = QStringView(prefix).mid(negative ? 1 : 0);
    for (Magnitudes m : magnitudesBeginningWith(text, currency, negative ? bounds.negative : bounds.positive, locale)) {
        if (negative) {
            // Zero is shown without a sign.
            m.low = std::max<quint64>(m.low, 1);
            if (m.low <= m.high)
                ranges << IntegerRange{qint64(0 - m.high), qint64(0 - m.low)};
        } else {
            ranges << IntegerRange{qint64(m.low), qint64(m.high)};
        }
    }
    return ranges;
}

namespace {

constexpr char16_t YearMark = 0xe000;
constexpr char16_t StopMark = 0xe001;

// The short date format with its year as YearMark and a weekday, or any other
// field that does not follow from the month and day alone, as StopMark.
QString markedFormat(const QString &format, bool asciiDigits)
{
    QString marked;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || (c != u'd' && c != u'M' && c != u'y')) {
            marked += c;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        if (c == u'y')
            marked += QChar(run == 4 && asciiDigits ? YearMark : StopMark);
        else if (c == u'd' && run > 2)
            marked += QChar(StopMark);
        else
            marked += format.mid(i, run);
        i += run - 1;
    }
    return marked;
}

struct DateTemplates
{
    QLocale locale;
    QString format;
    QList<std::pair<QString, QString>> days; // "MM-dd", the shown date with the marks
};

// Every month and day of a leap year as the locale shows it, made once for
// the locale used last.
const DateTemplates &templatesOf(const QLocale &locale)
{
    thread_local std::optional<DateTemplates> last;
    const QString format = shortDateFormat(locale);
    if (last && last->locale == locale && last->format == format)
        return *last;
    last = DateTemplates{locale, format, {}};
    const QString marked = markedFormat(format, locale.zeroDigit() == u"0"_s);
    for (QDate day(2000, 1, 1); day.year() == 2000; day = day.addDays(1))
        last->days.append({day.toString(u"MM-dd"_s), locale.toString(day, marked)});
    return *last;
}

// The digits typed where the year stands, when the shown date of the template
// can begin with the prefix; what follows the date, and what follows a field
// that is not read, may be anything.
std::optional<QString> typedYear(const QString &prefix, const QString &shown)
{
    QString year;
    bool yearSeen = false;
    qsizetype i = 0;
    for (qsizetype j = 0; i < prefix.size() && j < shown.size(); ++j) {
        const QChar s = shown.at(j);
        if (s == QChar(StopMark) || (s == QChar(YearMark) && yearSeen))
            return year;
        if (s == QChar(YearMark)) {
            yearSeen = true;
            for (int n = 0; n < 4 && i < prefix.size(); ++n, ++i) {
                if (!isAsciiDigit(prefix.at(i)))
                    return std::nullopt;
                year += prefix.at(i);
            }
            continue;
        }
        const QChar p = prefix.at(i);
        // Case folding pairs whole characters; this reading goes no further.
        if (p.isSurrogate() || s.isSurrogate())
            return year;
        if (p.toCaseFolded() != s.toCaseFolded())
            return std::nullopt;
        ++i;
    }
    return year;
}

} // namespace

std::optional<QList<DateCandidates>> shownDateCandidates(const QString &prefix, const QLocale &locale)
{
    if (prefix.isEmpty())
        return std::nullopt;
    const DateTemplates &templates = templatesOf(locale);
    QMap<QString, QStringList> byYear;
    for (const auto &[monthDay, shown] : templates.days)
        if (const std::optional<QString> year = typedYear(prefix, shown))
            byYear[*year] << monthDay;
    if (byYear.value(QString()).size() == templates.days.size())
        return std::nullopt;
    QList<DateCandidates> candidates;
    for (auto it = byYear.cbegin(); it != byYear.cend(); ++it)
        candidates << DateCandidates{it.key(), it.value()};
    return candidates;
}

} // namespace tovaro
