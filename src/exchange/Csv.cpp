#include "exchange/Csv.h"

#include <QStringDecoder>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

const QByteArray utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

QString decode(QByteArrayView bytes, bool &windows1252)
{
    if (bytes.startsWith(utf8Bom))
        bytes = bytes.sliced(utf8Bom.size());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    windows1252 = utf8.hasError();
    if (!windows1252)
        return text;
    QStringDecoder cp1252("windows-1252");
    if (cp1252.isValid())
        return cp1252.decode(bytes);
    return QString::fromLatin1(bytes);
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Steps over one line end (CRLF, LF or CR) at i.
qsizetype skipLineEnd(QStringView text, qsizetype i)
{
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
        return i + 2;
    return i + 1;
}

// The length of the first line, without its line end.
qsizetype firstLineLength(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && !isLineEnd(text[i]))
        ++i;
    return i;
}

QChar detectSeparator(QStringView text)
{
    qsizetype commas = 0;
    qsizetype semicolons = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (isLineEnd(c))
            break;
        else if (c == u',')
            ++commas;
        else if (c == u';')
            ++semicolons;
    }
    return semicolons > commas ? u';' : u',';
}

bool needsQuotes(const QString &field)
{
    // A `;` is quoted too, so that a reader guessing the separator from the
    // first line is not misled.
    for (const QChar c : field)
        if (c == u',' || c == u';' || c == u'"' || isLineEnd(c))
            return true;
    return field.startsWith(u' ') || field.endsWith(u' ');
}

} // namespace

CsvReadResult readCsv(const QByteArray &bytes)
{
    CsvReadResult result;
    const QString decoded = decode(bytes, result.windows1252);
    QStringView text = decoded;

    int line = 1;
    qsizetype i = 0;
    const qsizetype first = firstLineLength(text);
    const QStringView firstLine = text.first(first);
    if (firstLine.compare(u"sep=;", Qt::CaseInsensitive) == 0
        || firstLine.compare(u"sep=,", Qt::CaseInsensitive) == 0) {
        result.separator = firstLine.back();
        i = first < text.size() ? skipLineEnd(text, first) : first;
        line = 2;
    } else {
        result.separator = detectSeparator(text);
    }
    const QChar separator = result.separator;

    const qsizetype end = text.size();
    while (i < end) {
        if (isLineEnd(text[i])) {
            i = skipLineEnd(text, i);
            ++line;
            continue;
        }
        CsvRow row;
        row.line = line;
        bool rowDone = false;
        while (!rowDone) {
            QString field;
            if (i < end && text[i] == u'"') {
                const int fieldLine = line;
                ++i;
                bool closed = false;
                while (i < end) {
                    // Copy the run up to the next quote or line end in one go.
                    qsizetype run = i;
                    while (run < end && text[run] != u'"' && !isLineEnd(text[run]))
                        ++run;
                    field.append(text.sliced(i, run - i));
                    i = run;
                    if (i == end)
                        break;
                    if (isLineEnd(text[i])) {
                        const qsizetype next = skipLineEnd(text, i);
                        field.append(text.sliced(i, next - i));
                        i = next;
                        ++line;
                    } else if (i + 1 < end && text[i + 1] == u'"') {
                        field.append(u'"');
                        i += 2;
                    } else {
                        ++i;
                        closed = true;
                        break;
                    }
                }
                if (!closed) {
                    result.error = CsvError{fieldLine, u"quoted field not closed"_s};
                    return result;
                }
            }
            // Unquoted text, or whatever stray text follows a closing quote, is
            // kept as it stands up to the separator or the line end.
            qsizetype run = i;
            while (run < end && text[run] != separator && !isLineEnd(text[run]))
                ++run;
            field.append(text.sliced(i, run - i));
            i = run;
            row.fields.append(field);
            if (i < end && text[i] == separator) {
                ++i;
            } else {
                rowDone = true;
                if (i < end) {
                    i = skipLineEnd(text, i);
                    ++line;
                }
            }
        }
        result.rows.append(std::move(row));
    }
    return result;
}

QByteArray writeCsv(const QList<QStringList> &rows)
{
    QString text;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList &fields = rows[r];
        // A row of one empty field would be an empty line, which is no row.
        if (fields.size() == 1 && fields.front().isEmpty()) {
            text += u"\"\"\r\n"_s;
            continue;
        }
        for (qsizetype f = 0; f < fields.size(); ++f) {
            const QString &field = fields[f];
            if (f > 0)
                text += u',';
            // The first field of the file must not read as a separator line.
            const bool sepLine = r == 0 && f == 0 && field.startsWith(u"sep=", Qt::CaseInsensitive);
            if (sepLine || needsQuotes(field)) {
                text += u'"';
                text += QString(field).replace(u'"', u"\"\""_s);
                text += u'"';
            } else {
                text += field;
            }
        }
        text += u"\r\n"_s;
    }
    return utf8Bom + text.toUtf8();
}

} // namespace tovaro
