/*
 * Wraps, pads and splits text for printing in a fixed-pitch font. Widths are counted in Unicode
 * code points, not in QString's 16-bit units, so a character made of two units counts once and is
 * not cut in half.
 */
#include "print/TextLayout.h"

#include <algorithm>

namespace tovaro {

namespace {

using CodePoints = QList<uint>;

QString textOf(const CodePoints &chars, qsizetype from, qsizetype count)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()) + from, count);
}

qsizetype firstOf(const CodePoints &chars, uint c, qsizetype from, qsizetype end)
{
    for (qsizetype i = from; i < end; ++i)
        if (chars[i] == c)
            return i;
    return -1;
}

qsizetype lastOf(const CodePoints &chars, uint c, qsizetype from, qsizetype end)
{
    for (qsizetype i = end - 1; i >= from; --i)
        if (chars[i] == c)
            return i;
    return -1;
}

} // namespace

QString WrapText(const QString &text, qint16 width)
{
    if (text.isEmpty())
        return {};
    const CodePoints chars = text.toUcs4();
    const qsizetype size = chars.size();
    // At least 1, since a width of 0 would never move start forward.
    const qsizetype reach = std::max<qsizetype>(width, 1);

    QString result;
    qsizetype start = 0;
    while (start < size) {
        const qsizetype rest = size - start;
        const qsizetype lineFeed = firstOf(chars, u'\n', start, size);
        // The rest goes out whole, together with a final line feed of its own: "ab\n" becomes
        // "ab\n\n".
        if (rest <= reach && (lineFeed < 0 || lineFeed == size - 1)) {
            result += textOf(chars, start, rest) + u'\n';
            break;
        }
        const qsizetype end = start + std::min(reach, rest);
        // A line feed within reach goes before a space. Otherwise the last space is the break and
        // is dropped: "ab cd ef" at width 6 gives "ab cd" and "ef".
        qsizetype breakAt = firstOf(chars, u'\n', start, end);
        if (breakAt < 0)
            breakAt = lastOf(chars, u' ', start, end);
        if (breakAt >= 0) {
            result += textOf(chars, start, breakAt - start) + u'\n';
            start = breakAt + 1;
        } else {
            // With no break within reach, the word is cut at the width and no character is lost.
            result += textOf(chars, start, end - start) + u'\n';
            start = end;
        }
    }
    return result;
}

QString PadRight(const QString &text, qint16 take, qint16 width)
{
    const qsizetype columns = std::max<qsizetype>(width, 0);
    // Never more than columns, so the number of blanks added below cannot be negative.
    const qsizetype kept = std::clamp<qsizetype>(take, 0, columns);
    const CodePoints chars = text.toUcs4();
    const qsizetype count = std::min(kept, chars.size());
    return textOf(chars, 0, count) + QString(columns - count, u' ');
}

QStringList printedLines(const QString &text)
{
    QString shown = text;
    // Removed so that CR LF splits like a single LF.
    shown.remove(u'\r');
    return shown.split(u'\n');
}

} // namespace tovaro
