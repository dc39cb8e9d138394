// Lookup as you type over a large Person table: the window's lookup against
// the same statement run bare through the data layer. Then the date, number
// and amount boxes over generated files of every kind.
#include "Generator.h"

#include "data/Database.h"
#include "data/Schema.h"
#include "data/Upgrade.h"
#include "fields/PhoneMask.h"
#include "fields/TextMatch.h"
#include "records/RecordLookup.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <random>

using namespace Qt::StringLiterals;

using namespace tovaro;

namespace {

// Names with letters beyond ASCII are mixed in, so that lookups and the stored rows are not pure
// ASCII.
const char *const FirstNames[] = {
    "James",   "Mary",    "Robert",  "Patricia", "John",    "Jennifer", "Michael", "Linda",    "David",   "Elizabeth",
    "William", "Barbara", "Richard", "Susan",    "Joseph",  "Jessica",  "Thomas",  "Sarah",    "Charles", "Karen",
    "Chris",   "Lisa",    "Daniel",  "Nancy",    "Matthew", "Betty",    "Anthony", "Margaret", "Mark",    "Sandra",
    "Donald",  "Ashley",  "Steven",  "Kimberly", "Paul",    "Emily",    "Andrew",  "Donna",    "Joshua",  "Michelle",
    "Kenneth", "Carol",   "Kevin",   "Amanda",   "Brian",   "Dorothy",  "George",  "Melissa",  "Timothy", "Deborah",
    "Jürgen",  "Zoë",     "Émile",   "Søren",    "Ana",     "José",     "Ingrid",  "Hans",     "Mei",     "Kenji"};

const char *const LastNames[] = {
    "Smith",    "Johnson",   "Williams",  "Brown",    "Jones",    "Garcia",   "Miller",  "Davis",     "Rodriguez",
    "Martinez", "Hernandez", "Lopez",     "Gonzalez", "Wilson",   "Anderson", "Thomas",  "Taylor",    "Moore",
    "Jackson",  "Martin",    "Lee",       "Perez",    "Thompson", "White",    "Harris",  "Sanchez",   "Clark",
    "Ramirez",  "Lewis",     "Robinson",  "Walker",   "Young",    "Allen",    "King",    "Wright",    "Scott",
    "Torres",   "Nguyen",    "Hill",      "Flores",   "Green",    "Adams",    "Nelson",  "Baker",     "Hall",
    "Rivera",   "Campbell",  "Mitchell",  "Carter",   "Roberts",  "Müller",   "Schmidt", "Schneider", "Fischer",
    "Weber",    "Meyer",     "Wagner",    "Becker",   "Schulz",   "Hoffmann", "Dubois",  "Moreau",    "Laurent",
    "Lefèvre",  "Rossi",     "Russo",     "Ferrari",  "Esposito", "Bianchi",  "O'Brien", "O'Neil",    "Murphy",
    "Kelly",    "Walsh",     "Novak",     "Kowalski", "Nowak",    "Jensen",   "Nielsen", "Hansen",    "Larsen",
    "Andersen", "Svensson",  "Johansson", "Tanaka",   "Suzuki",   "Sato",     "Wang",    "Li",        "Zhang",
    "Chen",     "Singh",     "Kumar",     "Patel",    "Shah",     "Cohen",    "Levy",    "Silva",     "Santos"};

// Five of the twelve entries are empty, so about five persons in twelve keep the plain last name.
// The others multiply the number of distinct names: Smith also appears as Smithson or Smith-Hill.
const char *const Endings[] = {"", "", "", "", "", "son", "s", "er", "ley", "ton", "-Hill", "by"};

// Takes the array by reference, so the length comes from its type. A plain pointer does not
// compile here, which rules out a wrong count.
template<typename T, std::size_t N>
constexpr std::size_t countOf(T (&)[N])
{
    return N;
}

// Writes persons with the shape of a real address book: common names, some
// with a middle initial, a birthday and a telephone number.
void writePersons(Database &db, int count)
{
    // The fixed seed makes repeated runs with the same standard library write the same rows, so
    // timings stay comparable.
    std::mt19937 random(20050105);
    // The bounds of the distribution are inclusive, hence n - 1: the result is a valid index into
    // n entries. n must be at least 1.
    auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // SQLite reads a negative cache size as KiB, here about 195 MiB, so that index pages stay in
    // memory during the inserts.
    db.exec(u"PRAGMA cache_size = -200000"_s);
    // One transaction spans all inserts; otherwise SQLite would commit each row by itself, which
    // is far slower for a million rows.
    Transaction transaction(db);
    Statement insert = db.prepare(
        u"INSERT INTO Person (FirstName, MiddleName, LastName, DateOfBirth, Phone1, ParentChild) VALUES (?1, ?2, ?3, ?4, "
        u"?5, 0)"_s);
    for (int i = 0; i < count; ++i) {
        // The longest combination of the present lists, such as Rodriguez-Hill, has 14 characters,
        // so the cut at 15 only takes effect if longer names are added.
        const QString last = QString(QString::fromUtf8(LastNames[pick(countOf(LastNames))])
                                     + QString::fromUtf8(Endings[pick(countOf(Endings))]))
                                 .left(15);
        // About one person in three gets an initial from A to Z; the others get an invalid
        // QVariant instead of an empty string.
        const QVariant middle = pick(3) == 0 ? QVariant(QString(QChar(static_cast<char16_t>(u'A' + pick(26)))))
                                             : QVariant();
        // Years run from 1930 to 2009. Days stop at 28, so that each drawn date exists in every
        // month, February included. Month and day are padded to two digits, as in 1987-04-09
        // 00:00:00.
        const QString born = u"%1-%2-%3 00:00:00"_s.arg(1930 + pick(80))
                                 .arg(1 + pick(12), 2, 10, QLatin1Char('0'))
                                 .arg(1 + pick(28), 2, 10, QLatin1Char('0'));
        QString digits;
        for (int d = 0; d < 10; ++d)
            digits += QChar(static_cast<char16_t>(u'0' + pick(10)));
        // Ten random digits go through the phone mask first, so the stored numbers have the form
        // that the mask gives them.
        insert.bindAll(
            {QString::fromUtf8(FirstNames[pick(countOf(FirstNames))]), middle, last, born, applyPhoneMask(digits)});
        insert.execute();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // must come before the next round.
        insert.reset();
    }
    transaction.commit();
}

// Keeps the temporary folder alive together with the path into it; the folder is deleted when the
// fixture is destroyed.
struct Fixture
{
    QTemporaryDir dir;
    QString path;
};

// One database per size, written once for all benchmarks.
const QString &databaseOf(int persons)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    // Looking up a new size inserts a null pointer, which marks the database as not yet written.
    // The map is static, so the returned path stays valid for later calls. Callers come here
    // before their timed loop, which keeps the writing out of the results.
    std::unique_ptr<Fixture> &fixture = fixtures[persons];
    if (!fixture) {
        fixture = std::make_unique<Fixture>();
        fixture->path = fixture->dir.filePath(u"Tovaro.Mdb"_s);
        CreateDatabaseSchema(fixture->path);
        Database db(fixture->path);
        writePersons(db, persons);
        // Gathers the statistics that SQLite's planner uses to choose between indexes, after the
        // rows are in place.
        db.exec(u"ANALYZE"_s);
    }
    return fixture->path;
}

