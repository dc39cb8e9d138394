// Lookup as you type over a large Person table: the window's lookup against
// the same statement run bare through the data layer.
#include "data/Database.h"
#include "data/Schema.h"
#include "fields/PhoneMask.h"
#include "fields/TextMatch.h"
#include "records/RecordLookup.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <map>
#include <memory>
#include <random>

using namespace Qt::StringLiterals;

using namespace tovaro;

namespace {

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

const char *const Endings[] = {"", "", "", "", "", "son", "s", "er", "ley", "ton", "-Hill", "by"};

template<typename T, std::size_t N>
constexpr std::size_t countOf(T (&)[N])
{
    return N;
}

// Writes persons with the shape of a real address book: common names, some
// with a middle initial, a birthday and a telephone number.
void writePersons(Database &db, int count)
{
    std::mt19937 random(20050105);
    auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    db.exec(u"PRAGMA cache_size = -200000"_s);
    Transaction transaction(db);
    Statement insert = db.prepare(
        u"INSERT INTO Person (FirstName, MiddleName, LastName, DateOfBirth, Phone1, ParentChild) VALUES (?1, ?2, ?3, ?4, "
        u"?5, 0)"_s);
    for (int i = 0; i < count; ++i) {
        const QString last = QString(QString::fromUtf8(LastNames[pick(countOf(LastNames))])
                                     + QString::fromUtf8(Endings[pick(countOf(Endings))]))
                                 .left(15);
        const QVariant middle = pick(3) == 0 ? QVariant(QString(QChar(static_cast<char16_t>(u'A' + pick(26)))))
                                             : QVariant();
        const QString born = u"%1-%2-%3 00:00:00"_s.arg(1930 + pick(80))
                                 .arg(1 + pick(12), 2, 10, QLatin1Char('0'))
                                 .arg(1 + pick(28), 2, 10, QLatin1Char('0'));
        QString digits;
        for (int d = 0; d < 10; ++d)
            digits += QChar(static_cast<char16_t>(u'0' + pick(10)));
        insert.bindAll(
            {QString::fromUtf8(FirstNames[pick(countOf(FirstNames))]), middle, last, born, applyPhoneMask(digits)});
        insert.execute();
        insert.reset();
    }
    transaction.commit();
}

struct Fixture
{
    QTemporaryDir dir;
    QString path;
};

// One database per size, written once for all benchmarks.
const QString &databaseOf(int persons)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture> &fixture = fixtures[persons];
    if (!fixture) {
        fixture = std::make_unique<Fixture>();
        fixture->path = fixture->dir.filePath(u"Tovaro.Mdb"_s);
        CreateDatabaseSchema(fixture->path);
        Database db(fixture->path);
        writePersons(db, persons);
        db.exec(u"ANALYZE"_s);
    }
    return fixture->path;
}

void lookupIn(benchmark::State &state, const char *column, const char *typed, bool expectFound)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Database db(databaseOf(static_cast<int>(state.range(0))));
    const QList<LookupCondition> conditions{{QString::fromLatin1(column), QString::fromUtf8(typed)}};
    for (auto _ : state) {
        const std::optional<RecordRow> row = LookupRecord(db, RecordKind::Person, conditions, std::nullopt);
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
    const QString pattern = likePatternForPrefix(QString::fromUtf8(typed));
    for (auto _ : state) {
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

void persons(benchmark::internal::Benchmark *b)
{
    b->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK_CAPTURE(lookup, match, "Smi", true)->Apply(persons);
BENCHMARK_CAPTURE(lookup, no_match, "Zzq", false)->Apply(persons);
BENCHMARK_CAPTURE(bare, match, "Smi", true)->Apply(persons);
BENCHMARK_CAPTURE(bare, no_match, "Zzq", false)->Apply(persons);
BENCHMARK_CAPTURE(lookup, beyond_ascii_match, "Mül", true)->Apply(persons);
BENCHMARK_CAPTURE(lookup, beyond_ascii_no_match, "Zü", false)->Apply(persons);
BENCHMARK_CAPTURE(lookup, beyond_ascii_first_letter, "Øs", false)->Apply(persons);

// Dates are matched by their shown text, which no index holds.
BENCHMARK_CAPTURE(lookupIn, shown_date_no_match, "DateOfBirth", "13/", false)->Apply(persons);

BENCHMARK_MAIN();
