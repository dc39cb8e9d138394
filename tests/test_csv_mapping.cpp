/*
 * Checks how CSV files become an ExchangeBatch of records and links, and how a batch becomes CSV
 * files again. Most slots build file bytes in memory, pass them through readFiles and compare the
 * records, the links (turned into sentences by describe) and the two report lists: skipped for
 * rows that were lost, notes for what was read with a remark. The writing slots start from a
 * hand-built batch, call csvFilesFromBatch and read its output back, some of them also with
 * Python. Links point at records by position in the batch, so the order in which records are added
 * matters throughout.
 */
#include "exchange/Csv.h"
#include "exchange/CsvMapping.h"
#include "exchange/Exchange.h"
#include "fields/Tables.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace tovaro;
using namespace Qt::StringLiterals;

using Rows = QList<QStringList>;
using Files = QList<std::pair<QString, QByteArray>>;

namespace {

// Takes the names from the program's own table in table order, so the tests follow a change of
// columns without an edit. The kind must have a table, since the pointer is used unchecked.
QStringList columnNames(RecordKind kind)
{
    QStringList names;
    for (const ColumnDef &column : findTable(kindName(kind))->columns)
        names << column.name;
    return names;
}

// The file of one kind with every column, the given fields in their columns.
QByteArray kindFile(RecordKind kind, const QMap<QString, QString> &fields, QChar separator = u',')
{
    const QStringList names = columnNames(kind);
    QStringList row;
    for (const QString &name : names) {
        // A column that is not given becomes an empty field, so the file still names it. A key in
        // fields that is no column of the kind is dropped silently, so a misspelt one shows up
        // only as a missing value.
        QString field = fields.value(name);
        // Quoting depends on the separator in use: 12,34 needs quotes in a comma file and none in
        // a semicolon file.
        if (field.contains(separator) || field.contains(u'"') || field.contains(u'\n'))
            field = u'"' + field.replace(u'"', u"\"\""_s) + u'"';
        row << field;
    }
    return (names.join(separator) + u"\r\n"_s + row.join(separator) + u"\r\n"_s).toUtf8();
}

// Keeps the order of the files, which sets the order of the records and of the report lines. An
// ExchangeError for a file that cannot be placed goes through to the caller.
ExchangeBatch readFiles(const Files &files)
{
    QList<NamedBytes> named;
    for (const auto &[name, bytes] : files)
        named << NamedBytes{name, bytes};
    return batchFromCsvFiles(named);
}

// Leaves out the reader's error and line numbers, so a file that breaks off shows here as missing
// rows.
Rows rowsOf(const QByteArray &bytes)
{
    Rows rows;
    for (const CsvRow &row : readCsv(bytes).rows)
        rows << row.fields;
    return rows;
}

// Names both ends by kind and number, for example "Person 1 child of Person 2". In a Child or
// Employee link, from is the child or employee and to is the parent or boss. Both ends must be
// valid positions in batch.records, so a link with an end outside the batch (to is -1) must not
// come here.
QString describe(const ExchangeBatch &batch, const ExchangeLink &link)
{
    const auto name = [&](int index) {
        const ExchangeRecord &record = batch.records.at(index);
        return u"%1 %2"_s.arg(kindName(record.kind)).arg(record.number);
    };
    switch (link.type) {
    case ExchangeLink::Type::Child:
        return name(link.from) + u" child of "_s + name(link.to);
    case ExchangeLink::Type::Employee:
        return name(link.from) + u" employee of "_s + name(link.to);
    // Plain leaves the switch for the last return. With no default, a compiler can warn when a new
    // link type is not handled.
    case ExchangeLink::Type::Plain:
        break;
    }
    return name(link.from) + u" - "_s + name(link.to) + u": "_s + link.relation;
}

// Keeps the batch's order, so comparing two of these lists checks the order of the links as well.
QStringList describeLinks(const ExchangeBatch &batch)
{
    QStringList links;
    for (const ExchangeLink &link : batch.links)
        links << describe(batch, link);
    return links;
}

// Gives an empty string when the file is not found, which corpus checks before it reads.
QString fileNamed(const QString &name)
{
    return QFINDTESTDATA(u"data/csv/"_s + name);
}

// A file that does not open gives empty bytes. The import refuses an empty file, so the test still
// fails instead of passing on no data.
QByteArray contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A record is listed unless the test says otherwise. Unlisted ones stand for records that the
// batch knows but the export must leave out.
ExchangeRecord record(RecordKind kind, qint32 number, const QVariantMap &values, bool listed = true)
{
    ExchangeRecord record;
    record.kind = kind;
    record.number = number;
    record.values = values;
    record.listed = listed;
    return record;
}

// from and to are positions in the batch's records, not record numbers. The relation text is left
// empty for Child and Employee, where the type already says it.
ExchangeLink link(int from, int to, ExchangeLink::Type type, const QString &relation = {})
{
    ExchangeLink link;
    link.from = from;
    link.to = to;
    link.type = type;
    link.relation = relation;
    return link;
}

// Every column of every kind filled with what a file finds hard to carry.
ExchangeBatch awkwardBatch()
{
    // The records are added in kind order (Person, Place, Item, Action), the order the files are
    // written and read back in, because roundTrip compares them by position. Within a kind they
    // need not be sorted: Person 7 comes before Person 3.
    ExchangeBatch batch;
    // CRLF, bare LF, an empty line, leading spaces, quotes, both separators and a letter beyond
    // the BMP in one text: each has to come back exactly, since roundTrip compares whole values.
    const QString note = u"Line one, with a comma\r\nLine \"two\"; and a semicolon\n\n  indented 😀"_s;
    batch.records << record(RecordKind::Person, 7,
                            {{u"FirstName"_s, u"Zoë"_s},
                             {u"MiddleName"_s, u""_s},
                             {u"LastName"_s, u"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"_s},
                             {u"JobTitle"_s, u" leading and trailing "_s},
                             {u"Alias"_s, u"zoe@example.org"_s},
                             {u"DateOfBirth"_s, u"1980-02-29 00:00:00"_s},
                             {u"Phone1"_s, u"(555) 123-4567"_s},
                             {u"Phone2"_s, u"sep=;"_s},
                             {u"Description"_s, note}});
    // The picture's name is held beside the values, not among them, though the file has a Picture
    // column for it.
    batch.records.back().pictureName = u"\\zoe.jpg"_s;
    // No DateOfBirth key here: an empty date field reads back as Null with no key, while an empty
    // text field reads back as an empty string. So empty texts are spelled out and missing dates
    // and numbers are left out, or the value maps would differ after the round trip.
    batch.records << record(RecordKind::Person, 3,
                            {{u"FirstName"_s, u"Ann"_s},
                             {u"MiddleName"_s, u"B"_s},
                             {u"LastName"_s, u"O'Neil"_s},
                             {u"JobTitle"_s, u"Boss"_s},
                             {u"Alias"_s, u""_s},
                             {u"Phone1"_s, u""_s},
                             {u"Phone2"_s, u""_s},
                             {u"Description"_s, u""_s}});
    // Shares number 7 with the first person. Numbers are unique within a kind only, so a link has
    // to be resolved by kind and number together.
    batch.records << record(RecordKind::Place, 7,
                            {{u"Name"_s, u"Home, sweet home"_s},
                             {u"Street"_s, u"1 Main St."_s},
                             {u"City"_s, u"Zürich"_s},
                             {u"State"_s, u"ZH"_s},
                             {u"ZipCode"_s, u"8001"_s},
                             {u"GPSLocation"_s, u"47.37,8.54"_s},
                             {u"VoiceNumber"_s, u"+41 44 000 00 00"_s},
                             {u"DataNumber"_s, u""_s},
                             {u"FaxNumber"_s, u""_s},
                             {u"OtherNumber"_s, u"\"quoted\""_s},
                             {u"Description"_s, u"="_s}});
    // Both numbers sit at the low end of their range. Cost counts ten-thousandths, so the lowest
    // qint64 is written as -922337203685477.5808.
    batch.records << record(RecordKind::Item, 2,
                            {{u"Name"_s, u"Bike"_s},
                             {u"IDNumber"_s, u"007"_s},
                             {u"Date"_s, u"2026-12-20 23:59:59"_s},
                             {u"WarrantyDuration"_s, QVariant::fromValue<qint64>(-32768)},
                             {u"Cost"_s, QVariant::fromValue<qint64>(std::numeric_limits<qint64>::min())},
                             {u"GPSLocation"_s, u""_s},
                             {u"Description"_s, u""_s}});
    batch.records << record(RecordKind::Item, 4,
                            {{u"Name"_s, u"Lamp"_s},
                             {u"IDNumber"_s, u""_s},
                             {u"WarrantyDuration"_s, QVariant::fromValue<qint64>(32767)},
                             {u"Cost"_s, QVariant::fromValue<qint64>(-5000)},
                             {u"GPSLocation"_s, u""_s},
                             {u"Description"_s, u""_s}});
    // 123401 stands for 12.3401, which needs all four decimals to come back unchanged. Neither a
    // date nor a warranty is set.
    batch.records << record(RecordKind::Item, 5,
                            {{u"Name"_s, u"Spoon"_s},
                             {u"IDNumber"_s, u""_s},
                             {u"Cost"_s, QVariant::fromValue<qint64>(123401)},
                             {u"GPSLocation"_s, u""_s},
                             {u"Description"_s, u""_s}});
    batch.records << record(RecordKind::Action, 1,
                            {{u"Name"_s, u"Call Ann"_s},
                             {u"Priority"_s, QVariant::fromValue<qint64>(1)},
                             {u"DateStarted"_s, u"2026-01-01 08:00:00"_s},
                             {u"DateCompletedEstimate"_s, u"2026-01-02 00:00:00"_s},
                             {u"DateCompletedActual"_s, u"2026-01-03 17:30:00"_s},
                             {u"Description"_s, u""_s}});
    // The positions are 0 Person 7, 1 Person 3, 2 Place 7, 3 Item 2, 4 Item 4, 5 Item 5 and 6
    // Action 1. The first two links make Person 7 the child of Person 3 and Person 3 the employee
    // of Person 7, so a pair may be linked both ways. The third joins two records that are both
    // number 7.
    batch.links << link(0, 1, ExchangeLink::Type::Child) << link(1, 0, ExchangeLink::Type::Employee)
                << link(0, 2, ExchangeLink::Type::Plain, u"Home"_s)
                << link(2, 3, ExchangeLink::Type::Plain, u"Location, \"garage\""_s)
                << link(4, 3, ExchangeLink::Type::Child) << link(6, 1, ExchangeLink::Type::Plain, u""_s)
                << link(5, 2, ExchangeLink::Type::Employee);
    return batch;
}

// Reads the files with Python's csv module; nullopt when it cannot run.
std::optional<Rows> pythonRows(const QByteArray &bytes, QString &problem)
{
    // There are three outcomes: nullopt without Python, empty rows with problem set when the run
    // fails, and otherwise the rows. Callers look at problem before they compare, so that a failed
    // run reports its own cause and not a difference in rows.
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty())
        return std::nullopt;
    QTemporaryDir dir;
    QFile file(dir.filePath(u"rows.csv"_s));
    // The checks stop at the first failure, so nothing is opened in a folder that was not created.
    // Comparing the written size catches a short write.
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        problem = u"cannot write the file for python"_s;
        return Rows{};
    }
    // The bytes must be flushed to disk before the other process opens the file.
    file.close();
    QProcess process;
    // newline='' leaves line ends inside fields alone, utf-8-sig removes the BOM our writer puts
    // first, and the ASCII-only JSON does not depend on the encoding of the pipe.
    process.start(python, {u"-c"_s,
                           u"import csv, json, sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                           "    json.dump(list(csv.reader(f)), sys.stdout, ensure_ascii=True)\n"_s,
                           file.fileName()});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        problem = QString::fromUtf8(process.readAllStandardError());
        return Rows{};
    }
    Rows rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(process.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue &field : row.toArray())
            fields << field.toString();
        rows << fields;
    }
    return rows;
}

} // namespace