void lookupIn(benchmark::State &state, const char *column, const char *typed, bool expectFound)
{
    // The locale decides how dates are shown. A US short date starts with its month, at most 12,
    // so the typed text "13/" can match no birthday.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Database db(databaseOf(static_cast<int>(state.range(0))));
    const QList<LookupCondition> conditions{{QString::fromLatin1(column), QString::fromUtf8(typed)}};
    for (auto _ : state) {
        const std::optional<RecordRow> row = LookupRecord(db, RecordKind::Person, conditions, std::nullopt);
        // A lookup with the wrong outcome would time different work, so the run is marked as
        // failed. The loop has to be left by hand after SkipWithError.
        if (row.has_value() != expectFound) {
            state.SkipWithError("unexpected lookup result");
            break;
        }
        benchmark::DoNotOptimize(row);
    }
}

void lookup(benchmark::State &state, const char *typed, bool expectFound)
{
    lookupIn(state, "LastName", typed, expectFound);
}

void bare(benchmark::State &state, const char *typed, bool expectFound)
{
    Database db(databaseOf(static_cast<int>(state.range(0))));
    // The pattern is built once outside the loop, while the statement is prepared anew in each
    // iteration. The difference to the window's lookup is thus what that lookup adds around a
    // single query.
    const QString pattern = likePatternForPrefix(QString::fromUtf8(typed));
    for (auto _ : state) {
        // LIMIT 1 lets a match end the search at the first row. Without a match, SQLite has to go
        // through all candidates before it can say so.
        Statement stmt = db.prepare(u"SELECT * FROM Person WHERE LastName LIKE ?1 ESCAPE '\\' LIMIT 1"_s);
        stmt.bind(1, pattern);
        const bool found = stmt.next();
        if (found != expectFound) {
            state.SkipWithError("unexpected query result");
            break;
        }
        if (found)
            benchmark::DoNotOptimize(stmt.value(2));
    }
}

// The argument becomes state.range(0), the number of persons. Two sizes a factor of ten apart show
// whether the time grows with the table.
void persons(benchmark::internal::Benchmark *b)
{
    b->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
}

