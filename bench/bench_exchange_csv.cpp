// Exporting many persons with their links as CSV files, and reading them back
// (the peak memory is the process's, batch and files included).
#include "exchange/CsvMapping.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

// Four links per person, as in the generated database.
ExchangeBatch personsWithLinks(int persons)
{
    const int links = 4 * persons;
    static const QStringList first{u"Anna"_s, u"Bernd"_s, u"Chloé"_s, u"Dmitri"_s, u"Eva"_s, u"Jürgen"_s, u"Zoë"_s};
    static const QStringList last{u"Müller"_s, u"O'Neil"_s, u"Smith"_s, u"Nakamura"_s, u"García"_s, u"Lee"_s};
    ExchangeBatch batch;
    batch.records.reserve(persons);
    for (int i = 0; i < persons; ++i) {
        ExchangeRecord record;
        // Record numbers start at 1, while the ends of the links below are indexes that start at
        // 0.
        record.number = i + 1;
        // The first name changes with every person and the last name with every seventh; person 8
        // is Bernd O'Neil8, born 1958-09-09. The commas, quotes, semicolon and line break in some
        // values have to survive the CSV quoting, and the empty ones stand for unfilled fields.
        record.values = {
            {u"FirstName"_s, first.at(i % first.size())},
            {u"MiddleName"_s, u""_s},
            {u"LastName"_s, QString(last.at(i / 7 % last.size()) + QString::number(i))},
            {u"JobTitle"_s, i % 3 ? u"Engineer, field work"_s : u""_s},
            {u"Alias"_s, u"person%1@example.org"_s.arg(i)},
            {u"DateOfBirth"_s, u"19%1-%2-%3 00:00:00"_s.arg(50 + i % 50)
                                   .arg(1 + i % 12, 2, 10, QChar(u'0'))
                                   .arg(1 + i % 28, 2, 10, QChar(u'0'))},
            {u"Phone1"_s, u"(555) %1-%2"_s.arg(100 + i % 900).arg(1000 + i % 9000)},
            {u"Phone2"_s, u""_s},
            {u"Description"_s, i % 5 ? u""_s : u"Met at the \"fair\";\nlikes tea"_s},
        };
        if (i % 10 == 0)
            record.pictureName = u"\\p%1.jpg"_s.arg(i);
        batch.records << record;
    }
    batch.links.reserve(links);
    for (int i = 0; i < links; ++i) {
        ExchangeLink link;
        link.from = i % persons;
        // Each run through all persons uses a step 7919 larger, so a person's four links lead to
        // different persons: with 100,000 persons, link 5 goes from 5 to 6 and link 100005 from 5
        // to 7925.
        link.to = (i % persons + 1 + i / persons * 7919) % persons;
        // A quarter hierarchy relations, as in the generated database.
        if (i % 8 == 0)
            link.type = ExchangeLink::Type::Child;
        else if (i % 8 == 1)
            link.type = ExchangeLink::Type::Employee;
        else
            link.relation = i % 3 ? u"Friend"_s : u"Met at work"_s;
        batch.links << link;
    }
    return batch;
}

// Linux gives ru_maxrss in kilobytes. It is a high-water mark that does not fall when memory is
// freed, so a benchmark that follows a larger one still shows the larger peak.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_ExportPersonsWithLinks(benchmark::State &state)
{
    const ExchangeBatch batch = personsWithLinks(int(state.range(0)));
    // Read before the first export, so that the growth up to peak_MB can be told from the cost of
    // the batch itself.
    state.counters["batch_peak_MB"] = peakMegabytes();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QList<std::pair<QString, QByteArray>> files = csvFilesFromBatch(batch);
        // Starts again in each pass, so file_MB is the size of one export.
        bytes = 0;
        for (const auto &file : files)
            bytes += file.second.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["file_MB"] = double(bytes) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ExportPersonsWithLinks)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ImportPersonsWithLinks(benchmark::State &state)
{
    QList<NamedBytes> files;
    // The batch is a temporary and is gone before the timed loop; the files stay in memory as the
    // input, each under its name with a prefix and the .csv ending.
    for (const auto &[name, bytes] : csvFilesFromBatch(personsWithLinks(int(state.range(0)))))
        files << NamedBytes{u"x-"_s + name + u".csv"_s, bytes};
    state.counters["files_peak_MB"] = peakMegabytes();
    for (auto _ : state) {
        const ExchangeBatch batch = batchFromCsvFiles(files);
        benchmark::DoNotOptimize(batch.links.size());
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ImportPersonsWithLinks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
