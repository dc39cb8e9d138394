/*
 * Reads vCards from bytes and writes them back as version 3.0 or 4.0. Reading removes a byte order
 * mark, joins folded lines into logical ones and parses the lines inside cards in parts; one pass
 * in file order then gathers the properties into cards. A line that cannot be read costs its whole
 * card, while a doubtful charset or bad base64 only leaves a note. Writing goes the other way:
 * each property is appended to one growing buffer, escaped, and folded when its line is done.
 */
#include "exchange/VCard.h"

#include "fields/InParts.h"

#include <QStringDecoder>

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace tovaro {

// Gives the first property of this name, or null. The name must be in upper case, as the reader
// stores it; the pointer leads into the list and holds only until that changes.
const VCardProperty *VCard::property(const QString &upperName) const
{
    for (const VCardProperty &p : properties)
        if (p.name == upperName)
            return &p;
    return nullptr;
}

namespace {

// A property with its continuation lines joined; the number is that of its first line in the file,
// used in messages.
struct LogicalLine
{
    QByteArray bytes;
    int line = 0;
};

bool isFoldBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Where the name and parameters end: the first colon outside double quotes.
qsizetype colonOf(const QByteArray &line)
{
    // Quotes protect a colon in a parameter: in X;A="b:c":d the value is d. Without a colon
    // outside quotes the result is -1.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted)
            return i;
    }
    return -1;
}

enum class Encoding { Text, QuotedPrintable, Base64 };

Encoding encodingOf(const QByteArray &line)
{
    const qsizetype colon = colonOf(line);
    // Only what stands before the value is searched, so the word BASE64 in a text has no effect.
    // Both the bare form of 2.1 and ENCODING= are known.
    const QList<QByteArray> head = (colon < 0 ? line : line.left(colon)).toUpper().split(';');
    for (const QByteArray &parameter : head) {
        const QByteArray p = parameter.trimmed();
        if (p == "QUOTED-PRINTABLE" || p == "ENCODING=QUOTED-PRINTABLE")
            return Encoding::QuotedPrintable;
        if (p == "BASE64" || p == "ENCODING=BASE64" || p == "ENCODING=B")
            return Encoding::Base64;
    }
    return Encoding::Text;
}

// vCard 2.1 writers may leave the lines of a base64 value unindented; such a
// line never holds a colon, so it cannot be mistaken for a property.
bool isBase64Line(QByteArrayView line)
{
    // An empty line ends a base64 value rather than continuing it.
    if (line.isEmpty())
        return false;
    for (const char c : line)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
              || c == '=' || c == ' ' || c == '\t'))
            return false;
    return true;
}

// Joins folded lines (a line starting with a blank continues the one before)
// and the soft line breaks of quoted-printable (a line ending in "=").
QList<LogicalLine> unfold(const QByteArray &bytes)
{
    QList<LogicalLine> lines;
    bool softBreak = false;
    Encoding encoding = Encoding::Text;
    qsizetype start = 0;
    int number = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        // Counts lines of the file, not joined ones, so that messages give the place a user finds
        // in an editor.
        ++number;
        qsizetype stop = end;
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        const QByteArrayView physical(bytes.constData() + start, stop - start);
        start = end + 1;

        // This case comes before the folding one: after a soft break, a blank at the start of the
        // line belongs to the text and must stay. The "=" that announced the break is removed
        // first.
        if (!lines.isEmpty() && softBreak) {
            lines.last().bytes.chop(1);
            lines.last().bytes.append(physical);
        } else if (!lines.isEmpty() && !physical.isEmpty() && isFoldBlank(physical[0])) {
            // Exactly one blank is the fold mark; further ones are part of the value.
            lines.last().bytes.append(physical.sliced(1));
        } else if (!lines.isEmpty() && encoding == Encoding::Base64 && isBase64Line(physical)) {
            lines.last().bytes.append(physical);
        } else {
            lines.append({physical.toByteArray(), number});
            // Set when a new property begins and kept for its continuation lines, which carry no
            // parameters of their own.
            encoding = encodingOf(lines.last().bytes);
        }
        // Limited to quoted-printable because a base64 value may end in "=" as padding, and the
        // next property would then be glued to it.
        softBreak = encoding == Encoding::QuotedPrintable && lines.last().bytes.endsWith('=');
    }
    return lines;
}

