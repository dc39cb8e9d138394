/*
 * Measures what opening and closing the program costs on a generated database: opening with and
 * without a damage check, compaction at exit with and without a backup, and two plain baselines,
 * VACUUM INTO and a file copy. All benchmarks read one shared sample file, and those that change a
 * database work on copies in temporary folders of their own. Each is repeated five times; the
 * reporter picks out the medians as results arrive, and main prints them as a summary once the run
 * is over. The summary finds its values by benchmark name, so names and arguments must agree in
 * both places.
 */
#include "Generator.h"

#include "data/Backups.h"
#include "data/DatabaseFiles.h"
#include "data/FileOps.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

#include <unistd.h>

#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace tovaro;

namespace {

// The generated database, made once for every benchmark.
struct Sample
{
    // Must stay declared before path, because members are initialised in this order and path is
    // built from dir.
    QTemporaryDir dir;
    QString path;
    qint64 bytes = 0;

    Sample()
        : path(dir.filePath(u"Sample.Mdb"_s))
    {
        QElapsedTimer timer;
        timer.start();
        bench::GenerateDatabase(path);
        // Written back now, so that the timings do not share the disk with it.
        fileops::syncFile(path);
        bytes = QFileInfo(path).size();
        std::printf("Generated %s: %.1f MB in %.1f s\n", qPrintable(path), bytes / 1e6, timer.elapsed() / 1e3);
    }
};

// The first call generates the file; main makes that call before any benchmark starts.
const Sample &TheSample()
{
    static const Sample sample;
    return sample;
}

void SetFileCounters(benchmark::State &state)
{
    state.counters["MB"] = double(TheSample().bytes) / 1e6;
    // The counter is multiplied by the iterations and divided by the time: a 50 MB file handled in
    // 0.1 s per iteration shows as 500 MB per second.
    state.counters["bytes/s"] =
        benchmark::Counter(double(TheSample().bytes), benchmark::Counter::kIsIterationInvariantRate);
}

void OpenChecked(benchmark::State &state)
{
    const DamageCheck check = state.range(0) ? DamageCheck::Full : DamageCheck::Schema;
    for (auto _ : state) {
        // A new connection per iteration, closed at the end of the body, so the time includes
        // closing it.
        Database db = openCheckedDatabase(TheSample().path, check);
        benchmark::DoNotOptimize(db.isOpen());
    }
    state.SetLabel(check == DamageCheck::Full ? "quick_check" : "schema only");
}
// Wall-clock time counts here, since waiting for the disk uses no processor time.
BENCHMARK(OpenChecked)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Other ways to check every page, for comparison.
void PageCheck(benchmark::State &state)
{
    // Argument 0 is the plain quick_check, 1 the integrity_check, and 2 the quick_check with the
    // file mapped into memory, up to 1 GiB of it.
    const bool integrity = state.range(0) == 1;
    const bool mapped = state.range(0) == 2;
    for (auto _ : state) {
        // Opened anew each time, so SQLite's own page cache starts empty; the system's file cache
        // may still hold the pages.
        Database db(TheSample().path);
        if (mapped)
            db.exec(u"PRAGMA mmap_size = 1073741824"_s);
        benchmark::DoNotOptimize(db.scalar(integrity ? u"PRAGMA integrity_check"_s : u"PRAGMA quick_check"_s));
    }
    state.SetLabel(integrity ? "integrity_check" : mapped ? "quick_check, mmap" : "quick_check");
    SetFileCounters(state);
}
BENCHMARK(PageCheck)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void CompactAtExitOfCopy(benchmark::State &state)
{
    QTemporaryDir dir;
    const DataFiles files(dir.path());
    for (auto _ : state) {
        state.PauseTiming();
        // The previous iteration left a compacted file, so the sample is copied over it; otherwise
        // later iterations would compact a file with nothing left to gain. Copying and opening
        // stay off the clock.
        fileops::copyFile(TheSample().path, files.database());
        Database db(files.database());
        state.ResumeTiming();
        const CompactionResult result = compactAtExit(db, files);
        if (!result.compacted)
            state.SkipWithError(qPrintable(result.error));
    }
    SetFileCounters(state);
}
BENCHMARK(CompactAtExitOfCopy)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The exit with and without its backup (arg 1 and 0; without, a file takes
// the backups folder's name, so that no backup can be made). Each exit finds
// one old backup that it removes, as a daily user's exit does.
void CompactAtExitBackup(benchmark::State &state)
{
    QTemporaryDir dir;
    const DataFiles files(dir.path());
    const QString folder = backupsFolder(files);
    if (state.range(0))
        QDir().mkpath(folder);
    else
        fileops::copyFile(TheSample().path, folder);
    for (auto _ : state) {
        state.PauseTiming();
        fileops::copyFile(TheSample().path, files.database());
        // The name carries a date 60 days back, which makes the copy count as old. It is written
        // again for each iteration because the exit before has removed it.
        if (state.range(0))
            fileops::copyFile(TheSample().path,
                              QDir(folder).filePath(backupFileName(QDateTime::currentDateTime().addDays(-60))));
        Database db(files.database());
        state.ResumeTiming();
        const CompactionResult result = compactAtExit(db, files);
        // Argument 1 requires an empty backup error, argument 0 a filled one. If the exit with the
        // blocked folder reported no error, the two cases would not measure what sets them apart.
        if (!result.compacted || result.backupError.isEmpty() != bool(state.range(0)))
            state.SkipWithError(qPrintable(result.error + result.backupError));
    }
    SetFileCounters(state);
}
BENCHMARK(CompactAtExitBackup)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The backup's own steps alone: from the checked copy to the kept link, and
// the removal of old backups after the rename.
void ExitBackupSteps(benchmark::State &state)
{
    QTemporaryDir dir;
    const DataFiles files(dir.path());
    QDir().mkpath(backupsFolder(files));
    double linkMs = 0, pruneMs = 0;
    for (auto _ : state) {
        fileops::copyFile(TheSample().path, files.database());
        fileops::copyFile(
            TheSample().path,
            QDir(backupsFolder(files)).filePath(backupFileName(QDateTime::currentDateTime().addDays(-60))));
        Database db(files.database());
        QElapsedTimer timer;
        qint64 linkNs = 0;
        // One timer serves two spans. It starts at Verified and is read at BackedUp, then starts
        // again at Replaced and is read once the call has returned. The work between BackedUp and
        // Replaced belongs to neither span.
        const CompactionResult result = compactAtExit(db, files, [&](CompactionStep step) {
            if (step == CompactionStep::Verified || step == CompactionStep::Replaced)
                timer.start();
            else if (step == CompactionStep::BackedUp)
                linkNs = timer.nsecsElapsed();
            return true;
        });
        const qint64 pruneNs = timer.nsecsElapsed();
        if (!result.compacted || !result.backupError.isEmpty())
            state.SkipWithError(qPrintable(result.error + result.backupError));
        // Manual timing wants seconds for each iteration: 2 ms for the link and 3 ms for the
        // removal give 0.005. Copying the files and the rest of the compaction are thereby left
        // out.
        state.SetIterationTime(double(linkNs + pruneNs) / 1e9);
        linkMs += linkNs / 1e6;
        pruneMs += pruneNs / 1e6;
    }
    // The sums are divided by the number of iterations: 2, 4 and 6 ms add up to 12 and are shown
    // as 4.
    state.counters["link ms"] = benchmark::Counter(linkMs, benchmark::Counter::kAvgIterations);
    state.counters["prune ms"] = benchmark::Counter(pruneMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(ExitBackupSteps)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The floor of any compaction through VACUUM INTO: writing and flushing the copy, nothing checked.
void VacuumIntoAlone(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString dest = dir.filePath(u"Vacuumed.Mdb"_s);
    for (auto _ : state) {
        Database db(TheSample().path);
        // Stops SQLite from flushing on its own, so the copy is flushed just once, by the explicit
        // call below.
        db.exec(u"PRAGMA synchronous = OFF"_s);
        db.vacuumInto(dest);
        fileops::syncFile(dest);
        state.PauseTiming();
        // VACUUM INTO fails if its target exists and is not empty, so the file has to go before
        // the next iteration.
        fileops::remove(dest);
        state.ResumeTiming();
    }
    SetFileCounters(state);
}
BENCHMARK(VacuumIntoAlone)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// What the compaction is measured against: copying the file, flushed to disk.
void PlainCopy(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString dest = dir.filePath(u"Copy.Mdb"_s);
    for (auto _ : state) {
        fileops::copyFile(TheSample().path, dest);
        state.PauseTiming();
        fileops::remove(dest);
        state.ResumeTiming();
    }
    SetFileCounters(state);
}
BENCHMARK(PlainCopy)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Keeps the medians of the repetitions and prints them in one line at the end.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    // Colour codes go only to a terminal, so output sent to a file stays plain text.
    SummaryReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        // The key is function name, slash, arguments: "OpenChecked/1", or "PlainCopy/" with a
        // trailing slash when there are none. The time comes in the benchmark's own unit, so each
        // one in the summary must be registered in milliseconds. The runs then go on to the base
        // class, which prints the usual table.
        for (const Run &run : runs)
            if (!run.error_occurred && run.aggregate_name == "median")
                m_ms[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const
    {
        const double open = value("OpenChecked/1");
        const double schemaOnly = value("OpenChecked/0");
        const double compact = value("CompactAtExitOfCopy/");
        const double vacuum = value("VacuumIntoAlone/");
        const double copy = value("PlainCopy/");
        const double withBackup = value("CompactAtExitBackup/1");
        const double withoutBackup = value("CompactAtExitBackup/0");
        const double backupSteps = value("ExitBackupSteps/");
        // The ratios take the plain copy as 1: a compaction of 300 ms against a copy of 150 ms
        // prints 2.00x, within the target of 3.
        std::printf("\nSummary (medians, %.1f MB): open with damage check %.1f ms (target < 100 ms: %s), "
                    "schema-only open %.2f ms; exit compaction %.0f ms against copy+fsync %.0f ms = %.2fx "
                    "(target <= 3x: %s); VACUUM INTO+fsync alone %.0f ms = %.2fx\n",
                    TheSample().bytes / 1e6, open, open < 100 ? "met" : "missed", schemaOnly, compact, copy,
                    compact / copy, compact <= 3 * copy ? "met" : "missed", vacuum, vacuum / copy);
        std::printf("Exit with its backup %.0f ms, without %.0f ms; the backup's own steps %.1f ms\n", withBackup,
                    withoutBackup, backupSteps);
    }

private:
    // Returns 0 for a benchmark without a median, for example one left out by a filter.
    double value(const std::string &name) const
    {
        const auto it = m_ms.find(name);
        return it == m_ms.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Checked before the sample is made, so a mistyped option ends the program at once and not
    // after the long generation.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Generates the file up front, so that its cost does not fall into the first benchmark.
    TheSample();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
