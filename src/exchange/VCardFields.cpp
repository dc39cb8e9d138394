/*
 * Converts values between the form a card gives them and the form a record stores, and packs what
 * has no field into labelled lines at the end of a description. One table of labels decides which
 * lines are recognised, which property each stands for and how they sort. splitDescription peels
 * those lines off from the bottom with the two line parsers, and joinDescription puts the kept
 * ones back. The parsers return nothing for input they cannot read, while phoneText and bdayText
 * hand back stored text of another form as it is.
 */
#include "exchange/VCardFields.h"

#include "fields/PhoneMask.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>

namespace tovaro::vcardfields {

using namespace Qt::StringLiterals;

namespace {

struct Label
{
    QString label;
    QString property; // what an extra line of it is written as; empty: a field's own
};

// In the order an import writes them.
const QList<Label> &labels()
{
    // The position in this list is the sort rank, so moving an entry reorders the lines of a
    // description. Renaming a label makes lines saved under the old one unrecognised, and they
    // fall back into the note.
    static const QList<Label> table{
        {u"Name"_s, u"FN"_s},
        {u"Full name"_s, u"FN"_s},
        {u"First name"_s, {}},
        {u"Middle name"_s, {}},
        {u"Last name"_s, {}},
        {u"Name prefix"_s, {}},
        {u"Name suffix"_s, {}},
        {u"Kind"_s, u"KIND"_s},
        {u"Job title"_s, u"TITLE"_s},
        {u"Alias type"_s, {}},
        {u"E-mail"_s, u"EMAIL"_s},
        {u"Nickname"_s, u"NICKNAME"_s},
        {u"Phone 1 type"_s, {}},
        {u"Phone 2 type"_s, {}},
        {u"Voice # type"_s, {}},
        {u"Data # type"_s, {}},
        {u"Fax # type"_s, {}},
        {u"Other # type"_s, {}},
        {u"Phone"_s, u"TEL"_s},
        {u"Birthday"_s, u"BDAY"_s},
        {u"Address type"_s, {}},
        {u"PO box"_s, {}},
        {u"Extended address"_s, {}},
        {u"Street"_s, {}},
        {u"City"_s, {}},
        {u"Region"_s, {}},
        {u"Postal code"_s, {}},
        {u"Country"_s, {}},
        {u"Address"_s, u"ADR"_s},
        {u"Location"_s, u"GEO"_s},
        {u"Organization"_s, u"ORG"_s},
        {u"Show as"_s, u"X-ABSHOWAS"_s},
        {u"Role"_s, u"ROLE"_s},
        {u"Web page"_s, u"URL"_s},
        {u"Messaging"_s, u"IMPP"_s},
        {u"Social profile"_s, u"X-SOCIALPROFILE"_s},
        {u"Jabber"_s, u"X-JABBER"_s},
        {u"Skype"_s, u"X-SKYPE"_s},
        {u"AIM"_s, u"X-AIM"_s},
        {u"ICQ"_s, u"X-ICQ"_s},
        {u"MSN"_s, u"X-MSN"_s},
        {u"Twitter"_s, u"X-TWITTER"_s},
        {u"Anniversary"_s, u"ANNIVERSARY"_s},
        {u"Date"_s, u"X-ABDATE"_s},
        {u"Gender"_s, u"GENDER"_s},
        {u"Language"_s, u"LANG"_s},
        {u"Time zone"_s, u"TZ"_s},
        {u"Categories"_s, u"CATEGORIES"_s},
        {u"Member"_s, u"MEMBER"_s},
        {u"Photo"_s, u"PHOTO"_s},
        {u"Note"_s, u"NOTE"_s},
    };
    return table;
}

int rankOf(const QString &label)
{
    const QList<Label> &table = labels();
    for (int i = 0; i < table.size(); ++i)
        if (table[i].label == label)
            return i;
    return -1;
}

const QString RelatedPrefix = u"Related"_s;

// "Related (Friend): Ann" gives the relation Friend and the name Ann. Parent and Boss set a type
// instead: the named one is the parent, so the record holding the line is the child.
std::optional<ExchangeLink> parseRelatedLine(const QString &text)
{
    if (!text.startsWith(RelatedPrefix))
        return std::nullopt;
    const QString rest = text.mid(RelatedPrefix.size());
    ExchangeLink link;
    if (rest.startsWith(u": "_s)) {
        link.toName = rest.mid(2);
    } else if (rest.startsWith(u" ("_s)) {
        const qsizetype close = rest.indexOf(u"): "_s);
        if (close < 0)
            return std::nullopt;
        const QString relation = rest.mid(2, close - 2);
        if (relation == u"Parent"_s)
            link.type = ExchangeLink::Type::Child;
        else if (relation == u"Boss"_s)
            link.type = ExchangeLink::Type::Employee;
        else
            link.relation = relation;
        link.toName = rest.mid(close + 3);
    } else {
        return std::nullopt;
    }
    if (link.toName.trimmed().isEmpty())
        return std::nullopt;
    return link;
}

} // namespace

QString keptLineText(const KeptLine &line)
{
    QString value = line.value;
    // A line break becomes a backslash and an n, since splitDescription cuts at real breaks. The
    // pair goes first, or it would give two escapes. parseKeptLine leaves the escapes as they are.
    value.replace(u"\r\n"_s, u"\\n"_s).replace(u'\n', u"\\n"_s).replace(u'\r', u"\\n"_s);
    if (line.type.isEmpty())
        return line.label + u": "_s + value;
    return line.label + u" ("_s + line.type + u"): "_s + value;
}

std::optional<KeptLine> parseKeptLine(const QString &text)
{
    // The first ": " ends the head, so a value may hold more of them. In "Phone (work): 555" it is
    // at 12 and the bracket opens at 5, so the type is the 12 - 5 - 3 = 4 characters from 7.
    const qsizetype colon = text.indexOf(u": "_s);
    if (colon <= 0)
        return std::nullopt;
    KeptLine line;
    QString head = text.left(colon);
    line.value = text.mid(colon + 2);
    if (head.endsWith(u')')) {
        const qsizetype open = head.indexOf(u" ("_s);
        if (open <= 0)
            return std::nullopt;
        line.type = head.mid(open + 2, head.size() - open - 3);
        head.truncate(open);
    }
    // The label test keeps ordinary text such as "PS: call back" from being taken for a kept line.
    if (rankOf(head) < 0 || line.value.isEmpty())
        return std::nullopt;
    line.label = head;
    return line;
}

QString keptProperty(const QString &label)
{
    for (const Label &entry : labels())
        if (entry.label == label)
            return entry.property;
    return {};
}

QString keptLabelOf(const QString &propertyName)
{
    // FN, TITLE, EMAIL, NICKNAME, TEL, BDAY, ADR, GEO, PHOTO, NOTE and KIND
    // have fields of their own; their extra lines are made where they are read.
    static const QStringList own{u"FN"_s,  u"TITLE"_s, u"EMAIL"_s, u"NICKNAME"_s, u"TEL"_s, u"BDAY"_s,
                                 u"ADR"_s, u"GEO"_s,   u"PHOTO"_s, u"NOTE"_s,     u"KIND"_s};
    if (own.contains(propertyName))
        return {};
    for (const Label &entry : labels())
        if (entry.property == propertyName)
            return entry.label;
    return {};
}

bool isStructured(const QString &propertyName)
{
    return propertyName == u"ORG"_s || propertyName == u"ADR"_s || propertyName == u"GENDER"_s
           || propertyName == u"GEO"_s;
}

void sortKeptLines(QList<KeptLine> &lines)
{
    // Stable, so that lines with the same label, such as two e-mails, keep the order they came in.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const KeptLine &a, const KeptLine &b) { return rankOf(a.label) < rankOf(b.label); });
}

// Works up from the last line and stops at the first that is neither kept nor related, so a
// similar line above ordinary text stays in the note. "Met in May", "", "Phone: 555", "Related:
// Ann" stops with start at 2, drops the empty line and leaves "Met in May". After a final line
// break the last line is empty, so nothing is taken.
Description splitDescription(const QString &text)
{
    Description result;
    QStringList lines = text.split(u'\n');
    qsizetype start = lines.size();
    QList<KeptLine> kept;
    QList<ExchangeLink> related;
    while (start > 0) {
        const QString &line = lines[start - 1];
        if (std::optional<ExchangeLink> link = parseRelatedLine(line)) {
            // Prepending undoes the upward walk and restores the order of the text.
            related.prepend(*link);
        } else if (std::optional<KeptLine> keptLine = parseKeptLine(line)) {
            kept.prepend(*keptLine);
        } else {
            break;
        }
        --start;
    }
    if (start == lines.size()) {
        result.note = text;
        return result;
    }
    result.kept = kept;
    result.related = related;
    // Removes one empty line, the separator joinDescription writes; further ones belong to the
    // note.
    if (start > 0 && lines[start - 1].isEmpty())
        --start;
    result.note = lines.mid(0, start).join(u'\n');
    return result;
}

// Writes the lines in the order given, so a caller that wants the import order sorts them first.
QString joinDescription(const QString &note, QList<KeptLine> kept)
{
    QStringList lines;
    for (const KeptLine &line : kept)
        lines << keptLineText(line);
    if (lines.isEmpty())
        return note;
    if (note.isEmpty())
        return lines.join(u'\n');
    return note + u"\n\n"_s + lines.join(u'\n');
}

// A QString counts UTF-16 units, so a surrogate pair has to be counted as one character. A half
// without its partner counts as one too.
int characterCount(const QString &text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// The width is tested before a character is read, so a cut does not split a surrogate pair. With
// width 2, a letter, an emoji of two units and a letter give left(3).
QString fitColumn(const QString &text, int width)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (count == width)
            return text.left(i);
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return text;
}

QString cutToColumn(const QString &text, int width)
{
    const QString fitted = fitColumn(text, width);
    // Only a cut removes blanks; text that fits keeps its own. "Red house" at width 4 is first
    // "Red " and then "Red".
    if (fitted.size() == text.size())
        return text;
    qsizetype end = fitted.size();
    while (end > 0 && fitted[end - 1].isSpace())
        --end;
    return fitted.left(end);
}

bool isEmailAddress(const QString &text)
{
    const qsizetype at = text.indexOf(u'@');
    if (at <= 0 || at == text.size() - 1 || text.indexOf(u'@', at + 1) >= 0)
        return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// "+1 (555) 123-4567 ext. 12" splits into number and extension; the number shrinks to 15551234567,
// loses the 1, and the mask gets 555123456712.
std::optional<QString> maskedPhone(const QString &text)
{
    // One for each thread that writes cards.
    static thread_local const QRegularExpression extension(u"^(.*?)\\s*(?:;ext=|ext\\.?|extension|x|#)\\s*(\\d+)$"_s,
                                                           QRegularExpression::CaseInsensitiveOption);
    static thread_local const QRegularExpression number(u"^\\+?[0-9 ().\\-/]+$"_s);
    QString main = text.trimmed();
    if (main.startsWith(u"tel:"_s, Qt::CaseInsensitive))
        main = main.mid(4);
    QString ext;
    if (const QRegularExpressionMatch match = extension.match(main); match.hasMatch()) {
        main = match.captured(1);
        ext = match.captured(2);
    }
    if (!number.match(main).hasMatch())
        return std::nullopt;
    QString digits;
    for (const QChar c : main)
        if (c.isDigit())
            digits += c;
    // After a plus, 1 is the only country code accepted and ten digits must follow. Without a
    // plus, a leading 1 is dropped just when there are 11 digits.
    if (main.startsWith(u'+')) {
        if (digits.size() != 11 || !digits.startsWith(u'1'))
            return std::nullopt;
        digits.remove(0, 1);
    } else if (digits.size() == 11 && digits.startsWith(u'1')) {
        digits.remove(0, 1);
    }
    // Number and extension go to the mask as one run of digits, so the number must have exactly
    // ten, or the boundary would shift.
    if (digits.size() != 10 || ext.size() > 24)
        return std::nullopt;
    return applyPhoneMask(digits + ext);
}

QString phoneText(const QString &stored)
{
    // "(555)-123-4567 x12", as the mask lays it over the digits
    const QStringView text(stored);
    // The length is tested first, so that the fixed positions are in range. The " x" at 14 is
    // required even without an extension: "(555)-123-4567 x" becomes "(555) 123-4567".
    if (text.size() < 16 || text[0] != u'(' || text[4] != u')' || text[5] != u'-' || text[9] != u'-'
        || !text.sliced(14).startsWith(u" x"_s))
        return stored;
    for (qsizetype i : {1, 2, 3, 6, 7, 8, 10, 11, 12, 13})
        if (!text[i].isDigit())
            return stored;
    const QStringView extension = text.sliced(16);
    if (!std::all_of(extension.begin(), extension.end(), [](QChar c) { return c.isDigit(); }))
        return stored;
    QString out = u'(' + text.sliced(1, 3) + u") "_s + text.sliced(6, 3) + u'-' + text.sliced(10, 4);
    if (!extension.isEmpty())
        out += u" x"_s + extension;
    return out;
}

namespace {

// The number of count digits at from, or -1 when they are not all digits.
int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    // Lets callers read past the end and get -1, as bdayText does with short text before it checks
    // the length.
    if (from + count > text.size())
        return -1;
    int number = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        // isDigit also accepts digits of other scripts; the second test keeps them out, since
        // subtracting '0' would give a wrong number.
        if (!text[i].isDigit() || text[i].unicode() > u'9')
            return -1;
        number = number * 10 + (text[i].unicode() - u'0');
    }
    return number;
}

QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, u'0');
}