// The class has no fields: each slot builds its own files or batch, so slots can run alone or in
// any order. A slot with a _data partner runs once for each row that partner adds.
class TestCsvMapping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every column of every kind, read from a file that has them all.
    void kindColumns_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QVariantMap>("values");
        // ParentChild and the four LastRead and LastWrite columns are filled in the file but
        // missing from the expected values: they are recognised and not read. Picture goes to the
        // record's pictureName. Phone2 is not given, so its field is empty and reads as an empty
        // string.
        QTest::newRow("Person") << int(RecordKind::Person)
                                << kindFile(RecordKind::Person, {{u"RecordID"_s, u"7"_s},
                                                                 {u"FirstName"_s, u"Zoë"_s},
                                                                 {u"MiddleName"_s, u"Ann"_s},
                                                                 {u"LastName"_s, u"Ünal"_s},
                                                                 {u"JobTitle"_s, u"Engineer"_s},
                                                                 {u"Alias"_s, u"zoe@example.org"_s},
                                                                 {u"DateOfBirth"_s, u"1980-02-29 00:00:00"_s},
                                                                 {u"Phone1"_s, u"(555) 123-4567"_s},
                                                                 {u"Description"_s, u"Line one\nLine two"_s},
                                                                 {u"Picture"_s, u"\\zoe.jpg"_s},
                                                                 {u"ParentChild"_s, u"3"_s},
                                                                 {u"LastRead"_s, u"2026-01-01 10:00:00"_s},
                                                                 {u"LastReadBy"_s, u"someone"_s},
                                                                 {u"LastWrite"_s, u"2026-01-02 10:00:00"_s},
                                                                 {u"LastWriteBy"_s, u"someone"_s}})
                                << 7 << u"\\zoe.jpg"_s
                                << QVariantMap{{u"FirstName"_s, u"Zoë"_s},
                                               {u"MiddleName"_s, u"Ann"_s},
                                               {u"LastName"_s, u"Ünal"_s},
                                               {u"JobTitle"_s, u"Engineer"_s},
                                               {u"Alias"_s, u"zoe@example.org"_s},
                                               {u"DateOfBirth"_s, u"1980-02-29 00:00:00"_s},
                                               {u"Phone1"_s, u"(555) 123-4567"_s},
                                               {u"Phone2"_s, u""_s},
                                               {u"Description"_s, u"Line one\nLine two"_s}};
        // The comma in GPSLocation makes kindFile quote that field, so the row also covers a
        // quoted value that must stay in one piece.
        QTest::newRow("Place") << int(RecordKind::Place)
                               << kindFile(RecordKind::Place, {{u"RecordID"_s, u"12"_s},
                                                               {u"Name"_s, u"Home"_s},
                                                               {u"Street"_s, u"1 Main St."_s},
                                                               {u"City"_s, u"Springfield"_s},
                                                               {u"State"_s, u"IL"_s},
                                                               {u"ZipCode"_s, u"62701"_s},
                                                               {u"GPSLocation"_s, u"39.78,-89.65"_s},
                                                               {u"VoiceNumber"_s, u"555-0100"_s},
                                                               {u"DataNumber"_s, u"555-0101"_s},
                                                               {u"FaxNumber"_s, u"555-0102"_s},
                                                               {u"OtherNumber"_s, u"555-0103"_s}})
                               << 12 << u""_s
                               << QVariantMap{{u"Name"_s, u"Home"_s},
                                              {u"Street"_s, u"1 Main St."_s},
                                              {u"City"_s, u"Springfield"_s},
                                              {u"State"_s, u"IL"_s},
                                              {u"ZipCode"_s, u"62701"_s},
                                              {u"GPSLocation"_s, u"39.78,-89.65"_s},
                                              {u"VoiceNumber"_s, u"555-0100"_s},
                                              {u"DataNumber"_s, u"555-0101"_s},
                                              {u"FaxNumber"_s, u"555-0102"_s},
                                              {u"OtherNumber"_s, u"555-0103"_s},
                                              {u"Description"_s, u""_s}};
        // A date without a time is stored as midnight, and Cost is stored in ten-thousandths:
        // 12.34 becomes 123400.
        QTest::newRow("Item") << int(RecordKind::Item)
                              << kindFile(RecordKind::Item, {{u"RecordID"_s, u"3"_s},
                                                             {u"Name"_s, u"Bike"_s},
                                                             {u"IDNumber"_s, u"SN-1"_s},
                                                             {u"Date"_s, u"2026-03-01"_s},
                                                             {u"WarrantyDuration"_s, u"24"_s},
                                                             {u"Cost"_s, u"12.34"_s},
                                                             {u"GPSLocation"_s, u"garage"_s},
                                                             {u"Description"_s, u"blue"_s}})
                              << 3 << u""_s
                              << QVariantMap{{u"Name"_s, u"Bike"_s},
                                             {u"IDNumber"_s, u"SN-1"_s},
                                             {u"Date"_s, u"2026-03-01 00:00:00"_s},
                                             {u"WarrantyDuration"_s, QVariant::fromValue<qint64>(24)},
                                             {u"Cost"_s, QVariant::fromValue<qint64>(123400)},
                                             {u"GPSLocation"_s, u"garage"_s},
                                             {u"Description"_s, u"blue"_s}};
        // RecordID 0012 is the number 12, since leading zeros carry no meaning there. Both ISO
        // dates lose their T, and the one without seconds gets :00. DateCompletedActual is empty
        // in the file, so it has no key at all.
        QTest::newRow("Action") << int(RecordKind::Action)
                                << kindFile(RecordKind::Action, {{u"RecordID"_s, u"0012"_s},
                                                                 {u"Name"_s, u"Call Ann"_s},
                                                                 {u"Priority"_s, u"-3"_s},
                                                                 {u"DateStarted"_s, u"2026-03-01T08:30:00"_s},
                                                                 {u"DateCompletedEstimate"_s, u"2026-03-02T09:00"_s}})
                                << 12 << u""_s
                                << QVariantMap{{u"Name"_s, u"Call Ann"_s},
                                               {u"Priority"_s, QVariant::fromValue<qint64>(-3)},
                                               {u"DateStarted"_s, u"2026-03-01 08:30:00"_s},
                                               {u"DateCompletedEstimate"_s, u"2026-03-02 09:00:00"_s},
                                               {u"Description"_s, u""_s}};
        // Columns the file does not name get no key, not even an empty text: Phone1 and
        // Description are absent here, while a file that names them with empty fields yields empty
        // strings.
        QTest::newRow("a few columns, any case and order, ;")
            << int(RecordKind::Person) << "lastname;Firstname;RECORDID\r\nDoe;John;5\r\n"_ba << 5 << u""_s
            << QVariantMap{{u"FirstName"_s, u"John"_s}, {u"LastName"_s, u"Doe"_s}};
        // Without a RecordID column the record is still read and its number is 0.
        QTest::newRow("no RecordID") << int(RecordKind::Item) << "Name,Cost\nCup,1\n"_ba << 0 << u""_s
                                     << QVariantMap{{u"Name"_s, u"Cup"_s},
                                                    {u"Cost"_s, QVariant::fromValue<qint64>(10000)}};
    }
    void kindColumns()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, file);
        QFETCH(int, number);
        QFETCH(QString, picture);
        QFETCH(QVariantMap, values);
        const ExchangeBatch batch = readFiles({{u"x.csv"_s, file}});
        QCOMPARE(batch.skipped, QStringList());
        QCOMPARE(batch.records.size(), 1);
        const ExchangeRecord &record = batch.records.first();
        QCOMPARE(int(record.kind), kind);
        QCOMPARE(record.number, number);
        QCOMPARE(record.pictureName, picture);
        // Comparing the whole map also catches a key that should not be there, such as one for an
        // empty date.
        QCOMPARE(record.values, values);
        QCOMPARE(record.file, u"x.csv"_s);
        QCOMPARE(record.line, 2);
        QVERIFY(record.listed);
    }

    // One field read for its column: the stored value, or Null and the
    // whole text kept in the Description.
    void values_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("kept");
        // Numbers are expected as qint64 because values() also compares the type of the stored
        // value.
        const auto amount = [](qint64 v) { return QVariant::fromValue<qint64>(v); };
        // Fifteen letters but thirty UTF-16 units, which tells a limit counted in letters from one
        // counted in QString::size().
        const QString fifteenEmoji = u"😀"_s.repeated(15);
        const RecordKind person = RecordKind::Person;
        const RecordKind item = RecordKind::Item;
        const RecordKind action = RecordKind::Action;
        // clang-format off
        QTest::newRow("text at its size") << int(person) << u"FirstName"_s << u"Abcdefghijklmno"_s << QChar(u',') << QVariant(u"Abcdefghijklmno"_s) << false;
        // FirstName holds 15 letters. The 16th is cut from the stored value, and the whole text
        // goes to the Description so that nothing is lost.
        QTest::newRow("text over its size") << int(person) << u"FirstName"_s << u"Abcdefghijklmnop"_s << QChar(u',') << QVariant(u"Abcdefghijklmno"_s) << true;
        QTest::newRow("letters beyond the BMP count once") << int(person) << u"FirstName"_s << fifteenEmoji << QChar(u',') << QVariant(fifteenEmoji) << false;
        // Sixteen emoji are cut after the fifteenth. A cut by UTF-16 units would stop after 15
        // units, in the middle of the eighth.
        QTest::newRow("and are never split") << int(person) << u"FirstName"_s << fifteenEmoji + u"😀"_s << QChar(u',') << QVariant(fifteenEmoji) << true;
        QTest::newRow("two-letter State") << int(RecordKind::Place) << u"State"_s << u"NYC"_s << QChar(u',') << QVariant(u"NY"_s) << true;
        QTest::newRow("text as it stands") << int(person) << u"JobTitle"_s << u"  spaced  "_s << QChar(u',') << QVariant(u"  spaced  "_s) << false;
        QTest::newRow("empty text") << int(person) << u"JobTitle"_s << u""_s << QChar(u',') << QVariant(u""_s) << false;
        QTest::newRow("date") << int(person) << u"DateOfBirth"_s << u"1980-02-29"_s << QChar(u',') << QVariant(u"1980-02-29 00:00:00"_s) << false;
        QTest::newRow("date, minutes") << int(person) << u"DateOfBirth"_s << u"1980-02-29 13:45"_s << QChar(u',') << QVariant(u"1980-02-29 13:45:00"_s) << false;
        // Spaces around a date are ignored, unlike spaces around text, which are kept as they
        // stand.
        QTest::newRow("date, stored form") << int(item) << u"Date"_s << u" 2026-07-01 10:20:30 "_s << QChar(u',') << QVariant(u"2026-07-01 10:20:30"_s) << false;
        QTest::newRow("date, ISO T") << int(action) << u"DateStarted"_s << u"2026-07-01T10:20:30"_s << QChar(u',') << QVariant(u"2026-07-01 10:20:30"_s) << false;
        // The fraction is dropped, not rounded: .999 still leaves second 30.
        QTest::newRow("date, ISO T with fraction") << int(action) << u"DateStarted"_s << u"2026-07-01T10:20:30.999"_s << QChar(u',') << QVariant(u"2026-07-01 10:20:30"_s) << false;
        // The expected times of this row and the next two hold in a zone one hour ahead of UTC in
        // winter and two in summer, such as Central European time, and no slot sets a zone. Here
        // 10:20:30 UTC in July becomes 12:20:30.
        QTest::newRow("date, UTC to local") << int(action) << u"DateStarted"_s << u"2026-07-01T10:20:30Z"_s << QChar(u',') << QVariant(u"2026-07-01 12:20:30"_s) << false;
        // 10:00 at +05:30 is 04:30 UTC, and January adds one hour: 05:30.
        QTest::newRow("date, offset to local") << int(action) << u"DateStarted"_s << u"2026-01-01T10:00:00+05:30"_s << QChar(u',') << QVariant(u"2026-01-01 05:30:00"_s) << false;
        // 23:30 at -0100 is 00:30 UTC on the next day, then 01:30 local time, so the day, month
        // and year all move.
        QTest::newRow("date, offset across the year") << int(action) << u"DateStarted"_s << u"2026-12-31T23:30:00-0100"_s << QChar(u',') << QVariant(u"2027-01-01 01:30:00"_s) << false;
        // In Central European time the clock jumps from 02:00 to 03:00 on this day. A time without
        // an offset is not converted, so it must stay 02:30; passing it through a local date-time
        // could move it by an hour.
        QTest::newRow("date, in the hour summer time skips") << int(action) << u"DateStarted"_s << u"2026-03-29 02:30:00"_s << QChar(u',') << QVariant(u"2026-03-29 02:30:00"_s) << false;
        // 1981 is no leap year. A date that cannot be read is stored as Null and not moved to a
        // nearby day, and its text is kept in the Description.
        QTest::newRow("no such day") << int(person) << u"DateOfBirth"_s << u"1981-02-29"_s << QChar(u',') << QVariant() << true;
        QTest::newRow("month 13") << int(person) << u"DateOfBirth"_s << u"2026-13-01"_s << QChar(u',') << QVariant() << true;
        QTest::newRow("hour 24") << int(person) << u"DateOfBirth"_s << u"2026-01-01 24:00:00"_s << QChar(u',') << QVariant() << true;
        QTest::newRow("year 0") << int(person) << u"DateOfBirth"_s << u"0000-01-01"_s << QChar(u',') << QVariant() << true;
        QTest::newRow("day first") << int(person) << u"DateOfBirth"_s << u"29.02.1980"_s << QChar(u',') << QVariant() << true;
        // These are digits to Unicode, so a check based on QChar::isDigit() would let them pass; a
        // date takes ASCII digits only.
        QTest::newRow("Arabic digits") << int(person) << u"DateOfBirth"_s << u"٢٠٢٦-٠١-٠١"_s << QChar(u',') << QVariant() << true;
        // An empty field is Null as well, but there is no text to keep, so the Description stays
        // as it was.
        QTest::newRow("no date") << int(person) << u"DateOfBirth"_s << u""_s << QChar(u',') << QVariant() << false;
        QTest::newRow("integer") << int(action) << u"Priority"_s << u" 7 "_s << QChar(u',') << amount(7) << false;
        QTest::newRow("integer, sign and zeros") << int(action) << u"Priority"_s << u"+0005"_s << QChar(u',') << amount(5) << false;
        QTest::newRow("integer, highest") << int(item) << u"WarrantyDuration"_s << u"32767"_s << QChar(u',') << amount(32767) << false;
        QTest::newRow("integer, lowest") << int(item) << u"WarrantyDuration"_s << u"-32768"_s << QChar(u',') << amount(-32768) << false;
        // WarrantyDuration has the range of a signed 16-bit number. One above 32767 becomes Null
        // with its text kept; it neither wraps round nor stops at the limit.
        QTest::newRow("integer, too large") << int(item) << u"WarrantyDuration"_s << u"32768"_s << QChar(u',') << QVariant() << true;
        QTest::newRow("integer with a fraction") << int(action) << u"Priority"_s << u"5.0"_s << QChar(u',') << QVariant() << true;
        QTest::newRow("integer in words") << int(action) << u"Priority"_s << u"high"_s << QChar(u',') << QVariant() << true;
        QTest::newRow("amount") << int(item) << u"Cost"_s << u"12.34"_s << QChar(u',') << amount(123400) << false;
        QTest::newRow("amount, negative") << int(item) << u"Cost"_s << u"-0.5"_s << QChar(u',') << amount(-5000) << false;
        QTest::newRow("amount, whole") << int(item) << u"Cost"_s << u"12"_s << QChar(u',') << amount(120000) << false;
        QTest::newRow("amount, no units") << int(item) << u"Cost"_s << u".5"_s << QChar(u',') << amount(5000) << false;
        QTest::newRow("amount, smallest") << int(item) << u"Cost"_s << u"0.0001"_s << QChar(u',') << amount(1) << false;
        // Digits past the fourth decimal are accepted as long as they are zeros: 1.234000 is 12340
        // ten-thousandths.
        QTest::newRow("amount, trailing zeros") << int(item) << u"Cost"_s << u"1.234000"_s << QChar(u',') << amount(12340) << false;
        // A fifth decimal that is not zero would need rounding, so the amount is refused and its
        // text is kept.
        QTest::newRow("amount, five decimals") << int(item) << u"Cost"_s << u"0.00001"_s << QChar(u',') << QVariant() << true;
        // In ten-thousandths this is 9223372036854775807, the highest qint64. The next row is one
        // unit higher and must be refused, not overflow.
        QTest::newRow("amount, highest") << int(item) << u"Cost"_s << u"922337203685477.5807"_s << QChar(u',') << amount(std::numeric_limits<qint64>::max()) << false;
        QTest::newRow("amount, over the highest") << int(item) << u"Cost"_s << u"922337203685477.5808"_s << QChar(u',') << QVariant() << true;
        // The negative range reaches one unit further than the positive one, so a parser that
        // first builds the positive amount in a qint64 and then changes the sign would fail here.
        QTest::newRow("amount, lowest") << int(item) << u"Cost"_s << u"-922337203685477.5808"_s << QChar(u',') << amount(std::numeric_limits<qint64>::min()) << false;
        // A comma is a decimal mark only in a file separated by semicolons, where it cannot be a
        // separator. The point works there too, as the row after next shows.
        QTest::newRow("amount, decimal comma in a ; file") << int(item) << u"Cost"_s << u"12,34"_s << QChar(u';') << amount(123400) << false;
        QTest::newRow("amount, negative comma in a ; file") << int(item) << u"Cost"_s << u"-0,5"_s << QChar(u';') << amount(-5000) << false;
        QTest::newRow("amount, point in a ; file") << int(item) << u"Cost"_s << u"12.34"_s << QChar(u';') << amount(123400) << false;
        // With a point and a comma together the amount is not guessed at: it becomes Null and the
        // text is kept.
        QTest::newRow("amount, grouped") << int(item) << u"Cost"_s << u"1.234,56"_s << QChar(u';') << QVariant() << true;
        // The field is quoted, so it arrives whole as 12,34, yet in a comma file it is still no
        // amount.
        QTest::newRow("amount, comma in a , file") << int(item) << u"Cost"_s << u"12,34"_s << QChar(u',') << QVariant() << true;
        QTest::newRow("amount, currency sign") << int(item) << u"Cost"_s << u"€12"_s << QChar(u',') << QVariant() << true;
        QTest::newRow("amount, exponent") << int(item) << u"Cost"_s << u"1e3"_s << QChar(u',') << QVariant() << true;
        QTest::newRow("amount, a point alone") << int(item) << u"Cost"_s << u"."_s << QChar(u',') << QVariant() << true;
        // clang-format on
    }
    void values()
    {
        QFETCH(int, kind);
        QFETCH(QString, column);
        QFETCH(QString, field);
        QFETCH(QChar, separator);
        QFETCH(QVariant, stored);
        QFETCH(bool, kept);
        // The Description starts as "Text" in each row, so whatever the import keeps shows up as
        // an addition to it.
        const QByteArray file = kindFile(RecordKind(kind), {{column, field}, {u"Description"_s, u"Text"_s}}, separator);
        const ExchangeBatch batch = readFiles({{u"x.csv"_s, file}});
        QCOMPARE(batch.records.size(), 1);
        const ExchangeRecord &record = batch.records.first();
        // A missing key gives an invalid QVariant, which equals the QVariant() that the data rows
        // use for Null.
        QCOMPARE(record.values.value(column), stored);
        // QVariant compares numbers of different types by value, so an int 7 would equal a qint64
        // 7. The type needs its own check.
        if (stored.isValid())
            QCOMPARE(record.values.value(column).typeId(), stored.typeId());
        // The kept text is the field as the file has it, not the cut or trimmed value: NYC for
        // State gives "Text", an empty line and "State: NYC". Passing both arguments in one arg()
        // call keeps a percent sign in the field from being taken for a placeholder.
        QCOMPARE(record.values.value(u"Description"_s).toString(),
                 kept ? u"Text\n\n%1: %2"_s.arg(column, field) : u"Text"_s);
    }

    // What the table has no column for, or a column cannot hold, is kept
    // in the Description, in the order of the file's columns.
    void keptInDescription_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("description");
        // clang-format off
        QTest::newRow("after the text and an empty line") << "FirstName,Email,Description\nAl,al@example.org,Text\n"_ba << u"Text\n\nEmail: al@example.org"_s;
        // With no text to follow, the kept lines start at once, without an empty line in front.
        QTest::newRow("without a text") << "FirstName,Email\nAl,al@example.org\n"_ba << u"Email: al@example.org"_s;
        QTest::newRow("empty fields keep nothing") << "FirstName,Email,Description\nAl,,Text\n"_ba << u"Text"_s;
        // Description is the last column but its text still comes first. The others follow in file
        // order, whatever the reason for keeping them: Email and Phone3 have no column, LastName
        // is too long and "soon" is no date. Line breaks inside kept fields stay.
        QTest::newRow("in the file's order") << "Email,LastName,DateOfBirth,Phone3,Description\nx@y,Abcdefghijklmnopq,soon,\"1\n2\",\"a\nb\"\n"_ba
            << u"a\nb\n\nEmail: x@y\nLastName: Abcdefghijklmnopq\nDateOfBirth: soon\nPhone3: 1\n2"_s;
        // The first column of a name fills the value. The second is kept like an unknown column,
        // under the spelling the file gives it.
        QTest::newRow("a column named twice") << "FirstName,firstname\nAl,Bo\n"_ba << u"firstname: Bo"_s;
        // A blank name is replaced by the column's position, counted from 1. A name of spaces
        // counts as blank.
        QTest::newRow("a column without a name") << "FirstName, ,\nAl,x,y\n"_ba << u"Column 2: x\nColumn 3: y"_s;
        // These columns are known but not read, so they are not kept either: the program's own
        // exports contain them, and each import would otherwise add them to the Description.
        QTest::newRow("ParentChild and the stamps are not read") << "FirstName,ParentChild,LastWrite,LastWriteBy\nAl,2,2026-01-01 00:00:00,me\n"_ba << u""_s;
        // clang-format on
    }
    void keptInDescription()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, description);
        const ExchangeBatch batch = readFiles({{u"x.csv"_s, file}});
        QCOMPARE(batch.records.size(), 1);
        QCOMPARE(batch.records.first().values.value(u"Description"_s).toString(), description);
    }

    // The kind is the one whose own columns the first row names most.
    void kindOfFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("kind"); // empty: no kind, an error naming the file
        // clang-format off
        QTest::newRow("Person") << "Alias\nx\n"_ba << u"Person"_s;
        QTest::newRow("Place by its columns") << "Name,City,Description\nx,y,z\n"_ba << u"Place"_s;
        // Name and GPSLocation fit Place as well as Item, and Cost tips the balance: three matches
        // against two.
        QTest::newRow("Item by its columns") << "Name,GPSLocation,Cost\nx,y,1\n"_ba << u"Item"_s;
        QTest::newRow("Action") << "Name,Priority\nx,1\n"_ba << u"Action"_s;
        // Place, Item and Action all have a Name, so the counts are level, and a tie is refused
        // instead of settled by table order.
        QTest::newRow("Name alone fits three kinds") << "Name,Description\nx,y\n"_ba << u""_s;
        QTest::newRow("no kind's columns") << "Foo,Bar\n1,2\n"_ba << u""_s;
        // The columns shared by the kinds say nothing about which kind it is, so they do not count
        // as matches.
        QTest::newRow("common columns only") << "RecordID,Description,Picture\n1,2,3\n"_ba << u""_s;
        // Without Relation the header is not that of a links file, and no kind has these columns
        // either.
        QTest::newRow("part of a links header") << "FromKind,FromID,ToKind,ToID\nPerson,1,Person,2\n"_ba << u""_s;
        QTest::newRow("empty") << ""_ba << u""_s;
        QTest::newRow("only a sep line") << "sep=;\r\n"_ba << u""_s;
        // The quote swallows the rest of the first row, so there are no column names to judge by.
        QTest::newRow("unclosed quote in the first row") << "FirstName,\"Last\n"_ba << u""_s;
        // clang-format on
    }
    void kindOfFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, kind);
        if (kind.isEmpty()) {
            try {
                // The good file in front shows that the message names the file at fault and not
                // just the first one. The %2 in the name would be replaced if the name were put
                // into a message before a later arg() call.
                readFiles({{u"odd.csv"_s, "FirstName\nAl\n"_ba}, {u"a%2 b.csv"_s, file}});
                QFAIL("no error");
            } catch (const ExchangeError &e) {
                QVERIFY2(e.message().startsWith(u"a%2 b.csv"_s), qPrintable(e.message()));
                // A refused file must not look like an import that the user stopped.
                QVERIFY(!e.cancelled());
            }
            return;
        }
        const ExchangeBatch batch = readFiles({{u"x.csv"_s, file}});
        QCOMPARE(batch.records.size(), 1);
        QCOMPARE(kindName(batch.records.first().kind), kind);
    }

    // A links file read with the record files it names.
    void linksRead_data()
    {
        QTest::addColumn<QByteArray>("links");
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<QStringList>("notes");
        // All five columns in their usual order; rows that test another header write their own.
        const QByteArray header = "FromKind,FromID,ToKind,ToID,Relation\r\n";
        // clang-format off
        QTest::newRow("parent named by ToID") << header + "Person,1,Person,2,Parent - 2\r\n" << QStringList{u"Person 1 child of Person 2"_s} << QStringList{} << QStringList{};
        // The number after "Parent - " says which end is the parent. Here it equals FromID, so the
        // link is turned round while reading: from becomes Person 2, the child, and to becomes
        // Person 1.
        QTest::newRow("parent named by FromID") << header + "Person,1,Person,2,Parent - 1\r\n" << QStringList{u"Person 2 child of Person 1"_s} << QStringList{} << QStringList{};
        QTest::newRow("boss named by ToID") << header + "Person,3,Person,2,Boss - 2\r\n" << QStringList{u"Person 3 employee of Person 2"_s} << QStringList{} << QStringList{};
        QTest::newRow("boss named by FromID") << header + "Person,3,Person,2,Boss - 3\r\n" << QStringList{u"Person 2 employee of Person 3"_s} << QStringList{} << QStringList{};
        // Both ends have number 1, so the number alone cannot decide. ToID is compared first,
        // which makes the place the boss. The export depends on this order, as linksWritten shows.
        QTest::newRow("same number, ToID first") << header + "Person,1,Place,1,Boss - 1\r\n" << QStringList{u"Person 1 employee of Place 1"_s} << QStringList{} << QStringList{};
        // Spaces around a field and the case of a kind do not matter, while the word Parent itself
        // is case-sensitive, as a later row shows.
        QTest::newRow("across kinds, spaced, any case") << header + "person, 2 ,ITEM,5, Parent - 5 \r\n" << QStringList{u"Person 2 child of Item 5"_s} << QStringList{} << QStringList{};
        QTest::newRow("plain") << header + "Place,1,Person,1,Home\r\n" << QStringList{u"Place 1 - Person 1: Home"_s} << QStringList{} << QStringList{};
        QTest::newRow("parent of neither is plain") << header + "Person,1,Person,2,Parent - 7\r\n" << QStringList{u"Person 1 - Person 2: Parent - 7"_s} << QStringList{} << QStringList{};
        QTest::newRow("another case is plain") << header + "Person,1,Person,2,parent - 2\r\n" << QStringList{u"Person 1 - Person 2: parent - 2"_s} << QStringList{} << QStringList{};
        // The number in the relation is compared as text: "02" is not "2", so the link stays plain
        // and its relation is kept unchanged.
        QTest::newRow("leading zeros are plain") << header + "Person,1,Person,2,Parent - 02\r\n" << QStringList{u"Person 1 - Person 2: Parent - 02"_s} << QStringList{} << QStringList{};
        QTest::newRow("empty relation") << header + "Person,1,Person,2,\r\n" << QStringList{u"Person 1 - Person 2: "_s} << QStringList{} << QStringList{};
        QTest::newRow("any order of columns, ;") << "relation;TOID;tokind;fromid;FromKind\r\nTask;5;Item;3;Person\r\n"_ba << QStringList{u"Person 3 - Item 5: Task"_s} << QStringList{} << QStringList{};
        // An unknown column in a links file has no Description to go to, so it is named once in
        // the notes and its fields are not read.
        QTest::newRow("other columns are noted") << "FromKind,FromID,ToKind,ToID,Relation,Since\r\nPerson,1,Person,2,Friend,1999\r\n"_ba << QStringList{u"Person 1 - Person 2: Friend"_s} << QStringList{} << QStringList{u"links.csv: columns not read: Since"_s};
        // The 60 letters are cut to 50 and the link is still read, so this is a note and not a
        // skipped row.
        QTest::newRow("relation cut to 50") << header + "Person,1,Person,2," + QByteArray(60, 'r') + "\r\n" << QStringList{u"Person 1 - Person 2: "_s + QString(50, u'r')} << QStringList{} << QStringList{u"links.csv: line 2: the relation is cut to its first 50 characters"_s};
        // Each bad row is reported by its own line and the good one before them is still read. An
        // ID that is no number (x) is reported like one without a record, while an empty ID gets
        // its own message.
        QTest::newRow("no such record")
            << header + "Person,1,Person,2,Friend\r\nPerson,12,Person,2,Friend\r\nPerson,1,Action,1,Task\r\nPlace,1,Place,x,Near\r\nPerson,1,Person,,Friend\r\n"
            << QStringList{u"Person 1 - Person 2: Friend"_s}
            << QStringList{u"links.csv: line 3: no Person 12 in the files read with it"_s, u"links.csv: line 4: no Action 1 in the files read with it"_s,
                           u"links.csv: line 5: no Place x in the files read with it"_s, u"links.csv: line 6: ToID is empty"_s}
            << QStringList{};
        // The kind is quoted in the message, so that an empty one is visible too.
        QTest::newRow("no such kind")
            << header + "Persons,1,Person,2,Friend\r\nPerson,1,,2,Friend\r\n"
            << QStringList{}
            << QStringList{u"links.csv: line 2: FromKind \"Persons\" is none of Person, Place, Item and Action"_s,
                           u"links.csv: line 3: ToKind \"\" is none of Person, Place, Item and Action"_s}
            << QStringList{};
        QTest::newRow("too many fields, empty rows")
            << header + "Person,1,Person,2,Friend,extra\r\n,,,,\r\nPerson,1,Person,2,Friend,,\r\n"
            << QStringList{u"Person 1 - Person 2: Friend"_s}
            << QStringList{u"links.csv: line 2: 6 fields where the first row names 5"_s}
            << QStringList{};
        // clang-format on
    }
    void linksRead()
    {
        QFETCH(QByteArray, links);
        QFETCH(QStringList, read);
        QFETCH(QStringList, skipped);
        QFETCH(QStringList, notes);
        // The links file first: it names records of files that come after it.
        const ExchangeBatch batch = readFiles({{u"links.csv"_s, links},
                                               {u"people.csv"_s, "RecordID,LastName\n1,One\n2,Two\n3,Three\n"_ba},
                                               {u"places.csv"_s, "RecordID,City\n1,Here\n"_ba},
                                               {u"items.csv"_s, "RecordID,IDNumber\n5,five\n"_ba}});
        // Three persons, one place and one item; the links file adds no records.
        QCOMPARE(batch.records.size(), 5);
        QCOMPARE(describeLinks(batch), read);
        QCOMPARE(batch.skipped, skipped);
        QCOMPARE(batch.notes, notes);
        for (const ExchangeLink &link : batch.links) {
            QCOMPARE(link.file, u"links.csv"_s);
            QVERIFY(link.line >= 2);
        }
    }

    // Only listed records, each with its number; only links between them.
    void linksWritten()
    {
        ExchangeBatch batch;
        // By position: 0 Person 10, 1 Person 20, 2 Person 30 (not listed), 3 Place 10, 4 a person
        // without a number, 5 a second Person 10.
        batch.records << record(RecordKind::Person, 10, {{u"LastName"_s, u"Ten"_s}})
                      << record(RecordKind::Person, 20, {{u"LastName"_s, u"Twenty"_s}})
                      << record(RecordKind::Person, 30, {{u"LastName"_s, u"Thirty"_s}}, false)
                      << record(RecordKind::Place, 10, {{u"City"_s, u"Here"_s}})
                      << record(RecordKind::Person, 0, {{u"LastName"_s, u"None"_s}})
                      << record(RecordKind::Person, 10, {{u"LastName"_s, u"Again"_s}});
        // The link from 0 to 2 must vanish, since its parent is not listed. The last one, from 3
        // to 0, joins two records numbered 10 and tests which of them is read back as the parent.
        batch.links << link(0, 1, ExchangeLink::Type::Child) << link(1, 3, ExchangeLink::Type::Employee)
                    << link(0, 3, ExchangeLink::Type::Plain, u"Home"_s) << link(0, 2, ExchangeLink::Type::Child)
                    << link(4, 5, ExchangeLink::Type::Child) << link(3, 0, ExchangeLink::Type::Child);
        // One end is outside the batch and known by name only, so this link is not written either.
        ExchangeLink outside = link(0, -1, ExchangeLink::Type::Plain, u"Friend"_s);
        outside.toName = u"Someone Else"_s;
        batch.links << outside;

        const Files files = csvFilesFromBatch(batch);
        // Item and Action have no records here and get no file.
        QCOMPARE(files.size(), 3);
        QCOMPARE(files.at(0).first, u"Person"_s);
        QCOMPARE(files.at(1).first, u"Place"_s);
        QCOMPARE(files.at(2).first, u"Links"_s);

        const Rows persons = rowsOf(files.at(0).second);
        // One row of names and four persons; the unlisted one is left out.
        QCOMPARE(persons.size(), 5);
        QCOMPARE(persons.first(), columnNames(RecordKind::Person));
        const qsizetype lastName = persons.first().indexOf(u"LastName"_s);
        const qsizetype parentChild = persons.first().indexOf(u"ParentChild"_s);
        QStringList numbers, names, parents;
        for (const QStringList &row : persons.mid(1)) {
            numbers << row.first();
            names << row.at(lastName);
            parents << row.at(parentChild);
        }
        // A record without a number, or with one an earlier record has, gets one past the largest.
        QCOMPARE(names, (QStringList{u"Ten"_s, u"Twenty"_s, u"None"_s, u"Again"_s}));
        // The largest number among the listed persons is 20, so the person without one gets 21 and
        // the second Person 10 gets 22. The unlisted 30 does not count, and neither do the numbers
        // of places. The first record with a number keeps it.
        QCOMPARE(numbers, (QStringList{u"10"_s, u"20"_s, u"21"_s, u"22"_s}));
        // The rows with 1 are the persons that are the child in a written link: Ten, below Twenty,
        // and None, below Again. Twenty is an employee, which does not count.
        QCOMPARE(parents, (QStringList{u"1"_s, u"0"_s, u"1"_s, u"0"_s}));

        // The child or employee is written as From and the parent or boss as To, with the number
        // of To in the relation. New numbers are used in the links as well: the fourth link names
        // 21 and 22, so its ends can be found again.
        QCOMPARE(rowsOf(files.at(2).second), (Rows{{u"FromKind"_s, u"FromID"_s, u"ToKind"_s, u"ToID"_s, u"Relation"_s},
                                                   {u"Person"_s, u"10"_s, u"Person"_s, u"20"_s, u"Parent - 20"_s},
                                                   {u"Person"_s, u"20"_s, u"Place"_s, u"10"_s, u"Boss - 10"_s},
                                                   {u"Person"_s, u"10"_s, u"Place"_s, u"10"_s, u"Home"_s},
                                                   {u"Person"_s, u"21"_s, u"Person"_s, u"22"_s, u"Parent - 22"_s},
                                                   {u"Place"_s, u"10"_s, u"Person"_s, u"10"_s, u"Parent - 10"_s}}));

        // Read back, the number both ends share still says which is the parent.
        const ExchangeBatch back = readFiles({{u"x-Person.csv"_s, files.at(0).second},
                                              {u"x-Place.csv"_s, files.at(1).second},
                                              {u"x-Links.csv"_s, files.at(2).second}});
        // For "Place 10, Person 10, Parent - 10" the reader tries ToID first, and the writer puts
        // the parent there, so the direction survives.
        QCOMPARE(describeLinks(back),
                 (QStringList{u"Person 10 child of Person 20"_s, u"Person 20 employee of Place 10"_s,
                              u"Person 10 - Place 10: Home"_s, u"Person 21 child of Person 22"_s,
                              u"Place 10 child of Person 10"_s}));
    }

    void nothingListed()
    {
        ExchangeBatch batch;
        batch.records << record(RecordKind::Person, 1, {}, false);
        // With nothing listed there are no files at all, not one that holds only column names.
        QCOMPARE(csvFilesFromBatch(batch), Files{});
        // A record without values still gets its file, and without links there is no Links file.
        const Files one = csvFilesFromBatch(ExchangeBatch{{record(RecordKind::Item, 1, {})}, {}, {}, {}});
        QCOMPARE(one.size(), 1);
        QCOMPARE(one.first().first, u"Item"_s);
    }

    // Written and read back: the same values, numbers and links; written
    // again: the same bytes, which Python's csv module reads as we do.
    void roundTrip()
    {
        const ExchangeBatch batch = awkwardBatch();
        const Files files = csvFilesFromBatch(batch);
        QStringList names;
        for (const auto &file : files)
            names << file.first;
        QCOMPARE(names, (QStringList{u"Person"_s, u"Place"_s, u"Item"_s, u"Action"_s, u"Links"_s}));
        // The first four files follow the order of allRecordKinds, and each names every column of
        // its table, also those that are empty in the batch. Links comes last and has no table to
        // compare with.
        for (int k = 0; k < 4; ++k)
            QCOMPARE(rowsOf(files.at(k).second).first(), columnNames(allRecordKinds().at(k)));

        Files named;
        for (const auto &[name, bytes] : files)
            named << std::pair{u"x-"_s + name + u".csv"_s, bytes};
        const ExchangeBatch back = readFiles(named);
        // Empty lists mean that nothing was cut, renumbered or skipped on the way, so the
        // comparisons below are about complete data.
        QCOMPARE(back.skipped, QStringList());
        QCOMPARE(back.notes, QStringList());
        QCOMPARE(back.records.size(), batch.records.size());
        // The files come in kind order, as the batch's records do.
        for (qsizetype i = 0; i < batch.records.size(); ++i) {
            const ExchangeRecord &want = batch.records.at(i);
            const ExchangeRecord &got = back.records.at(i);
            QCOMPARE(got.kind, want.kind);
            QCOMPARE(got.number, want.number);
            QCOMPARE(got.pictureName, want.pictureName);
            QCOMPARE(got.values, want.values);
        }
        QCOMPARE(describeLinks(back), describeLinks(batch));
        // describeLinks compares kinds and numbers; the positions are checked as well, because the
        // links of a batch refer to records by position.
        for (qsizetype i = 0; i < batch.links.size(); ++i) {
            QCOMPARE(back.links.at(i).from, batch.links.at(i).from);
            QCOMPARE(back.links.at(i).to, batch.links.at(i).to);
        }
        // Equal bytes show that writing does not depend on anything the import changes, such as
        // the file and line now set on each record.
        QCOMPARE(csvFilesFromBatch(back), files);

        for (const auto &[name, bytes] : files) {
            QString problem;
            const std::optional<Rows> python = pythonRows(bytes, problem);
            // The skip ends the slot, but by now every check without Python has been made.
            if (!python)
                QSKIP("python3 is not installed");
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(*python, rowsOf(bytes));
        }
    }

    // A large export is written in slices; the file reads as one.
    void largeExport()
    {
        // Enough records to go past position 4096, where the comment below places the start of a
        // slice, so at least one join between slices lies inside the file.
        constexpr int Persons = 9000;
        ExchangeBatch batch;
        for (int i = 0; i < Persons; ++i) {
            batch.records << record(RecordKind::Person, i + 1,
                                    {{u"LastName"_s, u"P%1"_s.arg(i)}, {u"Description"_s, u"a,\n\"b\""_s}});
            // The links form a ring: the last one, from position 8999, leads back to position 0.
            // That gives as many links as persons, and the Links file becomes large too.
            batch.links << link(i, (i + 1) % Persons, ExchangeLink::Type::Plain, u"Next"_s);
        }
        // Where a slice begins, a first field like a separator line is still read back as it stands.
        batch.records[4096].values[u"LastName"_s] = u"sep=;"_s;
        const Files files = csvFilesFromBatch(batch);
        QCOMPARE(files.size(), 2);
        for (const auto &[name, bytes] : files) {
            QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
            // Each slice is encoded separately, so a BOM could turn up at a join. There must be
            // one at the start and no other.
            QCOMPARE(bytes.count("\xEF\xBB\xBF"), 1);
            const Rows rows = rowsOf(bytes);
            // One row of names and 9000 more. Names repeated at a slice, or a row lost at a join,
            // would change the count.
            QCOMPARE(rows.size(), Persons + 1);
            QString problem;
            // Without Python this check is passed over, not skipped with QSKIP, which would end
            // the slot before the checks that follow the loop.
            if (const std::optional<Rows> python = pythonRows(bytes, problem)) {
                QVERIFY2(problem.isEmpty(), qPrintable(problem));
                QCOMPARE(*python, rows);
            }
        }
        const ExchangeBatch back =
            readFiles({{u"x-Person.csv"_s, files.at(0).second}, {u"x-Links.csv"_s, files.at(1).second}});
        QCOMPARE(back.records.size(), Persons);
        QCOMPARE(back.records.at(4096).values.value(u"LastName"_s), QVariant(u"sep=;"_s));
        QCOMPARE(back.records.at(8999).values.value(u"LastName"_s), QVariant(u"P8999"_s));
        QCOMPARE(back.links.size(), Persons);
        QCOMPARE(describe(back, back.links.at(8999)), u"Person 9000 - Person 1: Next"_s);
        QCOMPARE(csvFilesFromBatch(back), files);
    }

    // What could not be read is listed by file and line, and the rest is read.
    void skippedReport()
    {
        const ExchangeBatch batch = readFiles(
            {{u"people.csv"_s, "RecordID,LastName\r\n1,One\r\n2,Two,three\r\n3,Three\r\n4,\"Four\r\n5,Five\r\n"_ba},
             {u"links.csv"_s, "FromKind,FromID,ToKind,ToID,Relation\r\nPerson,1,Person,3,Friend\r\n"
                              "Person,1,Person,4,Friend\r\nPerson,2,Person,3,Friend\r\n"_ba},
             {u"places.csv"_s, "Name,City\r\nHome,K\xf6ln\r\n"_ba}});
        // Two persons and the place; the links file comes between them and adds none.
        QCOMPARE(batch.records.size(), 3);
        QCOMPARE(describeLinks(batch), QStringList{u"Person 1 - Person 3: Friend"_s});
        const QStringList skipped{u"people.csv: line 3: 3 fields where the first row names 2"_s,
                                  u"people.csv: line 5: quoted field not closed; the rest of the file is not read"_s,
                                  u"links.csv: line 3: no Person 4 in the files read with it"_s,
                                  u"links.csv: line 4: no Person 2 in the files read with it"_s};
        // The report follows the order of the files and, within a file, the order of the lines.
        QCOMPARE(batch.skipped, skipped);
        QCOMPARE(batch.notes, QStringList{u"places.csv: read as Windows-1252"_s});
        // The byte F6 is no valid UTF-8 here, so the whole file is read as Windows-1252, where it
        // is ö.
        QCOMPARE(batch.records.last().values.value(u"City"_s), QVariant(u"Köln"_s));

        ImportReport report;
        report.added[RecordKind::Person] = 2;
        report.links = 1;
        report.skipped = batch.skipped;
        // The count in the text is the number of skipped entries, and the first entry follows it
        // directly.
        QVERIFY2(report.text().contains(u"; 4 rows skipped: people.csv: line 3: "_s), qPrintable(report.text()));
    }

    void duplicateNumbers()
    {
        // The second Person 5 and the row with number x are read as records all the same; they
        // only cannot be reached by a link.
        const ExchangeBatch batch =
            readFiles({{u"a.csv"_s, "RecordID,LastName\n5,First\n"_ba},
                       {u"b.csv"_s, "RecordID,LastName\n5,Second\nx,Third\n"_ba},
                       {u"links.csv"_s, "FromKind,FromID,ToKind,ToID,Relation\nPerson,5,Person,5,Self\n"_ba}});
        QCOMPARE(batch.records.size(), 3);
        QCOMPARE(batch.notes,
                 (QStringList{u"b.csv: line 2: Person 5 is also on line 2 of a.csv; links name that one"_s,
                              u"b.csv: line 3: RecordID \"x\" is no record number; no link can name this row"_s}));
        QCOMPARE(batch.links.size(), 1);
        // Both ends lead to position 0, the first Person 5. A record may also be linked to itself.
        QCOMPARE(batch.links.first().from, 0);
        QCOMPARE(batch.links.first().to, 0);
    }

    // The small corpus of what spreadsheets and other programs write.
    void corpus_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<QStringList>("notes");
        // Cost is shown as stored, in ten-thousandths: 12345000 is 1234.5, -5000 is -0.5 and 1 is
        // 0.0001. Colour is no column of Item, so it is kept in the Description, after an empty
        // line where there is a text already.
        QTest::newRow("spreadsheet ; with decimal commas")
            << QStringList{u"spreadsheet-items.csv"_s}
            << QStringList{u"Item 1: Name=Bike IDNumber=SN 1 Date=2026-03-01 00:00:00 Cost=12345000 "
                           u"Description=Colour: blue"_s,
                           u"Item 2: Name=Lamp IDNumber= Date=2025-11-30 18:00:00 Cost=-5000 "
                           u"Description=Colour: red"_s,
                           u"Item 3: Name=Spoon IDNumber= Cost=1 Description=Paid; in cash\n\nColour: silver"_s}
            << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("Windows-1252")
            << QStringList{u"windows-1252-people.csv"_s}
            << QStringList{u"Person 1: FirstName=Zoë LastName=Müller JobTitle=Caf\u00e9 owner Description=Pays in €"_s,
                           u"Person 2: FirstName=Jürgen LastName=Großmann JobTitle= Description="_s}
            << QStringList{} << QStringList{} << QStringList{u"windows-1252-people.csv: read as Windows-1252"_s};
        QTest::newRow("sep= line")
            << QStringList{u"sep-places.csv"_s}
            << QStringList{u"Place 4: Name=Office, 3rd floor City=Bern State=BE ZipCode=3011 Description="_s}
            << QStringList{} << QStringList{} << QStringList{};
        // links.csv is first in the list, so its links must wait until the files after it are
        // read.
        QTest::newRow("records and links")
            << QStringList{u"links.csv"_s, u"people.csv"_s, u"places.csv"_s}
            << QStringList{u"Person 1: FirstName=Ann LastName=Lee Description="_s,
                           u"Person 2: FirstName=Bo LastName=Lee Description="_s,
                           u"Person 3: FirstName=Cy LastName=Ray Description="_s,
                           u"Place 1: Name=Home City=Oslo Description="_s}
            << QStringList{u"Person 2 child of Person 1"_s, u"Person 3 employee of Person 1"_s,
                           u"Person 1 - Place 1: Home"_s, u"Person 2 - Place 1: Home"_s}
            << QStringList{u"links.csv: line 6: no Person 9 in the files read with it"_s,
                           u"links.csv: line 7: FromKind \"Animal\" is none of Person, Place, Item and Action"_s}
            << QStringList{};
        QTest::newRow("malformed rows")
            << QStringList{u"malformed-people.csv"_s}
            << QStringList{u"Person 1: FirstName=Ann LastName=Lee"_s, u"Person 3: FirstName=Cy LastName=Ray"_s}
            << QStringList{}
            << QStringList{u"malformed-people.csv: line 3: 4 fields where the first row names 3"_s,
                           u"malformed-people.csv: line 5: quoted field not closed; the rest of the file is not read"_s}
            << QStringList{};
    }
    void corpus()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, records);
        QFETCH(QStringList, links);
        QFETCH(QStringList, skipped);
        QFETCH(QStringList, notes);
        Files named;
        for (const QString &name : files) {
            const QString path = fileNamed(name);
            // Stops with the name of the file when the test data is not found, before the import
            // gets empty bytes and fails with a less clear message.
            QVERIFY2(!path.isEmpty(), qPrintable(name));
            named << std::pair{name, contents(path)};
        }
        const ExchangeBatch batch = readFiles(named);
        QStringList got;
        for (const ExchangeRecord &record : batch.records) {
            QString line = u"%1 %2:"_s.arg(kindName(record.kind)).arg(record.number);
            // Values appear in table order, whatever the order of the file. A Null has no key and
            // is left out, while an empty text shows as "IDNumber=", so the expected lines tell
            // the two apart.
            for (const ColumnDef &column : findTable(kindName(record.kind))->columns)
                if (record.values.contains(column.name))
                    line += u" %1=%2"_s.arg(column.name, record.values.value(column.name).toString());
            got << line;
        }
        QCOMPARE(got, records);
        QCOMPARE(describeLinks(batch), links);
        QCOMPARE(batch.skipped, skipped);
        QCOMPARE(batch.notes, notes);
    }

    // Garbage, a 2 MB field and an unclosed quote: read or refused, never a crash.
    void hostile()
    {
        QByteArray garbage;
        for (int i = 0; i < 256 * 1024; ++i)
            garbage.append(char((i * 131 + 7) % 256));
        try {
            // The first row of the garbage names no kind's columns, so the file is refused as a
            // whole, with its name in the message.
            readFiles({{u"garbage.csv"_s, garbage}});
            QFAIL("garbage names a kind");
        } catch (const ExchangeError &e) {
            QVERIFY(e.message().startsWith(u"garbage.csv"_s));
        }
        // Behind a good first row, garbage reads as rows of whatever it holds.
        const ExchangeBatch afterHeader = readFiles({{u"g.csv"_s, "FirstName,DateOfBirth,Email\n" + garbage},
                                                     {u"l.csv"_s, "FromKind,FromID,ToKind,ToID,Relation\n" + garbage}});
        QVERIFY(afterHeader.notes.contains(u"g.csv: read as Windows-1252"_s));
        // FirstName holds 15 letters, and Windows-1252 has none beyond the BMP, so size() counts
        // letters here.
        for (const ExchangeRecord &record : afterHeader.records)
            QVERIFY(record.values.value(u"FirstName"_s).toString().size() <= 15);
        // No garbage row names a kind in its first field, so each is reported or passed over and
        // no link is made.
        QVERIFY(afterHeader.links.isEmpty());

        const QString big(2 * 1024 * 1024, u'x');
        // Quoted and unquoted fields of 2 MB alternate, so both ways of reading a field are tried
        // at that size.
        const ExchangeBatch twoMegabytes =
            readFiles({{u"big.csv"_s, "FirstName,DateOfBirth,Description,Big\n\"" + big.toUtf8() + "\"," + big.toUtf8()
                                          + ",\"" + big.toUtf8() + "\"," + big.toUtf8() + "\n"}});
        QCOMPARE(twoMegabytes.records.size(), 1);
        const QVariantMap &values = twoMegabytes.records.first().values;
        QCOMPARE(values.value(u"FirstName"_s).toString(), QString(15, u'x'));
        // The text is no date, so there is no key for it, and like the others it is kept whole in
        // the Description.
        QVERIFY(!values.contains(u"DateOfBirth"_s));
        // The file's own text first, then the three kept fields in column order: about 8 million
        // characters that must not be cut.
        QCOMPARE(values.value(u"Description"_s).toString(),
                 big + u"\n\nFirstName: "_s + big + u"\nDateOfBirth: "_s + big + u"\nBig: "_s + big);

        const ExchangeBatch unclosed = readFiles({{u"open.csv"_s, "FirstName\nAl\n\"" + big.toUtf8()}});
        QCOMPARE(unclosed.records.size(), 1);
        QCOMPARE(unclosed.skipped,
                 QStringList{u"open.csv: line 3: quoted field not closed; the rest of the file is not read"_s});

        // A row as wide as a file can make it: every field is kept, in order.
        constexpr int Wide = 100000;
        QByteArray header = "FirstName";
        QByteArray row = "Al";
        // FirstName alone settles the kind; the columns C0 to C99999 are unknown and are kept.
        // Searching the names again for each column would make this row very slow.
        for (int i = 0; i < Wide; ++i) {
            header += ",C" + QByteArray::number(i);
            row += "," + QByteArray::number(i);
        }
        const ExchangeBatch wide = readFiles({{u"wide.csv"_s, header + "\n" + row + "\n"}});
        QCOMPARE(wide.records.size(), 1);
        const QStringList kept = wide.records.first().values.value(u"Description"_s).toString().split(u'\n');
        // There is no Description text, so no empty line precedes the kept ones and the count is
        // exactly one line for each unknown column.
        QCOMPARE(kept.size(), Wide);
        QCOMPARE(kept.last(), u"C%1: %1"_s.arg(Wide - 1));

        // Many links to nothing: each is listed once.
        QByteArray links = "FromKind,FromID,ToKind,ToID,Relation\n";
        // The links file is read on its own, so both ends of each link are missing. A row is still
        // reported once, not once per end, which gives 20000 entries.
        for (int i = 0; i < 20000; ++i)
            links += "Person," + QByteArray::number(i) + ",Person,1,x\n";
        const ExchangeBatch dangling = readFiles({{u"l.csv"_s, links}});
        QCOMPARE(dangling.skipped.size(), 20000);
    }
};

// Runs the slots without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestCsvMapping)
#include "test_csv_mapping.moc"
