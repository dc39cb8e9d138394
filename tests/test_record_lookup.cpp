/*
 * Exercises finding, reading, stamping and saving of record rows against a throwaway SQLite
 * database. The helpers in the unnamed namespace turn kind and record number texts into typed
 * values and pass them to the calls under test, while the class's own helpers read the tables with
 * plain SQL, so results are checked by a second route. Data-driven tests pair a typed text with
 * the record numbers it may find, relying on the numbering that addPersons or an explicit INSERT
 * gives. Others ask the query planner whether an index is used, or compare the lookup with a slow
 * full comparison. The default locale is process-wide state that cleanup puts back.
 */
#include "TempDatabase.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/Schema.h"
#include "fields/FieldTable.h"
#include "fields/FieldText.h"
#include "fields/TextFunctions.h"
#include "fields/TextMatch.h"
#include "fields/Values.h"
#include "records/RecordLookup.h"
#include "records/RecordWriter.h"

#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <string>

using namespace Qt::StringLiterals;

using namespace tovaro;

using Conditions = QList<LookupCondition>;
using OptionalId = std::optional<QString>;
// QTest columns travel through QVariant, so both types must be known to the meta-type system
// before addColumn and QFETCH can use them. The aliases give the macro and the columns one short
// name each.
Q_DECLARE_METATYPE(Conditions)
Q_DECLARE_METATYPE(OptionalId)

namespace {

// A window holds its kind and its record number as text and parses them
// once, where it asks; these do the same with the tests' texts.
RecordKind kindOf(const QString &kind)
{
    // An unknown kind name yields an empty optional, and value() then throws, so a misspelt kind
    // in a test fails loudly instead of reading as a lookup that found nothing.
    return recordKindFromName(kind).value();
}

// A ticked record number that is no number finds nothing.
std::optional<RecordRow> lookup(Database &db, const QString &kind, const QList<LookupCondition> &conditions,
                                const OptionalId &recordId)
{
    // Three cases must stay apart: no number asked for, a number, and a text that is no number.
    // Were the last passed on as nullopt, the lookup would drop the number and search by the
    // conditions alone, so "LastName begins with S, number empty" would wrongly find a row.
    if (!recordId)
        return LookupRecord(db, kindOf(kind), conditions, std::nullopt);
    const std::optional<qint32> id = recordNumberFromText(*recordId);
    if (!id)
        return std::nullopt;
    return LookupRecord(db, kindOf(kind), conditions, id);
}

// An empty recordId parses to no number, which asks for a new row. The returned SavedRecord tells
// which number was written and whether the row was added.
SavedRecord save(Database &db, const QString &kind, const QString &recordId, const QHash<QString, QVariant> &values)
{
    return saveRecordRow(db, kindOf(kind), recordNumberFromText(recordId), values);
}

// Parsing needs the whole text to fit the format, so a NULL column, which reads as an empty text,
// and a date without a time both fail.
bool isStoredDateTime(const QVariant &value)
{
    return QDateTime::fromString(value.toString(), u"yyyy-MM-dd HH:mm:ss"_s).isValid();
}

// The result has two levels: nullopt means there is no such row or the number cannot be parsed,
// while an optional holding a null QVariant means the row exists and its column is NULL.
std::optional<QVariant> readField(Database &db, const QString &kind, const QString &recordId, const QString &column)
{
    const std::optional<RecordRef> record = parseRecordRef(kind, recordId);
    if (!record)
        return std::nullopt;
    return readFieldAndStamp(db, *record, column);
}

} // namespace

