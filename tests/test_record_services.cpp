/*
 * Exercises the text helpers, the record number parser, the user name lookup and the record
 * existence check. Each test pairs a slot ending in _data, which fills a table of inputs and
 * expected results, with the slot of the same name, which Qt Test runs once per row. Only the
 * existence check needs a database, and it builds a fresh one in a temporary folder for each row.
 * The user name tests change the environment of the whole process, so a guard object puts the old
 * values back when the slot ends.
 */
#include "data/Database.h"
#include "data/RecordServices.h"
#include "data/Schema.h"
#include "fields/TextFunctions.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <pwd.h>
#include <unistd.h>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

// Sets or removes environment variables for one test and puts them back.
class EnvironmentGuard
{
public:
    // Keeps the pointers, not copies of the names, so each name must outlive the guard; string
    // literals do.
    EnvironmentGuard(std::initializer_list<const char *> names)
    {
        // An unset variable is saved as nullopt and a variable set to nothing as an empty
        // QByteArray, so the destructor can tell the two apart.
        for (const char *name : names)
            m_saved.push_back({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    }
    ~EnvironmentGuard()
    {
        // Runs also when a failed QCOMPARE returns early from the slot, so a failing row does not
        // leak its environment into the next one.
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    // A copy would write the saved values back a second time, at the end of its own life.
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;

private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// Only a null string unsets the variable; a string that is empty but not null sets it to an empty
// value.
void setOrUnset(const char *name, const QString &value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

} // namespace

class TestRecordServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void properCase_data()
    {
        // clang-format off
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Only the outer spaces are trimmed; the three between the words survive.
        QTest::newRow("outer spaces go, inner stay") << u"  new   york "_s << u"New   York"_s;
        QTest::newRow("all upper") << u"JOHN SMITH"_s << u"John Smith"_s;
        // Text holding both upper and lower case is taken as deliberately written and keeps its
        // letters. Only text in a single case is converted.
        QTest::newRow("mixed case unchanged") << u"McDonald"_s << u"McDonald"_s;
        QTest::newRow("only a space starts a word") << u"o'neil"_s << u"O'neil"_s;
        QTest::newRow("mixed with digits unchanged") << u"123 MAIN st"_s << u"123 MAIN st"_s;
        QTest::newRow("mixed case still trimmed") << u"  McDonald  "_s << u"McDonald"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("only spaces") << u"     "_s << QString();
        QTest::newRow("digits only") << u" 42 "_s << u"42"_s;
        // The tab is neither trimmed nor treated as a word break, so the word begins with the tab
        // and the "a" after it stays lower case.
        QTest::newRow("tab is not a space") << u"\tann"_s << u"\tann"_s;
        QTest::newRow("accented lower") << u"émile zola"_s << u"Émile Zola"_s;
        QTest::newRow("accented upper") << u"ÉMILE"_s << u"Émile"_s;
        QTest::newRow("greek upper") << u"ΑΘΗΝΑ ΠΑΠΑ"_s << u"Αθηνα Παπα"_s;
        QTest::newRow("cyrillic lower") << u"лев толстой"_s << u"Лев Толстой"_s;
        QTest::newRow("sharp s lower") << u"straße"_s << u"Straße"_s;
        // Each of these letters is a surrogate pair, so the mapping has to go by code point; one
        // QChar at a time would find nothing to change.
        QTest::newRow("letter outside the BMP") << u"𐐨𐐨 𐐨"_s << u"𐐀𐐨 𐐀"_s;
        QTest::newRow("upper outside the BMP") << u"𐐀𐐀 𐐀"_s << u"𐐀𐐨 𐐀"_s;
        QTest::newRow("sharp s keeps one letter") << u"aß"_s << u"Aß"_s;
        // The first letter is lowered to a plain "i" and then raised to "I", which is why the dot
        // is gone from the result.
        QTest::newRow("dotted capital I") << u"İSMAİL"_s << u"Ismail"_s;
        // The ligature has no upper case form of a single character, so it stays as it is instead
        // of becoming "FI".
        QTest::newRow("ligature keeps one letter") << u"ﬁne"_s << u"ﬁne"_s;
        QTest::newRow("iota subscript") << u"ᾳ ᾀ"_s << u"ᾼ ᾈ"_s;
        // clang-format on
    }
    void properCase()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(ProperCase(input), expected);
    }

    // What fits its column when typed still fits when stored: the engine
    // counts code points.
    void caseMappingKeepsTheLength_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        // Full Unicode upper casing would lengthen several of these texts: ß becomes SS, ŉ two
        // code points and ΐ three.
        QTest::newRow("sharp s") << u"aß straße"_s;
        // Here lower casing is the risk: the full mapping of İ is an "i" followed by a combining
        // dot, two code points for one.
        QTest::newRow("dotted capital I") << u"İSMAİL İ"_s;
        QTest::newRow("ligatures") << u"ﬁ ﬂ ﬃ"_s;
        QTest::newRow("n with apostrophe") << u"ŉ"_s;
        QTest::newRow("greek with two accents") << u"ΐ ΰ"_s;
        QTest::newRow("greek with iota subscript") << u"ᾳ ᾀ ῼ"_s;
        QTest::newRow("armenian ligature") << u"և"_s;
        QTest::newRow("outside the BMP") << u"𐐨𐐀 𞤢"_s;
        // clang-format on
    }
    void caseMappingKeepsTheLength()
    {
        QFETCH(QString, text);
        // No row may begin or end with a space, because ProperCase trims and the count would then
        // differ.
        const qsizetype codePoints = text.toUcs4().size();
        // ProperCase leaves mixed case alone, so it also gets the upper-cased text, where it
        // really has to map letters.
        for (const QString &mapped :
             {ProperCase(text), ProperCase(simpleUpper(text)), simpleUpper(text), simpleLower(text)})
            QCOMPARE(mapped.toUcs4().size(), codePoints);
        // Upper casing must also keep the number of UTF-16 units, which is stricter than keeping
        // the code points.
        QCOMPARE(simpleUpper(text).size(), text.size());
    }

    void digitsOnly_data()
    {
        // clang-format off
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("phone") << u"(03) 12-45"_s << u"031245"_s;
        QTest::newRow("no digits") << u"abc"_s << QString();
        QTest::newRow("empty") << QString() << QString();
        // QChar::isDigit accepts decimal digits of other scripts too, so that test alone would let
        // these through.
        QTest::newRow("arabic-indic and fullwidth digits dropped") << u"1٢3４5"_s << u"135"_s;
        QTest::newRow("superscript dropped") << u"x²9"_s << u"9"_s;
        // clang-format on
    }
    void digitsOnly()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(DigitsOnly(input), expected);
    }

