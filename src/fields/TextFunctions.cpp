#include "fields/TextFunctions.h"

#include <QList>

#include <limits>

#include <pwd.h>
#include <unistd.h>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype MaxUserNameLength = 50;

QString accountName()
{
    const passwd *entry = getpwuid(geteuid());
    if (!entry || !entry->pw_name)
        return {};
    return QString::fromLocal8Bit(entry->pw_name);
}

QString loginName()
{
    for (const char *variable : {"USER", "LOGNAME"}) {
        const QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty())
            return name;
    }
    return accountName();
}

// The column limit counts code points, so a name is cut by code points: a
// cut by UTF-16 units could split a surrogate pair.
QString firstCodePoints(const QString &text, qsizetype count)
{
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() <= count)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), count);
}

} // namespace

QString CurrentUserName()
{
    const QString name = qEnvironmentVariable("OS") == u"Windows_NT"_s ? qEnvironmentVariable("USERNAME") : loginName();
    return firstCodePoints(name.toUpper(), MaxUserNameLength);
}

std::optional<qint32> recordNumberFromText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<qint32>::max())
            return std::nullopt;
    }
    return static_cast<qint32>(value);
}

QString trimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

namespace {

template<typename Map>
QString mapEachCodePoint(const QString &text, Map map)
{
    QList<uint> codePoints = text.toUcs4();
    for (uint &c : codePoints)
        c = map(c);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), codePoints.size());
}

// QChar leaves a character alone when its full mapping takes several
// characters, even where a one-character mapping exists: Greek letters with
// iota subscript upper-case to their title-case form, and the dotted capital I
// lowers to i.
uint upperCodePoint(uint c)
{
    const uint upper = QChar::toUpper(c);
    return upper != c ? upper : QChar::toTitleCase(c);
}

uint lowerCodePoint(uint c)
{
    return c == 0x130 ? u'i' : QChar::toLower(c);
}

} // namespace

QString simpleUpper(const QString &text)
{
    return mapEachCodePoint(text, upperCodePoint);
}

QString simpleLower(const QString &text)
{
    return mapEachCodePoint(text, lowerCodePoint);
}

QString ProperCase(const QString &text)
{
    const QString trimmed = trimSpaces(text);
    if (trimmed.isEmpty())
        return trimmed;
    const QString lower = simpleLower(trimmed);
    if (trimmed != lower && trimmed != simpleUpper(trimmed))
        return trimmed;

    // Code point by code point, so that letters outside the BMP change case too.
    QList<uint> codePoints = lower.toUcs4();
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        const bool startsWord = i == 0 || codePoints.at(i - 1) == u' ';
        if (startsWord)
            codePoints[i] = upperCodePoint(codePoints.at(i));
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), codePoints.size());
}

QString DigitsOnly(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

} // namespace tovaro
