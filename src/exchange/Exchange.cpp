/*
 * Runs imports and exports between files and the database, with a batch of records and links as
 * the form in between. An import picks a reader by each file's suffix, gathers the results in one
 * batch and hands that to writeBatch at the end. An export reads a batch, drops from its list what
 * the format cannot hold, and counts the rest for the report. It then makes the files' bytes on a
 * second thread while new identities are stored, and writes them through temporary files. Failures
 * on the way surface as ExchangeError, and the report structs turn their counts into a sentence.
 */
#include "exchange/Exchange.h"

#include "exchange/BatchStore.h"
#include "exchange/CsvMapping.h"
#include "exchange/ICalendarMapping.h"
#include "exchange/VCardMapping.h"

#include "data/DbError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <future>
#include <memory>
#include <vector>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// The count only chooses between singular and plural; the caller puts the number in front.
QString kindNoun(RecordKind kind, int count)
{
    switch (kind) {
    case RecordKind::Person:
        return count == 1 ? u"person"_s : u"persons"_s;
    case RecordKind::Place:
        return count == 1 ? u"place"_s : u"places"_s;
    case RecordKind::Item:
        return count == 1 ? u"item"_s : u"items"_s;
    case RecordKind::Action:
        return count == 1 ? u"action"_s : u"actions"_s;
    }
    return {};
}

// "a", "a and b", "a, b and c"
QString listed(const QStringList &parts)
{
    if (parts.size() <= 1)
        return parts.value(0);
    return parts.mid(0, parts.size() - 1).join(u", "_s) + u" and "_s + parts.last();
}

// Follows the order of allRecordKinds, with the links last. Kinds with a count of zero are left
// out, so an empty list means there is nothing to tell.
QStringList counted(const QMap<RecordKind, int> &counts, int links)
{
    QStringList parts;
    for (RecordKind kind : allRecordKinds())
        if (const int n = counts.value(kind); n > 0)
            parts << u"%1 %2"_s.arg(n).arg(kindNoun(kind, n));
    if (links > 0)
        parts << u"%1 %2"_s.arg(links).arg(links == 1 ? u"link"_s : u"links"_s);
    return parts;
}

// What a skipped entry was: the file's name comes before its first ": ".
QString skippedNoun(const QStringList &skipped)
{
    QString noun;
    for (const QString &entry : skipped) {
        const std::optional<ExchangeFormat> format = exchangeFormatOf(entry.section(u": "_s, 0, 0));
        QString here = u"entries"_s;
        if (format == ExchangeFormat::VCard)
            here = u"cards"_s;
        else if (format == ExchangeFormat::ICalendar)
            here = u"todos"_s;
        else if (format == ExchangeFormat::Csv)
            here = u"rows"_s;
        // Two different nouns cannot share one count, so a mix of cards and rows is called
        // "entries" as a whole.
        if (!noun.isEmpty() && noun != here)
            return u"entries"_s;
        noun = here;
    }
    return noun;
}