    void recordNumberFromText_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: no number
        QTest::newRow("plain") << u"42"_s << 42;
        // The largest qint32 is still a number; the next row is one higher and must be refused
        // rather than wrap round.
        QTest::newRow("largest") << u"2147483647"_s << 2147483647;
        QTest::newRow("too large") << u"2147483648"_s << -1;
        QTest::newRow("many digits") << u"99999999999999999999999"_s << -1;
        QTest::newRow("empty") << QString() << -1;
        // The text must consist of ASCII digits alone: a sign, a blank or a decimal point makes it
        // no number.
        QTest::newRow("sign") << u"-1"_s << -1;
        QTest::newRow("plus") << u"+1"_s << -1;
        QTest::newRow("blank") << u" 1"_s << -1;
        QTest::newRow("sql") << u"1 OR 1=1"_s << -1;
        QTest::newRow("other digits") << u"٣"_s << -1;
        QTest::newRow("decimal point") << u"1.0"_s << -1;
        // clang-format on
    }
    void recordNumberFromText()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        // The namespace is needed because this slot has the same name and would hide the free
        // function.
        const std::optional<qint32> number = tovaro::recordNumberFromText(text);
        QCOMPARE(number.value_or(-1), expected);
    }

    void currentUserName_data()
    {
        // clang-format off
        // A null text unsets the variable.
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("logname");
        QTest::addColumn<QString>("expected");
        QTest::newRow("windows") << u"Windows_NT"_s << u"jsmith"_s << u"other"_s << u"other"_s << u"JSMITH"_s;
        // With OS set to Windows_NT only USERNAME counts: USER is set here, yet the result is
        // empty.
        QTest::newRow("windows without a name") << u"Windows_NT"_s << QString() << u"other"_s << QString() << QString();
        // Any other spelling of OS selects the other branch, where USERNAME is ignored and USER
        // comes before LOGNAME.
        QTest::newRow("OS must match exactly") << u"windows_nt"_s << u"jsmith"_s << u"ann"_s << QString() << u"ANN"_s;
        QTest::newRow("USER first") << QString() << u"jsmith"_s << u"ann"_s << u"bob"_s << u"ANN"_s;
        QTest::newRow("then LOGNAME") << QString() << QString() << QString() << u"bob"_s << u"BOB"_s;
        QTest::newRow("empty USER skipped") << QString() << QString() << QString() << u"bob"_s << u"BOB"_s;
        QTest::newRow("unicode upper") << QString() << QString() << u"jürgen"_s << QString() << u"JÜRGEN"_s;
        // The 60 letters are upper-cased and cut to the 50 characters that the column holds.
        QTest::newRow("cut to 50") << QString() << QString() << QString(60, u'a') << QString() << QString(50, u'A');
        // 49 letters and one outside the BMP are 50 characters for the column
        // but 51 UTF-16 units: nothing may be cut, least of all half a pair.
        QTest::newRow("cut by characters") << QString() << QString() << QString(49, u'a') + u"𝒜b"_s << QString()
                                           << QString(49, u'A') + u"𝒜"_s;
        // clang-format on
    }
    void currentUserName()
    {
        QFETCH(QString, os);
        QFETCH(QString, username);
        QFETCH(QString, user);
        QFETCH(QString, logname);
        QFETCH(QString, expected);
        // Must come before the first change below. All four variables are then set or unset, so
        // nothing from the environment of the test run can influence a row.
        EnvironmentGuard guard{"OS", "USERNAME", "USER", "LOGNAME"};
        setOrUnset("OS", os);
        setOrUnset("USERNAME", username);
        setOrUnset("USER", user);
        setOrUnset("LOGNAME", logname);
        QCOMPARE(CurrentUserName(), expected);
    }

    void currentUserNameFromTheAccount()
    {
        // USERNAME can stay as it is, since it is read only when OS is Windows_NT, and OS is unset
        // here.
        EnvironmentGuard guard{"OS", "USER", "LOGNAME"};
        qunsetenv("OS");
        qunsetenv("USER");
        qunsetenv("LOGNAME");
        // The entry lies in storage that a later getpwuid call may overwrite, so its name is
        // copied into expected before CurrentUserName runs.
        const passwd *entry = getpwuid(geteuid());
        const QString expected = entry ? QString::fromLocal8Bit(entry->pw_name).toUpper().left(50) : QString();
        QCOMPARE(CurrentUserName(), expected);
    }

    void recordExists_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("recordId");
        QTest::addColumn<bool>("expected");
        QTest::newRow("existing") << u"Place"_s << u"2"_s << true;
        QTest::newRow("deleted") << u"Place"_s << u"1"_s << false;
        QTest::newRow("never written") << u"Place"_s << u"3"_s << false;
        QTest::newRow("other kind's number") << u"Person"_s << u"2"_s << false;
        QTest::newRow("empty number") << u"Place"_s << QString() << false;
        QTest::newRow("not a number") << u"Place"_s << u"2 OR 1=1"_s << false;
        QTest::newRow("not a kind") << u"Search"_s << u"2"_s << false;
        // This table does hold a row, so accepting any table name as a kind would be noticed.
        QTest::newRow("table that is no kind") << u"Initialization"_s << u"1"_s << false;
        QTest::newRow("spliced kind") << u"Place WHERE 1=1 --"_s << u"1"_s << false;
        // clang-format on
    }
    void recordExists()
    {
        QFETCH(QString, kind);
        QFETCH(QString, recordId);
        QFETCH(bool, expected);
        // Declared before the database so that it is destroyed after it: the file is closed before
        // its folder is removed.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Tovaro.Mdb"_s);
        CreateDatabaseSchema(path);
        Database db(path);
        // The new table numbers its rows from 1, so 'Gone' is record 1 and 'Home' record 2, and
        // only 2 is left after the delete.
        db.exec(u"INSERT INTO Place (Name) VALUES ('Gone'), ('Home'); DELETE FROM Place WHERE RecordID = 1;"
                "INSERT INTO Initialization (Version) VALUES ('1.7')"_s);
        const std::optional<RecordRef> record = parseRecordRef(kind, recordId);
        // A kind or number that does not parse ends here as false, without a query.
        QCOMPARE(record && RecordExists(db, *record), expected);
    }
};

QTEST_GUILESS_MAIN(TestRecordServices)
#include "test_record_services.moc"
