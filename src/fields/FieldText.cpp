/*
 * Converts between column values and the text in boxes, in both directions. Showing is chosen by
 * the column's type, saving by the field's SaveAs, and readTyped adds whether a failed conversion
 * would lose something typed. Both directions take their date and time formats from the same
 * per-locale cache, so that a text shown can be read back. Dates are stored as fixed-form text and
 * currency as a whole number of ten-thousandths. A typed date is tried in the locale's format,
 * then the stored form, then as a pattern of digits derived from the locale.
 */
#include "fields/FieldText.h"

#include "fields/TextFunctions.h"
#include "fields/Values.h"

#include <QRegularExpression>
#include <QTime>

#include <limits>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// Serves both for writing the stored text and as the second format readDate tries. storedDateTime
// relies on its fixed positions, so a change here needs one there.
const QString StoredDateFormat = u"yyyy-MM-dd"_s;
const QString StoredTimeFormat = u"HH:mm:ss"_s;
constexpr quint64 UnsignedCurrencyScale = CurrencyScale;

// Some locales put no-break spaces and direction marks into their formats;
// nobody types them, so neither the shown texts nor the parsed ones hold them.
QString plainSpacing(const QString &text)
{
    // Blanks are replaced one for one and direction marks dropped, so the result is never longer
    // than the text.
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x00a0:
        case 0x202f:
        case 0x3000:
            result += u' ';
            break;
        case 0x200e:
        case 0x200f:
        case 0x061c:
            break;
        default:
            result += c;
        }
    }
    return result;
}

// Removes the time-zone field ("t", outside quotes) from a time format.
QString withoutTimeZone(const QString &format)
{
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        // A quoted t is literal text and stays. The quotes themselves are copied too, since the
        // result is still used as a format.
        if (!quoted && c == u't')
            continue;
        result += c;
    }
    // "HH:mm:ss (t)" has become "HH:mm:ss ()" by now. Removing the empty brackets leaves a blank
    // at the end, which simplified() takes off.
    result.remove(u"()"_s);
    return result.simplified();
}

