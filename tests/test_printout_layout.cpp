/*
 * Checks the text printouts line by line: the wrapping and padding helpers, the page of one
 * record, the header block and rows of a list, and a whole list with its caption. Each test stores
 * its rows through insert in a new temporary database, turns kind and number into a reference with
 * rec, and compares the lines that come back. Expected texts are mostly written out by hand, but
 * listPrintout builds its own from PrintRecordListLines. When that one fails together with
 * listHeading or listRow, look at those two first.
 */
#include "TempDatabase.h"

#include "browse/SearchEntries.h"
#include "data/Database.h"
#include "data/DbError.h"
#include "data/Schema.h"
#include "print/ListPrintout.h"
#include "print/RecordPrintout.h"
#include "print/TextLayout.h"

#include <QLocale>
#include <QTest>

#include <memory>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

QString spaces(int n)
{
    return QString(n, u' ');
}

// text filled with spaces to width, written out here rather than by PadRight.
QString col(const QString &text, int width)
{
    // A text longer than width gives a negative count, for which QString makes an empty string, so
    // the text comes back uncut. Only PadRight cuts.
    return text + spaces(width - int(text.size()));
}

const QString RecordRule(80, u'_');
const QString ListRule(134, u'_');

// The block has eight lines, with the column headings at index 6, where other tests pick them out.
QStringList listHeader(const QString &kind, const QString &headings)
{
    return {ListRule, {}, {}, spaces(54) + u"Records of type "_s + kind, ListRule, {}, headings, ListRule};
}

} // namespace

Q_DECLARE_METATYPE(tovaro::SearchEntry)

class TestPrintoutLayout : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<fixture::TempDatabase> m_temp;

    Database &db() { return m_temp->db(); }

    // Columns, marks and values are gathered in one pass, so they match by position although a
    // hash has no fixed order. Columns not named keep the default of the table.
    void insert(const QString &kind, const QVariantHash &values)
    {
        QStringList columns, marks;
        QVariantList params;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            columns << it.key();
            marks << u"?"_s;
            params << it.value();
        }
        db().execute(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(kind, columns.join(u','), marks.join(u',')), params);
    }

    // A reference as a window holds it, parsed where it enters.
    static RecordRef rec(const QString &kind, const QString &id) { return parseRecordRef(kind, id).value(); }

    // Kind and id must parse as a record reference, or value() in rec throws.
    QStringList record(const QString &kind, int id)
    {
        return RecordPrintoutLines(db(), rec(kind, QString::number(id)));
    }

