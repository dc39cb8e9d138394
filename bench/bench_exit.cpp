/*
 * Measures compactAtExit() on copies of one generated database, each put into a state that asks
 * for different work. The samples are prepared once, on first use, and shared; each pass copies
 * one into a data folder of its own, because the exit may change the file. Copying, backup setup
 * and opening are kept out of the timing. A plain copy of the same file is timed as the yardstick.
 */
#include "Generator.h"

#include "data/Backups.h"
#include "data/DatabaseFiles.h"
#include "data/FileOps.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

using namespace Qt::StringLiterals;

using namespace tovaro;

// The exit on a generated file (100,000 records of each kind) in the states a
// user's file is found in, against a plain copy of the same file.
namespace {

enum State {
    Unchanged,   // nothing to reclaim, and the newest backup already is the file
    Changed,     // nothing to reclaim, changed since the newest backup
    SpreadOne,   // 1 % of the records deleted here and there
    NewestOne,   // the newest 1 % of the records deleted
    SpreadThirty // 30 % of the records deleted here and there
};

// Indexed by State, so the order must follow the enum.
const char *const StateNames[] = {"nothing to reclaim, unchanged", "nothing to reclaim, changed", "1 % deleted, spread",
                                  "newest 1 % deleted", "30 % deleted, spread"};

// The conditions count on 100,000 records numbered from 1 in each table: the first two delete
// 1,000 of them and the last, with final digits 0 to 2, deletes 30,000. The other states give an
// empty string.
QString DeleteSql(State state)
{
    QString where;
    if (state == SpreadOne)
        where = u"RecordID % 100 = 0"_s;
    else if (state == NewestOne)
        where = u"RecordID > 99000"_s;
    else if (state == SpreadThirty)
        where = u"RecordID % 10 < 3"_s;
    else
        return {};
    QString sql;
    for (const QString &kind : {u"Person"_s, u"Place"_s, u"Item"_s, u"Action"_s})
        sql += u"DELETE FROM %1 WHERE %2;"_s.arg(kind, where);
    return sql;
}

// Owns the sample files; they live as long as the folder in dir does.
struct Samples
{
    QTemporaryDir dir;
    std::map<int, QString> paths;
    qint64 bytes = 0;

    Samples()
    {
        QElapsedTimer timer;
        timer.start();
        const QString generated = dir.filePath(u"Generated.Mdb"_s);
        bench::GenerateDatabase(generated);
        fileops::syncFile(generated);
        bytes = QFileInfo(generated).size();
        std::printf("Generated %.1f MB in %.1f s\n", bytes / 1e6, timer.elapsed() / 1e3);
        // Each deleted state starts from its own copy, so the generated file stays whole for the
        // two states that use it as it is.
        for (State state : {SpreadOne, NewestOne, SpreadThirty}) {
            const QString path = dir.filePath(u"State%1.Mdb"_s.arg(int(state)));
            fileops::copyFile(generated, path);
            // The temporary Database is closed at the end of this statement, before the file is
            // synced.
            Database(path).exec(DeleteSql(state));
            fileops::syncFile(path);
            paths[state] = path;
        }
        // Both states use the same file. What sets them apart is the backup that ExitOf() adds for
        // Unchanged.
        paths[Unchanged] = paths[Changed] = generated;
    }
};

const Samples &TheSamples()
{
    static const Samples samples;
    return samples;
}

void ExitOf(benchmark::State &bench)
{
    const State state = State(bench.range(0));
    // Fetched before the loop, so building the samples is not timed here.
    const QString source = TheSamples().paths.at(state);
    QTemporaryDir dir;
    const DataFiles files(dir.path());
    const char *how = "";
    qint64 reclaimed = 0, after = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        QDir(backupsFolder(files)).removeRecursively();
        fileops::copyFile(source, files.database());
        // A backup with the same contents, dated a minute ago, makes the newest backup equal to
        // the file.
        if (state == Unchanged) {
            QDir().mkpath(backupsFolder(files));
            fileops::copyFile(
                source, QDir(backupsFolder(files)).filePath(backupFileName(QDateTime::currentDateTime().addSecs(-60))));
        }
        Database db(files.database());
        bench.ResumeTiming();
        const CompactionResult result = compactAtExit(db, files);
        // A failed backup counts as a failed run too, since its time would leave out part of the
        // work.
        if (!result.compacted || !result.backupError.isEmpty())
            bench.SkipWithError(qPrintable(result.error + result.backupError));
        how = result.how == Compaction::InPlace     ? "in place"
              : result.how == Compaction::Rewritten ? "rewritten"
                                                    : "not needed";
        reclaimed = result.pagesReclaimed;
        after = QFileInfo(files.database()).size();
    }
    bench.SetLabel(std::string(StateNames[state]) + ": " + how + (state == Unchanged ? ", no backup" : ", backup"));
    bench.counters["free pages"] = double(reclaimed);
    bench.counters["MB after"] = double(after) / 1e6;
}
// DenseRange passes every value from Unchanged to SpreadThirty, so the enum must stay without
// gaps. Real time is used because waiting for the disk takes no processor time. Each repetition
// calls ExitOf() again with a new folder.
BENCHMARK(ExitOf)
    ->DenseRange(Unchanged, SpreadThirty)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// What the exit is measured against: copying the file, flushed to disk.
void PlainCopyOfTheFile(benchmark::State &bench)
{
    QTemporaryDir dir;
    const QString dest = dir.filePath(u"Copy.Mdb"_s);
    for (auto _ : bench) {
        fileops::copyFile(TheSamples().paths.at(Unchanged), dest);
        bench.PauseTiming();
        // Removed outside the timing, so that every pass writes a new file rather than replacing
        // one.
        fileops::remove(dest);
        bench.ResumeTiming();
    }
    bench.counters["MB"] = double(TheSamples().bytes) / 1e6;
}
BENCHMARK(PlainCopyOfTheFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
