/*
 * Builds benchmark databases: a fresh schema, then n records of each of four kinds, then links
 * between them, all drawn from one seeded random source. That source is passed by reference
 * through every step, so the order of draws decides the contents, and an added or moved draw
 * changes what comes after it. Records go in before links because a link picks its two ends among
 * the row numbers 1 to n. A second entry point returns the path of such a file and generates it
 * when no file of that name exists.
 */
#include "Generator.h"

#include "data/Database.h"
#include "data/Schema.h"
#include "fields/RecordKind.h"
#include "fields/Values.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

#include <array>
#include <random>

using namespace Qt::StringLiterals;

namespace tovaro::bench {

namespace {

// pick() draws an index from the size of a list, so adding or removing an entry in these lists
// changes the generated data even under the same seed.
const QStringList FirstNames{"James", "Mary",    "John",   "Patricia", "Robert", "Jennifer", "Michael", "Linda",
                             "David", "Barbara", "Thomas", "Susan",    "Daniel", "Margaret", "Paul",    "Dorothy",
                             "Mark",  "Nancy",   "Steven", "Karen",    "Andrew", "Helen",    "Kenneth", "Sandra"};
const QStringList LastNames{"Smith",  "Johnson",  "Williams", "Brown",     "Jones", "Garcia", "Miller", "Davis",
                            "Wilson", "Anderson", "Thompson", "Martinez",  "Clark", "Lewis",  "Walker", "Hall",
                            "Young",  "King",     "Wright",   "Hernandez", "Baker", "Nelson", "Carter", "Roberts"};
const QStringList JobTitles{"Accountant", "Plumber",          "Software Engineer", "Dentist",
                            "Teacher",    "Electrician",      "Sales Manager",     "Nurse",
                            "Architect",  "Lawyer",           "Mechanic",          "Office Manager",
                            "Pharmacist", "Real Estate Agent"};
const QStringList Streets{"Oak Street", "Maple Avenue",       "Main Street",     "Cedar Lane",        "Elm Drive",
                          "Pine Road",  "Lakeview Boulevard", "Hillcrest Court", "Washington Avenue", "Park Place"};
const QStringList Cities{"Seattle", "Portland", "Spokane", "Tacoma", "Boise", "Eugene", "Bellevue", "Olympia"};
const QStringList States{"WA", "OR", "ID", "CA", "MT"};
const QStringList PlaceNames{"Office", "Warehouse", "Cabin", "Clinic", "Garage", "Storage Unit", "Branch", "House"};
const QStringList ItemNames{"Lawn Mower", "Laptop",       "Camera", "Dishwasher", "Bicycle", "Television",
                            "Drill",      "Refrigerator", "Guitar", "Printer",    "Kayak",   "Snow Blower"};
const QStringList ActionNames{"Call about the invoice", "Renew insurance",   "Service the car", "Pay property tax",
                              "Book the dentist",       "Order spare parts", "Plan the move",   "Send the contract",
                              "Clean the gutters",      "Review the lease"};
const QStringList Relations{"Home",     "Work",   "Task",      "Location", "Owner",  "Friend",
                            "Supplier", "Doctor", "Neighbour", "Contact",  "Repair", "Borrowed"};
const QStringList Words{"the",    "meeting", "invoice", "garden",  "notes",   "warranty", "called",  "about",
                        "follow", "up",      "next",    "week",    "address", "changed",  "kitchen", "receipt",
                        "spare",  "keys",    "left",    "with",    "office",  "manager",  "remind",  "before",
                        "summer", "order",   "blue",    "storage", "model",   "number",   "friday",  "payment"};
const QStringList Users{"JSMITH", "MDAVIS", "TCLARK"};

// Turns one random engine into field values. Each method advances the engine, so a result depends
// on all the calls made before it.
class Values
{
public:
    explicit Values(unsigned seed)
        : m_random(seed)
    {
    }

    // Both ends are included, and low must not exceed high.
    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    // The draw of 1 to 100 is compared with percent: 30 is met by the draws 1 to 30, 0 by none and
    // 100 by all.
    bool chance(int percent) { return number(1, 100) <= percent; }
    // The list must not be empty, since a size of 0 would ask for a number from 0 to -1.
    const QString &pick(const QStringList &list) { return list.at(number(0, int(list.size()) - 1)); }