// The value of a hex digit in either case, or -1 for any other character.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray decodeQuotedPrintable(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "=C3=A4" becomes the two bytes C3 and A4, which only decodeCharset() turns into one
        // character. An "=" without two hex digits after it is kept as text.
        if (text[i] == '=' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out.append(char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
            i += 2;
        } else if (text[i] == '=' && i + 1 == text.size()) {
            // a soft break at the very end
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

// Undoes the backslash escapes: \n and \N become a line break, and an escaped comma, semicolon,
// colon or backslash stands for itself. Text without a backslash is returned at once.
QString unescape(QStringView text)
{
    if (!text.contains(u'\\'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A single backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == text.size()) {
            out.append(c);
            continue;
        }
        const QChar next = text[++i];
        if (next == u'n' || next == u'N')
            out.append(u'\n');
        else if (next == u',' || next == u';' || next == u'\\' || next == u':')
            out.append(next);
        else
            out.append(c).append(next); // not an escape: 2.1 writers leave backslashes as they are
    }
    return out;
}

// Splits the still escaped text, because after unescaping an escaped semicolon would look like a
// separator. "a\;b;c" gives "a;b" and "c", and "Doe;Jane;;" gives four parts, the last two empty.
QStringList components(QStringView text, const QString &unescaped)
{
    // Without a separator the text that the caller has already unescaped is the only part, which
    // saves doing it twice.
    if (!text.contains(u';'))
        return {unescaped};
    QStringList parts;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\')
            ++i;
        else if (text[i] == u';') {
            parts.append(unescape(text.mid(from, i - from)));
            from = i + 1;
        }
    }
    parts.append(unescape(text.mid(from)));
    return parts;
}

// Splits at separators outside double quotes and drops the quotes. An empty text gives one empty
// part, so the result has at least one entry and parse() can take the first.
QStringList splitOutsideQuotes(QByteArrayView text, char separator)
{
    QStringList parts;
    // Most lines have no quotes and can be cut straight from the view, without building each part
    // character by character.
    if (!text.contains('"')) {
        qsizetype from = 0;
        for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, from)) {
            parts.append(QString::fromUtf8(text.sliced(from, at - from)));
            from = at + 1;
        }
        parts.append(QString::fromUtf8(text.sliced(from)));
        return parts;
    }
    QByteArray current;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (c == separator && !quoted) {
            parts.append(QString::fromUtf8(current));
            current.clear();
        } else
            current.append(c);
    }
    parts.append(QString::fromUtf8(current));
    return parts;
}

// The encodings that 2.1 allows as a bare word; any other bare word is taken as a TYPE.
bool isEncodingName(const QString &upper)
{
    return upper == u"QUOTED-PRINTABLE"_s || upper == u"BASE64"_s || upper == u"B"_s || upper == u"8BIT"_s
           || upper == u"7BIT"_s;
}

QString lineText(int line, const QString &what)
{
    return u"line %1: %2"_s.arg(line).arg(what);
}

// Parses single logical lines into properties. One reader serves many lines: notes collect in the
// result it was given, while a problem must be fetched after each line.
class CardReader
{
public:
    explicit CardReader(VCardReadResult &result)
        : m_result(result)
    {
    }

    // False when the line cannot be read: the card is then skipped.
    bool parse(const LogicalLine &line, VCardProperty &property)
    {
        const qsizetype colon = colonOf(line.bytes);
        if (colon < 0) {
            m_problem = lineText(line.line, u"a line without a colon"_s);
            return false;
        }
        property.line = line.line;
        const QStringList head = splitOutsideQuotes(QByteArrayView(line.bytes).first(colon), ';');
        QString name = head.first().trimmed();
        // The part before the last dot is the group, which ties lines together: "item1.TEL" has
        // the group "item1" and the name TEL.
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot >= 0) {
            property.group = name.left(dot);
            name = name.mid(dot + 1);
        }
        property.name = name.toUpper();
        if (property.name.isEmpty()) {
            m_problem = lineText(line.line, u"a property without a name"_s);
            return false;
        }
        for (qsizetype i = 1; i < head.size(); ++i) {
            const QString &parameter = head[i];
            const qsizetype equals = parameter.indexOf(u'=');
            if (equals < 0) {
                // Bare words of one property collect under one key: TEL;HOME;VOICE gives TYPE the
                // two values HOME and VOICE.
                const QString bare = parameter.trimmed().toUpper();
                if (!bare.isEmpty())
                    property.parameters[isEncodingName(bare) ? u"ENCODING"_s : u"TYPE"_s].append(bare);
                continue;
            }
            const QString key = parameter.left(equals).trimmed().toUpper();
            const QByteArray values = parameter.mid(equals + 1).toUtf8();
            // Appending lets a repeated parameter add its values: TYPE=home;TYPE=voice ends up
            // like TYPE=home,voice.
            property.parameters[key].append(splitOutsideQuotes(values, ','));
        }
        // Needs the parameters complete, since encoding, charset and type decide how the value is
        // read.
        decodeValue(QByteArrayView(line.bytes).sliced(colon + 1), property);
        return true;
    }

    // Fetching empties the problem, so that it is not reported again for the next line.
    QString takeProblem() { return std::exchange(m_problem, QString()); }

