// Filling a Search window's list: a kind view of many top-level persons, and
// the related records of one record with many links.
#include "Generator.h"

#include "browse/SearchEntries.h"
#include "browse/SearchListModel.h"
#include "data/Database.h"
#include "fields/ListOrder.h"
#include "fields/RecordKind.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <memory>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

constexpr int OwnLinks = 10000;
const RecordRef Hub{RecordKind::Person, 1};

// TOVARO_BENCH_RECORDS=1000000 measures a kind view of a million.
const int Persons = [] {
    bool ok = false;
    const int records = qEnvironmentVariableIntValue("TOVARO_BENCH_RECORDS", &ok);
    return ok && records > 0 ? records : 100000;
}();

struct Fixture
{
    QTemporaryDir dir;
    QString path;
};

// Records of every kind and no links, so every person is top-level.
const QString &KindViewDatabase()
{
    static const QString path = bench::KeptDatabase(u"KindView-%1.Mdb"_s.arg(Persons), {Persons, 0});
    return path;
}

// The generator's links spread at random, and Person 1 with links of its own
// to records of every kind, some of them hierarchy relations.
const QString &RelatedDatabase()
{
    static const std::unique_ptr<Fixture> fixture = [] {
        auto f = std::make_unique<Fixture>();
        f->path = f->dir.filePath(u"Related.Mdb"_s);
        bench::GenerateDatabase(f->path, {Persons, 400000});
        Database db(f->path);
        Transaction transaction(db);
        const QStringList relations{u"Home"_s, u"Work"_s, u"Friend"_s, u"Task"_s, u"Owner"_s};
        const int perKind = OwnLinks / int(recordKinds().size());
        for (const QString &kind : recordKinds()) {
            Statement insert = db.prepare(
                u"INSERT INTO %1 (IDFrom, IDTo, Relation) VALUES (?1, ?2, ?3)"_s.arg(linkTableName(u"Person"_s, kind)));
            for (int i = 0; i < perKind; ++i) {
                const int other = 2 + i;
                QString relation = relations.at(i % relations.size());
                if (kind == u"Person" && i % 10 == 0)
                    relation = u"Parent - 1"_s;
                else if (kind == u"Person" && i % 10 == 1)
                    relation = u"Boss - %1"_s.arg(other);
                // Half the same-kind links name Person 1 as IDTo.
                const bool hubFirst = kind != u"Person" || i % 2 == 0;
                insert.bindAll({hubFirst ? 1 : other, hubFirst ? other : 1, relation}).execute();
                insert.reset();
            }
        }
        transaction.commit();
        return f;
    }();
    return fixture->path;
}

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

// Lets VmHWM start again from the current resident size.
bool ResetPeakResident()
{
    QFile clearRefs(u"/proc/self/clear_refs"_s);
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// A refill after a change elsewhere: every other pass lacks one person, so
// each one sorts anew.
void KindViewFill(benchmark::State &state)
{
    Database db(KindViewDatabase());
    SearchListModel model;
    bool shorter = false;
    for (auto _ : state) {
        model.prepareRefill();
        QList<SearchEntry> entries = kindViewEntries(db, RecordKind::Person, true);
        entries.append(upEntry()); // as the window adds it
        if (shorter)
            entries.removeLast();
        shorter = !shorter;
        model.setEntries(std::move(entries));
    }
    // A kept file may come from the generator with links, whose children are not listed.
    if (model.rowCount() < db.scalar(u"SELECT count(*) FROM Person WHERE ifnull(ParentChild, 0) = 0"_s).toInt())
        state.SkipWithError("unexpected number of entries");
    state.counters["entries"] = model.rowCount();
}

// What an activation costs when nothing changed: the stamp of the data and
// view compared with the one the list was filled from.
void KindViewActivationUnchanged(benchmark::State &state)
{
    Database db(KindViewDatabase());
    const WindowRef view{u"Person"_s, 0, QString()};
    const SearchListStamp filled{view, true, QLocale(), db.changeStamp()};
    for (auto _ : state) {
        const SearchListStamp now{view, true, QLocale(), db.changeStamp()};
        if (!(now == filled))
            state.SkipWithError("the stamp changed");
    }
}

// A refill with the same rows.
void KindViewRefillUnchanged(benchmark::State &state)
{
    Database db(KindViewDatabase());
    SearchListModel model;
    for (auto _ : state) {
        model.prepareRefill();
        QList<SearchEntry> entries = kindViewEntries(db, RecordKind::Person, true);
        entries.append(upEntry()); // as the window adds it
        model.setEntries(std::move(entries));
    }
    state.counters["entries"] = model.rowCount();
}

void KindViewQueryOnly(benchmark::State &state)
{
    Database db(KindViewDatabase());
    for (auto _ : state)
        benchmark::DoNotOptimize(kindViewEntries(db, RecordKind::Person, true));
}

void KindViewSortOnly(benchmark::State &state)
{
    Database db(KindViewDatabase());
    const QList<SearchEntry> entries = kindViewEntries(db, RecordKind::Person, true);
    for (auto _ : state) {
        QList<SearchEntry> copy = entries;
        copy.detach();
        sortSearchEntries(copy);
        benchmark::DoNotOptimize(copy);
    }
}

void RelatedFill(benchmark::State &state)
{
    Database db(RelatedDatabase());
    SearchListModel model;
    bool shorter = false;
    for (auto _ : state) {
        QList<SearchEntry> entries{upEntry()};
        ListAllRelated(db, Hub, true, entries);
        if (shorter)
            entries.removeLast();
        shorter = !shorter;
        model.setEntries(std::move(entries));
    }
    if (model.rowCount() < OwnLinks)
        state.SkipWithError("fewer entries than links of its own");
    state.counters["entries"] = model.rowCount();
}

// The peak resident size of this process once a kind view is in its model
// and has been refilled, counted from just before the first fill.
void KindViewPeakMemory(benchmark::State &state)
{
    const QString path = KindViewDatabase();
    const long before = StatusKilobytes("VmRSS");
    if (!ResetPeakResident()) {
        state.SkipWithError("cannot reset VmHWM");
        return;
    }
    for (auto _ : state) {
        Database db(path);
        SearchListModel model;
        for (int fill = 0; fill < 2; ++fill) {
            model.prepareRefill();
            QList<SearchEntry> entries = kindViewEntries(db, RecordKind::Person, true);
            entries.append(upEntry()); // as the window adds it
            model.setEntries(std::move(entries));
        }
        state.counters["VmHWM_MB"] = StatusKilobytes("VmHWM") / 1024.0;
        state.counters["VmRSS_MB"] = StatusKilobytes("VmRSS") / 1024.0;
        state.counters["RSS_before_MB"] = before / 1024.0;
    }
}

} // namespace

BENCHMARK(KindViewPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(KindViewFill)->Unit(benchmark::kMillisecond);
BENCHMARK(KindViewActivationUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(KindViewRefillUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(KindViewQueryOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(KindViewSortOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(RelatedFill)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