// Files of every kind, written once per size.
QString generatedFile(int records)
{
    static std::map<int, QString> files;
    // The reference points into the static map, so assigning to it below records the file for
    // later calls.
    QString &path = files[records];
    if (!path.isEmpty())
        return path;
    // The size is part of the name, as in Lookup100000.Mdb, so the two sizes do not share a file.
    // The file is generated without links, since the lookups here read only records.
    path = bench::KeptDatabase(u"Lookup%1.Mdb"_s.arg(records), {records, 0});
    Database db(path);
    // A file written before its lookups had indexes gets them as at start-up.
    if (lacksLayoutIndexes(db)) {
        QElapsedTimer timer;
        timer.start();
        AddLayoutIndexes(db);
        std::printf("Indexes of the lookups made in %.1f s\n", timer.elapsed() / 1e3);
    }
    std::printf("%s: %.1f MB\n", qPrintable(path), QFileInfo(path).size() / 1e6);
    return path;
}

// Like lookupIn, but with a chosen record kind and locale, because the typed text has to agree
// with the form in which the box shows the value.
void shownBox(benchmark::State &state, RecordKind kind, const char *column, const char *locale, const char *typed,
              bool expectFound)
{
    QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    Database db(generatedFile(static_cast<int>(state.range(0))));
    const QList<LookupCondition> conditions{{QString::fromLatin1(column), QString::fromUtf8(typed)}};
    for (auto _ : state) {
        const std::optional<RecordRow> row = LookupRecord(db, kind, conditions, std::nullopt);
        if (row.has_value() != expectFound) {
            state.SkipWithError("unexpected lookup result");
            break;
        }
        benchmark::DoNotOptimize(row);
    }
    // The default locale belongs to the whole process, so it is set back for the benchmarks that
    // follow. The early break passes through here too.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void records(benchmark::internal::Benchmark *b)
{
    b->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK_CAPTURE(lookup, match, "Smi", true)->Apply(persons);
// No entry of the last names starts with these letters, and endings are only appended, so the
// search must come back empty at every size.
BENCHMARK_CAPTURE(lookup, no_match, "Zzq", false)->Apply(persons);
BENCHMARK_CAPTURE(bare, match, "Smi", true)->Apply(persons);
BENCHMARK_CAPTURE(bare, no_match, "Zzq", false)->Apply(persons);
BENCHMARK_CAPTURE(lookup, beyond_ascii_match, "Mül", true)->Apply(persons);
// Here an ASCII letter comes before the one beyond ASCII; in the next case the text already starts
// with one. No generated last name begins with either text.
BENCHMARK_CAPTURE(lookup, beyond_ascii_no_match, "Zü", false)->Apply(persons);
BENCHMARK_CAPTURE(lookup, beyond_ascii_first_letter, "Øs", false)->Apply(persons);

// Dates are matched by their shown text, which no index holds.
BENCHMARK_CAPTURE(lookupIn, shown_date_no_match, "DateOfBirth", "13/", false)->Apply(persons);

// Day and month take the order of each locale: 28 November is typed as 11/28 for en_US and as
// 28.11 for de_DE.
BENCHMARK_CAPTURE(shownBox, birthday_us, RecordKind::Person, "DateOfBirth", "en_US", "11/28/19", true)->Apply(records);
// February has no 30th day, so no row can show this text in US order.
BENCHMARK_CAPTURE(shownBox, birthday_us_none, RecordKind::Person, "DateOfBirth", "en_US", "2/30", false)
    ->Apply(records);
BENCHMARK_CAPTURE(shownBox, birthday_de, RecordKind::Person, "DateOfBirth", "de_DE", "28.11.19", true)->Apply(records);
// The text stops inside the day, so it fits 20 to 29 November 1970, but not the 2nd, which is
// written 02.
BENCHMARK_CAPTURE(shownBox, birthday_sv, RecordKind::Person, "DateOfBirth", "sv_SE", "1970-11-2", true)->Apply(records);
BENCHMARK_CAPTURE(shownBox, item_date_year_none, RecordKind::Item, "Date", "sv_SE", "1999", false)->Apply(records);
BENCHMARK_CAPTURE(shownBox, completed_c, RecordKind::Action, "DateCompletedActual", "C", "3 Nov", true)->Apply(records);
BENCHMARK_CAPTURE(shownBox, priority, RecordKind::Action, "Priority", "en_US", "5", true)->Apply(records);
BENCHMARK_CAPTURE(shownBox, priority_none, RecordKind::Action, "Priority", "en_US", "12", false)->Apply(records);
BENCHMARK_CAPTURE(shownBox, warranty, RecordKind::Item, "WarrantyDuration", "en_US", "45", true)->Apply(records);
BENCHMARK_CAPTURE(shownBox, cost, RecordKind::Item, "Cost", "en_US", "250", true)->Apply(records);
// German writes the fraction after a comma, so the typed text is 2500.5 in US form, an amount that
// no item is expected to have.
BENCHMARK_CAPTURE(shownBox, cost_fraction_none, RecordKind::Item, "Cost", "de_DE", "2500,5", false)->Apply(records);

BENCHMARK_MAIN();
