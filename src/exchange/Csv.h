#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovaro {

struct CsvRow
{
    int line = 0; // where the row began, counting from 1
    QStringList fields;
};

struct CsvError
{
    int line = 0;
    QString message;
};

struct CsvReadResult
{
    QList<CsvRow> rows;
    QChar separator = u',';
    bool windows1252 = false; // the bytes were no valid UTF-8
    // Set when the file stops inside a quoted field; the rows before it are kept.
    std::optional<CsvError> error;
};

// Reads UTF-8 with or without a byte order mark, else Windows-1252. The
// separator is `,` or `;`: a first line `sep=;` or `sep=,` names it, else the
// first line decides (the more frequent of the two outside quotes). Lines
// with nothing on them are no rows.
CsvReadResult readCsv(const QByteArray &bytes);

// UTF-8 with a byte order mark, `,` between fields, CRLF after every row.
QByteArray writeCsv(const QList<QStringList> &rows);

} // namespace tovaro
