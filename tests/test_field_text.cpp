/*
 * Tests the two-way conversion between stored column values and the text shown in or typed into a
 * record's fields, together with the field tables that drive it. shownText() turns a stored value
 * into text for a locale, and storedValue() and readTyped() turn text back into a value; the
 * round-trip test joins both directions so that an unedited record keeps its data. The last tests
 * compare each kind's field rows with the schema, so that a field's conversion and length limit
 * fit its column. Locales are passed explicitly nearly everywhere, which keeps the results
 * independent of the machine's settings.
 */
#include "data/Schema.h"
#include "fields/FieldTable.h"
#include "fields/FieldText.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace tovaro;

Q_DECLARE_METATYPE(ColumnType)
Q_DECLARE_METATYPE(SaveAs)

namespace {

// A default-constructed QVariant is invalid, and the shown-text rows use it as the database null.
const QVariant Null;

// Amounts are held as whole ten-thousandths, so 2500.5 is 25005000. The explicit qint64 matters
// because the tests compare the type of the variant as well as its number.
QVariant currency(qint64 scaled)
{
    return QVariant::fromValue<qint64>(scaled);
}

// The kind's field row whose text box has that name; nullptr when none.
const FieldSpec *fieldByBox(const QString &kind, const QString &box)
{
    // The result points into the list that kindFields() gives, so it is usable only as long as
    // that list lives. Of several rows with the same box, the first one wins.
    for (const FieldSpec &field : kindFields(kind).fields)
        if (field.box == box)
            return &field;
    return nullptr;
}

} // namespace