private:
    // There are three forms of value: base64 announced by a parameter, base64 in a data URI, and
    // text. The first two fill the binary and leave the components empty.
    void decodeValue(QByteArrayView raw, VCardProperty &property)
    {
        const QString encoding = property.parameter(u"ENCODING"_s).value(0).toUpper();
        if (encoding == u"B"_s || encoding == u"BASE64"_s) {
            decodeBase64(raw, property);
            const QString type = property.parameter(u"TYPE"_s).value(0).toLower();
            // TYPE=JPEG gives "image/jpeg". Without a type the media type stays empty, and
            // appendProperty() falls back to JPEG.
            if (!type.isEmpty() && !type.contains(u'/'))
                property.mediaType = u"image/"_s + type;
            return;
        }
        if (raw.startsWith("data:")) {
            const qsizetype comma = raw.indexOf(',');
            const QByteArrayView meta = comma < 0 ? raw : raw.first(comma);
            if (comma >= 0 && meta.endsWith(";base64")) {
                // Cuts away "data:" with its 5 characters and ";base64" with its 7: of the 21 in
                // "data:image/png;base64" the middle 9 remain, "image/png".
                property.mediaType = QString::fromUtf8(meta.sliced(5, meta.size() - 5 - 7));
                decodeBase64(raw.sliced(comma + 1), property);
                return;
            }
        }
        // The order matters: bytes first, then the charset, then the separators and escapes. A
        // multi-byte charset could otherwise have a byte that looks like a semicolon or backslash.
        QByteArray bytes = encoding == u"QUOTED-PRINTABLE"_s ? decodeQuotedPrintable(raw) : raw.toByteArray();
        const QString text = decodeCharset(bytes, property);
        property.value = unescape(text);
        property.components = components(text, property.value);
    }

    void decodeBase64(QByteArrayView raw, VCardProperty &property)
    {
        QByteArray compact;
        compact.reserve(raw.size());
        // The strict decoding below stops at any character outside the alphabet, so blanks left by
        // folding have to go first.
        for (const char c : raw)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                compact.append(c);
        // The value keeps the base64 text even when decoding fails; only the binary is then left
        // empty, with a note.
        property.value = QString::fromLatin1(compact);
        auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            property.binary = *decoded;
        else
            m_result.notes.append(
                lineText(property.line, u"%1 is not valid base64 and was left out"_s.arg(property.name)));
    }

    QString decodeCharset(const QByteArray &bytes, const VCardProperty &property)
    {
        const QString charset = property.parameter(u"CHARSET"_s).value(0);
        // A charset other than UTF-8 that is named is tried alone, without guessing. If it is
        // unknown or does not fit, the text is read as Latin-1, which has a character for every
        // byte and so cannot fail.
        if (!charset.isEmpty() && charset.compare(u"UTF-8"_s, Qt::CaseInsensitive) != 0) {
            QStringDecoder decoder(charset.toLatin1().constData(), QStringConverter::Flag::Stateless);
            QString what = u"the charset %1 is unknown"_s;
            if (decoder.isValid()) {
                QString text = decoder.decode(bytes);
                if (!decoder.hasError())
                    return text;
                what = u"the text is not %1"_s;
            }
            m_result.notes.append(lineText(property.line, what.arg(charset) + u"; the text was read as Latin-1"_s));
            return QString::fromLatin1(bytes);
        }
        // Plain ASCII reads the same either way, so the common case needs no decoder.
        if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
            return QString::fromLatin1(bytes);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        // UTF-8 is tried before Windows-1252 because text in another charset rarely happens to be
        // valid UTF-8, while Windows-1252 would accept nearly anything.
        QString text = utf8.decode(bytes);
        if (!utf8.hasError())
            return text;
        // Old exporters write their system's charset without saying so.
        QStringDecoder windows("windows-1252", QStringConverter::Flag::Stateless);
        if (windows.isValid()) {
            text = windows.decode(bytes);
            if (!windows.hasError()) {
                m_result.notes.append(lineText(property.line, u"not UTF-8; the text was read as Windows-1252"_s));
                return text;
            }
        }
        m_result.notes.append(lineText(property.line, u"not UTF-8; the text was read as Latin-1"_s));
        return QString::fromLatin1(bytes);
    }

    VCardReadResult &m_result;
    QString m_problem;
};

