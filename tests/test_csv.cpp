/*
 * Runs CSV bytes through readCsv and rows through writeCsv and checks the fields, line numbers,
 * separator, encoding flag and error that result. Each slot with a matching _data slot runs once
 * per data row, and fieldsOf and linesOf split a read result into two plain lists, so that a
 * failure shows whether the text or the line count is off. The round trip feeds the writer's
 * output back to the reader and then to Python's csv module, which shows that the two halves do
 * not merely agree with each other.
 */
#include "exchange/Csv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tovaro;
using namespace Qt::StringLiterals;

using Rows = QList<QStringList>;
using Lines = QList<int>;

namespace {

// Takes the rows even when the result carries an error, which is how unclosedQuote checks that the
// rows before the broken one survive.
Rows fieldsOf(const CsvReadResult &result)
{
    Rows rows;
    for (const CsvRow &row : result.rows)
        rows.append(row.fields);
    return rows;
}

Lines linesOf(const CsvReadResult &result)
{
    Lines lines;
    for (const CsvRow &row : result.rows)
        lines.append(row.line);
    return lines;
}

} // namespace

class TestCsv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<Lines>("lines");
        QTest::newRow("comma, LF") << "a,b\nc,d\n"_ba << QChar(u',') << Rows{{"a", "b"}, {"c", "d"}} << Lines{1, 2};
        QTest::newRow("semicolon detected") << "a;b;c,d\n1;2\n"_ba << QChar(u';') << Rows{{"a", "b", "c,d"}, {"1", "2"}} << Lines{1, 2};
        // One semicolon against one comma in the first row: a tie goes to the comma.
        QTest::newRow("tie is comma") << "a;b,c\n"_ba << QChar(u',') << Rows{{"a;b", "c"}} << Lines{1};
        QTest::newRow("quoted separators do not count") << "\"a;b;c\",d\n"_ba << QChar(u',') << Rows{{"a;b;c", "d"}} << Lines{1};
        QTest::newRow("sep=; line") << "sep=;\na,b;c\n"_ba << QChar(u';') << Rows{{"a,b", "c"}} << Lines{2};
        QTest::newRow("sep=, line over semicolons") << "SEP=,\r\na;b;c,d\r\n"_ba << QChar(u',') << Rows{{"a;b;c", "d"}} << Lines{2};
        QTest::newRow("sep line alone") << "sep=;"_ba << QChar(u';') << Rows{} << Lines{};
        QTest::newRow("CRLF, no final line end") << "a,b\r\nc,d"_ba << QChar(u',') << Rows{{"a", "b"}, {"c", "d"}} << Lines{1, 2};
        QTest::newRow("CR") << "a\rb\r"_ba << QChar(u',') << Rows{{"a"}, {"b"}} << Lines{1, 2};
        QTest::newRow("empty lines are no rows") << "\r\n\na\n\r\rb\n\n"_ba << QChar(u',') << Rows{{"a"}, {"b"}} << Lines{3, 6};
        QTest::newRow("empty fields") << ",,\n"_ba << QChar(u',') << Rows{{"", "", ""}} << Lines{1};
        QTest::newRow("doubled quotes") << "\"say \"\"hi\"\"\",\"\"\n"_ba << QChar(u',') << Rows{{"say \"hi\"", ""}} << Lines{1};
        QTest::newRow("line breaks inside quotes") << "\"a\r\nb\nc\rd\",e\nf\n"_ba << QChar(u',') << Rows{{"a\r\nb\nc\rd", "e"}, {"f"}} << Lines{1, 5};
        // A quote inside an unquoted field is ordinary text, and text after a closing quote is
        // joined to the field: "d"e reads as de.
        QTest::newRow("stray quote kept") << "ab\"c,\"d\"e\n"_ba << QChar(u',') << Rows{{"ab\"c", "de"}} << Lines{1};
        QTest::newRow("spaces kept") << " a , b \n"_ba << QChar(u',') << Rows{{" a ", " b "}} << Lines{1};
        QTest::newRow("nothing") << ""_ba << QChar(u',') << Rows{} << Lines{};
        // clang-format on
    }
    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QChar, separator);
        QFETCH(Rows, rows);
        QFETCH(Lines, lines);
        const CsvReadResult result = readCsv(bytes);
        QVERIFY(!result.error);
        QCOMPARE(result.separator, separator);
        QCOMPARE(fieldsOf(result), rows);
        QCOMPARE(linesOf(result), lines);
    }

    void encoding_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("windows1252");
        QTest::addColumn<Rows>("rows");
        QTest::newRow("UTF-8") << "Zoë,€\n"_ba << false << Rows{{u"Zoë"_s, u"€"_s}};
        QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBFZo\xC3\xAB,x\n"_ba << false << Rows{{u"Zoë"_s, u"x"_s}};
        QTest::newRow("BOM before sep line") << "\xEF\xBB\xBFsep=;\na;b\n"_ba << false << Rows{{u"a"_s, u"b"_s}};
        QTest::newRow("Windows-1252") << "Zo\xEB;\x80\x96\n"_ba << true << Rows{{u"Zoë"_s, u"€–"_s}};
        // The BOM is dropped even though the bytes after it are not valid UTF-8 and so fall back
        // to Windows-1252.
        QTest::newRow("Windows-1252 with BOM") << "\xEF\xBB\xBF\xE9t\xE9\n"_ba << true << Rows{{u"été"_s}};
        // C0 AF is a two-byte form of "/" that UTF-8 forbids. A lenient decoder would accept it,
        // so this row and the next two hold the reader to strict checking before it chooses the
        // encoding.
        QTest::newRow("overlong UTF-8") << "\xC0\xAF"_ba << true << Rows{{u"\u00C0\u00AF"_s}};
        QTest::newRow("UTF-8 of a surrogate") << "\xED\xA0\x80"_ba << true << Rows{{u"\u00ED\u00A0\u20AC"_s}};
        QTest::newRow("truncated UTF-8") << "ab\xC3"_ba << true << Rows{{u"ab\u00C3"_s}};
        // clang-format on
    }
    void encoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, windows1252);
        QFETCH(Rows, rows);
        const CsvReadResult result = readCsv(bytes);
        QVERIFY(!result.error);
        QCOMPARE(result.windows1252, windows1252);
        QCOMPARE(fieldsOf(result), rows);
    }

    void unclosedQuote_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("line");
        QTest::newRow("first field") << "\"abc\n"_ba << Rows{} << 1;
        QTest::newRow("after rows") << "a,b\r\nc,d\r\ne,\"f\r\ng\r\nh"_ba << Rows{{"a", "b"}, {"c", "d"}} << 3;
        QTest::newRow("after a quoted line break") << "\"x\ny\",z\n\"open"_ba << Rows{{"x\ny", "z"}} << 3;
        QTest::newRow("lone quote at the end") << "a\n\""_ba << Rows{{"a"}} << 2;
        // clang-format on
    }
    void unclosedQuote()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Rows, rows);
        QFETCH(int, line);
        const CsvReadResult result = readCsv(bytes);
        QVERIFY(result.error);
        QCOMPARE(result.error->line, line);
        QVERIFY(!result.error->message.isEmpty());
        QCOMPARE(fieldsOf(result), rows);
    }

    void write()
    {
        const QByteArray bytes =
            writeCsv({{u"a"_s, u"b c"_s, u""_s}, {u"x,y"_s, u"say \"hi\""_s, u" lead"_s, u"trail "_s}});
        // Quotes go around fields with a comma, a quote, or a space at either end. An inner space
        // or an empty field among others needs none.
        QCOMPARE(bytes, "\xEF\xBB\xBF"
                        "a,b c,\r\n\"x,y\",\"say \"\"hi\"\"\",\" lead\",\"trail \"\r\n"_ba);
    }

    void roundTrip_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::newRow("awkward fields") << Rows{
            {u"Name"_s, u"Note"_s, u"Empty"_s},
            {u"Zoë Ünal"_s, u"line one\r\nline two\nthree\rfour"_s, u""_s},
            {u"\"\""_s, u"a,b;c"_s, u"  "_s},
            {u"€ – 日本"_s, u"\"quoted\""_s, u"tab\there"_s},
        };
        // Written bare, the middle row would be an empty line, which the reader does not count as
        // a row.
        QTest::newRow("a single empty field") << Rows{{u"a"_s}, {u""_s}, {u"b"_s}};
        QTest::newRow("first row like a sep line") << Rows{{u"sep=;"_s}, {u"a;b"_s}};
        // A bare a;b in the first row would make the semicolon win the detection. The separator
        // check in roundTrip fails if the writer leaves it unquoted.
        QTest::newRow("first row holds a semicolon") << Rows{{u"a;b"_s}, {u"c"_s, u"d"_s}};
    }
    void roundTrip()
    {
        QFETCH(Rows, rows);
        const QByteArray bytes = writeCsv(rows);
        const CsvReadResult result = readCsv(bytes);
        QVERIFY(!result.error);
        QVERIFY(!result.windows1252);
        QCOMPARE(result.separator, u',');
        QCOMPARE(fieldsOf(result), rows);

        // An independent reader agrees, when one is at hand.
        const QString python = QStandardPaths::findExecutable(u"python3"_s);
        // The skip comes after the checks of our own reader, so those count even without Python.
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(u"rows.csv"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the buffered bytes, which must be on disk before Python opens the file.
        file.close();
        QProcess process;
        // newline='' keeps Python from changing line ends inside fields, utf-8-sig drops the BOM,
        // and ASCII-only JSON makes the pipe independent of the locale's encoding.
        process.start(python, {u"-c"_s,
                               u"import csv, json, sys\n"
                               "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                               "    json.dump(list(csv.reader(f)), sys.stdout, ensure_ascii=True)\n"_s,
                               file.fileName()});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray out = process.readAllStandardOutput();
        Rows pythonRows;
        QJsonParseError error;
        const QJsonArray array = QJsonDocument::fromJson(out, &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);
        for (const QJsonValue &row : array) {
            QStringList fields;
            for (const QJsonValue &field : row.toArray())
                fields.append(field.toString());
            pythonRows.append(fields);
        }
        QCOMPARE(pythonRows, rows);
    }

    void hostile()
    {
        // Garbage: every byte value, over and over; it reads as Windows-1252.
        QByteArray garbage;
        // 131 is odd, so 256 steps in a row give each byte value once; 64 K steps repeat that 256
        // times.
        for (int i = 0; i < 64 * 1024; ++i)
            garbage.append(char((i * 131 + 7) % 256));
        const CsvReadResult fromGarbage = readCsv(garbage);
        QVERIFY(fromGarbage.windows1252);

        // A 2 MB field, quoted with quotes and line breaks in it, then one unquoted.
        const qsizetype size = 2 * 1024 * 1024;
        QByteArray big = "\"";
        // Each 5-byte piece reads as 4 characters (a, b, one quote, a line feed), so size / 4 =
        // 524288 pieces make a field of 2097152 characters.
        for (qsizetype i = 0; i < size / 4; ++i)
            big.append("ab\"\"\n", 5);
        big.append("\",");
        big.append(QByteArray(size, 'x'));
        big.append("\nlast\n");
        const CsvReadResult fromBig = readCsv(big);
        QVERIFY(!fromBig.error);
        QCOMPARE(fromBig.rows.size(), 2);
        QCOMPARE(fromBig.rows[0].fields[0].size(), size / 4 * 4);
        QCOMPARE(fromBig.rows[0].fields[1].size(), size);
        QCOMPARE(fromBig.rows[1].line, int(size / 4) + 2);

        // Many short rows.
        QByteArray many;
        for (int i = 0; i < 200000; ++i)
            many.append("1;2\n");
        const CsvReadResult fromMany = readCsv(many);
        QCOMPARE(fromMany.rows.size(), 200000);
        QCOMPARE(fromMany.rows.back().line, 200000);
        QCOMPARE(fromMany.separator, u';');
    }
};

QTEST_GUILESS_MAIN(TestCsv)
#include "test_csv.moc"
