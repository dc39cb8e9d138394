#pragma once

#include "exchange/VCard.h"
#include "fields/RecordKind.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tovaro {

class Database;

enum class ExchangeFormat { VCard, ICalendar, Csv };

// The format a file's name ends in: .vcf and .vcard, .ics and .ical, .csv,
// in any case; nothing for another name.
std::optional<ExchangeFormat> exchangeFormatOf(const QString &fileName);

// Told how far an import or export has come; asked whether to go on.
class ExchangeProgress
{
public:
    virtual ~ExchangeProgress() = default;
    // done out of total steps; false when the user cancelled.
    virtual bool advance(qint64 done, qint64 total) = 0;
};

// A file that cannot be read or written at all, or an import or export that
// was cancelled; the database is as it was before it began.
class ExchangeError : public std::runtime_error
{
public:
    explicit ExchangeError(const QString &message, bool cancelled = false);
    QString message() const { return m_message; }
    bool cancelled() const { return m_cancelled; }

private:
    QString m_message;
    bool m_cancelled;
};

struct ImportReport
{
    QMap<RecordKind, int> added;   // new records, by kind
    QMap<RecordKind, int> updated; // records an earlier import made, or that matched
    int links = 0;                 // links written
    QStringList skipped;           // "people.vcf: line 17: END:VCARD missing"
    QStringList notes;             // what was read in a second-best way

    // "312 persons, 40 places and 280 links imported; 2 cards skipped: line
    // 17: END:VCARD missing, ..."
    QString text() const;
};

struct ExportReport
{
    QMap<RecordKind, int> written;
    int links = 0;
    QStringList files;   // every file written, the links file last
    QStringList leftOut; // "3 items: vCard holds persons and places"

    QString text() const; // "12 persons and 4 links exported"
};

struct ExportOptions
{
    VCardVersion vcardVersion = VCardVersion::V3;
};

// Reads the files (each format by its name) and writes what they hold in one
// transaction: records a file made before, or that match, are updated, the
// rest added, then the links. Pictures go into pictureDir. Cards, todos and
// rows that cannot be read are skipped and reported; a file that cannot be
// read at all, a cancel, or a database error throw ExchangeError and change
// nothing (a picture file written on the way is removed again).
ImportReport importFiles(Database &db, const QStringList &files, const QString &pictureDir,
                         ExchangeProgress *progress = nullptr);

// Writes the records, and the links among them, to file in the format its name
// ends in. A CSV export writes one file per kind and a links file beside it
// when the records are of several kinds or have links among them:
// "x.csv" becomes "x-Person.csv", "x-Place.csv", ..., "x-Links.csv". Records
// get their stable identity on their first export. Throws ExchangeError when
// a file cannot be written or the user cancelled (no file is left then).
ExportReport exportRecords(Database &db, const QList<RecordRef> &records, const QString &file,
                           const QString &pictureDir, const ExportOptions &options = {},
                           ExchangeProgress *progress = nullptr);

} // namespace tovaro
