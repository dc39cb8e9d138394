// From a key released in a ticked box of a Person window to the window
// showing the found row, against the same query run bare.
#include "Generator.h"

#include "app/WindowFactory.h"
#include "data/Database.h"
#include "records/KindWindows.h"
#include "records/RecordLookup.h"
#include "widgets/AppContext.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace tovaro;

namespace {

// Built on the first call, which is after main has started; registering the benchmarks does not
// touch it.
AppContext &context()
{
    static AppContext c;
    return c;
}

struct Fixture
{
    QTemporaryDir dir;
    RecordWindow *window = nullptr;
    QLineEdit *lastName = nullptr;

    // The order matters: the database must exist before it is opened, and paths, database and
    // window factory must be set before the registry opens a window.
    Fixture()
    {
        const QString path = dir.filePath(u"Tovaro.Mdb"_s);
        bench::GenerateDatabase(path, bench::GeneratorSize{100000, 1000});
        context().setPaths(AppPaths::fromStartDirectory(dir.path()));
        context().setDatabase(std::make_unique<Database>(path));
        useWindowFactory(context());
        window = static_cast<RecordWindow *>(context().registry().OpenWindow(WindowRef{u"Person"_s, 0, {}}));
        window->activateWindow();
        // Key events and focus need an active window, so the benchmark stops here instead of
        // timing keys that go nowhere.
        if (!QTest::qWaitForWindowActive(window))
            qFatal("The Person window did not become active");
        window->findChild<QCheckBox *>(u"chkLastName"_s)->click();
        lastName = window->findChild<QLineEdit *>(u"txtLastName"_s);
        lastName->setFocus();
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void typeLastLetter(benchmark::State &state, const QString &prefix, bool expectFound)
{
    Fixture &f = fixture();
    // For "Smi" the box is set to "Sm" off the clock, and then only the key i is timed. The prefix
    // must not be empty, and its last letter must be in Latin-1.
    const QString start = prefix.left(prefix.size() - 1);
    const char last = prefix.back().toLatin1();
    for (auto _ : state) {
        state.PauseTiming();
        f.lastName->setText(start);
        state.ResumeTiming();
        QTest::keyClick(f.lastName, last);
    }
    // Checked once, after the last iteration: an empty RecordID means that the window shows no
    // found row.
    if (f.window->ownRef().RecordID.isEmpty() == expectFound)
        state.SkipWithError("the lookup did not end as expected");
}

void bareQuery(benchmark::State &state, const QString &prefix)
{
    // Called for its side effect: it puts the database into the context.
    fixture();
    Database &db = *context().database();
    // Built by the shared query builder outside the loop, so only preparing, binding and the first
    // step are timed.
    const std::optional<LookupQuery> query =
        buildLookupQuery(RecordKind::Person, {LookupCondition{u"LastName"_s, prefix}}, std::nullopt);
    for (auto _ : state) {
        Statement stmt = db.prepare(query->sql);
        stmt.bindAll(query->params);
        benchmark::DoNotOptimize(stmt.next());
    }
}

} // namespace

BENCHMARK_CAPTURE(typeLastLetter, matching_prefix, u"Smi"_s, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(typeLastLetter, prefix_matching_nothing, u"Zqx"_s, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bareQuery, matching_prefix, u"Smi"_s)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bareQuery, prefix_matching_nothing, u"Zqx"_s)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Must be set before the QApplication is made, which reads it. The offscreen platform needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The context is static and outlives the application object, so registry and database are let
    // go while that object still exists, the registry first.
    context().registry().reset();
    context().setDatabase(nullptr);
    return 0;
}