// Parsed by hand: QDate's and QDateTime's parsers with a format, and local
// time, cost microseconds a value, which tell on 100,000 cards.
struct DateTime
{
    int year = -1, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Dashes and colons are optional, so "19800517" and "1980-05-17T08:30:00Z" both pass. The position
// moves only over digits that were found, and a number that fails is -1, which the checks below
// catch.
std::optional<DateTime> parseBday(QStringView text)
{
    DateTime when;
    qsizetype at = 0;
    auto number = [&](qsizetype count) {
        const int n = digitsAt(text, at, count);
        if (n >= 0)
            at += count;
        return n;
    };
    auto dash = [&](QChar c) {
        if (at < text.size() && text[at] == c)
            ++at;
    };
    when.year = number(4);
    dash(u'-');
    when.month = number(2);
    dash(u'-');
    when.day = number(2);
    if (when.year < 0 || when.month < 0 || when.day < 0)
        return std::nullopt;
    if (at < text.size() && text[at] == u'T') {
        ++at;
        when.hour = number(2);
        dash(u':');
        when.minute = number(2);
        if (at < text.size() && (text[at] == u':' || text[at].isDigit())) {
            dash(u':');
            when.second = number(2);
        }
        if (when.hour < 0 || when.minute < 0 || when.second < 0)
            return std::nullopt;
        if (at < text.size() && text[at] == u'.') {
            ++at;
            while (at < text.size() && text[at].isDigit())
                ++at;
        }
        // The zone is read to reach the end of the text but not applied: 08:30 with +0200 stays
        // 08:30.
        if (at < text.size() && text[at] == u'Z') {
            ++at;
        } else if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
            ++at;
            if (number(2) < 0)
                return std::nullopt;
            dash(u':');
            if (number(2) < 0)
                return std::nullopt;
        }
    }
    // The whole text must be used up, so trailing characters refuse the value. isValid refuses
    // month 13, 30 February and a second of 60.
    if (at != text.size() || !QDate::isValid(when.year, when.month, when.day)
        || !QTime::isValid(when.hour, when.minute, when.second))
        return std::nullopt;
    return when;
}

} // namespace

