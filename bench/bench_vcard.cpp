// Exporting many persons with their links as one vCard file, and reading
// cards back (the peak memory is the process's, batch and file included).
#include "exchange/VCardMapping.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

// Made up, so that every run writes the same file.
QString uuid(int n)
{
    // Number 10 gives 0000000a-0000-4000-8000-00000000000a. The fixed 4 and 8 sit where a UUID
    // keeps its version and variant, and different numbers give different results.
    return QString::asprintf("%08x-0000-4000-8000-%012x", unsigned(n), unsigned(n));
}

// Every field of a person filled, a tenth with lines kept in the
// Description; a place for every four persons, half of them only an
// address. Two links to persons and two to places per person.
ExchangeBatch personsWithLinks(int persons)
{
    static const QStringList first{u"Anna"_s, u"Bernd"_s, u"Chloé"_s, u"Dmitri"_s, u"Eva"_s, u"Jürgen"_s, u"Zoë"_s};
    static const QStringList last{u"Müller"_s, u"O'Neil"_s, u"Smith"_s, u"Nakamura"_s, u"García"_s, u"Lee"_s};
    static const QStringList relations{u"Friend"_s, u"Met at work"_s, u"Spouse"_s, u"Neighbor; old"_s};
    static const QStringList placeRelations{u"Home"_s, u"Work"_s, u"Owner"_s, u"Summer house"_s};
    static const QStringList cities{u"Seattle"_s, u"Portland"_s, u"Spokane"_s, u"Tacoma"_s, u"Boise"_s};
    // 100,000 persons get 25,000 places. The division rounds down, and the place links below take
    // a remainder by this count, so at least 4 persons are needed.
    const int places = persons / 4;
    ExchangeBatch batch;
    batch.records.reserve(persons + places);
    for (int i = 0; i < persons; ++i) {
        ExchangeRecord record;
        record.number = i + 1;
        record.uid = uuid(i);
        // One description in five holds quotes, a semicolon, a comma and a line break, so the
        // writer has characters to escape.
        QString description = i % 5 ? u""_s : u"Met at the \"fair\";\nlikes tea, coffee"_s;
        // Each multiple of 10 is also one of 5, so these lines follow the text above, after a
        // blank line.
        if (i % 10 == 0)
            description +=
                u"\n\nName prefix: Dr.\nE-mail (work): p%1@work.example.org\nPhone (cell): +49 30 1234567"_s.arg(i);
        // The first name changes with each person, the last name only after seven: person 8 is
        // Bernd O'Neil8. The appended number keeps all last names distinct. The alias is an e-mail
        // address for three persons in four and a plain nickname for the rest.
        record.values = {
            {u"FirstName"_s, first.at(i % first.size())},
            {u"MiddleName"_s, i % 2 ? u"Maria"_s : u""_s},
            {u"LastName"_s, QString(last.at(i / 7 % last.size()) + QString::number(i))},
            {u"JobTitle"_s, i % 3 ? u"Engineer, field work"_s : u""_s},
            {u"Alias"_s, i % 4 ? u"person%1@example.org"_s.arg(i) : u"Pete %1"_s.arg(i)},
            {u"DateOfBirth"_s, u"19%1-%2-%3 00:00:00"_s.arg(50 + i % 50)
                                   .arg(1 + i % 12, 2, 10, QChar(u'0'))
                                   .arg(1 + i % 28, 2, 10, QChar(u'0'))},
            {u"Phone1"_s, u"(555)-%1-%2 x"_s.arg(100 + i % 900).arg(1000 + i % 9000)},
            {u"Phone2"_s, i % 2 ? u"(206)-%1-%2 x12"_s.arg(100 + i % 900).arg(1000 + i % 9000) : u""_s},
            {u"Description"_s, description},
        };
        // One person in a hundred carries 2,000 equal bytes. They are labelled as JPEG but are no
        // real image, which is enough to load the writer with binary data.
        if (i % 100 == 0) {
            record.pictureBytes = QByteArray(2000, char(i));
            record.pictureType = u"image/jpeg"_s;
        }
        batch.records << record;
    }
    for (int i = 0; i < places; ++i) {
        ExchangeRecord record;
        record.kind = RecordKind::Place;
        record.number = i + 1;
        // Places continue the numbering after the persons, so no UID occurs twice in a batch.
        record.uid = uuid(persons + i);
        record.listed = false;
        const QString street = u"%1 Oak Street"_s.arg(i);
        const QString city = cities.at(i % cities.size());
        // Places with an odd number are named after their own street and city, such as "1 Oak
        // Street, Portland", so the name adds nothing to the address. The even ones have a name of
        // their own and, below, a location and a telephone number.
        record.values = {
            {u"Name"_s, i % 2 ? QString(street + u", "_s + city) : QString(city + u" Office "_s + QString::number(i))},
            {u"Street"_s, street},
            {u"City"_s, city},
            {u"State"_s, u"WA"_s},
            {u"ZipCode"_s, QString::number(98000 + i % 1000)},
        };
        if (i % 2 == 0) {
            record.values.insert(u"GPSLocation"_s, u"47.6,-122.3"_s);
            record.values.insert(u"VoiceNumber"_s, u"(555)-%1-%2 x"_s.arg(100 + i % 900).arg(1000 + i % 9000));
        }
        batch.records << record;
    }
    // Two links per person come from each of the two loops below.
    batch.links.reserve(4 * persons);
    for (int i = 0; i < 2 * persons; ++i) {
        ExchangeLink link;
        // Both ends are positions in batch.records, which is why the persons must be added before
        // the places.
        link.from = i % persons;
        // The first pass links each person to the next one, the second to the one 7,920 further
        // on: with 100,000 persons, person 0 links to 1 and then to 7920. The outer remainder
        // wraps the last persons round to the start.
        link.to = (i % persons + 1 + i / persons * 7919) % persons;
        // Of eight links in a row, one is a child, one an employee, and six carry a free relation
        // text, among them one with a semicolon.
        if (i % 8 == 0)
            link.type = ExchangeLink::Type::Child;
        else if (i % 8 == 1)
            link.type = ExchangeLink::Type::Employee;
        else
            link.relation = relations.at(i % relations.size());
        batch.links << link;
    }
    for (int i = 0; i < 2 * persons; ++i) {
        ExchangeLink link;
        link.from = i % persons;
        // The offset skips the persons. With 100,000 of them, link 1000 goes to place 31000 %
        // 25000 = 6000, which is record 106000. Since 31 shares no factor with 25,000, the links
        // spread evenly, eight to a place.
        link.to = persons + (i * 31) % places;
        link.relation = placeRelations.at(i % placeRelations.size());
        batch.links << link;
    }
    return batch;
}