QStringList withoutOneFileName(const QStringList &entries)
{
    if (entries.isEmpty())
        return entries;
    const QString file = entries.first().section(u": "_s, 0, 0) + u": "_s;
    const bool oneFile =
        std::all_of(entries.begin(), entries.end(), [&](const QString &entry) { return entry.startsWith(file); });
    if (!oneFile)
        return entries;
    QStringList bare;
    for (const QString &entry : entries)
        bare << entry.mid(file.size());
    return bare;
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExchangeError(u"Cannot read %1: %2"_s.arg(QFileInfo(path).fileName(), file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so without this check a file cut short by a
    // read error would pass for a complete one.
    if (file.error() != QFileDevice::NoError)
        throw ExchangeError(u"Cannot read %1: %2"_s.arg(QFileInfo(path).fileName(), file.errorString()));
    return bytes;
}

// Decides which listed records an export keeps, and through carriesLink which links between them
// count.
bool formatHolds(ExchangeFormat format, RecordKind kind)
{
    switch (format) {
    case ExchangeFormat::VCard:
        return kind == RecordKind::Person || kind == RecordKind::Place;
    case ExchangeFormat::ICalendar:
        return kind == RecordKind::Action;
    case ExchangeFormat::Csv:
        return true;
    }
    return false;
}

// The links a card or a todo carries: between persons and places, between
// actions and from an action to its persons.
bool carriesLink(ExchangeFormat format, RecordKind a, RecordKind b)
{
    if (format == ExchangeFormat::Csv)
        return true;
    if (format == ExchangeFormat::VCard)
        return formatHolds(format, a) && formatHolds(format, b);
    // Tested in both directions, because either end of a link may come first.
    return (a == RecordKind::Action && (b == RecordKind::Action || b == RecordKind::Person))
           || (b == RecordKind::Action && a == RecordKind::Person);
}

QString whatFormatHolds(ExchangeFormat format)
{
    switch (format) {
    case ExchangeFormat::VCard:
        return u"vCard holds persons and places"_s;
    case ExchangeFormat::ICalendar:
        return u"iCalendar holds actions"_s;
    case ExchangeFormat::Csv:
        // CSV takes records of any kind, so nothing is left out that would need an explanation.
        break;
    }
    return {};
}

// Without a progress object there is nobody to cancel, and the work goes on. The error carries the
// cancelled flag so that a caller can tell a cancel from a failure.
void checkGoOn(ExchangeProgress *progress, qint64 done, qint64 total)
{
    if (progress && !progress->advance(done, total))
        throw ExchangeError(u"Cancelled"_s, true);
}

} // namespace

// The base class gets the message as UTF-8 for what(); the QString is kept beside it for
// message().
ExchangeError::ExchangeError(const QString &message, bool cancelled)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_cancelled(cancelled)
{
}

std::optional<ExchangeFormat> exchangeFormatOf(const QString &fileName)
{
    // Only the part after the last dot counts, so "list.csv.bak" has no known format.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"vcf"_s || suffix == u"vcard"_s)
        return ExchangeFormat::VCard;
    if (suffix == u"ics"_s || suffix == u"ical"_s)
        return ExchangeFormat::ICalendar;
    if (suffix == u"csv"_s)
        return ExchangeFormat::Csv;
    return std::nullopt;
}

QString ImportReport::text() const
{
    // Starts from the added records and puts the updated ones on top, so the main count covers
    // both. With 3 persons added and 2 updated the text reads "5 persons imported (2 updated)".
    QMap<RecordKind, int> imported = added;
    int changed = 0;
    for (auto it = updated.begin(); it != updated.end(); ++it) {
        imported[it.key()] += it.value();
        changed += it.value();
    }
    const QStringList parts = counted(imported, links);
    QString text = parts.isEmpty() ? u"Nothing imported"_s : listed(parts) + u" imported"_s;
    if (changed > 0)
        text += u" (%1 updated)"_s.arg(changed);
    if (!skipped.isEmpty())
        text += u"; %1 %2 skipped: %3"_s.arg(skipped.size())
                    .arg(skipped.size() == 1 ? skippedNoun(skipped).chopped(1) : skippedNoun(skipped),
                         withoutOneFileName(skipped).join(u", "_s));
    return text;
}

QString ExportReport::text() const
{
    const QStringList parts = counted(written, links);
    QString text = parts.isEmpty() ? u"Nothing exported"_s : listed(parts) + u" exported"_s;
    if (!leftOut.isEmpty())
        text += u"; left out: "_s + leftOut.join(u", "_s);
    return text;
}

ImportReport importFiles(Database &db, const QStringList &files, const QString &pictureDir, ExchangeProgress *progress)
{
    ExchangeBatch batch;
    // CSV files are held back and read together after the loop, because a links file names records
    // by their numbers in the other files. Reading them one by one would leave those numbers
    // without a target.
    QList<NamedBytes> csvFiles;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Reading a large file takes a while too: a cancel counts between files.
        checkGoOn(progress, 0, 0);
        const QString &path = files.at(i);
        const QString name = QFileInfo(path).fileName();
        const std::optional<ExchangeFormat> format = exchangeFormatOf(path);
        // The database is not touched until writeBatch at the end, so an unknown suffix or an
        // unreadable file stops the import without any change to undo.
        if (!format)
            throw ExchangeError(u"%1 is no vCard (.vcf), iCalendar (.ics) or CSV (.csv) file"_s.arg(name));
        QByteArray bytes = readWhole(path);
        switch (*format) {
        case ExchangeFormat::VCard:
            batch.append(batchFromVCards(readVCards(bytes), name));
            break;
        case ExchangeFormat::ICalendar:
            batch.append(batchFromICalendar(bytes, name));
            break;
        case ExchangeFormat::Csv:
            csvFiles << NamedBytes{name, std::move(bytes)};
            break;
        }
    }
    if (!csvFiles.isEmpty())
        batch.append(batchFromCsvFiles(csvFiles));
    return writeBatch(db, batch, pictureDir, progress);
}

namespace {

// The files of an export, each by its path, and what it holds.
QList<std::pair<QString, QByteArray>> filesOf(const ExchangeBatch &batch, ExchangeFormat format, const QString &file,
                                              const ExportOptions &options)
{
    QList<std::pair<QString, QByteArray>> outputs;
    switch (format) {
    case ExchangeFormat::VCard:
        outputs << std::pair{file, vcardFileFromBatch(batch, options.vcardVersion)};
        break;
    case ExchangeFormat::ICalendar:
        outputs << std::pair{file, icalendarFromBatch(batch, QDateTime::currentDateTime())};
        break;
    case ExchangeFormat::Csv: {
        const QList<std::pair<QString, QByteArray>> parts = csvFilesFromBatch(batch);
        // A single kind without links goes into the file under the name given. Otherwise each part
        // gets its own name, also when the links are the only part.
        if (parts.size() == 1 && parts.first().first != u"Links"_s) {
            outputs << std::pair{file, parts.first().second};
        } else {
            const QFileInfo info(file);
            // completeBaseName keeps inner dots: "out/a.b.csv" gives the base "out/a.b-" and from
            // it "out/a.b-Person.csv". The suffix is reused as it was typed.
            const QString base = info.path() + u'/' + info.completeBaseName() + u'-';
            for (const auto &[name, bytes] : parts)
                outputs << std::pair{base + name + u'.' + info.suffix(), bytes};
        }
        break;
    }
    }
    return outputs;
}

} // namespace