class TestFieldText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shownText_data()
    {
        // clang-format off
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<ColumnType>("type");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        // Null shows as empty text whatever the column type, with no placeholder and no default
        // date.
        QTest::newRow("null text") << Null << ColumnType::Text << "en_US" << "";
        QTest::newRow("null date") << Null << ColumnType::DateTime << "en_US" << "";
        QTest::newRow("text as stored") << QVariant(" o'Neil ") << ColumnType::Text << "en_US" << " o'Neil ";
        QTest::newRow("integer") << QVariant(-32768) << ColumnType::Integer << "de_DE" << "-32768";
        // Group separators are left out even where the locale has them, so this is not 1,234,567.
        QTest::newRow("long, no separators") << QVariant(1234567) << ColumnType::Long << "en_US" << "1234567";
        // 25000000 / 10000 is exactly 2500, so neither the decimal mark nor trailing zeros appear.
        QTest::newRow("currency whole") << currency(25000000) << ColumnType::Currency << "en_US" << "2500";
        QTest::newRow("currency fraction") << currency(25005000) << ColumnType::Currency << "en_US" << "2500.5";
        QTest::newRow("currency negative") << currency(-12500) << ColumnType::Currency << "en_US" << "-1.25";
        // The whole part of -1 / 10000 is 0, which carries no sign, so the minus has to come from
        // the scaled value itself.
        QTest::newRow("currency below one") << currency(-1) << ColumnType::Currency << "en_US" << "-0.0001";
        QTest::newRow("currency de") << currency(25005000) << ColumnType::Currency << "de_DE" << "2500,5";
        // The lowest qint64 has no positive counterpart. Negating it to get at the digits would
        // overflow, so this row guards the way the sign is split off.
        QTest::newRow("currency lowest") << currency(std::numeric_limits<qint64>::min()) << ColumnType::Currency
                                         << "en_US" << "-922337203685477.5808";
        // A time of exactly midnight means a date without a time, and only the date is shown.
        QTest::newRow("midnight us") << QVariant("2005-01-05 00:00:00") << ColumnType::DateTime << "en_US"
                                     << "1/5/2005";
        QTest::newRow("midnight de") << QVariant("2005-01-05 00:00:00") << ColumnType::DateTime << "de_DE"
                                     << "05.01.2005";
        QTest::newRow("time us") << QVariant("2005-01-05 15:04:05") << ColumnType::DateTime << "en_US"
                                 << "1/5/2005 3:04:05 PM";
        QTest::newRow("time de") << QVariant("2005-01-05 15:04:05") << ColumnType::DateTime << "de_DE"
                                 << "05.01.2005 15:04:05";
        QTest::newRow("date without time") << QVariant("1905-12-31") << ColumnType::DateTime << "en_US"
                                           << "12/31/1905";
        // Text that is no date is shown unchanged, so the user sees what the column holds instead
        // of an empty box.
        QTest::newRow("unreadable date as stored") << QVariant("soon") << ColumnType::DateTime << "en_US" << "soon";
        QTest::newRow("no year as stored") << QVariant("abcd-01-05") << ColumnType::DateTime << "en_US"
                                           << "abcd-01-05";
        // One bad part spoils the whole value: the readable date in front is not shown alone,
        // which would hide the rest.
        QTest::newRow("no time as stored") << QVariant("2005-01-05 15:xx:00") << ColumnType::DateTime << "en_US"
                                           << "2005-01-05 15:xx:00";
        // clang-format on
    }
    void shownText()
    {
        QFETCH(QVariant, stored);
        QFETCH(ColumnType, type);
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        // The namespace is needed here, because inside the class the plain name finds the test
        // slot first.
        QCOMPARE(tovaro::shownText(stored, type, QLocale(locale)), shown);
    }

    void storedValue_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<SaveAs>("saveAs");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QVariant>("stored"); // invalid: the column keeps its value
        // Outer blanks are trimmed and each word gets a capital. The rows below show that as-typed
        // and upper-case fields keep their blanks.
        QTest::newRow("proper case") << "  john smith " << SaveAs::ProperCase << "en_US" << QVariant("John Smith");
        // Text that already mixes capitals and small letters is taken as deliberate; recasing it
        // would give Mcdonald.
        QTest::newRow("mixed case kept") << "McDonald" << SaveAs::ProperCase << "en_US" << QVariant("McDonald");
        QTest::newRow("as typed") << " (555)-1  -     x" << SaveAs::AsTyped << "en_US"
                                  << QVariant(" (555)-1  -     x");
        // For text an empty box is a value and clears the column, while an empty date or number
        // further down yields no value.
        QTest::newRow("empty as typed") << "" << SaveAs::AsTyped << "en_US" << QVariant("");
        QTest::newRow("upper keeps blank") << " oh" << SaveAs::UpperCase << "en_US" << QVariant(" OH");
        // The full upper case of ß is SS, which would make the text longer than the typing limit
        // allowed. It stays as it is, and two characters remain two.
        QTest::newRow("upper keeps sharp s") << "aß" << SaveAs::UpperCase << "en_US" << QVariant("Aß");
        // This letter takes two UTF-16 units, so case has to be mapped by code point; going unit
        // by unit would leave it small.
        QTest::newRow("upper outside the BMP") << "𐐨x" << SaveAs::UpperCase << "en_US" << QVariant("𐐀X");
        // All capitals do not count as mixed case, so the name is recased. The Unicode lower case
        // of İ is an i plus a combining dot, and the expected result has the plain i alone.
        QTest::newRow("proper case dotted capital") << "İSMAİL" << SaveAs::ProperCase << "en_US" << QVariant("Ismail");
        QTest::newRow("date us") << "1/5/2005" << SaveAs::Date << "en_US" << QVariant("2005-01-05 00:00:00");
        QTest::newRow("date and time us") << "1/5/2005 3:04:05 PM" << SaveAs::Date << "en_US"
                                          << QVariant("2005-01-05 15:04:05");
        // Seconds that were not typed are stored as 00.
        QTest::newRow("short time us") << "1/5/2005 3:04 PM" << SaveAs::Date << "en_US"
                                       << QVariant("2005-01-05 15:04:00");
        // The 24-hour clock is accepted even in a locale that writes AM and PM.
        QTest::newRow("24-hour time us") << "1/5/2005 15:04" << SaveAs::Date << "en_US"
                                         << QVariant("2005-01-05 15:04:00");
        QTest::newRow("date de") << "05.01.2005" << SaveAs::Date << "de_DE" << QVariant("2005-01-05 00:00:00");
        QTest::newRow("date and time de") << "05.01.2005 15:04:05" << SaveAs::Date << "de_DE"
                                          << QVariant("2005-01-05 15:04:05");
        QTest::newRow("short time de") << "05.01.2005 15:04" << SaveAs::Date << "de_DE"
                                       << QVariant("2005-01-05 15:04:00");
        // The ISO form is accepted in a locale with a different date order, as a year in front
        // leaves no doubt about the rest.
        QTest::newRow("iso date") << "2005-01-05" << SaveAs::Date << "de_DE" << QVariant("2005-01-05 00:00:00");
        QTest::newRow("us date in de") << "1/5/2005" << SaveAs::Date << "de_DE" << QVariant();
        // The text is not reread as day first: 13 May would be a real date, but in this locale the
        // first number is the month.
        QTest::newRow("no such month") << "13/5/2005" << SaveAs::Date << "en_US" << QVariant();
        QTest::newRow("two-digit year us") << "1/5/05" << SaveAs::Date << "en_US" << QVariant("2005-01-05 00:00:00");
        QTest::newRow("empty date") << "" << SaveAs::Date << "en_US" << QVariant();
        // The marker stands in a date box without being a date, with or without leading blanks,
        // and leaves the column alone.
        QTest::newRow("pending marker") << "  Pending Completion" << SaveAs::Date << "en_US" << QVariant();
        QTest::newRow("pending marker trimmed") << "Pending Completion" << SaveAs::Date << "en_US" << QVariant();
        // The limits are those of a 16-bit number, but the variant holds an int, and the type
        // check below relies on that.
        QTest::newRow("int16 top") << "32767" << SaveAs::Int16 << "en_US" << QVariant(32767);
        QTest::newRow("int16 bottom") << "-32768" << SaveAs::Int16 << "en_US" << QVariant(-32768);
        QTest::newRow("int16 leading zeros") << "0007" << SaveAs::Int16 << "en_US" << QVariant(7);
        QTest::newRow("int16 over") << "32768" << SaveAs::Int16 << "en_US" << QVariant();
        QTest::newRow("int16 under") << "-32769" << SaveAs::Int16 << "en_US" << QVariant();
        // Twenty digits exceed even 64 bits, so the conversion must notice the overflow and not
        // wrap round to a number in range.
        QTest::newRow("int16 huge") << "99999999999999999999" << SaveAs::Int16 << "en_US" << QVariant();
        QTest::newRow("int16 letters") << "12a" << SaveAs::Int16 << "en_US" << QVariant();
        QTest::newRow("int16 fraction") << "1.5" << SaveAs::Int16 << "en_US" << QVariant();
        QTest::newRow("int16 empty") << "" << SaveAs::Int16 << "en_US" << QVariant();
        QTest::newRow("int16 sign only") << "-" << SaveAs::Int16 << "en_US" << QVariant();
        QTest::newRow("currency whole") << "2500" << SaveAs::Currency << "en_US" << currency(25000000);
        QTest::newRow("currency fraction") << "2500.5" << SaveAs::Currency << "en_US" << currency(25005000);
        QTest::newRow("currency negative") << "-1.25" << SaveAs::Currency << "en_US" << currency(-12500);
        QTest::newRow("currency four decimals") << "0.0001" << SaveAs::Currency << "en_US" << currency(1);
        // The fifth decimal has no place in ten-thousandths, and the amount is refused instead of
        // being rounded behind the user's back.
        QTest::newRow("currency five decimals") << "1.23456" << SaveAs::Currency << "en_US" << QVariant();
        QTest::newRow("currency de") << "2500,5" << SaveAs::Currency << "de_DE" << currency(25005000);
        // The point is the group separator in German. Skipping it would turn 2500.5 into 25005, so
        // the text is refused.
        QTest::newRow("currency point in de") << "2500.5" << SaveAs::Currency << "de_DE" << QVariant();
        // Scaled by 10000 this is 10^19, above the qint64 limit of about 9.22 * 10^18.
        QTest::newRow("currency too large") << "1000000000000000" << SaveAs::Currency << "en_US" << QVariant();
        QTest::newRow("currency letters") << "12x" << SaveAs::Currency << "en_US" << QVariant();
        QTest::newRow("currency empty") << "" << SaveAs::Currency << "en_US" << QVariant();
        QTest::newRow("currency point only") << "." << SaveAs::Currency << "en_US" << QVariant();
        QTest::newRow("not written") << "12" << SaveAs::NotWritten << "en_US" << QVariant();
        // clang-format on
    }
    void storedValue()
    {
        QFETCH(QString, text);
        QFETCH(SaveAs, saveAs);
        QFETCH(QString, locale);
        QFETCH(QVariant, stored);
        const std::optional<QVariant> value = tovaro::storedValue(text, saveAs, QLocale(locale));
        QCOMPARE(value.has_value(), stored.isValid());
        if (value) {
            // QVariant compares numbers across types, so an int 7 equals a qint64 7. Checking the
            // type first catches a value that would reach the column as the wrong type.
            QCOMPARE(value->typeId(), stored.typeId());
            QCOMPARE(*value, stored);
        }
    }

    // Dates as people type them in their locale.
    void typedDates_data()
    {
        // clang-format off
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored"); // empty: no date
        QTest::newRow("de one-digit day") << "de_DE" << "4.12.1990" << "1990-12-04 00:00:00";
        QTest::newRow("de one-digit day and month") << "de_DE" << "3.2.2001" << "2001-02-03 00:00:00";
        // The year depends on the clock through the two-digit window: 90 means 1990 up to the year
        // 2070, and from 2071 on it would mean 2090.
        QTest::newRow("de two-digit year") << "de_DE" << "24.12.90" << "1990-12-24 00:00:00";
        QTest::newRow("de padded") << "de_DE" << "04.12.1990" << "1990-12-04 00:00:00";
        QTest::newRow("de blanks around the marks") << "de_DE" << "4. 12. 1990" << "1990-12-04 00:00:00";
        // Digits of other scripts count by their value, as an input method may leave them in the
        // box.
        QTest::newRow("de full-width digits") << "de_DE" << "４.１２.１９９０" << "1990-12-04 00:00:00";
        QTest::newRow("de with time") << "de_DE" << "4.12.1990 9:05" << "1990-12-04 09:05:00";
        QTest::newRow("de with seconds") << "de_DE" << "4.12.1990 09:05:07" << "1990-12-04 09:05:07";
        // The separator has to be the locale's own. A slash suggests another order of day and
        // month, so the text is refused instead of guessed at.
        QTest::newRow("de another locale's mark") << "de_DE" << "4/12/1990" << "";
        // A day past the end of the month is refused and does not roll over into March.
        QTest::newRow("de no such day") << "de_DE" << "31.2.2001" << "";
        // A year has two or four digits. One or three look like an unfinished entry, and guessing
        // would store a wrong century.
        QTest::newRow("de three-digit year") << "de_DE" << "4.12.199" << "";
        QTest::newRow("de one-digit year") << "de_DE" << "4.12.9" << "";
        QTest::newRow("de three-digit month") << "de_DE" << "4.012.1990" << "";
        QTest::newRow("de two numbers") << "de_DE" << "4.12" << "";
        QTest::newRow("de trailing letters") << "de_DE" << "4.12.1990x" << "";
        QTest::newRow("fr one-digit day") << "fr_FR" << "4/12/1990" << "1990-12-04 00:00:00";
        QTest::newRow("fr one-digit day and month") << "fr_FR" << "3/2/2001" << "2001-02-03 00:00:00";
        QTest::newRow("fr two-digit year") << "fr_FR" << "24/12/90" << "1990-12-24 00:00:00";
        // Four digits in front can only be the year, so month and day follow even in a day-first
        // locale: 3 February, not 2 March.
        QTest::newRow("fr year first") << "fr_FR" << "2001/2/3" << "2001-02-03 00:00:00";
        QTest::newRow("gb one-digit day") << "en_GB" << "4/12/1990" << "1990-12-04 00:00:00";
        QTest::newRow("gb two-digit year") << "en_GB" << "24/12/90" << "1990-12-24 00:00:00";
        QTest::newRow("gb with time") << "en_GB" << "4/12/1990 13:05:06" << "1990-12-04 13:05:06";
        QTest::newRow("gb full-width space and digits") << "en_GB" << "４/１２/１９９０　１３:０５" << "1990-12-04 13:05:00";
        QTest::newRow("ja one-digit month and day") << "ja_JP" << "2001/2/3" << "2001-02-03 00:00:00";
        QTest::newRow("ja full-width digits") << "ja_JP" << "２００１/０２/０３" << "2001-02-03 00:00:00";
        QTest::newRow("ja full-width slashes") << "ja_JP" << "２００１／２／３" << "2001-02-03 00:00:00";
        // The locale puts the year first, so 01 is the year, although the same text elsewhere
        // could start with a day or month.
        QTest::newRow("ja two-digit year") << "ja_JP" << "01/2/3" << "2001-02-03 00:00:00";
        // The reverse does not hold: with the year last, a year-first locale does not say which of
        // 3 and 2 is the day.
        QTest::newRow("ja day first") << "ja_JP" << "3/2/2001" << "";
        QTest::newRow("us one-digit month") << "en_US" << "2/3/2001" << "2001-02-03 00:00:00";
        QTest::newRow("us two-digit year") << "en_US" << "12/24/90" << "1990-12-24 00:00:00";
        // The locale's own format ends in a mark, so a trailing dot must not count as stray text.
        // The Bulgarian row does the same for a suffix of letters.
        QTest::newRow("hu marks with blanks") << "hu_HU" << "2005. 1. 5." << "2005-01-05 00:00:00";
        QTest::newRow("ko two-digit year first") << "ko_KR" << "05. 1. 5." << "2005-01-05 00:00:00";
        QTest::newRow("bg suffix") << "bg_BG" << "5.1.2005 г." << "2005-01-05 00:00:00";
        QTest::newRow("ar arabic-indic digits") << "ar_EG" << "٥/١/٢٠٠٥" << "2005-01-05 00:00:00";
        QTest::newRow("iso one-digit month") << "fr_FR" << "2001-2-3" << "2001-02-03 00:00:00";
        // clang-format on
    }
    void typedDates()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        const std::optional<QVariant> value = tovaro::storedValue(text, SaveAs::Date, QLocale(locale));
        // An empty expectation stands for a refused text, so each row checks acceptance first and
        // the stored form after it.
        QCOMPARE(value.has_value(), !stored.isEmpty());
        if (value)
            QCOMPARE(value->toString(), stored);
    }

    void twoDigitYears_data()
    {
        QTest::addColumn<int>("twoDigits");
        QTest::addColumn<int>("thisYear");
        QTest::addColumn<int>("year");
        // The window runs from 80 years before this year to 19 years after it, 100 years in all,
        // so each pair of digits has exactly one year. For 2026 that is 1946 to 2045.
        QTest::newRow("90 in 2026") << 90 << 2026 << 1990;
        QTest::newRow("last of the 80 years before") << 46 << 2026 << 1946;
        QTest::newRow("last of the years after") << 45 << 2026 << 2045;
        QTest::newRow("00 in 2026") << 0 << 2026 << 2000;
        QTest::newRow("this year") << 26 << 2026 << 2026;
        QTest::newRow("99 in 2081") << 99 << 2081 << 2099;
        // The window follows the year and not the century: in 2081 it runs from 2001 to 2100, so
        // 00 falls on its last year and 01 on its first.
        QTest::newRow("00 in 2081") << 0 << 2081 << 2100;
        QTest::newRow("01 in 2081") << 1 << 2081 << 2001;
    }
    void twoDigitYears()
    {
        QFETCH(int, twoDigits);
        QFETCH(int, thisYear);
        // QTEST fetches the expected value from the column named here, so that column needs no
        // QFETCH.
        QTEST(centuryOfTwoDigitYear(twoDigits, thisYear), "year");
    }
    // The window moves with the clock.
    void twoDigitYearFollowsToday()
    {
        const int thisYear = QDate::currentDate().year();
        const QLocale de("de_DE");
        // The year is padded to two digits, as one digit would be refused. If the date is refused
        // anyway, the empty text becomes 0 and the comparison fails with a readable message.
        const auto yearStored = [&](int year) {
            const QString typed = u"1.1.%1"_s.arg(year % 100, 2, 10, QLatin1Char('0'));
            return tovaro::storedValue(typed, SaveAs::Date, de).value_or(QVariant()).toString().left(4).toInt();
        };
        // These are the two edges of the window: in 2026, 45 is read as 2045 and 46 as 1946.
        QCOMPARE(yearStored(thisYear + 19), thisYear + 19);
        QCOMPARE(yearStored(thisYear + 20), thisYear - 80);
    }

    // What the save must not drop silently.
    void unreadableTexts_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<SaveAs>("saveAs");
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("empty date") << "" << SaveAs::Date << false;
        // A no-break space counts as blank too, so a box that looks empty raises no complaint.
        QTest::newRow("blank date") << "  \u00a0" << SaveAs::Date << false;
        QTest::newRow("pending marker") << "  Pending Completion" << SaveAs::Date << false;
        QTest::newRow("no date") << "31/31/2001" << SaveAs::Date << true;
        QTest::newRow("a date") << "1/5/2005" << SaveAs::Date << false;
        QTest::newRow("letters for a number") << "12a" << SaveAs::Int16 << true;
        // All digits are valid here, but 40000 is above 32767; a number that does not fit is
        // reported just like letters.
        QTest::newRow("number out of range") << "40000" << SaveAs::Int16 << true;
        QTest::newRow("empty number") << "" << SaveAs::Int16 << false;
        QTest::newRow("bad amount") << "1.23456" << SaveAs::Currency << true;
        QTest::newRow("empty amount") << "" << SaveAs::Currency << false;
        QTest::newRow("text never is") << "" << SaveAs::ProperCase << false;
        // A field that is never written has nothing to lose, so even text that is no number is not
        // reported.
        QTest::newRow("not written") << "12x" << SaveAs::NotWritten << false;
        // clang-format on
    }
    void unreadableTexts()
    {
        QFETCH(QString, text);
        QFETCH(SaveAs, saveAs);
        QFETCH(bool, unreadable);
        const TypedValue typed = readTyped(text, saveAs, QLocale("en_US"));
        QCOMPARE(typed.unreadable, unreadable);
        // Only this direction is checked. Readable rows differ: an empty date has no value, while
        // 1/5/2005 has one.
        if (unreadable)
            QVERIFY(!typed.value);
    }

    // A record saved again without an edit must keep its data.
    void shownTextReadsBack_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<SaveAs>("saveAs");
        QTest::addColumn<ColumnType>("type");
        // The locales cover the three date orders, several separators, 12-hour and 24-hour clocks
        // and both decimal marks.
        for (const char *locale : {"en_US", "de_DE", "en_GB", "fr_FR", "ko_KR", "hu_HU", "ja_JP", "ar_EG"}) {
            // The return type is spelled out because a lambda would otherwise return a copy, and
            // the values must be streamed into the row that Qt Test keeps. The name joins locale
            // and case, as in "de_DE currency", so a failure tells which locale broke.
            auto row = [locale](const char *what) -> QTestData & { return QTest::addRow("%s %s", locale, what); };
            row("2005") << QString::fromLatin1(locale) << QVariant("2005-01-05 00:00:00") << SaveAs::Date
                        << ColumnType::DateTime;
            // This fails if the year is shown with two digits, because 05 would be read back as
            // 2005.
            row("1905") << QString::fromLatin1(locale) << QVariant("1905-01-05 00:00:00") << SaveAs::Date
                        << ColumnType::DateTime;
            row("afternoon") << QString::fromLatin1(locale) << QVariant("2005-12-31 23:59:58") << SaveAs::Date
                             << ColumnType::DateTime;
            // One second past midnight must not pass for a date without a time. On a 12-hour clock
            // it shows as 12, which has to come back as hour 0.
            row("morning") << QString::fromLatin1(locale) << QVariant("2005-12-31 00:00:01") << SaveAs::Date
                           << ColumnType::DateTime;
            // The amount is -2500.5001, which uses the sign, the decimal mark and all four
            // decimals.
            row("currency") << QString::fromLatin1(locale) << currency(-25005001) << SaveAs::Currency
                            << ColumnType::Currency;
        }
    }
    void shownTextReadsBack()
    {
        QFETCH(QString, locale);
        QFETCH(QVariant, stored);
        QFETCH(SaveAs, saveAs);
        QFETCH(ColumnType, type);
        const QString shown = tovaro::shownText(stored, type, QLocale(locale));
        const std::optional<QVariant> back = tovaro::storedValue(shown, saveAs, QLocale(locale));
        // The message gives the text that could not be read, and the check has to come before the
        // value is dereferenced.
        QVERIFY2(back.has_value(), qPrintable(shown));
        QCOMPARE(*back, stored);
    }

    // In 2018 São Paulo's clocks went from midnight straight to 1:00 on
    // 4 November; CTest runs this test in that time zone.
    void clockChangeAtMidnightKeepsTheDate()
    {
        const QDateTime inTheGap(QDate(2018, 11, 4), QTime(0, 0));
        // Where midnight is missing, the QDateTime is either invalid or moved to another time. If
        // it is valid and still at midnight, the process runs in another zone and the test would
        // prove nothing.
        if (inTheGap.isValid() && inTheGap.time() == QTime(0, 0))
            QSKIP("Needs TZ=America/Sao_Paulo");
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(tovaro::storedValue("11/4/2018", SaveAs::Date, us), std::optional<QVariant>("2018-11-04 00:00:00"));
        // Half past midnight lies in the gap as well. Going through local time would lose or shift
        // it, so date and time have to be handled without a zone.
        QCOMPARE(tovaro::storedValue("11/4/2018 0:30", SaveAs::Date, us),
                 std::optional<QVariant>("2018-11-04 00:30:00"));
        // Midnight in the gap must still be recognised as midnight, or a time would appear that
        // nobody entered.
        QCOMPARE(tovaro::shownText("2018-11-04 00:00:00", ColumnType::DateTime, us), u"11/4/2018"_s);
        QCOMPARE(tovaro::shownText("2018-11-04 00:30:00", ColumnType::DateTime, us), u"11/4/2018 12:30:00 AM"_s);
    }

    void rowOrder_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("Person") << "Person"
                                << QStringList{"First Name", "Middle", "Last Name", "Job Title", "Alias\\Email",
                                               "Birthday", "Phone 1", "Phone 2"};
        QTest::newRow("Place") << "Place"
                               << QStringList{"Name", "Street", "City", "State", "Zip", "GPS", "Voice #", "Fax #",
                                              "Data #", "Other #"};
        QTest::newRow("Item") << "Item"
                              << QStringList{"Name", "Serial #", "Date", "Warranty Mon", "Cost", "GPS Location"};
        QTest::newRow("Action") << "Action"
                                << QStringList{"Name", "Tracking #", "Priority", "Started", "Completed Est",
                                               "Completed Act"};
        // clang-format on
    }
    void rowOrder()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, labels);
        QStringList actual;
        // The labels are gathered in table order and compared as one list, so a swapped, missing
        // or extra row fails.
        for (const FieldSpec &field : kindFields(kind).fields) {
            actual << field.label;
            QVERIFY2(field.lookup, qPrintable(field.box));
        }
        QCOMPARE(actual, labels);
        QVERIFY(!fieldByBox(kind == "Action" ? "Person" : kind, "txtRecordID"));
    }

    // Typing is limited to what the column can hold, and each field's
    // conversion gives its column's type.
    void fieldsFitTheirColumns()
    {
        int fields = 0;
        for (const QString kind : {"Person", "Place", "Item", "Action"}) {
            const TableDef *table = findTable(kind);
            QVERIFY(table);
            for (const FieldSpec &field : kindFields(kind).fields) {
                const auto column = std::find_if(table->columns.begin(), table->columns.end(),
                                                 [&](const ColumnDef &c) { return c.name == field.column; });
                // This has to come before the switch, which dereferences the iterator; a misspelt
                // column name would otherwise read past the end.
                QVERIFY2(column != table->columns.end(), qPrintable(field.column));
                // There is no default case, so a SaveAs value added later goes unchecked here
                // until it gets a case of its own.
                switch (field.saveAs) {
                case SaveAs::ProperCase:
                case SaveAs::AsTyped:
                case SaveAs::UpperCase:
                    QCOMPARE(column->type, ColumnType::Text);
                    // A limit of zero or less would mean that no limit was set, and one above the
                    // column size would let in text that does not fit.
                    QVERIFY2(field.maxLength > 0 && field.maxLength <= column->size, qPrintable(field.box));
                    break;
                case SaveAs::Date:
                    QCOMPARE(column->type, ColumnType::DateTime);
                    break;
                case SaveAs::Int16:
                    QCOMPARE(column->type, ColumnType::Integer);
                    // Four digits, or a minus sign and three.
                    QVERIFY(field.maxLength > 0 && field.maxLength <= 5);
                    break;
                case SaveAs::Currency:
                    QCOMPARE(column->type, ColumnType::Currency);
                    // Length alone does not keep an amount in range: 1000000000000000 has 16
                    // characters and is still refused when read.
                    QVERIFY(field.maxLength > 0 && field.maxLength <= 16);
                    break;
                case SaveAs::NotWritten:
                    QCOMPARE(column->type, ColumnType::Counter);
                    break;
                }
                ++fields;
            }
        }
        // The total guards against a list that comes back empty, for which the loop would pass
        // without checking anything. The terms follow the order of the kinds, with 30 fields in
        // all.
        QCOMPARE(fields, 8 + 10 + 6 + 6);
        // A name without field rows gives an empty list, so callers can loop over it without a
        // special case.
        QVERIFY(kindFields("Search").fields.isEmpty());
    }

    void shownFieldTextUpperCasesState()
    {
        const FieldSpec *state = fieldByBox("Place", "txtState");
        QVERIFY(state);
        // The column may hold small letters from elsewhere, so upper case is applied when showing
        // and not just when saving.
        QCOMPARE(shownFieldText("Place", *state, QVariant("oh")), u"OH"_s);
        const FieldSpec *cost = fieldByBox("Item", "txtCost");
        // The type comes from the field's column and not from the variant, which is a bare qint64;
        // taken as a plain number it would show as 25005000.
        QCOMPARE(shownFieldText("Item", *cost, currency(25005000), QLocale("en_US")), u"2500.5"_s);
    }
};

QTEST_GUILESS_MAIN(TestFieldText)
#include "test_field_text.moc"
