/*
 * Times both directions of an address data exchange: reading a synthetic vCard file into a new
 * database, and writing the persons of a large generated database out as vCard or CSV. Both
 * benchmarks draw on one shared sample object, whose temporary folder holds the card file, the
 * database copy and all output. The cards are written when that object is first used; the database
 * copy waits until the export asks for it. Peak memory is reported for the whole process, so it
 * includes whatever ran earlier.
 */
#include "Generator.h"

#include "data/Database.h"
#include "data/Schema.h"
#include "exchange/Exchange.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/resource.h>


using namespace Qt::StringLiterals;
using namespace tovaro;

// Import of 10,000 cards as an address book writes them, and export of the
// 100,000 persons of a generated file with their links.
namespace {

constexpr int Cards = 10000;

// Linux gives ru_maxrss in kilobytes, so 204800 becomes 200.0. It is a high-water mark and does
// not fall when memory is freed.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QByteArray addressBook()
{
    QByteArray bytes;
    QByteArray previous;
    for (int i = 0; i < Cards; ++i) {
        const QByteArray n = QByteArray::number(i);
        // A version 5 UUID is hashed from its name, so card i has the same UID in every run.
        const QByteArray uid = QUuid::createUuidV5(QUuid(), n).toByteArray(QUuid::WithoutBraces);
        // The remainder keeps the last group of the cell number at four digits: card 8999 gets
        // 9999 and card 9000 starts again at 1000. The comma in the note is escaped, as vCard text
        // requires.
        bytes += "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:Lastname" + n
                 + ";Firstname;Middle;;\r\n"
                   "FN:Firstname Middle Lastname"
                 + n + "\r\nTITLE:Engineer\r\nEMAIL;TYPE=INTERNET:person" + n
                 + "@example.org\r\nTEL;TYPE=CELL:(555)-123-" + QByteArray::number(1000 + i % 9000)
                 + "\r\nTEL;TYPE=HOME:+49 30 1234" + n + "\r\nADR;TYPE=HOME:;;" + n
                 + " Long Street;Springfield;IL;62704;USA\r\nBDAY:1980-04-12\r\nNOTE:Met at the fair\\, "
                   "talked about bridges.\r\n";
        // Each card but the first names the one before it, so 10,000 cards carry 9,999 links.
        if (!previous.isEmpty())
            bytes += "RELATED;TYPE=friend:urn:uuid:" + previous + "\r\n";
        bytes += "END:VCARD\r\n";
        previous = uid;
    }
    return bytes;
}

struct Samples
{
    QTemporaryDir dir;
    QString cards;
    QString generated;

    Samples()
    {
        cards = dir.filePath(u"cards.vcf"_s);
        QFile file(cards);
        if (!file.open(QIODevice::WriteOnly) || file.write(addressBook()) < 0)
            qFatal("Cannot write the cards");
    }

    const QString &database()
    {
        // An empty path means that the copy has not been made; later calls return the stored path.
        if (generated.isEmpty()) {
            // A copy, so that each run still gives the records their
            // identities when the file is kept.
            generated = dir.filePath(u"Generated.Mdb"_s);
            if (!QFile::copy(bench::KeptDatabase(u"ImportExport.Mdb"_s), generated))
                qFatal("Cannot copy the generated file");
        }
        return generated;
    }
};

Samples &TheSamples()
{
    static Samples samples;
    return samples;
}

void BM_ImportCards(benchmark::State &state)
{
    Samples &samples = TheSamples();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder per iteration, import1, import2 and so on, so that no import meets the
        // persons of the one before.
        const QString folder = samples.dir.filePath(u"import%1"_s.arg(++round));
        QDir().mkpath(folder + u"/pictures"_s);
        const QString path = folder + u"/Tovaro.Mdb"_s;
        CreateDatabaseSchema(path);
        state.ResumeTiming();
        // Opening the database is part of the measured time; creating its schema is not.
        Database db(path);
        const ImportReport report = importFiles(db, {samples.cards}, folder + u"/pictures/"_s);
        benchmark::DoNotOptimize(report.links);
        if (report.added.value(RecordKind::Person) != Cards) {
            state.SkipWithError(qPrintable(u"Imported: "_s + report.text()));
            break;
        }
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ImportCards)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportPersons(benchmark::State &state)
{
    Samples &samples = TheSamples();
    // The two runs differ only in the suffix of the target file.
    const QString suffix = state.range(0) == 0 ? u"vcf"_s : u"csv"_s;
    Database db(samples.database());
    QList<RecordRef> persons;
    {
        // The list is read before the loop, so the timings hold the export alone.
        Statement rows = db.prepare(u"SELECT RecordID FROM Person ORDER BY RecordID"_s);
        while (rows.next())
            persons << RecordRef{RecordKind::Person, qint32(rows.integer(0))};
    }
    const QString file = samples.dir.filePath(u"persons."_s + suffix);
    const QString pictures = samples.dir.filePath(u"pictures/"_s);
    for (auto _ : state) {
        const ExportReport report = exportRecords(db, persons, file, pictures);
        benchmark::DoNotOptimize(report.links);
        state.counters["links"] = report.links;
    }
    state.counters["persons"] = double(persons.size());
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ExportPersons)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