std::optional<QString> storedDate(const QString &value)
{
    const std::optional<DateTime> when = parseBday(QStringView(value).trimmed());
    if (!when)
        return std::nullopt;
    return QString::number(when->year).rightJustified(4, u'0') + u'-' + twoDigits(when->month) + u'-'
           + twoDigits(when->day) + u' ' + twoDigits(when->hour) + u':' + twoDigits(when->minute) + u':'
           + twoDigits(when->second);
}

QString bdayText(const QString &stored, VCardVersion version)
{
    // "yyyy-MM-dd HH:mm:ss"
    const QStringView text(stored);
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    if (stored.size() != 19 || stored[4] != u'-' || stored[7] != u'-' || stored[10] != u' ' || stored[13] != u':'
        || stored[16] != u':' || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return stored;
    const bool v4 = version == VCardVersion::V4;
    const QString separator = v4 ? QString() : u"-"_s;
    QString out = text.first(4).toString() + separator + twoDigits(month) + separator + twoDigits(day);
    // Midnight stands for no time and gives a date alone. "1980-05-17 08:30:00" becomes
    // "19800517T083000" in V4 and "1980-05-17T08:30:00" otherwise.
    if (hour == 0 && minute == 0 && second == 0)
        return out;
    const QString colon = v4 ? QString() : u":"_s;
    return out + u'T' + twoDigits(hour) + colon + twoDigits(minute) + colon + twoDigits(second);
}

QString cleanLabel(const QString &label)
{
    // Each mark is 4 characters long, so the label is the length less 8: 6 of 14 for
    // "_$!<Spouse>!$_".
    if (label.startsWith(u"_$!<"_s) && label.endsWith(u">!$_"_s))
        return label.mid(4, label.size() - 8);
    return label;
}

const QStringList &relatedTypes()
{
    static const QStringList types{u"contact"_s,   u"acquaintance"_s, u"friend"_s,   u"met"_s,   u"co-worker"_s,
                                   u"colleague"_s, u"co-resident"_s,  u"neighbor"_s, u"child"_s, u"parent"_s,
                                   u"sibling"_s,   u"spouse"_s,       u"kin"_s,      u"muse"_s,  u"crush"_s,
                                   u"date"_s,      u"sweetheart"_s,   u"me"_s,       u"agent"_s, u"emergency"_s};
    return types;
}

QString capitalised(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

QStringList addressParts(const VCardProperty &property)
{
    QStringList parts = property.components;
    // A value without semicolons is a plain address, so it goes whole into the third place, the
    // street.
    if (parts.size() <= 1 && !property.value.contains(u';'))
        parts = QStringList{{}, {}, property.value};
    // Padding and cutting leave exactly seven parts, so that joined addresses can be compared as
    // lookup keys.
    while (parts.size() < 7)
        parts << QString();
    parts = parts.mid(0, 7);
    for (QString &part : parts)
        part = part.trimmed();
    return parts;
}

QString derivedPlaceName(const QStringList &parts)
{
    QStringList named;
    for (int index : {2, 3})
        if (!parts.value(index).isEmpty())
            named << parts.value(index);
    // With no street and no city, the first filled part of PO box, extended address, region,
    // postal code and country is the name; with none, the name is empty.
    if (named.isEmpty()) {
        for (int index : {0, 1, 4, 5, 6}) {
            if (!parts.value(index).isEmpty()) {
                named << parts.value(index);
                break;
            }
        }
    }
    QString name = named.join(u", "_s);
    // The breaks are replaced before the cut, because ", " can lengthen the text. The pair goes
    // first, so that it gives one comma.
    name.replace(u"\r\n"_s, u", "_s).replace(u'\n', u", "_s);
    return fitColumn(name, 50);
}

} // namespace tovaro::vcardfields
