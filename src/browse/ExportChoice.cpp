/*
 * Holds the rules for the formats and names of exchanged files. The kinds of the records decide
 * the format, the format gives the suffix, and both go into the suggested name. In the other
 * direction, typed and dropped names are tested for a known format. No record is read here;
 * callers pass in the references and the name.
 */
#include "browse/ExportChoice.h"

#include <QFileInfo>

#include <algorithm>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

QString kindPlural(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Person:
        return u"Persons"_s;
    case RecordKind::Place:
        return u"Places"_s;
    case RecordKind::Item:
        return u"Items"_s;
    case RecordKind::Action:
        return u"Actions"_s;
    }
    return {};
}

// True for an empty list as well, so the caller has to deal with that case first.
bool allOf(const QList<RecordRef> &records, std::initializer_list<RecordKind> kinds)
{
    return std::all_of(records.begin(), records.end(), [&](const RecordRef &r) {
        return std::find(kinds.begin(), kinds.end(), r.kind) != kinds.end();
    });
}

} // namespace

ExchangeFormat exportFormatFor(const QList<RecordRef> &records)
{
    // Without this test an empty list would pass the first allOf and come out as vCard.
    if (records.isEmpty())
        return ExchangeFormat::Csv;
    if (allOf(records, {RecordKind::Person, RecordKind::Place}))
        return ExchangeFormat::VCard;
    if (allOf(records, {RecordKind::Action}))
        return ExchangeFormat::ICalendar;
    // A mix such as a person and an action passes neither test and ends here.
    return ExchangeFormat::Csv;
}

QString exchangeSuffix(ExchangeFormat format)
{
    switch (format) {
    case ExchangeFormat::VCard:
        return u".vcf"_s;
    case ExchangeFormat::ICalendar:
        return u".ics"_s;
    case ExchangeFormat::Csv:
        return u".csv"_s;
    }
    return {};
}

QString fileNameFrom(const QString &text)
{
    // Windows refuses these, and a file dragged there should arrive.
    static const QString refused = u"/\\:*?\"<>|"_s;
    QString name;
    bool space = false;
    for (const QChar c : text) {
        if (c.isSpace() || refused.contains(c) || c.category() == QChar::Other_Control) {
            // A run of spaces and refused characters becomes one space, written only when another
            // character follows: "AC/DC: Live" gives "AC DC Live". At the start or end such a run
            // leaves nothing.
            space = !name.isEmpty();
            continue;
        }
        if (space)
            name += u' ';
        space = false;
        name += c;
    }
    // A leading dot would hide the file on Unix systems.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    while (name.endsWith(u'.'))
        name.chop(1);
    // Trimming takes off a space that the removed dots laid bare: ". a" becomes " a" and then "a".
    // The cut to 100 comes before the suffix is added, so the suffix stays whole.
    return name.trimmed().left(100);
}

QString suggestedExportName(const QList<RecordRef> &records, ExchangeFormat format, const QString &recordName)
{
    QString stem = records.size() == 1 ? fileNameFrom(recordName) : QString();
    if (stem.isEmpty()) {
        QStringList kinds;
        // Walking the kinds, not the records, names each kind once and in a fixed order. Three
        // kinds read like "Persons, Places and Items".
        for (RecordKind kind : allRecordKinds())
            if (std::any_of(records.begin(), records.end(), [kind](const RecordRef &r) { return r.kind == kind; }))
                kinds << kindPlural(kind);
        if (kinds.isEmpty())
            stem = u"Tovaro"_s;
        else if (kinds.size() == 1)
            stem = kinds.first();
        else
            stem = kinds.mid(0, kinds.size() - 1).join(u", "_s) + u" and "_s + kinds.last();
    }
    return stem + exchangeSuffix(format);
}

QStringList importableFiles(const QList<QUrl> &urls)
{
    QStringList files;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // The name is tested before the disk is asked, and a path dropped twice is taken once.
        if (exchangeFormatOf(path) && QFileInfo(path).isFile() && !files.contains(path))
            files << path;
    }
    return files;
}

QString exportFileName(const QString &typed, ExchangeFormat filterFormat)
{
    // A typed suffix wins over the filter: "list.ics" stays as it is under the CSV filter, while
    // "list" becomes "list.csv".
    if (typed.isEmpty() || exchangeFormatOf(typed))
        return typed;
    return typed + exchangeSuffix(filterFormat);
}

} // namespace tovaro