private Q_SLOTS:
    void init()
    {
        m_temp = std::make_unique<fixture::TempDatabase>();
        // The expected dates are in British order, day first. The default locale holds for the
        // whole process, so cleanup sets it to C again.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

    void cleanup()
    {
        m_temp.reset();
        QLocale::setDefault(QLocale::c());
    }

    // Each line put out ends with a line feed, the last one included, while an empty text gives no
    // line at all.
    void wrapText_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("wrapped");

        const QString eighty = QString(80, u'x');
        // 59 letters, a space and 21 letters make 81 characters, one more than fits, with the
        // space as the 60th.
        const QString spaceAt60 = QString(59, u'a') + u' ' + QString(21, u'b');

        QTest::newRow("empty") << QString() << 80 << QString();
        QTest::newRow("short") << u"abc"_s << 80 << u"abc\n"_s;
        QTest::newRow("exactly the width") << eighty << 80 << eighty + u'\n';
        QTest::newRow("81 with a space at 60")
            << spaceAt60 << 80 << QString(59, u'a') + u'\n' + QString(21, u'b') + u'\n';
        // The CR counts as an ordinary character of its line. The page of a record drops it later,
        // as description() shows.
        QTest::newRow("CR LF keeps the CR") << u"one\r\ntwo"_s << 80 << u"one\r\ntwo\n"_s;
        // The feed in the text ends "abc", and the empty rest after it still gives a line of its
        // own.
        QTest::newRow("last line feed stays") << u"abc\n"_s << 80 << u"abc\n\n"_s;
        // The feed ends "ab" first. The rest, "cdef gh", has 7 characters for a width of 6 and
        // breaks at its space.
        QTest::newRow("line feed before a space") << u"ab\ncdef gh"_s << 6 << u"ab\ncdef\ngh\n"_s;
        // Only the first 3 characters are searched for a space. In "a b c d" that finds the one
        // after "a", not the one just behind "a b". Then "b c d" breaks after "b", and "c d" fits
        // as it is.
        QTest::newRow("last space in reach") << u"a b c d"_s << 3 << u"a\nb\nc d\n"_s;
        // "abcd" has no space in reach and is cut at 4. The rest, " efgh", begins with its only
        // space in reach, so the break there leaves an empty line.
        QTest::newRow("space first in reach") << u"abcd efgh"_s << 4 << u"abcd\n\nefgh\n"_s;
        QTest::newRow("long word cut at width") << u"abcdefghij"_s << 4 << u"abcd\nefgh\nij\n"_s;
        // After two cuts the rest is " ij", which fits in 4 and is not broken again, so it keeps
        // its leading space.
        QTest::newRow("long word, then a word") << u"abcdefgh ij"_s << 4 << u"abcd\nefgh\n ij\n"_s;
        // Each of these letters takes two UTF-16 units in a QString. The width counts letters, so
        // two fit in 2, and no pair is split.
        QTest::newRow("letters outside the BMP stay whole") << u"😀😀😀"_s << 2 << u"😀😀\n😀\n"_s;
        QTest::newRow("width 0 counts as 1") << u"ab"_s << 0 << u"a\nb\n"_s;
        // clang-format on
    }

    void wrapText()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, wrapped);
        QCOMPARE(WrapText(text, qint16(width)), wrapped);
    }

    // take limits how many characters of the text are used, and width sets the length of the
    // result; the smaller of the two decides where the text is cut.
    void padRight_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("take");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("padded");

        QTest::newRow("filled") << u"Ann"_s << 5 << 8 << u"Ann     "_s;
        QTest::newRow("cut to take") << u"Warranty"_s << 4 << 6 << u"Warr  "_s;
        QTest::newRow("take equals width") << u"Person Name is long"_s << 6 << 6 << u"Person"_s;
        QTest::newRow("take beyond width") << u"abcdef"_s << 10 << 4 << u"abcd"_s;
        QTest::newRow("empty text") << QString() << 3 << 3 << u"   "_s;
        QTest::newRow("width 0") << u"abc"_s << 3 << 0 << QString();
        // A negative take counts as 0 and leaves only the filling.
        QTest::newRow("negative take") << u"abc"_s << -1 << 3 << u"   "_s;
        // Two letters and one space make a width of 3, although the string holds five UTF-16
        // units.
        QTest::newRow("letters outside the BMP count once") << u"😀😀😀"_s << 2 << 3 << u"😀😀 "_s;
        // clang-format on
    }

    void padRight()
    {
        QFETCH(QString, text);
        QFETCH(int, take);
        QFETCH(int, width);
        QFETCH(QString, padded);
        QCOMPARE(PadRight(text, qint16(take), qint16(width)), padded);
    }

    // The line numbers count from 1, as on paper; recordLine subtracts one to get the index.
    void recordLine_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantHash>("row");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text");

        const QVariantHash annLee { { u"RecordID"_s, 7 }, { u"FirstName"_s, u"Ann"_s }, { u"MiddleName"_s, u"Beth"_s },
            { u"LastName"_s, u"Lee"_s }, { u"DateOfBirth"_s, u"1990-05-17 00:00:00"_s } };
        QTest::newRow("header kind") << u"Person"_s << annLee << 3 << spaces(35) + u"Person Record"_s;
        // Ann Beth Lee is stored, but the name line joins only first and last name.
        QTest::newRow("person name, no middle name") << u"Person"_s << annLee << 6 << u"Name:         Ann Lee"_s;
        // The space that joins the two names stays when the first is missing, so one more space
        // follows the label.
        QTest::newRow("empty first name")
            << u"Person"_s << QVariantHash { { u"RecordID"_s, 7 }, { u"LastName"_s, u"Lee"_s } } << 6
            << u"Name:         "_s + u" Lee"_s;
        // The midnight time in the stored value is not printed, unlike the 08:15:30 of the action
        // below.
        QTest::newRow("birthday, date alone") << u"Person"_s << annLee << 9 << u"Birthday:     17/05/1990"_s;
        QTest::newRow("empty column, label only") << u"Person"_s << annLee << 7 << u"Job Title:    "_s;
        QTest::newRow("action tracking number")
            << u"Action"_s << QVariantHash { { u"RecordID"_s, 42 }, { u"Name"_s, u"Call"_s } } << 7
            << u"Tracking Number:     42"_s;
        QTest::newRow("date with its time")
            << u"Action"_s << QVariantHash { { u"RecordID"_s, 42 }, { u"DateStarted"_s, u"2026-12-20 08:15:30"_s } }
            << 9 << u"Date Start:          20/12/2026 08:15:30"_s;
        // Cost is stored as a whole number in ten-thousandths: 12345000 stands for 1234.5, which
        // is printed without trailing zeros.
        const QVariantHash drill { { u"RecordID"_s, 5 }, { u"Name"_s, u"Drill"_s }, { u"WarrantyDuration"_s, 24 },
            { u"Cost"_s, 12345000 } };
        QTest::newRow("number plain") << u"Item"_s << drill << 9 << u"Warranty (Months): 24"_s;
        QTest::newRow("cost without currency sign") << u"Item"_s << drill << 10 << u"Cost:              1234.5"_s;
        QTest::newRow("state shown in upper case")
            << u"Place"_s << QVariantHash { { u"RecordID"_s, 2 }, { u"State"_s, u"ny"_s } } << 9
            << u"State:        NY"_s;
        // clang-format on
    }

    void recordLine()
    {
        QFETCH(QString, kind);
        QFETCH(QVariantHash, row);
        QFETCH(int, line);
        QFETCH(QString, text);
        insert(kind, row);
        const QStringList lines = record(kind, row.value(u"RecordID"_s).toInt());
        // A page that is too short fails here rather than at the index below.
        QVERIFY(lines.size() >= line);
        QCOMPARE(lines.at(line - 1), text);
    }

    // Six field lines and six empty ones, or ten and two: the heading is on
    // line 18 for every kind.
    void recordStructure_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        // Labels are padded to one width for each kind: 14 characters for Person and Place, 19 for
        // Item and 21 for Action.
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("heading");

        QTest::newRow("Person") << u"Person"_s
                                << QStringList { u"Name:         "_s, u"Job Title:    "_s, u"Alias/EMail:  "_s,
                                       u"Birthday:     "_s, u"Phone1:       "_s, u"Phone2:       "_s }
                                << u"Description:  "_s;
        QTest::newRow("Place") << u"Place"_s
                               << QStringList { u"Name:         "_s, u"Street:       "_s, u"City:         "_s,
                                      u"State:        "_s, u"Zip Code:     "_s, u"GPS Location: "_s,
                                      u"VoiceNumber:  "_s, u"FaxNumber:    "_s, u"DataNumber:   "_s,
                                      u"OtherNumber:  "_s }
                               << u"Description:  "_s;
        // For Item and Action the description heading carries no trailing spaces, while for Person
        // and Place it is padded like the labels. The comparison is exact, so the difference
        // matters.
        QTest::newRow("Item") << u"Item"_s
                              << QStringList { u"Item Name:         "_s, u"Serial Number:     "_s,
                                     u"Date:              "_s, u"Warranty (Months): "_s, u"Cost:              "_s,
                                     u"GPS Location:      "_s }
                              << u"Description:"_s;
        QTest::newRow("Action") << u"Action"_s
                                << QStringList { u"Name:                "_s, u"Tracking Number:     "_s,
                                       u"Priority:            "_s, u"Date Start:          "_s,
                                       u"Completed Estimate:  "_s, u"Completed Actual:    "_s }
                                << u"Description:"_s;
        // clang-format on
    }

    void recordStructure()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, labels);
        QFETCH(QString, heading);
        insert(kind, {{u"RecordID"_s, 9}, {u"Description"_s, u"Hello"_s}});
        const QStringList lines = record(kind, 9);

        QCOMPARE(lines.mid(0, 5), (QStringList{RecordRule, {}, spaces(35) + kind + u" Record"_s, RecordRule, {}}));
        // Only the start is compared, since a value may follow the label, such as the tracking
        // number 9 of the action.
        for (int i = 0; i < labels.size(); ++i)
            QVERIFY2(lines.at(5 + i).startsWith(labels.at(i)), qPrintable(lines.at(5 + i)));
        // Field lines start at index 5 and the heading is at 17, which leaves twelve places. Six
        // labels leave indexes 11 to 16 empty, ten leave 15 and 16.
        for (int i = 5 + int(labels.size()); i < 17; ++i)
            QCOMPARE(lines.at(i), QString());
        QCOMPARE(lines.at(17), heading);
        // Comparing to the end of the list also shows that nothing follows the closing rule.
        QCOMPARE(lines.mid(18), (QStringList{{}, u"Hello"_s, {}, RecordRule}));
    }

    // A description with text is followed by one empty line. An empty or Null one gives that empty
    // line alone: QStringList{{}} holds one empty string and is not an empty list.
    void description_data()
    {
        QTest::addColumn<QVariant>("description");
        QTest::addColumn<QStringList>("printed"); // between the heading's blank line and the closing rule

        const QString eighty = QString(80, u'd');
        QTest::newRow("80 characters on one line") << QVariant(eighty) << QStringList{eighty, {}};
        QTest::newRow("81 with a space at 60") << QVariant(QString(59, u'a') + u' ' + QString(21, u'b'))
                                               << QStringList{QString(59, u'a'), QString(21, u'b'), {}};
        QTest::newRow("CR LF is one line break") << QVariant(u"one\r\ntwo"_s) << QStringList{u"one"_s, u"two"_s, {}};
        QTest::newRow("empty") << QVariant(u""_s) << QStringList{{}};
        QTest::newRow("null") << QVariant() << QStringList{{}};
    }

    void description()
    {
        QFETCH(QVariant, description);
        QFETCH(QStringList, printed);
        insert(u"Item"_s, {{u"RecordID"_s, 4}, {u"Description"_s, description}});
        const QStringList lines = record(u"Item"_s, 4);
        QCOMPARE(lines.at(17), u"Description:"_s);
        QCOMPARE(lines.at(18), QString());
        QCOMPARE(lines.mid(19), printed + QStringList{RecordRule});
    }

    // queries tells whether kind and number parse as a record reference. Number 99 does, though no
    // such person is stored; the other rows are turned down before any query.
    void recordWithoutRow_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("recordId");
        QTest::addColumn<bool>("queries");

        QTest::newRow("not stored") << u"Person"_s << u"99"_s << true;
        QTest::newRow("no record shown") << u"Person"_s << QString() << false;
        QTest::newRow("not a number") << u"Person"_s << u"1 OR 1=1"_s << false;
        QTest::newRow("signed") << u"Person"_s << u"-1"_s << false;
        // Person_Place is a table of the database, but it holds relations and is no kind of
        // record.
        QTest::newRow("not a record kind") << u"Person_Place"_s << u"1"_s << false;
        // clang-format on
    }

    void recordWithoutRow()
    {
        QFETCH(QString, kind);
        QFETCH(QString, recordId);
        QFETCH(bool, queries);
        // With one person stored, an empty result for 99 shows that the number was looked for, not
        // that the table was empty.
        insert(u"Person"_s, {{u"RecordID"_s, 1}, {u"LastName"_s, u"Lee"_s}});
        // Only what parses as a record reaches the database.
        const std::optional<RecordRef> ref = parseRecordRef(kind, recordId);
        QCOMPARE(ref.has_value(), queries);
        // Ends the test for this data row only; without a reference there is nothing to print.
        if (!ref)
            return;
        QCOMPARE(RecordPrintoutLines(db(), *ref), QStringList());
        QCOMPARE(PrintRecordListLines(db(), *ref), QStringList());

        // Without the tables every query fails.
        db().exec(u"PRAGMA foreign_keys = OFF; DROP TABLE Person; DROP TABLE Person_Place"_s);
        // A missing record gives an empty list, but a failed query throws, so a caller can tell
        // the two apart.
        QVERIFY_THROWS_EXCEPTION(DbError, RecordPrintoutLines(db(), *ref));
    }

    // The headings are put together column by column, so each width can be read here. For Person
    // 30 + 24 + 25 + 25 + 12 + 20 gives the 136 that listHeading checks.
    void listHeading_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("headings");

        QTest::newRow("Person") << u"Person"_s
                                << col(u"Person Name"_s, 30) + col(u"Job Title"_s, 24) + col(u"Phone1"_s, 25)
                + col(u"Phone2"_s, 25) + col(u"Birthday"_s, 12) + col(u"Alias/EMail"_s, 20);
        QTest::newRow("Place") << u"Place"_s
                               << col(u"Place Name"_s, 32) + col(u"Street"_s, 44) + col(u"City"_s, 17) + u"St  "_s
                + u"Zip    "_s + col(u"VoiceNumber"_s, 16) + col(u"FaxNumber"_s, 16);
        QTest::newRow("Item") << u"Item"_s
                              << col(u"Item Name"_s, 35) + col(u"Serial #"_s, 10) + col(u"Date"_s, 24) + u"Warr  "_s
                + col(u"Cost"_s, 20) + col(u"GPSLocation"_s, 30);
        QTest::newRow("Action") << u"Action"_s
                                << col(u"Action Name"_s, 31) + col(u"Tracking #"_s, 12) + u"P   "_s
                + col(u"Date Start"_s, 24) + col(u"Completed Estimate"_s, 24) + col(u"Completed Actual"_s, 24);
        // clang-format on
    }

    void listHeading()
    {
        QFETCH(QString, kind);
        QFETCH(QString, headings);
        // Number 0 stands for no record and asks for the header block instead of a row.
        const QStringList block = PrintRecordListLines(db(), rec(kind, u"0"_s));
        QCOMPARE(block, listHeader(kind, headings));
        const QHash<QString, int> widths{{u"Person"_s, 136}, {u"Place"_s, 136}, {u"Item"_s, 125}, {u"Action"_s, 119}};
        QCOMPARE(int(block.at(6).size()), widths.value(kind));
    }

    // from is the offset at which the comparison starts, the sum of the column widths before it.
    // The rest of the row is checked only by its total length.
    void listRow_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantHash>("row");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("text");

        // The full name has 31 characters, so its last letter is lost and the job title follows
        // without a gap.
        QTest::newRow("person name cut at 30")
            << u"Person"_s
            << QVariantHash { { u"RecordID"_s, 3 }, { u"FirstName"_s, u"Bartholomeusine"_s },
                   { u"LastName"_s, u"Montgomerysmith"_s }, { u"JobTitle"_s, u"Chef"_s } }
            << 0 << u"Bartholomeusine Montgomerysmit"_s + col(u"Chef"_s, 24);
        // The offset 104 is 30 + 24 + 25 + 25. Of 17/05/1990 the first 8 characters are kept and
        // filled to the column width of 12.
        QTest::newRow("birthday keeps 8 characters")
            << u"Person"_s
            << QVariantHash { { u"RecordID"_s, 3 }, { u"DateOfBirth"_s, u"1990-05-17 00:00:00"_s },
                   { u"Alias"_s, u"ann@example.org"_s } }
            << 104 << u"17/05/19    "_s + col(u"ann@example.org"_s, 20);
        // The name fills 35 characters here, not the 31 of its heading, and the number takes 8.
        // Both pairs come to 43, so the priority stands under its heading. Of 1234567 the first
        // six digits are printed.
        QTest::newRow("seven-digit tracking number")
            << u"Action"_s
            << QVariantHash { { u"RecordID"_s, 1234567 }, { u"Name"_s, u"Call"_s }, { u"Priority"_s, 3 } } << 0
            << col(u"Call"_s, 35) + u"123456  "_s + u"3   "_s;
        // The offset 76 is 32 for the name and 44 for the street. The zip code is cut to 5
        // characters in a column of 7.
        QTest::newRow("place state and zip") << u"Place"_s
                                             << QVariantHash { { u"RecordID"_s, 8 }, { u"City"_s, u"Springfield"_s },
                                                    { u"State"_s, u"il"_s }, { u"ZipCode"_s, u"627011234"_s } }
                                             << 76 << col(u"Springfield"_s, 17) + u"IL  "_s + u"62701  "_s;
        // The offset 69 is 35 + 10 + 24. The stored cost 995000 divided by 10000 gives 99.5.
        QTest::newRow("item cost plain") << u"Item"_s
                                         << QVariantHash { { u"RecordID"_s, 4 }, { u"WarrantyDuration"_s, 12 },
                                                { u"Cost"_s, 995000 } }
                                         << 69 << u"12    "_s + col(u"99.5"_s, 20);
        // clang-format on
    }

    void listRow()
    {
        QFETCH(QString, kind);
        QFETCH(QVariantHash, row);
        QFETCH(int, from);
        QFETCH(QString, text);
        insert(kind, row);
        const QStringList lines = PrintRecordListLines(db(), rec(kind, row.value(u"RecordID"_s).toString()));
        // A number other than 0 gives the row alone, without the header block.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().mid(from, text.size()), text);
        const QHash<QString, int> widths{{u"Person"_s, 136}, {u"Place"_s, 136}, {u"Item"_s, 125}, {u"Action"_s, 119}};
        // Trailing spaces count, so empty columns at the end must be filled as well.
        QCOMPARE(int(lines.first().size()), widths.value(kind));
    }

    // "Tracking #" ends where a six-digit number ends.
    void trackingHeadingAlignsWithNumbers()
    {
        insert(u"Action"_s, {{u"RecordID"_s, 123456}});
        const QString heading = PrintRecordListLines(db(), rec(u"Action"_s, u"0"_s)).at(6);
        const QString row = PrintRecordListLines(db(), rec(u"Action"_s, u"123456"_s)).first();
        // The heading starts at 31 and has 10 characters, the number starts at 35 and has 6, so
        // both end at 41.
        QCOMPARE(heading.indexOf(u"Tracking #"_s) + 10, row.indexOf(u"123456"_s) + 6);
    }

    void listPrintout_data()
    {
        QTest::addColumn<QList<SearchEntry>>("selected");
        QTest::addColumn<QStringList>("blocks"); // "H Kind" for a header block, "R id" for a row

        const SearchEntry ann{u"Person - Lee Ann"_s, 1}, home{u"Place - Home"_s, 2}, shed{u"Place - Shed"_s, 3};
        // The entry for the open actions carries 0 as item data, which is no record number.
        const SearchEntry call{u"Action - Call"_s, 5}, open{OpenActionsHeading, 0};
        QTest::newRow("Person before Place")
            << QList{ann, home, shed} << QStringList{u"H Person"_s, u"R 1"_s, u"H Place"_s, u"R 2"_s, u"R 3"_s};
        // The up entry gives neither a row nor a header block.
        QTest::newRow("selected .. is never printed") << QList{upEntry(), home} << QStringList{u"H Place"_s, u"R 2"_s};
        // The kind does not change between the two entries, yet the 0 prints the Action header a
        // second time.
        QTest::newRow("item data 0 prints the header block")
            << QList{call, open} << QStringList{u"H Action"_s, u"R 5"_s, u"H Action"_s};
        // The header block comes from the kind in the entry's text and is printed even though no
        // row follows.
        QTest::newRow("a deleted record prints no row")
            << QList{SearchEntry{u"Item - Gone"_s, 77}} << QStringList{u"H Item"_s};
        QTest::newRow("nothing selected") << QList<SearchEntry>{} << QStringList{};
    }

    void listPrintout()
    {
        QFETCH(QList<SearchEntry>, selected);
        QFETCH(QStringList, blocks);
        insert(u"Person"_s, {{u"RecordID"_s, 1}, {u"FirstName"_s, u"Ann"_s}, {u"LastName"_s, u"Lee"_s}});
        insert(u"Place"_s, {{u"RecordID"_s, 2}, {u"Name"_s, u"Home"_s}});
        insert(u"Place"_s, {{u"RecordID"_s, 3}, {u"Name"_s, u"Shed"_s}});
        insert(u"Action"_s, {{u"RecordID"_s, 5}, {u"Name"_s, u"Call"_s}});

        const QString caption = u"Relations to (Ann Lee)"_s;
        QStringList expected{spaces(50) + caption};
        QString kind;
        // Cuts "R 2" into its letter and the number 2. A row takes its kind from the last "H"
        // block, so each list of blocks has to begin with a header.
        for (const QString &block : blocks) {
            const QString what = block.mid(2);
            if (block.startsWith(u'H')) {
                kind = what;
                expected << PrintRecordListLines(db(), rec(kind, u"0"_s));
            } else {
                const QStringList row = PrintRecordListLines(db(), rec(kind, what));
                // Without this check a row missing from both sides would go unnoticed.
                QCOMPARE(row.size(), 1);
                expected << row;
            }
        }
        QCOMPARE(ListPrintoutLines(db(), caption, selected), expected);
    }

    // The rows show what is stored: the name from the table, not the entry's text.
    void listRowsComeFromTheTable()
    {
        insert(u"Place"_s, {{u"RecordID"_s, 2}, {u"Name"_s, u"Stored Name"_s}});
        const QStringList lines = ListPrintoutLines(db(), u"Places"_s, {SearchEntry{u"Place - Old Text"_s, 2}});
        // One caption line, eight lines of header block and one row.
        QCOMPARE(lines.size(), 1 + 8 + 1);
        QVERIFY(lines.last().startsWith(col(u"Stored Name"_s, 32)));
    }
};

QTEST_GUILESS_MAIN(TestPrintoutLayout)
#include "test_printout_layout.moc"
