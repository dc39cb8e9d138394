/*
 * Turns the text of a CSV field into a column's stored form and back again. csvStoredValue picks a
 * parser by the column's type and passes on its nullopt when the text holds no value it can read;
 * csvFieldText goes the other way and falls back to the value's own text. Amounts stay integers in
 * ten-thousandths in both directions, so floating point never rounds them. Apart from one compiled
 * date pattern, nothing is kept between calls.
 */
#include "exchange/CsvValues.h"

#include "fields/Values.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <limits>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// Digits 0-9 only: a spreadsheet's digits of another script are no number here.
std::optional<quint64> asciiDigits(QStringView text, qsizetype most)
{
    // Callers allow 4 or 18 digits. Eighteen digits stay below 10^18, which fits quint64 and
    // qint64 alike, so neither the loop below nor a caller's cast can overflow.
    if (text.isEmpty() || text.size() > most)
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + quint64(c.unicode() - u'0');
    }
    return value;
}

std::optional<qint64> wholeNumber(QStringView text, qint64 lowest, qint64 highest)
{
    text = text.trimmed();
    const bool negative = text.startsWith(u'-');
    // One sign at most is taken off. "+-5" leaves "-5" and a lone "-" leaves nothing, and
    // asciiDigits refuses both.
    if (negative || text.startsWith(u'+'))
        text = text.sliced(1);
    // Padding goes before the digits are counted, so a long run of leading zeros does not hit the
    // 18-digit limit. The last digit stays: "000" becomes "0", not an empty text.
    while (text.size() > 1 && text.front() == u'0')
        text = text.sliced(1);
    const std::optional<quint64> magnitude = asciiDigits(text, 18);
    if (!magnitude)
        return std::nullopt;
    const qint64 value = negative ? -qint64(*magnitude) : qint64(*magnitude);
    if (value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// Works on the digits left and right of the decimal mark as two integers. "12.50" gives units 12
// and fraction 50; two decimals bring the scale down to 100, so the result is 12 * 10000 + 50 *
// 100 = 125000.
std::optional<qint64> currency(QStringView text, bool decimalComma)
{
    text = text.trimmed();
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text = text.sliced(1);
    qsizetype point = text.indexOf(u'.');
    // Without decimalComma a comma is left among the digits, where asciiDigits refuses it, so
    // "1,234" is then no amount.
    if (decimalComma) {
        const qsizetype comma = text.indexOf(u',');
        // Both marks would be a thousands separator, which is no exact reading.
        if (comma >= 0 && point >= 0)
            return std::nullopt;
        if (comma >= 0)
            point = comma;
    }
    // One side may be missing: ".5" reads as 5000 and "5." as 50000, but a text with neither side
    // is refused. A second point lands in the fraction and fails there as a non-digit.
    QStringView units = point < 0 ? text : text.first(point);
    QStringView fraction = point < 0 ? QStringView() : text.sliced(point + 1);
    if (units.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    // Zeros past the fourth decimal change nothing; any other digit there
    // cannot be held exactly.
    while (fraction.size() > 4 && fraction.back() == u'0')
        fraction.chop(1);
    while (units.size() > 1 && units.front() == u'0')
        units = units.sliced(1);
    const std::optional<quint64> whole = units.isEmpty() ? std::optional<quint64>(0) : asciiDigits(units, 18);
    const std::optional<quint64> parts = fraction.isEmpty() ? std::optional<quint64>(0) : asciiDigits(fraction, 4);
    if (!whole || !parts)
        return std::nullopt;
    quint64 scale = quint64(CurrencyScale);
    for (qsizetype i = 0; i < fraction.size(); ++i)
        scale /= 10;
    // The most negative amount has one ten-thousandth more than the most positive.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    // Compared by division, because an 18-digit whole times the scale could wrap around in
    // quint64. The fraction's share is below 10000, so the subtraction cannot wrap either. The
    // highest amount that passes is 922337203685477.5807.
    if (*whole > (limit - *parts * scale) / quint64(CurrencyScale))
        return std::nullopt;
    const quint64 magnitude = *whole * quint64(CurrencyScale) + *parts * scale;
    // Negated while still unsigned: the magnitude may be 2^63, which a positive qint64 cannot
    // hold.
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

std::optional<QString> dateTime(QStringView text)
{
    // A zone can only follow a time, never a bare date. Fractions of a second are matched but not
    // captured, so they are cut off, not rounded.
    static const QRegularExpression form(
        u"^([0-9]{4})-([0-9]{2})-([0-9]{2})(?:[ T]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,][0-9]+)?)?"
        u"(Z|[+-][0-9]{2}(?::?[0-9]{2})?)?)?$"_s);
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // A group that took no part in the match is empty and reads as 0, so a bare date gets midnight
    // and "12:30" gets zero seconds.
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid() || number(1) == 0)
        return std::nullopt;
    const QStringView zone = match.capturedView(7);
    // A time without a zone is the wall clock's as it stands, even in the
    // hour a change to summer time skips.
    if (zone.isEmpty())
        return QString(date.toString(u"yyyy-MM-dd"_s) + u' ' + time.toString(u"HH:mm:ss"_s));
    int offset = 0;
    if (zone != u"Z") {
        const int hours = zone.sliced(1, 2).toInt();
        // "+05:30" and "+0530" both end in their minutes, while "+05" has none. The first two give
        // (5 * 60 + 30) * 60 = 19800 seconds.
        const int minutes = zone.size() > 3 ? zone.right(2).toInt() : 0;
        if (hours > 14 || minutes > 59)
            return std::nullopt;
        offset = (hours * 60 + minutes) * 60 * (zone.front() == u'-' ? -1 : 1);
    }
    const QDateTime local = QDateTime(date, time, QTimeZone(offset)).toLocalTime();
    if (!local.isValid())
        return std::nullopt;
    return dateTimeToDb(local);
}

} // namespace

std::optional<QVariant> csvStoredValue(const QString &text, ColumnType type, bool decimalComma)
{
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo:
        // Text is kept untrimmed and cannot fail. An empty field is therefore a value here, but
        // nullopt for the other column types.
        return QVariant(text);
    case ColumnType::DateTime:
        if (std::optional<QString> stored = dateTime(text))
            return QVariant(*stored);
        return std::nullopt;
    // A Boolean is read as a number in the 16-bit range, so the word "true" is refused. The result
    // is held as a qint64, as for the wider columns.
    case ColumnType::Boolean:
    case ColumnType::Integer:
        if (const std::optional<qint64> value =
                wholeNumber(text, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()))
            return QVariant::fromValue<qint64>(*value);
        return std::nullopt;
    case ColumnType::Long:
    case ColumnType::Counter:
        if (const std::optional<qint64> value =
                wholeNumber(text, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()))
            return QVariant::fromValue<qint64>(*value);
        return std::nullopt;
    case ColumnType::Currency:
        if (const std::optional<qint64> value = currency(text, decimalComma))
            return QVariant::fromValue<qint64>(*value);
        return std::nullopt;
    }
    return std::nullopt;
}

QString csvFieldText(const QVariant &stored, ColumnType type)
{
    if (stored.isNull())
        return {};
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo:
    case ColumnType::DateTime:
        break;
    case ColumnType::Boolean:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Counter:
    case ColumnType::Currency:
        // A value in another form than the stored one is written as it stands.
        if (stored.typeId() != QMetaType::QString) {
            bool ok = false;
            const qint64 number = stored.toLongLong(&ok);
            if (ok)
                return type == ColumnType::Currency ? csvCurrencyText(number) : QString::number(number);
        }
        break;
    }
    return stored.toString();
}

QString csvCurrencyText(qint64 tenThousandths)
{
    const bool negative = tenThousandths < 0;
    // Negating after the cast to unsigned also works for the lowest qint64, which has no positive
    // counterpart.
    const quint64 magnitude = negative ? 0 - quint64(tenThousandths) : quint64(tenThousandths);
    QString text = negative ? u"-"_s : QString();
    text += QString::number(magnitude / quint64(CurrencyScale));
    if (const quint64 fraction = magnitude % quint64(CurrencyScale); fraction != 0) {
        // The padding keeps the digits in their places: 125000 leaves 5000 and ends as "12.5",
        // while 1 becomes "0001" and ends as "0.0001". The fraction is not zero here, so the loop
        // stops before the digits run out.
        QString digits = QString::number(fraction).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return text;
}

QString leftCharacters(const QString &text, qsizetype characters)
{
    qsizetype i = 0;
    // A surrogate pair moves i by two but counts once; an unpaired surrogate counts as one
    // character. A text shorter than the limit comes back whole.
    for (qsizetype counted = 0; i < text.size() && counted < characters; ++counted)
        i += text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
    return text.first(i);
}

} // namespace tovaro