// Some Windows programs write UTF-16, or UTF-8 behind a byte order mark.
QByteArray withoutByteOrderMark(const QByteArray &bytes)
{
    if (bytes.startsWith("\xef\xbb\xbf"))
        return bytes.sliced(3);
    // A vCard starts with the B of BEGIN; knowing that first character lets Qt recognise UTF-16
    // even without a byte order mark.
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes, u'B');
    if (!encoding || *encoding == QStringConverter::Utf8)
        return bytes;
    QStringDecoder decoder(*encoding);
    const QString text = decoder.decode(bytes);
    QByteArray utf8 = text.toUtf8();
    return utf8.startsWith("\xef\xbb\xbf") ? utf8.sliced(3) : utf8;
}

bool isLine(const QByteArray &line, QByteArrayView what)
{
    // Blanks around the line and the case of its letters do not matter, so "begin:vcard " also
    // opens a card.
    return line.trimmed().compare(what, Qt::CaseInsensitive) == 0;
}

} // namespace

// Works in two passes. The first parses the lines inside cards independently of each other, the
// second walks all lines in order and decides what becomes of each card. Since notes and problems
// wait in their own slots until then, the messages come in file order however the parsing was
// divided.
VCardReadResult readVCards(const QByteArray &bytes)
{
    VCardReadResult result;
    const QList<LogicalLine> lines = unfold(withoutByteOrderMark(bytes));

    // The lines inside cards are read on their own, many at once: each gives
    // its property, or the problem that skips its card, and its notes.
    struct Read
    {
        VCardProperty property;
        bool ok = false;
        QString problem;
        QStringList notes;
    };
    // Positions of the lines to parse, in ascending order. Lines of cards that are later skipped
    // are among them, because a skip is only known once a line has been parsed.
    std::vector<qsizetype> inside;
    {
        bool inCard = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray &line = lines.at(i).bytes;
            if (isLine(line, "BEGIN:VCARD"))
                inCard = true;
            else if (isLine(line, "END:VCARD"))
                inCard = false;
            else if (inCard && !line.trimmed().isEmpty())
                inside.push_back(i);
        }
    }
    // Has its full size before the parts begin, so each writes into its own slots and the vector
    // does not move under them.
    std::vector<Read> reads(inside.size());
    constexpr qsizetype LinesPerPart = 8192;
    const qsizetype count = qsizetype(inside.size());
    runOverItems(count, partsOf(count, LinesPerPart), [&](int, qsizetype begin, qsizetype end) {
        // Each part has its own reader and notes, so that parts share nothing they change.
        VCardReadResult notes;
        CardReader reader(notes);
        for (qsizetype k = begin; k < end; ++k) {
            Read &read = reads[std::size_t(k)];
            read.ok = reader.parse(lines.at(inside[std::size_t(k)]), read.property);
            read.problem = reader.takeProblem();
            // Moves the notes of this line out, leaving the list empty for the next one.
            read.notes = std::exchange(notes.notes, {});
        }
    });

    VCard card;
    bool inCard = false;
    bool skipping = false; // the rest of a card that cannot be read
    bool strayNoted = false;
    std::size_t next = 0; // the read of the next line inside a card
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LogicalLine &line = lines.at(i);
        // Moves on for every line that was parsed, also while a card is being skipped. Otherwise
        // the following cards would get the results of earlier lines.
        Read *read = next < inside.size() && inside[next] == i ? &reads[next++] : nullptr;
        const bool begin = isLine(line.bytes, "BEGIN:VCARD");
        const bool end = isLine(line.bytes, "END:VCARD");
        if (begin) {
            // A card still open when the next begins lacks its end: it is dropped and reported,
            // and the new one is read normally.
            if (inCard)
                result.skipped.append(lineText(card.line, u"BEGIN:VCARD inside a card at line %1"_s.arg(line.line)));
            card = VCard();
            card.line = line.line;
            inCard = true;
            skipping = false;
            continue;
        }
        if (skipping) {
            // The skipping ends with END:VCARD; a new BEGIN:VCARD ends it as well, in the branch
            // above.
            skipping = !end;
            continue;
        }
        if (!inCard) {
            // Text between cards is noted once for the whole input, however much there is of it.
            if (!line.bytes.trimmed().isEmpty() && !strayNoted) {
                result.notes.append(lineText(line.line, u"text outside a card was left out"_s));
                strayNoted = true;
            }
            continue;
        }
        if (end) {
            result.cards.append(std::move(card));
            card = VCard();
            inCard = false;
            continue;
        }
        if (line.bytes.trimmed().isEmpty())
            continue;
        // Holds because a line that gets here is inside a card, not blank and neither BEGIN nor
        // END, and the first pass collected all such lines.
        Q_ASSERT(read);
        result.notes.append(read->notes);
        // The properties read so far are given up with the card; the notes already made for them
        // stay in the result.
        if (!read->ok) {
            result.skipped.append(read->problem);
            inCard = false;
            skipping = true;
            continue;
        }
        card.properties.append(std::move(read->property));
    }
    // A card cut off at the end of the input is reported and not returned half read.
    if (inCard)
        result.skipped.append(lineText(card.line, u"END:VCARD missing"_s));
    return result;
}

