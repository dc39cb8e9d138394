/*
 * Converts between column values, the text of a Description and iCalendar notation. There are
 * three separate escape forms, for TEXT values, for parameters and for lines of the Description,
 * and each has its own writer and reader, which must not be mixed. When writing, values are
 * escaped first and the complete line then goes to addLine, which only folds it and ends it.
 */
#include "exchange/ICalendarText.h"

#include <QSet>

namespace tovaro::icalendar {

using namespace Qt::StringLiterals;

const QList<ExtraProperty> &extraProperties()
{
    static const QList<ExtraProperty> extras{
        {"LOCATION", u"Location"_s, true},
        {"CATEGORIES", u"Category"_s, true},
        {"COMMENT", u"Comment"_s, true},
        {"RESOURCES", u"Resource"_s, true},
        {"URL", u"URL"_s, false},
        {"CLASS", u"Class"_s, false},
        {"PERCENT-COMPLETE", u"Percent complete"_s, false},
        {"DURATION", u"Duration"_s, false},
        {"RRULE", u"Repeats"_s, false},
        {"GEO", u"Geo"_s, false},
        {"ATTENDEE", u"Attendee"_s, false},
        {"ORGANIZER", u"Organizer"_s, false},
    };
    return extras;
}

// The comparison is exact, so the property must be in upper case, as ICalendarLine::name gives it.
// The pointer stays valid, since the list is static.
const ExtraProperty *extraByProperty(const QByteArray &property)
{
    for (const ExtraProperty &extra : extraProperties())
        if (extra.property == property)
            return &extra;
    return nullptr;
}

const ExtraProperty *extraByLabel(const QString &label)
{
    for (const ExtraProperty &extra : extraProperties())
        if (extra.label == label)
            return &extra;
    return nullptr;
}

bool isMapped(const QByteArray &property)
{
    static const QSet<QByteArray> mapped{"UID",    "SUMMARY",     "PRIORITY",   "DTSTART", "DUE",           "COMPLETED",
                                         "STATUS", "DESCRIPTION", "RELATED-TO", "CONTACT", PriorityProperty};
    return mapped.contains(property) || extraByProperty(property);
}

// Never cuts a surrogate pair: an emoji is two QChars but counts as one, so the left 2 of "a",
// emoji, "b" are 3 QChars.
QString leftCodePoints(const QString &text, int count)
{
    qsizetype at = 0;
    for (int n = 0; n < count && at < text.size(); ++n)
        at += (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(at);
}

qsizetype codePoints(const QString &text)
{
    qsizetype count = 0;
    // A surrogate pair is counted once, by its high half.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate())
            ++count;
    return count;
}

QString unescapeText(QByteArrayView raw)
{
    const QString text = QString::fromUtf8(raw);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash yields the character after it, except that n and N give a line break. One at
        // the very end stays as it is.
        if (text.at(i) == u'\\' && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out.append(next == u'n' || next == u'N' ? QChar(u'\n') : next);
        } else {
            out.append(text.at(i));
        }
    }
    return out;
}

QByteArray escapeText(const QString &text)
{
    QByteArray out;
    // Going byte by byte is sound because the bytes of a multi-byte UTF-8 sequence are all above
    // the ASCII range.
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '\\':
        case ';':
        case ',':
            out.append('\\').append(c);
            break;
        case '\n':
            out.append("\\n");
            break;
        // A carriage return is dropped, so CR LF comes out as a single \n escape.
        case '\r':
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

QByteArray parameterValue(const QString &text)
{
    // The quotes are always written, so a colon, semicolon or comma in the text needs no escape.
    // The text a"b^c becomes "a^'b^^c".
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '^')
            out.append("^^");
        else if (c == '"')
            out.append("^'");
        else if (c == '\n')
            out.append("^n");
        else if (c != '\r')
            out.append(c);
    }
    return out.append('"');
}

QString unescapeParameter(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Both characters of a known pair are consumed at once, so ^^n gives ^n and no line break.
        // An unknown pair stays as written. Surrounding quotes are not removed here.
        if (text.at(i) == u'^' && i + 1 < text.size()) {
            const QChar next = text.at(i + 1);
            if (next == u'^' || next == u'\'' || next == u'n') {
                out.append(next == u'n' ? QChar(u'\n') : next == u'\'' ? QChar(u'"') : QChar(u'^'));
                ++i;
                continue;
            }
        }
        out.append(text.at(i));
    }
    return out;
}

QString lineValue(const QString &value)
{
    QString out = value;
    // Backslashes are doubled first; the other way round, the backslash of each new \n would be
    // doubled too and read back as text.
    out.replace(u'\\', u"\\\\"_s).replace(u'\n', u"\\n"_s);
    return out;
}

QString fromLineValue(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\\' && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out.append(next == u'n' ? QChar(u'\n') : next);
        } else {
            out.append(text.at(i));
        }
    }
    return out;
}

QString storedText(const QDate &date, const QTime &time)
{
    return date.toString(u"yyyy-MM-dd"_s) + u' ' + time.toString(u"HH:mm:ss"_s);
}

QString storedText(const QDateTime &value)
{
    return storedText(value.date(), value.time());
}

// Null, or text that does not parse in full, gives nothing; a date alone means midnight.
std::optional<StoredTime> parseStored(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    const QDate date = QDate::fromString(text.left(10), u"yyyy-MM-dd"_s);
    if (!date.isValid())
        return std::nullopt;
    if (text.size() <= 10)
        return StoredTime{date, QTime(0, 0)};
    const QTime time = QTime::fromString(text.mid(11), u"HH:mm:ss"_s);
    if (!time.isValid())
        return std::nullopt;
    return StoredTime{date, time};
}

QByteArray floatingTime(const StoredTime &value)
{
    // For 2024-03-05 09:07:00 this gives 20240305T090700.
    return (value.date.toString(u"yyyyMMdd"_s) + u'T' + value.time.toString(u"HHmmss"_s)).toLatin1();
}

void addLine(QByteArray &out, const QByteArray &line)
{
    qsizetype start = 0;
    // Later pieces hold 74 octets, as the blank that begins them counts towards the 75. A line of
    // 160 ASCII characters is cut into 75, 74 and 11.
    qsizetype room = 75;
    while (line.size() - start > room) {
        qsizetype cut = start + room;
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back to the byte that
        // begins it.
        while (cut > start && (uchar(line.at(cut)) & 0xC0) == 0x80)
            --cut;
        out.append(line.constData() + start, cut - start).append("\r\n ");
        start = cut;
        room = 74;
    }
    out.append(line.constData() + start, line.size() - start).append("\r\n");
}

} // namespace tovaro::icalendar