// QTest calls init and cleanup around every test function and again around every data row, so no
// test sees rows left by another and automatic record numbers begin at 1 each time.
class TestRecordLookup : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init can build a new database and cleanup can destroy it. db()
    // dereferences it unchecked and is therefore usable only between those two calls.
    std::unique_ptr<fixture::TempDatabase> m_temp;

    Database &db() { return m_temp->db(); }

    // Zero stands for "no row" in the expected values, which works because the tests' record
    // numbers start at 1.
    qint64 idOf(const std::optional<RecordRow> &row) { return row ? row->value("RecordID").toLongLong() : 0; }

    // Reads straight from the table instead of through the lookup, so checking a stamp does not
    // set one. Identifiers cannot be bound as parameters, so name and kind are placed in the SQL
    // text; only the number is bound.
    QVariant column(const QString &kind, qint64 id, const QString &name)
    {
        return db().scalar(u"SELECT %1 FROM %2 WHERE RecordID = ?1"_s.arg(name, kind), {id});
    }

    // The argument is appended as it stands, so callers may pass a WHERE clause after the table
    // name.
    qint64 count(const QString &table) { return db().scalar("SELECT count(*) FROM " + table).toLongLong(); }

    // Takes the first result column as record numbers. A set is returned because the order in
    // which rows arrive depends on the query plan and must not affect a comparison.
    QSet<qint64> idsOf(const QString &sql, const QVariantList &params)
    {
        QSet<qint64> ids;
        Statement stmt = db().prepare(sql);
        stmt.bindAll(params);
        while (stmt.next())
            ids << stmt.value(0).toLongLong();
        return ids;
    }

    // The rows a lookup would find by comparing every row's shown text.
    QSet<qint64> shownMatches(const QString &kind, const QString &column, ColumnType type, const QString &typed)
    {
        // Wrapping the column in a function keeps its ordinary index from being used for the
        // comparison, which makes this the slow but simple yardstick for the indexed lookup.
        const QString shown = u"tovaro_shown(%1, %2)"_s.arg(column).arg(static_cast<int>(type));
        // SQLite's own LIKE folds case only for ASCII letters, so a typed text beyond ASCII goes
        // through tovaro_like, which takes the pattern first and the text second. Both branches
        // bind the same prefix pattern as ?1.
        const QString test = isAsciiOnly(typed) ? shown + u" LIKE ?1 ESCAPE '\\'"_s
                                                : u"tovaro_like(?1, %1)"_s.arg(shown);
        return idsOf(u"SELECT RecordID FROM %1 WHERE %2"_s.arg(kind, test), {likePatternForPrefix(typed)});
    }

    // Every row the lookup's statement finds, not only its first.
    QSet<qint64> lookupMatches(const QString &kind, const QString &column, const QString &typed)
    {
        // Works by editing the built SQL: only the record number is selected and the limit is
        // taken off. This depends on the exact wording "SELECT *" and " LIMIT 1"; if the builder
        // spelt the limit differently, the set would hold one row at most. The placeholders are
        // untouched, so the parameters still fit.
        const std::optional<LookupQuery> query = buildLookupQuery(kindOf(kind), {{column, typed}}, std::nullopt);
        if (!query)
            return {};
        QString sql = query->sql;
        sql.replace(u"SELECT *"_s, u"SELECT RecordID"_s).remove(u" LIMIT 1"_s);
        return idsOf(sql, query->params);
    }

    // Inserts into an empty table, so list position decides the record number: Ann Smith is 1, Kim
    // is 11 and Ann Jones is 12. The expected values in the tests name these numbers, so new
    // persons belong at the end.
    void addPersons()
    {
        const QList<QStringList> persons{{"Ann", "Smith"},  {"Bob", "Smithers"}, {"Cy", "Smyth"},    {"Dee", "O'Neil"},
                                         {"Eve", "Abxc"},   {"Fay", "Ab_c"},     {"Gus", "50xoff"},  {"Hal", "50%off"},
                                         {"Ida", "Müller"}, {"Jo", "Ab\\c"},     {"Kim", QString()}, {"Ann", "Jones"}};
        // QString() is null while "" is merely empty. Kim's null last name is turned into an
        // invalid QVariant and so stored as NULL, giving the tests one row that no last-name
        // pattern can match.
        for (const QStringList &p : persons)
            db().execute("INSERT INTO Person (FirstName, LastName) VALUES (?1, ?2)",
                         {p[0], p[1].isNull() ? QVariant() : QVariant(p[1])});
        // One birthday lies at midnight and the other in the afternoon, so the tests can type both
        // a date alone and a date followed by its time.
        db().execute("UPDATE Person SET DateOfBirth = '2005-01-05 00:00:00' WHERE RecordID = 1");
        db().execute("UPDATE Person SET DateOfBirth = '2005-11-30 15:00:00' WHERE RecordID = 2");
    }