ExportReport exportRecords(Database &db, const QList<RecordRef> &records, const QString &file,
                           const QString &pictureDir, const ExportOptions &options, ExchangeProgress *progress)
{
    const std::optional<ExchangeFormat> format = exchangeFormatOf(file);
    if (!format)
        throw ExchangeError(
            u"%1 names no vCard (.vcf), iCalendar (.ics) or CSV (.csv) file"_s.arg(QFileInfo(file).fileName()));

    // Records a file cannot reach through its links are not read.
    NewIdentities identities;
    // The same link rule is used here and for the count further down. The identities are only
    // handed over here; they are stored later, once the batch has gone to the other thread.
    ExchangeBatch batch = readBatch(
        db, records, pictureDir, progress, [&](RecordKind a, RecordKind b) { return carriesLink(*format, a, b); },
        &identities);

    ExportReport report;
    QMap<RecordKind, int> leftOut;
    // A listed record the format cannot hold loses its listed mark, and filesOf later gets the
    // batch in that state. This has to come before the links are counted, since that count looks
    // at the same mark.
    for (ExchangeRecord &record : batch.records) {
        if (!record.listed)
            continue;
        if (formatHolds(*format, record.kind)) {
            ++report.written[record.kind];
        } else {
            record.listed = false;
            ++leftOut[record.kind];
        }
    }
    for (auto it = leftOut.begin(); it != leftOut.end(); ++it)
        report.leftOut << u"%1 %2 (%3)"_s.arg(it.value()).arg(kindNoun(it.key(), it.value()), whatFormatHolds(*format));
    for (const ExchangeLink &link : batch.links) {
        const ExchangeRecord &from = batch.records.at(link.from);
        // A negative link.to means that the other end is not in the batch. There is then no record
        // to look at, and its kind comes from the link itself.
        const bool toListed = link.to >= 0 && batch.records.at(link.to).listed;
        const RecordKind toKind = link.to >= 0 ? batch.records.at(link.to).kind : link.toKind;
        if (*format == ExchangeFormat::Csv ? from.listed && toListed
                                           : (from.listed || toListed) && carriesLink(*format, from.kind, toKind))
            ++report.links;
    }

    // The files are made while the new identities are stored. The thread
    // that makes them then lets the batch go while they are written.
    using Files = QList<std::pair<QString, QByteArray>>;
    // A promise is used beside the async future so that the bytes can be collected before the
    // thread ends: the thread still has the batch to free after handing them over.
    std::promise<Files> files;
    std::future<Files> made = files.get_future();
    // The thread uses files, file and options by reference. The future from std::async waits for
    // the thread when it is destroyed, and as it is declared after files it goes first, so the
    // references hold even when an exception leaves this function. The batch is moved in and must
    // not be used below.
    const std::future<void> maker =
        std::async(std::launch::async, [&files, batch = std::move(batch), format = *format, &file, &options]() mutable {
            try {
                files.set_value(filesOf(batch, format, file, options));
            } catch (...) {
                // An exception has to go through the promise, or made.get() would wait forever for
                // a value. There it is thrown again on the calling thread.
                files.set_exception(std::current_exception());
            }
            batch = ExchangeBatch();
        });
    try {
        identities.store(db);
    } catch (const DbError &e) {
        throw ExchangeError(e.message());
    }
    const Files outputs = made.get();
    // The last point at which a cancel is asked for; no output file has been opened yet.
    checkGoOn(progress, 1, 1);

    // All files or none: each is written beside its place and put there
    // only once every one of them is complete.
    std::vector<std::unique_ptr<QSaveFile>> saves;
    for (const auto &[path, bytes] : outputs) {
        // A QSaveFile writes to a temporary file and discards it when destroyed without a commit.
        // A throw in this loop therefore drops the files finished so far and leaves existing ones
        // at those paths as they were. It can be neither copied nor moved, hence the pointer.
        auto save = std::make_unique<QSaveFile>(path);
        if (!save->open(QIODevice::WriteOnly) || save->write(bytes) != bytes.size())
            throw ExchangeError(u"Cannot write %1: %2"_s.arg(QFileInfo(path).fileName(), save->errorString()));
        saves.push_back(std::move(save));
    }
    for (std::size_t i = 0; i < saves.size(); ++i) {
        if (!saves[i]->commit())
            throw ExchangeError(
                u"Cannot write %1: %2"_s.arg(QFileInfo(saves[i]->fileName()).fileName(), saves[i]->errorString()));
        // Each output added one entry to saves, in the same order, so the index fits both lists.
        report.files << outputs.at(int(i)).first;
    }
    return report;
}

} // namespace tovaro