    // The ranges start at 200 and 1000 so that each group has its full three or four digits
    // without padding.
    QString phone() { return u"(%1) %2-%3"_s.arg(number(200, 999)).arg(number(200, 999)).arg(number(1000, 9999)); }
    QString date(int fromYear, int toYear)
    {
        // Days stop at 28 so that every month can take them. Month and day are padded to two
        // digits: 2021, 3 and 7 give 2021-03-07 00:00:00.
        return u"%1-%2-%3 00:00:00"_s.arg(number(fromYear, toYear))
            .arg(number(1, 12), 2, 10, QLatin1Char('0'))
            .arg(number(1, 28), 2, 10, QLatin1Char('0'));
    }
    QString stamp()
    {
        // left(10) keeps the date and drops its midnight time, which gives way to one between
        // 08:00:00 and 18:59:59.
        return u"%1 %2:%3:%4"_s.arg(date(2019, 2024).left(10))
            .arg(number(8, 18), 2, 10, QLatin1Char('0'))
            .arg(number(0, 59), 2, 10, QLatin1Char('0'))
            .arg(number(0, 59), 2, 10, QLatin1Char('0'));
    }
    QVariant description()
    {
        // Three in ten descriptions are null, and these return before any word is drawn.
        if (chance(30))
            return {};
        QStringList words;
        const int count = number(4, 60);
        for (int i = 0; i < count; ++i)
            words << pick(Words);
        QString text = words.join(u' ') + u'.';
        // At least four words were joined, so there is a first character to change.
        text[0] = text[0].toUpper();
        return text;
    }
    QString gps()
    {
        return u"%1.%2,-%3.%4"_s.arg(number(42, 49))
            .arg(number(1000, 9999))
            .arg(number(110, 124))
            .arg(number(1000, 9999));
    }
    // The caller has built value, with its draws, before the chance is taken, so a dropped value
    // uses up as many random numbers as a kept one.
    QVariant maybe(int percent, const QString &value) { return chance(percent) ? QVariant(value) : QVariant(); }

private:
    std::mt19937 m_random;
};

// The columns every record ends with, after Description.
QVariantList RecordTail(Values &v)
{
    // A braced list is evaluated from left to right, which keeps the draws in a fixed order. The
    // two stamps are drawn independently, so the second may be earlier than the first.
    return {v.maybe(10, u"pic%1.bmp"_s.arg(v.number(1, 99999))), 0, v.stamp(), v.pick(Users), v.stamp(), v.pick(Users)};
}

// kindValues supplies a table's own values in column order, without the counter; the description
// and the six values of RecordTail follow. For Person that makes 8 + 1 + 6 = 15, which must equal
// the number of columns left once the counter is removed.
void InsertRecords(Database &db, Values &v, const QString &table, int count,
                   const std::function<QVariantList(Values &)> &kindValues)
{
    QStringList columns = db.columnNames(table);
    columns.removeFirst(); // the counter numbers the rows
    QStringList params;
    for (int i = 1; i <= columns.size(); ++i)
        params << u"?%1"_s.arg(i);
    // Prepared once per table and reused: each row binds its values, executes, and resets the
    // statement for the next row.
    Statement insert =
        db.prepare(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(table, columns.join(u','), params.join(u',')));
    for (int i = 0; i < count; ++i) {
        QVariantList values = kindValues(v);
        values << v.description() << RecordTail(v);
        insert.bindAll(values).execute();
        insert.reset();
    }
}

} // namespace

void GenerateDatabase(const QString &path, GeneratorSize size)
{
    CreateDatabaseSchema(path);
    Database db(path);
    // The fixed seed makes every run draw the same values.
    Values values(1994);
    Transaction transaction(db);
    db.execute(u"INSERT INTO Initialization (Version, Wallpaper, FirstNameSort, OpenActionLimitHours) "
               u"VALUES (?1, 1, 1, 72)"_s,
               {CurrentSchemaVersion});
    const int n = size.recordsPerKind;
    InsertRecords(db, values, u"Person"_s, n, [](Values &v) -> QVariantList {
        // Drawn ahead of the list because two values need it: the name itself and a short form of
        // it, such as Johy from Johnson.
        const QString last = v.pick(LastNames);
        return {v.pick(FirstNames),
                v.maybe(40, v.pick(FirstNames)),
                last,
                v.maybe(70, v.pick(JobTitles)),
                v.maybe(10, last.left(3) + u"y"_s),
                v.maybe(80, v.date(1930, 2010)),
                v.phone(),
                v.maybe(40, v.phone())};
    });
    InsertRecords(db, values, u"Place"_s, n, [](Values &v) -> QVariantList {
        // The city in the name and the city two values further on are separate picks and may
        // differ.
        return {QString(v.pick(Cities) + u' ' + v.pick(PlaceNames)),
                u"%1 %2"_s.arg(v.number(1, 9999)).arg(v.pick(Streets)),
                v.pick(Cities),
                v.pick(States),
                QString::number(v.number(10000, 99999)),
                v.maybe(30, v.gps()),
                v.phone(),
                v.maybe(10, v.phone()),
                v.maybe(20, v.phone()),
                v.maybe(10, v.phone())};
    });
    InsertRecords(db, values, u"Item"_s, n, [](Values &v) -> QVariantList {
        return {v.pick(ItemNames), u"SN-%1"_s.arg(v.number(100000, 999999)), v.maybe(90, v.date(2005, 2024)),
                v.number(0, 60),   currencyFromUnits(v.number(5, 3000)),     v.maybe(20, v.gps())};
    });
    InsertRecords(db, values, u"Action"_s, n, [](Values &v) -> QVariantList {
        return {v.pick(ActionNames), v.number(1, 9), v.date(2020, 2024), v.maybe(70, v.date(2020, 2025)),
                v.maybe(50, v.date(2020, 2024))};
    });

    const QStringList &links = linkTables();
    // Indexed by kindOrder() below, so the statements must stand in the order that function gives
    // the kinds.
    Statement parentChild[4] = {db.prepare(u"UPDATE Person SET ParentChild = ParentChild + 1 WHERE RecordID = ?1"_s),
                                db.prepare(u"UPDATE Place SET ParentChild = ParentChild + 1 WHERE RecordID = ?1"_s),
                                db.prepare(u"UPDATE Item SET ParentChild = ParentChild + 1 WHERE RecordID = ?1"_s),
                                db.prepare(u"UPDATE Action SET ParentChild = ParentChild + 1 WHERE RecordID = ?1"_s)};
    for (int t = 0; t < links.size(); ++t) {
        // A link table is named after its two kinds joined by an underscore; equal halves mean
        // links within one kind.
        const QStringList kinds = links.at(t).split(u'_');
        const bool sameKind = kinds.at(0) == kinds.at(1);
        Statement insert = db.prepare(u"INSERT INTO %1 (IDFrom, IDTo, Relation, LastWrite, LastWriteBy) "
                                      u"VALUES (?1, ?2, ?3, ?4, ?5)"_s.arg(links.at(t)));
        // The remainder goes to the first tables, one link each: 25 links over ten tables give
        // three to the first five and two to the others.
        const int count = size.links / int(links.size()) + (t < size.links % links.size() ? 1 : 0);
        for (int i = 0; i < count; ++i) {
            const int from = values.number(1, n);
            int to = values.number(1, n);
            QString relation = values.pick(Relations);
            // Keeps a record from being linked to itself by taking the next one, and record 1
            // after record n. This needs n to be at least 2.
            if (sameKind && to == from)
                to = from % n + 1;
            if (sameKind && values.chance(25)) {
                // The child stands first and names its parent.
                relation = u"Parent - %1"_s.arg(to);
                // from is the child, so its ParentChild goes up by one for each parent link: from
                // 5 and to 17 store "Parent - 17" and add one to record 5.
                Statement &update = parentChild[kindOrder(kinds.at(0))];
                update.bind(1, from).execute();
                update.reset();
            } else if (kinds.at(0) == u"Person"_s && sameKind && values.chance(5)) {
                // Tried when the parent draw has failed, so it takes 5 % of the remaining 75 %,
                // just under 4 % of the links between persons.
                relation = u"Boss - %1"_s.arg(to);
            }
            insert.bindAll({from, to, relation, values.stamp(), values.pick(Users)}).execute();
            insert.reset();
        }
    }
    transaction.commit();
}

QString KeptDatabase(const QString &name, GeneratorSize size)
{
    // Static, so the folder and the paths handed out stay valid until the process ends, when the
    // folder is removed.
    static QTemporaryDir scratch;
    const QString keptIn = qEnvironmentVariable("TOVARO_BENCH_DIR");
    const QString path = QDir(keptIn.isEmpty() ? scratch.path() : keptIn).filePath(name);
    // The name is all that is compared, not the size or the contents. A caller that wants another
    // size must pass another name, and a kept file has to be deleted before a change to the
    // generator shows in it.
    if (!QFileInfo::exists(path)) {
        QElapsedTimer timer;
        timer.start();
        GenerateDatabase(path, size);
        std::printf("Generated %s, %.1f MB, in %.1f s\n", qPrintable(path), QFileInfo(path).size() / 1e6,
                    timer.elapsed() / 1e3);
    }
    return path;
}

} // namespace tovaro::bench