private Q_SLOTS:
    // Runs once before the tests. The user name set here is what the stamps are expected to hold,
    // in capitals as TESTER, and the fixed locale makes shown dates and numbers the same on any
    // machine.
    void initTestCase()
    {
        qputenv("OS", "Windows_NT");
        qputenv("USERNAME", "tester");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void init() { m_temp = std::make_unique<fixture::TempDatabase>(); }

    // Some tests change the default locale and a failed check leaves the test function early, so
    // the locale is put back here, where it happens after a failure too.
    void cleanup()
    {
        m_temp.reset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The expected lists name record numbers from addPersons. Several names differ only at the
    // character that a wildcard would cover, so a wrongly escaped sign shows up as a wrong or
    // additional match.
    void byLastName_data()
    {
        // clang-format off
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<qint64>>("matches"); // any of them is the first row; empty: none
        QTest::newRow("one letter") << "S" << QList<qint64>{1, 2, 3};
        QTest::newRow("narrower") << "Smith" << QList<qint64>{1, 2};
        QTest::newRow("narrowest") << "Smithe" << QList<qint64>{2};
        QTest::newRow("other case") << "sMY" << QList<qint64>{3};
        QTest::newRow("no match") << "Smz" << QList<qint64>{};
        QTest::newRow("apostrophe") << "O'N" << QList<qint64>{4};
        // No name begins with an apostrophe, so nothing is found; the text must arrive as a value
        // and not end a quoted string in the SQL.
        QTest::newRow("apostrophe alone") << "'" << QList<qint64>{};
        QTest::newRow("star is any run") << "*yth" << QList<qint64>{3};
        QTest::newRow("star inside") << "S*ers" << QList<qint64>{2};
        QTest::newRow("question mark is one") << "?myth" << QList<qint64>{3};
        // One question mark covers just the S of Smyth, leaving "myth" to be compared with "yth",
        // so nothing matches.
        QTest::newRow("question mark is only one") << "?yth" << QList<qint64>{};
        // As a LIKE wildcard the underscore would also let in Abxc, number 5, and Ab\c, number 10.
        QTest::newRow("underscore is itself") << "Ab_" << QList<qint64>{6};
        // With a live percent sign, 50xoff, number 7, would match as well.
        QTest::newRow("percent is itself") << "50%" << QList<qint64>{8};
        QTest::newRow("backslash is itself") << "Ab\\" << QList<qint64>{10};
        QTest::newRow("beginning only") << "mith" << QList<qint64>{};
        QTest::newRow("umlaut folds") << "müller" << QList<qint64>{9};
        QTest::newRow("upper umlaut folds") << "MÜL" << QList<qint64>{9};
        QTest::newRow("umlaut is no u") << "Mul" << QList<qint64>{};
        // Number 11 is absent because its last name is NULL, and NULL matches no pattern, not even
        // the one for an empty beginning.
        QTest::newRow("empty matches any stored text") << "" << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
        // clang-format on
    }
    // A lookup returns one row and its order is not fixed here, so the found number need only be
    // among the matches. The row must also carry the stored value and as many columns as the
    // table's schema lists.
    void byLastName()
    {
        QFETCH(QString, typed);
        QFETCH(QList<qint64>, matches);
        addPersons();
        const std::optional<RecordRow> row = lookup(db(), "Person", {{"LastName", typed}}, std::nullopt);
        QCOMPARE(row.has_value(), !matches.isEmpty());
        if (row) {
            QVERIFY2(matches.contains(idOf(row)), qPrintable(QString::number(idOf(row))));
            QCOMPARE(row->value("LastName"), column("Person", idOf(row), "LastName"));
            QCOMPARE(row->size(), findTable("Person")->columns.size());
        }
    }

    // Conditions and number are joined by AND. "b" and "Sm" together leave Bob Smithers, number 2,
    // although "Sm" alone fits three persons.
    void everyConditionMustMatch_data()
    {
        QTest::addColumn<Conditions>("conditions");
        QTest::addColumn<OptionalId>("recordId");
        QTest::addColumn<qint64>("found"); // 0: none
        QTest::newRow("first and last") << Conditions{{"FirstName", "b"}, {"LastName", "Sm"}} << OptionalId() << 2LL;
        QTest::newRow("first matches, last not")
            << Conditions{{"FirstName", "Ann"}, {"LastName", "Smy"}} << OptionalId() << 0LL;
        QTest::newRow("second Ann") << Conditions{{"FirstName", "Ann"}, {"LastName", "J"}} << OptionalId() << 12LL;
        QTest::newRow("with its number") << Conditions{{"LastName", "Sm"}} << OptionalId("3") << 3LL;
        // Number 1 exists but is a Smith, so the last-name condition rejects it; a number does not
        // override the conditions.
        QTest::newRow("not with another number") << Conditions{{"LastName", "Smy"}} << OptionalId("1") << 0LL;
        QTest::newRow("number alone") << Conditions{} << OptionalId("11") << 11LL;
        // This text and "1 OR 1=1" below are no numbers, so the helper returns before any SQL is
        // run.
        QTest::newRow("empty number") << Conditions{{"LastName", "S"}} << OptionalId("") << 0LL;
        QTest::newRow("no number") << Conditions{} << OptionalId("1 OR 1=1") << 0LL;
        QTest::newRow("unknown column") << Conditions{{"Nope", "S"}} << OptionalId() << 0LL;
        // With neither condition nor number the lookup finds nothing, rather than returning
        // whichever row comes first.
        QTest::newRow("no condition") << Conditions{} << OptionalId() << 0LL;
        QTest::newRow("birthday as shown") << Conditions{{"DateOfBirth", "1/5"}} << OptionalId() << 1LL;
        // Stored as 15:00:00 but shown on a 12-hour clock in this locale, so the typed beginning
        // has 3:00.
        QTest::newRow("birthday with its time")
            << Conditions{{"DateOfBirth", "11/30/2005 3:00"}} << OptionalId() << 2LL;
        QTest::newRow("birthday as stored is not shown") << Conditions{{"DateOfBirth", "2005-"}} << OptionalId() << 0LL;
    }
    void everyConditionMustMatch()
    {
        QFETCH(Conditions, conditions);
        QFETCH(OptionalId, recordId);
        QFETCH(qint64, found);
        addPersons();
        QCOMPARE(idOf(lookup(db(), "Person", conditions, recordId)), found);
    }

    // The same stored values are searched after the switch to German, so the typed text must
    // follow day.month.year and a 24-hour clock. The American "1/5", which finds number 1 under
    // en_US, now finds nothing.
    void dateMatchedInTheUsersLocale()
    {
        addPersons();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(idOf(lookup(db(), "Person", {{"DateOfBirth", "30.11.2005 15"}}, std::nullopt)), 2);
        QCOMPARE(idOf(lookup(db(), "Person", {{"DateOfBirth", "1/5"}}, std::nullopt)), 0);
    }

    // Costs are stored as integers of ten-thousandths, so 25005000 is shown as 2500.5. Typed text
    // is compared with the shown form in the row's own locale.
    void numbersMatchedAsShown_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QList<qint64>>("matches");
        QTest::newRow("3 finds 3 and 30") << "Action" << "Priority" << "3" << "en_US" << QList<qint64>{1, 2};
        QTest::newRow("30") << "Action" << "Priority" << "30" << "en_US" << QList<qint64>{2};
        QTest::newRow("negative") << "Action" << "Priority" << "-4" << "en_US" << QList<qint64>{3};
        QTest::newRow("none") << "Action" << "Priority" << "7" << "en_US" << QList<qint64>{};
        QTest::newRow("cost fraction") << "Item" << "Cost" << "2500.5" << "en_US" << QList<qint64>{1};
        QTest::newRow("cost whole") << "Item" << "Cost" << "2500" << "en_US" << QList<qint64>{1, 2};
        // The stored integer 25000000 of item 2 does begin with these digits, so a comparison with
        // the stored value instead of the shown one would find it.
        QTest::newRow("cost scaled is not shown") << "Item" << "Cost" << "2500000" << "en_US" << QList<qint64>{};
        QTest::newRow("cost fraction de") << "Item" << "Cost" << "2500,5" << "de_DE" << QList<qint64>{1};
        QTest::newRow("warranty") << "Item" << "WarrantyDuration" << "1" << "en_US" << QList<qint64>{2};
        // clang-format on
    }
    // The NULL priority and NULL warranty are there to be passed over: they must not match any of
    // the typed numbers.
    void numbersMatchedAsShown()
    {
        QFETCH(QString, kind);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, locale);
        QFETCH(QList<qint64>, matches);
        db().exec("INSERT INTO Action (Name, Priority) VALUES ('a', 3), ('b', 30), ('c', -4), ('d', NULL);"
                  "INSERT INTO Item (Name, Cost, WarrantyDuration) VALUES ('x', 25005000, NULL), ('y', 25000000, 12)");
        QLocale::setDefault(QLocale(locale));
        const std::optional<RecordRow> row = lookup(db(), kind, {{column, typed}}, std::nullopt);
        QCOMPARE(row.has_value(), !matches.isEmpty());
        if (row)
            QVERIFY(matches.contains(idOf(row)));
    }

    // Action's Tracking # box is matched by equality, not as a beginning.
    void trackingNumberIsEqualityNotPattern_data()
    {
        // clang-format off
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("found");
        QTest::newRow("1") << "1" << 1LL;
        QTest::newRow("12") << "12" << 12LL;
        QTest::newRow("120") << "120" << 120LL;
        // The text is parsed to the number 12 before comparing, so a leading zero makes no
        // difference.
        QTest::newRow("leading zero") << "012" << 12LL;
        QTest::newRow("missing") << "13" << 0LL;
        QTest::newRow("pattern") << "1*" << 0LL;
        QTest::newRow("empty") << "" << 0LL;
        // clang-format on
    }
    // Record numbers 1, 12 and 120 are beginnings of one another, so a pattern would let "12" find
    // 120 too. Each text is tried both as the separate record number and as a condition on
    // RecordID, and the two routes must agree.
    void trackingNumberIsEqualityNotPattern()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, found);
        db().exec("INSERT INTO Action (RecordID, Name) VALUES (120, 'x'), (1, 'y'), (12, 'z')");
        QCOMPARE(idOf(lookup(db(), "Action", {}, typed)), found);
        QCOMPARE(idOf(lookup(db(), "Action", {{"RecordID", typed}}, std::nullopt)), found);
    }

    // A search by name alone leaves the read stamps empty; naming the record number sets LastRead
    // and LastReadBy on that one row. LastWrite must stay empty, since reading is not a change.
    void readStampedOnlyWhenLookedUpByNumber()
    {
        addPersons();
        QVERIFY(lookup(db(), "Person", {{"LastName", "Smy"}}, std::nullopt));
        QCOMPARE(count("Person WHERE LastRead IS NOT NULL OR LastReadBy IS NOT NULL"), 0);

        QCOMPARE(idOf(lookup(db(), "Person", {{"LastName", "Smy"}}, QString("3"))), 3);
        QCOMPARE(column("Person", 3, "LastReadBy").toString(), u"TESTER"_s);
        QVERIFY(isStoredDateTime(column("Person", 3, "LastRead")));
        QCOMPARE(count("Person WHERE LastRead IS NOT NULL"), 1);
        QCOMPARE(count("Person WHERE LastWrite IS NOT NULL"), 0);

        // Nothing found, nothing stamped.
        QVERIFY(!lookup(db(), "Person", {{"LastName", "Smi"}}, QString("3")));
        QCOMPARE(count("Person WHERE LastRead IS NOT NULL"), 1);
    }

    // A second, read-only connection to the same file cannot write the stamp. The row must be
    // returned all the same, and the writable connection then confirms that nothing was stamped.
    void failedStampStillFindsTheRow()
    {
        addPersons();
        Database readOnly(m_temp->path(), Database::OpenMode::ReadOnly);
        QCOMPARE(idOf(lookup(readOnly, "Person", {}, QString("2"))), 2);
        QVERIFY(column("Person", 2, "LastRead").isNull());
    }

    // Renaming the table makes the statements fail inside SQLite, and closing the database makes
    // them fail earlier. In both states the lookup reports nothing found and lets no exception
    // out. The second call adds a record number and a letter beyond ASCII to cover that form of
    // the query.
    void engineErrorIsNothingFound()
    {
        addPersons();
        db().exec("ALTER TABLE Person RENAME TO Persons");
        QVERIFY(!lookup(db(), "Person", {{"LastName", "S"}}, std::nullopt));
        QVERIFY(!lookup(db(), "Person", {{"LastName", "ü"}}, QString("1")));
        db().close();
        QVERIFY(!lookup(db(), "Person", {{"LastName", "S"}}, std::nullopt));
    }

    void lookupSearchesTheCaseFreeIndex_data()
    {
        // clang-format off
        QTest::addColumn<QString>("typed");
        QTest::newRow("ASCII") << "Sm";
        QTest::newRow("beyond ASCII") << "Mül";
        QTest::newRow("first letter beyond ASCII") << "Öz";
        QTest::newRow("wildcard after the beginning") << "Ö*z";
        // clang-format on
    }
    // Looks at the plan instead of timing anything, so the test needs no rows. Under EXPLAIN QUERY
    // PLAN the statement keeps its placeholders, so the same parameters are bound as for a real
    // lookup.
    void lookupSearchesTheCaseFreeIndex()
    {
        QFETCH(QString, typed);
        const std::optional<LookupQuery> query =
            buildLookupQuery(RecordKind::Person, {{"LastName", typed}}, std::nullopt);
        QVERIFY(query);
        Statement plan = db().prepare("EXPLAIN QUERY PLAN " + query->sql);
        plan.bindAll(query->params);
        QStringList details;
        while (plan.next())
            details << plan.value("detail").toString();
        QVERIFY2(details.join(' ').contains("USING INDEX Person_LastName"), qPrintable(details.join(" | ")));
    }

    // The index ranges that narrow a beginning beyond ASCII must never lose a
    // row that the folding comparison accepts.
    void beyondAsciiFindsWhatAScanFinds()
    {
        // Letters with more than two cases, signs that LIKE or NOCASE treat
        // specially, and letters outside the BMP.
        const std::u32string letters = U"aAkK\u212asS\u017f\u00fc\u00dc\u00df\u1e9e\u03c3\u03a3\u03c2\u0130iI"
                                       U"\U00010400\U00010428_%@[";
        // Each entry is a whole character held as a string, because the letters outside the BMP
        // take two UTF-16 units and picking single units would tear them apart.
        QStringList alphabet;
        for (const char32_t c : letters)
            alphabet << QString::fromUcs4(&c, 1);

        // A fixed seed repeats the same sequence on each run, so a failure can be reproduced.
        std::mt19937 random(7);
        auto word = [&](int length) {
            QString text;
            for (int i = 0; i < length; ++i)
                text += alphabet.at(std::uniform_int_distribution<qsizetype>(0, alphabet.size() - 1)(random));
            return text;
        };
        // 300 names of one to four characters: short words over a small alphabet make it likely
        // that typed beginnings really hit something.
        QStringList names;
        for (int i = 0; i < 300; ++i)
            names << word(1 + i % 4);
        for (const QString &name : names)
            db().execute("INSERT INTO Person (LastName) VALUES (?1)", {name});

        int found = 0;
        for (int i = 0; i < 400; ++i) {
            // One to three characters, with a star after each tenth text so that patterns with a
            // wildcard beyond the beginning are covered too.
            QString typed = word(1 + i % 3);
            if (i % 10 == 0)
                typed += u'*';
            // Purely ASCII texts are left out, since this test is about the ranges for the others.
            if (isAsciiOnly(typed))
                continue;
            const QString pattern = likePatternForPrefix(typed);
            // The expected answer comes from comparing the pattern with the names in memory, with
            // no SQL or index involved.
            const bool anyMatches = std::any_of(names.begin(), names.end(),
                                                [&](const QString &name) { return unicodeLike(pattern, name); });
            const std::optional<RecordRow> row = lookup(db(), "Person", {{"LastName", typed}}, std::nullopt);
            // Only one row comes back, so the test checks that a row is found exactly when some
            // name matches, and then that this row is itself a match. The typed text is printed on
            // failure.
            QVERIFY2(row.has_value() == anyMatches, qPrintable(typed));
            if (row) {
                QVERIFY(unicodeLike(pattern, row->value("LastName").toString()));
                ++found;
            }
        }
        // Guards against an empty success: if hardly any typed text matched, the comparisons above
        // would prove little.
        QVERIFY(found > 20);
    }

    // Every text a lookup matches as a beginning has its index.
    void textLookupColumnsAreIndexed()
    {
        // Derived from the field tables, so a text field added to one of the four kinds is
        // expected to have an index without a change here.
        QSet<QString> expected;
        for (const QString kind : {"Person", "Place", "Item", "Action"})
            for (const FieldSpec &field : kindFields(kind).fields)
                if (kindColumnType(kind, field.column) == ColumnType::Text)
                    expected << kind + '.' + field.column;
        QSet<QString> indexed;
        Statement stmt =
            db().prepare("SELECT m.tbl_name, i.name, x.coll FROM sqlite_master m, pragma_index_info(m.name) i,"
                         " pragma_index_xinfo(m.name) x WHERE m.type = 'index' AND x.cid = i.cid"
                         " AND m.tbl_name IN ('Person', 'Place', 'Item', 'Action')");
        while (stmt.next()) {
            // Dates and numbers have indexes of their own, tested below.
            if (kindColumnType(stmt.value(0).toString(), stmt.value(1).toString()) != ColumnType::Text)
                continue;
            indexed << stmt.value(0).toString() + '.' + stmt.value(1).toString();
            // The collation has to be NOCASE because the lookup ignores case; an index in another
            // collation could not serve it.
            QCOMPARE(stmt.value(2).toString(), u"NOCASE"_s);
        }
        // Equality works both ways: a text column without an index fails, and so does an indexed
        // text column that is not among the kinds' fields. The fixed count below keeps two empty
        // sets from passing and must be raised when a text field is added.
        QCOMPARE(indexed, expected);
        QCOMPARE(expected.size(), 21);
        for (const QString &sql : createIndexSql("Person"))
            db().exec(sql); // present already: nothing to do, no error
        // Other SQLite tools must still read the schema.
        QCOMPARE(count("sqlite_master WHERE sql LIKE '%tovaro%'"), 0);
    }

    // A date or number box is looked up through its indexes, whatever order
    // of day, month and year the locale shows.
    void shownLookupSearchesAnIndex_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        const QList<std::pair<QString, QString>> boxes{{"Person", "DateOfBirth"},
                                                       {"Item", "Date"},
                                                       {"Action", "DateStarted"},
                                                       {"Action", "DateCompletedEstimate"},
                                                       {"Action", "DateCompletedActual"},
                                                       {"Item", "WarrantyDuration"},
                                                       {"Action", "Priority"},
                                                       {"Item", "Cost"}};
        // These locales place day, month and year differently, so a typed beginning such as "1"
        // may stand for part of a day, a month or a year.
        for (const char *name : {"C", "en_US", "de_DE", "sv_SE", "ja_JP"}) {
            const QLocale locale(QString::fromLatin1(name));
            for (const auto &[kind, column] : boxes) {
                // Used as they are for the plain number boxes; date boxes replace this list and
                // Cost adds to it.
                QStringList typed{"1", "-3", "25", "0", "7*"};
                if (kindColumnType(kind, column) == ColumnType::DateTime) {
                    const QString shown = dateText(QDate(2005, 11, 30), locale);
                    // Cuts the shown date after one, three and six characters, then takes it
                    // whole, with the start of a time, and with a star, so the typed text ends
                    // inside different parts of the date.
                    typed = QStringList{shown.left(1), shown.left(3),   shown.left(6),
                                        shown,         shown + u" 1"_s, shown.left(2) + u'*'};
                } else if (column == u"Cost"_s) {
                    // Fractions need the locale's own decimal sign. "-0." is a case of its own: it
                    // begins amounts such as -0.5, whose whole part is zero and so carries no sign
                    // as a number.
                    typed << u"2500"_s + locale.decimalPoint() + u'5' << u"-0"_s + locale.decimalPoint();
                }
                for (const QString &t : typed)
                    QTest::addRow("%s %s.%s %s", name, qPrintable(kind), qPrintable(column), qPrintable(t))
                        << QString::fromLatin1(name) << kind << column << t;
            }
        }
    }
    // The plan must reach the rows through the column's own index alone. A scan anywhere in it
    // fails the test, even beside an index search.
    void shownLookupSearchesAnIndex()
    {
        QFETCH(QString, locale);
        QFETCH(QString, kind);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QLocale::setDefault(QLocale(locale));
        const std::optional<LookupQuery> query = buildLookupQuery(kindOf(kind), {{column, typed}}, std::nullopt);
        QVERIFY(query);
        Statement plan = db().prepare("EXPLAIN QUERY PLAN " + query->sql);
        plan.bindAll(query->params);
        QStringList details;
        while (plan.next())
            details << plan.value("detail").toString();
        const QString all = details.join(" | ");
        QVERIFY2(!all.contains("SCAN"), qPrintable(all));
        // The opening bracket ends the index name, so a longer name with the same beginning does
        // not count, and it introduces the terms by which the index is searched.
        const QString search = u"SEARCH %1 USING INDEX %1_%2 ("_s.arg(kind, column);
        QVERIFY2(all.contains(search), qPrintable(all));
        // A typed text may need several index ranges, which SQLite joins under "MULTI-INDEX OR"
        // with an "INDEX n" heading for each. Those headings and the search itself are the only
        // steps allowed, so an additional sort or another index fails too.
        for (const QString &detail : std::as_const(details))
            QVERIFY2(detail.startsWith(search) || detail.startsWith(u"INDEX "_s) || detail == u"MULTI-INDEX OR"_s,
                     qPrintable(all));
    }

    // The indexes narrow which rows the shown text is compared for, and must
    // never lose one: the statement finds exactly the rows whose shown text
    // begins with the typed one.
    void shownLookupFindsWhatTheShownTextFinds_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char *name : {"C", "en_US", "de_DE", "sv_SE", "ja_JP", "fr_FR", "ko_KR", "bg_BG", "ar_EG", "fa_IR"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void shownLookupFindsWhatTheShownTextFinds()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        // Widens the literals to qint64 so that they are bound as 64-bit integers; the amounts
        // below reach both ends of that range.
        auto integers = [](std::initializer_list<qint64> values) {
            QVariantList list;
            for (const qint64 value : values)
                list << QVariant::fromValue(value);
            return list;
        };
        // Years below 1000, months and days of one and two digits, midnight
        // and other times, and what no date box writes but a file may hold.
        const QVariantList dates{"0005-01-02 00:00:00",
                                 "0999-12-31 23:59:59",
                                 "1000-10-01 00:00:00",
                                 "2005-01-05 00:00:00",
                                 "2005-01-10 00:00:00",
                                 "2005-10-01 12:00:00",
                                 "2005-11-30 15:00:00",
                                 "2005-12-11 00:00:01",
                                 "2004-02-29 00:00:00",
                                 "1999-01-01 00:00:00",
                                 "2012-12-12 12:12:12",
                                 "9999-12-31 00:00:00",
                                 "2005-02-30 00:00:00",
                                 "2005-01-05",
                                 "2005-01-05T10:00:00",
                                 "0000-01-01 00:00:00",
                                 "2005-13-01 00:00:00",
                                 "2005-01-05 24:00:00",
                                 "2005-00-10 00:00:00",
                                 "2005-01-00 00:00:00",
                                 "2005-04-31 00:00:00",
                                 "2005-01-39 00:00:00",
                                 "2005-02-29 00:00:00",
                                 "2000-02-29 10:00:00",
                                 "1900-02-29 00:00:00",
                                 "2005-12-31 23:59:60",
                                 "someday",
                                 "",
                                 "12",
                                 QVariant()};
        // Includes both ends of the 16-bit range and numbers of one to five digits, where one
        // typed digit has to cover several separate ranges: "1" begins 1, 10, 120 and 12000.
        QVariantList numbers =
            integers({0, 1, 3, 10, 12, 30, 120, 999, 1200, 12000, -1, -12, -120, -32767, -32768, 32767});
        numbers << QVariant() << 12.5 << -0.5 << 0.00001;
        // In ten-thousandths: 1 is the smallest fraction, 5000 is a half and 10000 is one. The two
        // limits are there because range arithmetic near them could overflow.
        QVariantList amounts = integers({0,
                                         1,
                                         10,
                                         100,
                                         1000,
                                         5000,
                                         9999,
                                         10000,
                                         10500,
                                         15000,
                                         120000,
                                         1200000,
                                         25000000,
                                         25005000,
                                         -1,
                                         -5000,
                                         -10000,
                                         -12345678,
                                         1234567890123,
                                         std::numeric_limits<qint64>::max(),
                                         std::numeric_limits<qint64>::min()});
        amounts << QVariant() << 12.5 << "abc"
                << "12x";
        // Ties a column to the values stored in it, so that the loop below treats dates, numbers
        // and amounts alike.
        struct Box
        {
            QString kind;
            QString column;
            QVariantList values;
        };
        const QList<Box> boxes{{"Person", "DateOfBirth", dates},
                               {"Action", "DateCompletedActual", dates},
                               {"Action", "Priority", numbers},
                               {"Item", "WarrantyDuration", numbers},
                               {"Item", "Cost", amounts}};
        int found = 0;
        for (const Box &box : boxes) {
            const ColumnType type = *kindColumnType(box.kind, box.column);
            // One row per value. Rows put into Action for one box stay there for the next, with
            // NULL in its column, and are searched along with the rest.
            for (const QVariant &value : box.values)
                db().execute(u"INSERT INTO %1 (%2) VALUES (?1)"_s.arg(box.kind, box.column), {value});
            // Texts no value need begin with: lone signs, wildcards, the other locale's separators
            // and month names. They check that what cannot be turned into a range still gives the
            // same rows as the full comparison.
            QSet<QString> typed{"",    "-",     "+",   " ",     "x",   "0",    "00",  "-0",  ".",    ",",
                                "1.",  "1,",    "*1",  "?1",    "1*0", "1?",   "%",   "_",   "\\",   "12.50",
                                "1.0", "2005-", "NOV", "nov 2", "Dez", "30 n", "1/5", "-0,", "9999", "٫"};
            for (const QVariant &value : box.values) {
                const QString shown = shownText(value, type);
                // Every beginning of every shown text is typed, as it is and in capitals, so each
                // length at which a range could be cut wrongly is tried.
                for (qsizetype n = 1; n <= shown.size(); ++n) {
                    const QString beginning = shown.left(n);
                    typed << beginning << beginning.toUpper();
                    // For some lengths the last character becomes a wildcard. With "2500.5" and n
                    // = 4 the beginning is "2500", giving "250?" and "250*.5", both of which must
                    // still find that amount.
                    if (n % 3 == 1)
                        typed << beginning.chopped(1) + u'?' << beginning.chopped(1) + u'*' + shown.mid(n, 2);
                }
            }
            for (const QString &t : std::as_const(typed)) {
                // The sets must be equal: a missing number means a range was too narrow, an
                // additional one that the shown text was not compared.
                const QSet<qint64> expected = shownMatches(box.kind, box.column, type, t);
                QCOMPARE(lookupMatches(box.kind, box.column, t), expected);
                found += expected.isEmpty() ? 0 : 1;
            }
        }
        // Counts typed texts that found at least one row, so that the equality above cannot hold
        // merely because both sides were empty throughout.
        QVERIFY(found > 300);
    }

    // The same call adds when no number is given and updates when the number exists, and added
    // tells the two apart. A new row starts with ParentChild 0 and a write stamp.
    void saveAddsThenUpdates()
    {
        const SavedRecord added = save(db(), "Person", "", {{"FirstName", "Ann"}, {"LastName", "Smith"}});
        QCOMPARE(added.recordId, u"1"_s);
        QVERIFY(added.added);
        QCOMPARE(column("Person", 1, "ParentChild"), QVariant::fromValue<qint64>(0));
        QCOMPARE(column("Person", 1, "LastWriteBy").toString(), u"TESTER"_s);
        QVERIFY(isStoredDateTime(column("Person", 1, "LastWrite")));

        // Both values are changed by hand so the update's effect can be seen: the counter must
        // keep its 2, and the stamp must move on. An old date is used because stamps have whole
        // seconds and two saves in one second would look alike.
        db().execute("UPDATE Person SET ParentChild = 2, LastWrite = '2000-01-01 00:00:00' WHERE RecordID = 1");
        // FirstName is not passed here and must keep its value; a save touches only the given
        // columns and the write stamp.
        const SavedRecord updated = save(db(), "Person", "1", {{"LastName", "Smythe"}, {"Picture", "a.bmp"}});
        QCOMPARE(updated.recordId, u"1"_s);
        QVERIFY(!updated.added);
        QCOMPARE(count("Person"), 1);
        QCOMPARE(column("Person", 1, "FirstName").toString(), u"Ann"_s);
        QCOMPARE(column("Person", 1, "LastName").toString(), u"Smythe"_s);
        QCOMPARE(column("Person", 1, "Picture").toString(), u"a.bmp"_s);
        QCOMPARE(column("Person", 1, "ParentChild"), QVariant::fromValue<qint64>(2));
        QVERIFY(column("Person", 1, "LastWrite").toString() != u"2000-01-01 00:00:00"_s);
    }

    // Saving to number 2 after its row is gone adds a row under 3, not 2, though 1 is the highest
    // number left: numbers are not reused. The new row holds only what this save passed, so Name
    // is NULL.
    void saveOfADeletedRowAddsANewOne()
    {
        save(db(), "Place", "", {{"Name", "Home"}});
        save(db(), "Place", "", {{"Name", "Work"}});
        db().execute("DELETE FROM Place WHERE RecordID = 2");
        const SavedRecord saved = save(db(), "Place", "2", {{"City", "Leeds"}});
        QVERIFY(saved.added);
        QCOMPARE(saved.recordId, u"3"_s);
        QCOMPARE(count("Place"), 2);
        QCOMPARE(column("Place", 3, "City").toString(), u"Leeds"_s);
        QVERIFY(column("Place", 3, "Name").isNull());
        QCOMPARE(column("Place", 3, "ParentChild"), QVariant::fromValue<qint64>(0));
    }

    // Follows typed text through conversion, saving, lookup and display. "2500.5" becomes the
    // integer 25005000 and is shown as 2500.5 again, and "lamp" comes back as Lamp because
    // ProperCase changes it before storing.
    void savedValuesShowAsTyped()
    {
        // storedValue returns an optional that is dereferenced unchecked, so the texts here must
        // be ones it accepts in the en_US locale.
        const QHash<QString, QVariant> values{{"Name", *storedValue("lamp", SaveAs::ProperCase)},
                                              {"Date", *storedValue("1/5/2005 3:04 PM", SaveAs::Date)},
                                              {"WarrantyDuration", *storedValue("-12", SaveAs::Int16)},
                                              {"Cost", *storedValue("2500.5", SaveAs::Currency)}};
        const QString id = save(db(), "Item", "", values).recordId;
        const std::optional<RecordRow> row = lookup(db(), "Item", {}, id);
        QVERIFY(row);
        auto shown = [&](const char *column) {
            const FieldSpec *field = findFieldByColumn("Item", column);
            return shownFieldText("Item", *field, row->value(field->column));
        };
        QCOMPARE(shown("Name"), u"Lamp"_s);
        QCOMPARE(shown("Date"), u"1/5/2005 3:04:00 PM"_s);
        QCOMPARE(shown("WarrantyDuration"), u"-12"_s);
        QCOMPARE(shown("Cost"), u"2500.5"_s);
        // The two type names are joined into one text to test both at once. Cost must be stored as
        // an integer, since a floating-point value could not hold every decimal fraction exactly.
        QCOMPARE(db().scalar("SELECT typeof(Cost) || typeof(WarrantyDuration) FROM Item").toString(),
                 u"integerinteger"_s);
    }

    // The rejected values fall into three groups: texts too long for their column, columns a save
    // does not take from its caller, and names that are not columns of Person.
    void refusedSaveWritesNothing_data()
    {
        // clang-format off
        QTest::addColumn<QString>("recordId");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("too long, existing") << "1" << "FirstName" << QVariant(QString(16, 'x'));
        QTest::newRow("too long, new") << "" << "FirstName" << QVariant(QString(16, 'x'));
        QTest::newRow("too long beyond ASCII") << "1" << "LastName" << QVariant(QString(16, u'ü'));
        QTest::newRow("counter") << "1" << "ParentChild" << QVariant(5);
        QTest::newRow("stamp") << "1" << "LastWrite" << QVariant("2000-01-01 00:00:00");
        QTest::newRow("record number") << "1" << "RecordID" << QVariant(7);
        QTest::newRow("other kind's column") << "" << "City" << QVariant("Leeds");
        // Column names become part of the SQL text and cannot be bound, so this one would turn
        // into a second assignment if it were not checked against the known columns.
        QTest::newRow("not a column") << "1" << "FirstName = 'x', LastName" << QVariant("y");
        // clang-format on
    }
    // JobTitle is a valid value saved together with the refused one and must not be written
    // either: a save is done whole or not at all. The old stamp has to survive as well, and with
    // an empty record number no row may be added.
    void refusedSaveWritesNothing()
    {
        QFETCH(QString, recordId);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        db().exec("INSERT INTO Person (FirstName, LastName, LastWrite) VALUES ('Ann', 'Smith', '2000-01-01 00:00:00')");
        QVERIFY_THROWS_EXCEPTION(DbError, save(db(), "Person", recordId, {{column, value}, {"JobTitle", "Boss"}}));
        QCOMPARE(count("Person"), 1);
        QCOMPARE(count("Person WHERE FirstName = 'Ann' AND LastName = 'Smith' AND JobTitle IS NULL"
                       " AND LastWrite = '2000-01-01 00:00:00' AND RecordID = 1"),
                 1);
    }

    void saveRefusesAnUnknownKind()
    {
        // Refused where the kind is parsed.
        QVERIFY(!recordKindFromName("Search"));
        // The whole text has to be a kind's name; beginning with one is not enough.
        QVERIFY(!recordKindFromName("Person; DROP TABLE Person"));
    }

    // Reading one field stamps the row like a lookup by number does, even when the field is NULL,
    // which is why two rows are stamped after numbers 3 and 11. A missing row or an empty number
    // gives nullopt and stamps nothing.
    void readFieldStampsOnlyAnExistingRow()
    {
        addPersons();
        QCOMPARE(readField(db(), "Person", "3", "LastName"), std::optional<QVariant>(QString("Smyth")));
        QCOMPARE(column("Person", 3, "LastReadBy").toString(), u"TESTER"_s);
        QCOMPARE(readField(db(), "Person", "11", "LastName"), std::optional<QVariant>(QVariant()));
        QCOMPARE(count("Person WHERE LastRead IS NOT NULL"), 2);

        db().execute("DELETE FROM Person WHERE RecordID = 4");
        QCOMPARE(readField(db(), "Person", "4", "LastName"), std::nullopt);
        QCOMPARE(readField(db(), "Person", "", "LastName"), std::nullopt);
        QCOMPARE(count("Person WHERE LastRead IS NOT NULL"), 2);

        // Here an unknown column or a failing statement throws DbError, unlike the lookup, which
        // turns both into nothing found. Callers of the two must handle errors differently.
        QVERIFY_THROWS_EXCEPTION(DbError, readField(db(), "Person", "3", "Nope"));
        db().exec("ALTER TABLE Person RENAME TO Persons");
        QVERIFY_THROWS_EXCEPTION(DbError, readField(db(), "Person", "3", "LastName"));
    }
};

// Creates a QCoreApplication, so the tests run without a display. The .moc include after it is
// needed because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestRecordLookup)
#include "test_record_lookup.moc"
