// The database side of an export and an import: every person of a large
// file read with its neighbours and links, and a batch of cards written.
#include "Generator.h"

#include "data/Database.h"
#include "data/Schema.h"
#include "exchange/BatchStore.h"
#include "fields/RecordKind.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

constexpr int Persons = 100000;
// Spread over the ten link tables, 800,000 links give each person four.
constexpr int Links = 800000;
constexpr int Cards = 10000;

// Both export benchmarks share this file, which is looked up or generated on the first call. What
// one of them writes into it is there for the other.
const QString &ExportDatabase()
{
    static const QString path = bench::KeptDatabase(u"Exchange-%1.Mdb"_s.arg(Persons), {Persons, Links});
    return path;
}

// Sorted by RecordID, so each run asks for the persons in the same order.
QList<RecordRef> AllPersons(Database &db)
{
    QList<RecordRef> refs;
    Statement stmt = db.prepare(u"SELECT RecordID FROM Person ORDER BY RecordID"_s);
    while (stmt.next())
        refs << RecordRef{RecordKind::Person, static_cast<qint32>(stmt.integer(0))};
    return refs;
}

// Reads one figure from the Linux process status, or -1 when the file or the field is missing. A
// line "VmHWM:   2048 kB" loses its prefix and blanks, is split at the space, and gives 2048.
long StatusKilobytes(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Sets the counters from the batch of the last pass. The peak covers the whole process since its
// start, so it includes whatever benchmarks ran earlier.
void Report(benchmark::State &state, const ExchangeBatch &batch)
{
    qsizetype listed = 0;
    // The batch also holds records that are not marked as listed, so this count can be lower than
    // the number of records.
    for (const ExchangeRecord &record : batch.records)
        listed += record.listed ? 1 : 0;
    state.counters["listed"] = double(listed);
    state.counters["records"] = double(batch.records.size());
    state.counters["links"] = double(batch.links.size());
    state.counters["VmHWM_MB"] = StatusKilobytes("VmHWM") / 1024.0;
}

// The first export of every person: each gets its identity on the way.
void ExportPersonsFirstTime(benchmark::State &state)
{
    Database db(ExportDatabase());
    const QList<RecordRef> refs = AllPersons(db);
    ExchangeBatch batch;
    for (auto _ : state) {
        state.PauseTiming();
        // A kept file may hold identities from an earlier run, and each pass leaves new ones, so
        // they are removed before every pass, outside the timing.
        db.exec(u"DELETE FROM RecordIdentity"_s);
        // Frees the previous batch while the clock is stopped, and before the next one is built,
        // so that two never add up in the peak.
        batch = {};
        state.ResumeTiming();
        batch = readBatch(db, refs, QString());
    }
    Report(state, batch);
}

// Exported again: the identities are there.
void ExportPersonsAgain(benchmark::State &state)
{
    Database db(ExportDatabase());
    const QList<RecordRef> refs = AllPersons(db);
    // An untimed export that leaves the identities in place, so this benchmark does not depend on
    // the other having run first.
    readBatch(db, refs, QString());
    ExchangeBatch batch;
    for (auto _ : state) {
        state.PauseTiming();
        batch = {};
        state.ResumeTiming();
        batch = readBatch(db, refs, QString());
    }
    Report(state, batch);
}

// Cards as a vCard file gives them: persons with identities, each with an
// address and a relation to the card before it, into an empty file.
void ImportCards(benchmark::State &state)
{
    // Built once and written anew in every pass. Card i puts its person at index 2i and its place
    // at 2i + 1, so 10,000 cards make 20,000 records and 19,999 links.
    ExchangeBatch batch;
    for (int i = 0; i < Cards; ++i) {
        ExchangeRecord person;
        person.kind = RecordKind::Person;
        person.values = {{u"FirstName"_s, u"First%1"_s.arg(i % 997)},
                         {u"LastName"_s, u"Last%1"_s.arg(i)},
                         {u"DateOfBirth"_s, u"1970-01-01 00:00:00"_s},
                         {u"Phone1"_s, u"555-%1"_s.arg(i)}};
        person.uid = u"card-%1"_s.arg(i);
        person.line = i * 10 + 1;
        ExchangeRecord place;
        place.kind = RecordKind::Place;
        // Streets repeat after 3,000 cards: cards 5, 3005, 6005 and 9005 share theirs.
        place.values = {{u"Street"_s, u"%1 Main Street"_s.arg(i % 3000)}, {u"City"_s, u"Town"_s}};
        place.listed = false;
        // Taken before the two records are appended, so it is the index the person is about to
        // get. Links name their ends by these indexes.
        const int at = int(batch.records.size());
        batch.records << person << place;
        ExchangeLink home;
        home.from = at;
        home.to = at + 1;
        home.relation = u"Home"_s;
        batch.links << home;
        // The first card has none before it. For card 3, at is 6, its place is 7, and at - 2 is 4,
        // the person of card 2.
        if (i > 0) {
            ExchangeLink friendLink;
            friendLink.from = at;
            friendLink.to = at - 2;
            friendLink.relation = u"Friend"_s;
            batch.links << friendLink;
        }
    }
    ImportReport report;
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder for each pass gives every import an empty file. It is declared before db,
        // so the database is closed before the folder is removed.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Tovaro.Mdb"_s);
        CreateDatabaseSchema(path);
        Database db(path);
        state.ResumeTiming();
        report = writeBatch(db, batch, dir.filePath(u"Pictures"_s));
    }
    // These figures describe the last pass, not the sum of all three.
    state.counters["persons"] = report.added.value(RecordKind::Person);
    state.counters["places"] = report.added.value(RecordKind::Place);
    state.counters["links"] = report.links;
    state.counters["VmHWM_MB"] = StatusKilobytes("VmHWM") / 1024.0;
}

} // namespace

BENCHMARK(ExportPersonsFirstTime)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ExportPersonsAgain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ImportCards)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