namespace {

// ASCII is copied as it stands; other text goes through Qt's encoder.
void appendUtf8(QByteArray &out, QStringView text)
{
    // The first character beyond ASCII sends the whole text through the encoder; nothing has been
    // appended by then, so nothing is doubled.
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            out.append(text.toUtf8());
            return;
        }
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char *d = out.data() + at;
    for (const QChar c : text)
        *d++ = char(c.unicode());
}

// Values with no fields of their own: a semicolon in them is text (2.1
// writers leave it unescaped), so it is escaped on the way out.
bool isPlainText(const QString &name)
{
    static const QStringList names{u"FN"_s,   u"NOTE"_s,  u"TITLE"_s, u"ROLE"_s,     u"EMAIL"_s,
                                   u"TEL"_s,  u"LABEL"_s, u"UID"_s,   u"NICKNAME"_s, u"CATEGORIES"_s,
                                   u"BDAY"_s, u"URL"_s,   u"KIND"_s,  u"RELATED"_s,  u"X-ABLABEL"_s};
    return names.contains(name);
}

// Folds at 75 octets, never inside a UTF-8 sequence.
void appendFolded(QByteArray &out, const QByteArray &line)
{
    qsizetype from = 0;
    // The following lines have room for 74 bytes because the blank that marks the fold counts as
    // well.
    qsizetype room = 75;
    while (line.size() - from > room) {
        qsizetype cut = from + room;
        // Steps back from the continuation bytes of UTF-8. With 74 letters and then a two-byte
        // character, position 75 is that character's second byte, so the cut moves to 74 and the
        // character starts the next line.
        while (cut > from && (uchar(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line.constData() + from, cut - from);
        out.append("\r\n ");
        from = cut;
        room = 74;
    }
    out.append(line.constData() + from, line.size() - from);
    out.append("\r\n");
}

} // namespace

namespace vcardlines {

// Copies unchanged stretches in one go and stops only at characters that need care. For "a,b" it
// appends "a", then a backslash, then ",b".
void appendEscaped(QByteArray &out, QStringView text)
{
    qsizetype from = 0; // the start of the run not yet appended
    auto flush = [&](qsizetype to) {
        if (to <= from)
            return;
        appendUtf8(out, text.sliced(from, to - from));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\\' || c == u',' || c == u';') {
            flush(i);
            out.append('\\');
            from = i; // the character itself starts the next run
        } else if (c == u'\n') {
            flush(i);
            out.append("\\n");
            from = i + 1;
        } else if (c == u'\r') {
            // Carriage returns are dropped, so a Windows line break is written as a single \n.
            flush(i);
            from = i + 1;
        }
    }
    flush(text.size());
}

void appendParameterValue(QByteArray &out, const QString &value)
{
    // These three characters would end the value or the parameter if they stood outside quotes.
    const bool quoted = value.contains(u':') || value.contains(u';') || value.contains(u',');
    if (quoted)
        out.append('"');
    // A double quote inside the value would close the quoting early, so it is left out.
    if (value.contains(u'"'))
        appendUtf8(out, QString(value).remove(u'"'));
    else
        appendUtf8(out, value);
    if (quoted)
        out.append('"');
}

// Ends the line that began at start in the buffer. Up to 75 bytes it stays in place; only a longer
// one is copied out and put back folded, so the usual short line costs no copy.
void endLine(QByteArray &out, qsizetype start)
{
    if (out.size() - start <= 75) {
        out.append("\r\n");
        return;
    }
    const QByteArray line = out.sliced(start);
    out.truncate(start);
    appendFolded(out, line);
}

void appendProperty(QByteArray &out, const VCardProperty &property, VCardVersion version)
{
    const qsizetype start = out.size();
    if (!property.group.isEmpty()) {
        appendUtf8(out, property.group);
        out.append('.');
    }
    appendUtf8(out, property.name);
    const bool binary = !property.binary.isEmpty();
    for (auto it = property.parameters.cbegin(); it != property.parameters.cend(); ++it) {
        // The output is UTF-8, and the encoding of a binary is written below, so what the source
        // said about either no longer applies.
        if (it.key() == u"CHARSET"_s || it.key() == u"ENCODING"_s)
            continue;
        // For a picture these are written anew from the media type; the old ones would repeat or
        // contradict it.
        if (binary && (it.key() == u"TYPE"_s || it.key() == u"MEDIATYPE"_s))
            continue;
        out.append(';');
        appendUtf8(out, it.key());
        out.append('=');
        bool first = true;
        for (const QString &v : it.value()) {
            if (!first)
                out.append(',');
            first = false;
            appendParameterValue(out, v);
        }
    }
    if (binary) {
        const QString mediaType = property.mediaType.isEmpty() ? u"image/jpeg"_s : property.mediaType;
        if (version == VCardVersion::V4) {
            out.append(":data:");
            appendUtf8(out, mediaType);
            out.append(";base64,");
        } else {
            out.append(";ENCODING=b;TYPE=");
            // Version 3.0 wants the bare image type: "image/jpeg" becomes TYPE=JPEG.
            appendUtf8(out, mediaType.section(u'/', 1).toUpper());
            out.append(':');
        }
        out.append(property.binary.toBase64());
        endLine(out, start);
        return;
    }
    out.append(':');
    // Several components are joined by bare semicolons, each escaped on its own. A NOTE "a;b" was
    // split on reading too, but is written from its value as "a\;b", so it stays one text.
    if (property.components.size() > 1 && !isPlainText(property.name)) {
        bool first = true;
        for (const QString &part : property.components) {
            if (!first)
                out.append(';');
            first = false;
            appendEscaped(out, part);
        }
    } else {
        appendEscaped(out, property.value);
    }
    endLine(out, start);
}

} // namespace vcardlines

void appendVCard(QByteArray &out, const VCard &card, VCardVersion version)
{
    out.append("BEGIN:VCARD\r\n");
    out.append(version == VCardVersion::V4 ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n");
    for (const VCardProperty &property : card.properties) {
        // These lines are written by this function itself; repeating them from the properties
        // would give a second version or break the frame of the card.
        if (property.name == u"VERSION"_s || property.name == u"BEGIN"_s || property.name == u"END"_s)
            continue;
        vcardlines::appendProperty(out, property, version);
    }
    out.append("END:VCARD\r\n");
}

QByteArray writeVCards(const QList<VCard> &cards, VCardVersion version)
{
    QByteArray out;
    for (const VCard &card : cards)
        appendVCard(out, card, version);
    return out;
}

} // namespace tovaro