double peakMegabytes()
{
    // Linux reports kilobytes, so the division gives MiB.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// What an export does after reading the database; run first, so that the
// peak is the export's own.
void BM_ExportPersonsWithLinks(benchmark::State &state)
{
    const ExchangeBatch batch = personsWithLinks(int(state.range(0)));
    // Taken before the loop, so that the gap to peak_MB shows how far the export raises the peak
    // above the batch itself.
    state.counters["batch_peak_MB"] = peakMegabytes();
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = vcardFileFromBatch(batch, VCardVersion::V3).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["file_MB"] = double(bytes) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ExportPersonsWithLinks)->Arg(100000)->Unit(benchmark::kMillisecond);

// Only the first stage of the export, from batch to card objects; freeing the cards falls within
// each iteration too.
void BM_VCardsFromBatch(benchmark::State &state)
{
    const ExchangeBatch batch = personsWithLinks(int(state.range(0)));
    for (auto _ : state) {
        const QList<VCard> cards = vcardsFromBatch(batch, VCardVersion::V3);
        benchmark::DoNotOptimize(cards.size());
    }
}
BENCHMARK(BM_VCardsFromBatch)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WriteVCards(benchmark::State &state)
{
    // The cards are made in advance, and the batch is a temporary that is gone before the loop, so
    // only the second stage, from cards to bytes, is timed.
    const QList<VCard> cards = vcardsFromBatch(personsWithLinks(int(state.range(0))), VCardVersion::V3);
    for (auto _ : state) {
        const QByteArray bytes = writeVCards(cards, VCardVersion::V3);
        benchmark::DoNotOptimize(bytes.size());
    }
}
BENCHMARK(BM_WriteVCards)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ImportCards(benchmark::State &state)
{
    const ExchangeBatch source = personsWithLinks(int(state.range(0)));
    // The input comes from the program's own writer, so the import reads the same mix of fields,
    // pictures and links as the export writes.
    const QByteArray bytes = writeVCards(vcardsFromBatch(source, VCardVersion::V3), VCardVersion::V3);
    qsizetype records = 0;
    for (auto _ : state) {
        // Covers parsing and mapping back into a batch; no database takes part.
        const ExchangeBatch batch = batchFromVCards(readVCards(bytes), u"people.vcf"_s);
        records = batch.records.size();
        benchmark::DoNotOptimize(batch.links.size());
    }
    state.counters["records"] = double(records);
    state.counters["file_MB"] = double(bytes.size()) / (1024.0 * 1024.0);
    // A high-water mark cannot drop, so after the larger exports in the same process this is at
    // least their peak. Run this benchmark alone to see its own.
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ImportCards)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