// Goes by the type held, not by whether the value could be converted. A double or a bool is
// refused, and shownText then shows it through toString().
bool isIntegral(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

// Accepts whole numbers held as text as well: "12" gives 12, while "12.5" gives nullopt.
std::optional<qint64> storedInteger(const QVariant &value)
{
    if (isIntegral(value))
        return value.toLongLong();
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

// For example -12500 has the magnitude 12500, which is 1 unit and a remainder of 2500. The
// remainder loses its end zeros and the text is "-1.25" where the decimal point is a dot. No group
// separators are written, because parseCurrency would refuse them.
QString currencyText(qint64 scaled, const QLocale &locale)
{
    // Unsigned, so that the most negative value has a magnitude too.
    const bool negative = scaled < 0;
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(scaled) : static_cast<quint64>(scaled);
    const quint64 units = magnitude / UnsignedCurrencyScale;
    // Padded to four digits, since leading zeros count after the point: a remainder of 500 is
    // "0500" and then "05", not "5".
    QString fraction = u"%1"_s.arg(magnitude % UnsignedCurrencyScale, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    QString text = negative ? u"-"_s : QString();
    text += QString::number(units);
    if (!fraction.isEmpty())
        text += locale.decimalPoint() + fraction;
    return text;
}

// Returns -1 at the first character that is not an ASCII digit. The caller must have checked that
// the text reaches as far as at + digits.
int storedNumber(const QString &text, qsizetype at, qsizetype digits)
{
    int value = 0;
    for (qsizetype i = at; i < at + digits; ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Reads the stored "yyyy-MM-dd HH:mm:ss" by hand: a lookup by a date column
// runs this for every row of the table.
std::optional<std::pair<QDate, QTime>> storedDateTime(const QString &text)
{
    // The length comes first, because at() may not be called past the end of the text.
    if (text.size() < 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return std::nullopt;
    const int year = storedNumber(text, 0, 4), month = storedNumber(text, 5, 2), day = storedNumber(text, 8, 2);
    // QDate accepts negative years, so the -1 of a failed year must be tested apart. A failed
    // month or day is turned down by isValid.
    if (year < 0 || !QDate::isValid(year, month, day))
        return std::nullopt;
    const QDate date(year, month, day);
    // A date without a time counts as midnight.
    if (text.size() == 10)
        return std::pair{date, QTime(0, 0)};
    // Exactly 19 characters, so a text with fractions of a second or a zone is not read, and
    // dateTimeText shows it unchanged.
    if (text.size() != 19 || (text.at(10) != u' ' && text.at(10) != u'T') || text.at(13) != u':' || text.at(16) != u':')
        return std::nullopt;
    const int hour = storedNumber(text, 11, 2), minute = storedNumber(text, 14, 2), second = storedNumber(text, 17, 2);
    if (!QTime::isValid(hour, minute, second))
        return std::nullopt;
    return std::pair{date, QTime(hour, minute, second)};
}

QString dateTimeText(const QVariant &stored, const QLocale &locale)
{
    const QString text = stored.toString();
    const std::optional<std::pair<QDate, QTime>> value = storedDateTime(text);
    // A stored text that is no date is shown as it is, so the user still sees what the column
    // holds.
    if (!value)
        return text;
    if (value->second == QTime(0, 0))
        return dateText(value->first, locale);
    // Not through QDateTime: a time in the gap of a clock change would move.
    return dateText(value->first, locale) + u' ' + locale.toString(value->second, timeWithSecondsFormat(locale));
}

// Both formats belong to the locale beside them, which formatsOf compares to tell whether they
// still apply.
struct Formats
{
    QLocale locale;
    QString date;
    QString time;
};

QString shortDateFormatOf(const QLocale &locale)
{
    // Matches exactly two y's: "dd.MM.yy" becomes "dd.MM.yyyy". Without the look-around, "yyyy"
    // would match twice and grow to eight.
    static const QRegularExpression twoDigitYear(u"(?<!y)yy(?!y)"_s);
    QString format = plainSpacing(locale.dateFormat(QLocale::ShortFormat));
    format.replace(twoDigitYear, u"yyyy"_s);
    return format;
}

QString timeFormatOf(const QLocale &locale)
{
    const QString format = withoutTimeZone(plainSpacing(locale.timeFormat(QLocale::LongFormat)));
    // A format without seconds would drop them from the box, and saving that text would then lose
    // them, so the stored form stands in.
    return format.contains(u's') ? format : StoredTimeFormat;
}

// The formats of the locale used last, which is nearly always the user's.
const Formats &formatsOf(const QLocale &locale)
{
    // One entry per thread, so no lock is needed. The reference returned holds only until the same
    // thread asks for another locale, which is why the public functions hand out copies.
    thread_local std::optional<Formats> last;
    if (!last || last->locale != locale)
        last = Formats{locale, shortDateFormatOf(locale), timeFormatOf(locale)};
    return *last;
}

struct DateAndTime
{
    QDate date;
    QTime time;
};

// Digits of any script (full-width ones from an input method, Arabic-Indic)
// become ASCII digits, and full-width punctuation its ASCII form.
QString plainCharacters(const QString &text)
{
    // Works on whole code points, since some scripts have their digits outside the 16-bit range,
    // where a QChar holds only half of one.
    QList<uint> codePoints = text.toUcs4();
    for (uint &c : codePoints) {
        // The full-width forms run in the same order as ASCII from "!" on: 0xff11 lies 0x10 after
        // 0xff01, and 0x10 after "!" is "1".
        if (c >= 0xff01 && c <= 0xff5e)
            c = c - 0xff01 + u'!';
        else if (c > 0x7f && QChar::category(c) == QChar::Number_DecimalDigit && QChar::digitValue(c) >= 0)
            c = u'0' + uint(QChar::digitValue(c));
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), codePoints.size());
}

// How the locale writes a date with digits only: the order of day, month
// and year, the marks between them and what may follow the last one.
struct NumericDates
{
    QString order;            // "dMy", "Mdy" or "yMd"; empty when the format is not numeric
    QRegularExpression match; // three runs of digits with the locale's marks between them
};

// Walks the format letter by letter, gathering the order of the fields and the text between them.
// "dd.MM.yyyy" gives the order "dMy" and the mark ".", and the pattern then takes "4.12.1990" as
// well as "4 . 12 . 1990".
NumericDates numericDatesOf(const QString &shortFormat)
{
    QString order;
    QString between;
    QString suffix;
    QString literal;
    bool quoted = false;
    QChar lastField;
    for (const QChar c : shortFormat) {
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        const bool field = !quoted && (c == u'd' || c == u'M' || c == u'y');
        if (!field) {
            literal += c;
            continue;
        }
        // Further letters of the same run add nothing, so "dd" and "d" count alike. A field that
        // returns after another one makes the order ambiguous, and the format is given up.
        if (c != lastField) {
            if (order.contains(c))
                return {};
            if (!order.isEmpty())
                between += literal;
            order += c;
            lastField = c;
        }
        // Emptied after each field letter, so what is left when the loop ends is the text behind
        // the last field. Text before the first field is dropped.
        literal.clear();
    }
    suffix = literal.trimmed();
    if (order.size() != 3)
        return {};
    QString marks;
    // Blanks are left out of the marks because the pattern allows them around each mark anyway.
    for (const QChar c : between)
        if (!c.isSpace() && !marks.contains(c))
            marks += c;
    // With blanks as the only separator at least one is required, or the digits of two fields
    // could run together. Escaping keeps a "-" among the marks from forming a range inside the
    // brackets.
    const QString mark = marks.isEmpty() ? u"\\s+"_s : u"\\s*[%1]\\s*"_s.arg(QRegularExpression::escape(marks));
    // The closing text is optional: for "yyyy. MM. dd." the last dot may be typed or left out.
    const QString end = suffix.isEmpty() ? QString() : u"(?:\\s*%1)?"_s.arg(QRegularExpression::escape(suffix));
    // The year stands first or last in the orders expected, so only the outer groups take four
    // digits. \d matches ASCII digits alone here, so the text must go through plainCharacters
    // first.
    const QString pattern = u"^(\\d{1,4})%1(\\d{1,2})%1(\\d{1,4})%2$"_s.arg(mark, end);
    return NumericDates{order, QRegularExpression(pattern)};
}

const NumericDates &numericDates(const QLocale &locale)
{
    // A cache like that of formatsOf, kept apart so that the pattern is built only when a date
    // gets as far as numericDate.
    thread_local std::optional<std::pair<QLocale, NumericDates>> last;
    if (!last || last->first != locale)
        last = std::pair{locale, numericDatesOf(plainSpacing(locale.dateFormat(QLocale::ShortFormat)))};
    return last->second;
}

} // namespace

// With thisYear 2024 the earliest year is 1944. 44 gives 1944 and stays, while 43 gives 1943,
// which is too early, and becomes 2043. Expects twoDigitYear between 0 and 99.
int centuryOfTwoDigitYear(int twoDigitYear, int thisYear)
{
    // The year falls within the last 80 and the next 20 years.
    const int earliest = thisYear - 80;
    int year = earliest - earliest % 100 + twoDigitYear;
    if (year < earliest)
        year += 100;
    return year;
}

namespace {

// Only two or four digits make a year. One or three are refused, not guessed at, and dayMonthYear
// then returns an invalid date.
std::optional<int> yearOf(const QString &digits)
{
    if (digits.size() == 4)
        return digits.toInt();
    if (digits.size() == 2)
        return centuryOfTwoDigitYear(digits.toInt(), QDate::currentDate().year());
    return std::nullopt;
}

QDate dayMonthYear(const QString &day, const QString &month, const QString &year)
{
    const std::optional<int> y = yearOf(year);
    // The outer groups of the pattern take up to four digits, so a day or month may arrive too
    // long. A date not in the calendar, such as 31 February, comes back invalid from QDate.
    if (!y || day.size() > 2 || month.size() > 2)
        return {};
    return QDate(*y, month.toInt(), day.toInt());
}

// Days and months of one or two digits, years of four or two: "4.12.1990",
// "24.12.90", "2001/2/3". A year written first puts the month before the day,
// as the stored form does, whatever the locale's order.
QDate numericDate(const QString &typed, const QLocale &locale)
{
    static const QRegularExpression yearFirst(u"^(\\d{4})\\s*-\\s*(\\d{1,2})\\s*-\\s*(\\d{1,2})$"_s);
    const QString text = plainCharacters(typed).trimmed();
    // Tried before the locale's pattern, whose marks may not include the hyphen. A match settles
    // the matter: "2001-13-01" is invalid and is not tried in another order.
    if (const QRegularExpressionMatch iso = yearFirst.match(text); iso.hasMatch())
        return dayMonthYear(iso.captured(3), iso.captured(2), iso.captured(1));
    const NumericDates &dates = numericDates(locale);
    if (dates.order.isEmpty())
        return {};
    const QRegularExpressionMatch match = dates.match.match(text);
    if (!match.hasMatch())
        return {};
    // More than two digits in front can only be a year, so "2001/2/3" is 3 February even where the
    // locale puts the month or day first. Three digits also come here and fail in yearOf.
    if (match.capturedLength(1) > 2)
        return dayMonthYear(match.captured(3), match.captured(2), match.captured(1));
    QString day, month, year;
    // Letter i of the order names what group i + 1 holds, group 0 being the whole match. With
    // "Mdy", "4/12/1990" is 12 April.
    for (int i = 0; i < 3; ++i) {
        const QString part = match.captured(i + 1);
        switch (dates.order.at(i).unicode()) {
        case u'd':
            day = part;
            break;
        case u'M':
            month = part;
            break;
        default:
            year = part;
        }
    }
    return dayMonthYear(day, month, year);
}

QDate readDate(const QString &text, const QLocale &locale)
{
    // The locale's own format goes first, so that a date shown in a box is read back the way it
    // was written.
    for (const QString &format : {shortDateFormat(locale), StoredDateFormat}) {
        const QDate date = locale.toDate(text, format);
        if (date.isValid())
            return date;
    }
    return numericDate(text, locale);
}

std::optional<QTime> readTime(const QString &text, const QLocale &locale)
{
    const QStringList formats{timeWithSecondsFormat(locale), plainSpacing(locale.timeFormat(QLocale::ShortFormat)),
                              u"H:mm:ss"_s, u"H:mm"_s};
    // The text is tried as typed against all the formats before its ASCII form is.
    for (const QString &candidate : {text, plainCharacters(text)}) {
        for (const QString &format : formats) {
            const QTime time = locale.toTime(candidate, format);
            // Rebuilt from hours, minutes and seconds, so that nothing finer gets into the value.
            if (time.isValid())
                return QTime(time.hour(), time.minute(), time.second());
        }
    }
    return std::nullopt;
}

// Dates and times are parsed apart, never as one local date-time, so that a
// clock change at midnight cannot move a stored date by an hour.
std::optional<DateAndTime> parseDate(const QString &typed, const QLocale &locale)
{
    // The formats have been through plainSpacing too, so the text must be treated alike or a
    // pasted no-break space would not match.
    const QString text = plainSpacing(typed).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The whole text is tried as a date first, and a date alone means midnight.
    if (const QDate date = readDate(text, locale); date.isValid())
        return DateAndTime{date, QTime(0, 0)};
    // Short date formats may hold blanks themselves, so every blank is a
    // possible end of the date.
    for (qsizetype i = text.indexOf(u' '); i > 0; i = text.indexOf(u' ', i + 1)) {
        const QDate date = readDate(text.left(i), locale);
        if (!date.isValid())
            continue;
        // In "3. 2. 2001 14:30" the first two blanks leave no date before them, and the third
        // gives the date and "14:30". If the rest is no time the search goes on, and in the end
        // the text is refused, so a date is not stored with its time silently dropped.
        if (const std::optional<QTime> time = readTime(text.mid(i + 1).trimmed(), locale))
            return DateAndTime{date, *time};
    }
    return std::nullopt;
}

// Takes ASCII digits only and refuses an empty text, so a lone sign is no number. The limits
// passed here, 15 digits at most, keep the value itself within 64 bits.
std::optional<qint64> parseDigits(QStringView digits, int maxDigits)
{
    if (digits.isEmpty() || digits.size() > maxDigits)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// A sign, then digits; leading zeros are allowed.
std::optional<QVariant> parseInt16(const QString &typed)
{
    QStringView text = QStringView(typed).trimmed();
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text = text.mid(1);
    // Leading zeros go before the digits are counted, so "0000012" is not too long. The last
    // character stays, which keeps "0" readable.
    while (text.size() > 1 && text.startsWith(u'0'))
        text = text.mid(1);
    const std::optional<qint64> magnitude = parseDigits(text, 5);
    if (!magnitude)
        return std::nullopt;
    const qint64 value = negative ? -*magnitude : *magnitude;
    // Five digits reach 99999, so the range still needs testing: "-32768" is accepted and "32768"
    // is not.
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return QVariant(static_cast<int>(value));
}

// A sign, whole units and at most four decimals after the locale's decimal point.
std::optional<QVariant> parseCurrency(const QString &typed, const QLocale &locale)
{
    // Fifteen digits of units still fit a 64-bit count of ten-thousandths.
    constexpr int MaxUnitDigits = 15;
    QStringView text = QStringView(typed).trimmed();
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text = text.mid(1);
    const QString point = locale.decimalPoint();
    const qsizetype at = text.indexOf(point);
    QStringView units = at < 0 ? text : text.left(at);
    const QStringView fraction = at < 0 ? QStringView() : text.mid(at + point.size());
    // Either side of the point may be empty but not both: "5." and ".5" are amounts, while "." and
    // "-" are not.
    if (units.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    while (units.size() > 1 && units.startsWith(u'0'))
        units = units.mid(1);
    const std::optional<qint64> whole = units.isEmpty() ? std::optional<qint64>(0) : parseDigits(units, MaxUnitDigits);
    if (!whole)
        return std::nullopt;
    qint64 scaled = *whole * CurrencyScale;
    if (!fraction.isEmpty()) {
        // A fifth decimal makes the text unreadable; it is not rounded away.
        const std::optional<qint64> parts = parseDigits(fraction, 4);
        if (!parts)
            return std::nullopt;
        // Scales by the number of decimals typed, which counts leading zeros that the parsed
        // number has lost. For "1.25" the factor is 100 and adds 2500 to 10000. For "1.05" the 5
        // is also multiplied by 100 and adds 500.
        qint64 factor = CurrencyScale;
        for (qsizetype i = 0; i < fraction.size(); ++i)
            factor /= 10;
        scaled += *parts * factor;
    }
    // The sign is applied last, because "-0.5" has zero units that could not carry it. The result
    // is a qint64, a type storedInteger recognises when the value is shown.
    return QVariant::fromValue<qint64>(negative ? -scaled : scaled);
}

} // namespace

QString shortDateFormat(const QLocale &locale)
{
    return formatsOf(locale).date;
}

QString timeWithSecondsFormat(const QLocale &locale)
{
    return formatsOf(locale).time;
}

QString dateText(const QDate &date, const QLocale &locale)
{
    return locale.toString(date, shortDateFormat(locale));
}

// Writes the time even at midnight, unlike the overload for stored values, which leaves it out.
QString dateTimeText(const QDateTime &value, const QLocale &locale)
{
    return dateText(value.date(), locale) + u' ' + locale.toString(value.time(), timeWithSecondsFormat(locale));
}

// A value that does not suit its column's type, such as words in a number column, drops out of the
// switch and is shown as its plain text.
QString shownText(const QVariant &stored, ColumnType type, const QLocale &locale)
{
    if (stored.isNull())
        return {};
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo:
        break;
    case ColumnType::Boolean:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Counter:
        if (const std::optional<qint64> number = storedInteger(stored))
            return QString::number(*number);
        break;
    case ColumnType::Currency:
        if (const std::optional<qint64> scaled = storedInteger(stored))
            return currencyText(*scaled, locale);
        break;
    case ColumnType::DateTime:
        return dateTimeText(stored, locale);
    }
    return stored.toString();
}

QString shownFieldText(const QString &kind, const FieldSpec &field, const QVariant &stored, const QLocale &locale)
{
    // A column the kind's table does not have is treated as text.
    const QString text = shownText(stored, kindColumnType(kind, field.column).value_or(ColumnType::Text), locale);
    return field.saveAs == SaveAs::UpperCase ? simpleUpper(text) : text;
}

// The three text cases give a value for whatever is typed, so emptying such a box does change its
// column. The date and number cases can fail, and then the column is left alone.
std::optional<QVariant> storedValue(const QString &text, SaveAs saveAs, const QLocale &locale)
{
    switch (saveAs) {
    case SaveAs::ProperCase:
        return QVariant(ProperCase(text));
    case SaveAs::AsTyped:
        return QVariant(text);
    case SaveAs::UpperCase:
        return QVariant(simpleUpper(text));
    case SaveAs::Date:
        // QDate and QTime format without the user's locale, so the stored text has ASCII digits,
        // the only ones storedDateTime reads.
        if (const std::optional<DateAndTime> parsed = parseDate(text, locale))
            return QVariant(parsed->date.toString(StoredDateFormat) + u' ' + parsed->time.toString(StoredTimeFormat));
        return std::nullopt;
    case SaveAs::Int16:
        return parseInt16(text);
    case SaveAs::Currency:
        return parseCurrency(text, locale);
    case SaveAs::NotWritten:
        break;
    }
    return std::nullopt;
}

bool isPendingMarker(const QString &text)
{
    // Only the blanks around it are forgiven; letter case and the single blank inside must match.
    return text.trimmed() == u"Pending Completion"_s;
}

TypedValue readTyped(const QString &text, SaveAs saveAs, const QLocale &locale)
{
    TypedValue result{storedValue(text, saveAs, locale), false};
    // A NotWritten field leaves here without a value and is not called unreadable, since its text
    // was not going to be saved.
    if (result.value || saveAs == SaveAs::NotWritten)
        return result;
    // plainSpacing comes before the trim, so that a box holding nothing but direction marks counts
    // as blank. The pending marker is excused for dates only; in a number box it is unreadable.
    result.unreadable = !plainSpacing(text).trimmed().isEmpty() && !(saveAs == SaveAs::Date && isPendingMarker(text));
    return result;
}

} // namespace tovaro
