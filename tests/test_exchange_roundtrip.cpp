// Files Tovaro writes, read back into an empty database: every record, field,
// picture and link comes back, and written again they are the same files.

#include "TempDatabase.h"

#include "data/Database.h"
#include "exchange/Exchange.h"
#include "fields/Tables.h"
#include "relations/RelationStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

// Written to disk unchanged by fill(). Folder::records() compares a hash of the content, so an
// export or import that alters a single byte is noticed.
const QByteArray PngBytes = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==");

// The kind's own columns and Description, as the table lists them.
QList<ColumnDef> ownColumns(RecordKind kind)
{
    // The result depends on the order of the columns in the table's definition: collecting starts
    // after RecordID and stops at Picture. A column placed before the one or after the other is
    // not compared by these tests.
    QList<ColumnDef> columns;
    bool own = false;
    // The pointer is used without a test, so every kind passed in must have a table under its
    // name.
    for (const ColumnDef &column : findTable(kindName(kind))->columns) {
        if (column.name == u"RecordID"_s) {
            own = true;
            continue;
        }
        if (column.name == u"Picture"_s)
            break;
        if (own)
            columns << column;
    }
    return columns;
}

// One complete set of user data in a temporary directory: the database, and a folder for its
// pictures. The tests use two, one to export from and an empty one to import into, and compare
// them through records() and links(), which give text free of record numbers.
class Folder
{
public:
    // The schema is made through the path first and the connection opened after it, so the
    // connection finds all tables from the start.
    Folder()
    {
        m_path = m_dir.filePath(u"Tovaro.Mdb"_s);
        CreateDatabaseSchema(m_path);
        m_db.emplace(m_path);
        // The data is thrown away after the test, so there is no need to wait for the disk after
        // each statement.
        m_db->exec(u"PRAGMA synchronous = OFF"_s);
        QDir().mkpath(pictureDir());
    }
    Database &db() { return *m_db; }
    // Ends in a slash, so callers append the bare file name.
    QString pictureDir() const { return m_dir.filePath(u"pictures/"_s); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Builds one INSERT with a numbered mark for each value. The map is sorted by key, so {Name,
    // Cost} becomes the columns ParentChild, Cost, Name with the marks 0, ?1, ?2. Values are
    // bound, while table and column names go into the text as they are.
    void insert(RecordKind kind, const QVariantMap &values)
    {
        QStringList names{u"ParentChild"_s};
        QStringList marks{u"0"_s};
        QVariantList params;
        for (auto it = values.begin(); it != values.end(); ++it) {
            names << it.key();
            params << it.value();
            // The value has been appended already, so the size is its number counted from 1, as
            // SQLite counts its parameters.
            marks << u"?%1"_s.arg(params.size());
        }
        db().execute(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(kindName(kind), names.join(u','), marks.join(u',')),
                     params);
    }

    // The order by RecordID matters: it decides the order in which records are handed to the
    // export, and the tests compare exported files byte for byte.
    QList<RecordRef> all(RecordKind kind)
    {
        QList<RecordRef> refs;
        Statement rows = db().prepare(u"SELECT RecordID FROM %1 ORDER BY RecordID"_s.arg(kindName(kind)));
        while (rows.next())
            refs << RecordRef{kind, qint32(rows.integer(0))};
        return refs;
    }

    // What a person sees of a record: its values, its picture's bytes.
    QString recordName(RecordKind kind, qint64 id)
    {
        // Persons have no Name column, so first and last name are joined. In SQL the result is
        // NULL if either part is, which gives an empty string here.
        const QString column = kind == RecordKind::Person ? u"FirstName || ' ' || LastName"_s : u"Name"_s;
        return db().scalar(u"SELECT %1 FROM %2 WHERE RecordID = ?1"_s.arg(column, kindName(kind)), {id}).toString();
    }

    // Gives one line of text for each record, in the order of the record numbers but without
    // showing them. Two databases therefore agree only if their records were also created in the
    // same order.
    QStringList records(RecordKind kind)
    {
        QStringList rows;
        const QList<ColumnDef> columns = ownColumns(kind);
        QStringList names;
        for (const ColumnDef &column : columns)
            names << column.name;
        // Picture is selected last, so the index of each column in the list is also its index in
        // the row, and the picture's index is the size of the list.
        Statement query =
            db().prepare(u"SELECT %1, Picture FROM %2 ORDER BY RecordID"_s.arg(names.join(u','), kindName(kind)));
        while (query.next()) {
            QStringList fields;
            // An empty box and one never filled look the same, and a file
            // tells them apart no more than the user does.
            for (int i = 0; i < columns.size(); ++i) {
                // For text a NULL is written as nothing. For numbers and dates it is written as
                // <null>, so that a missing cost and a cost of 0 stay different.
                const bool text = columns[i].type == ColumnType::Text || columns[i].type == ColumnType::Memo;
                fields << (query.isNull(i) && !text ? u"<null>"_s : query.value(i).toString());
            }
            const QString picture = query.value(int(columns.size())).toString();
            // The stored value begins with a backslash, which is cut off before the folder is put
            // in front: \anna.png is read from pictures/anna.png.
            if (!picture.isEmpty()) {
                QFile file(pictureDir() + picture.mid(1));
                // A missing file does not stop the test here. The hash is then that of no data,
                // which differs from the real picture's, and the comparison of the records fails
                // with both lines shown.
                if (!file.open(QIODevice::ReadOnly))
                    qWarning("No picture file %s", qPrintable(picture));
                // The content is compared and the name is left out, so an import is free to store
                // the picture under another name.
                fields << QString::fromLatin1(
                    QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
            }
            rows << fields.join(u" | "_s);
        }
        return rows;
    }

    // The links of one table by the names of their ends; a hierarchy
    // relation names the parent or boss, and the ends of a same-kind plain
    // link come in name order.
    QStringList links(RecordKind first, RecordKind second)
    {
        // Rows are turned into text of the form "from / to / relation" and sorted, which makes the
        // result independent of record numbers and of the order in which the links were created.
        QStringList rows;
        Statement query = db().prepare(u"SELECT IDFrom, IDTo, Relation FROM %1"_s.arg(linkTableName(first, second)));
        // A pair of kinds has one table, whichever way round it is asked for. When the order is
        // swapped, IDFrom holds a record of the second kind, and looking it up in the first would
        // give a wrong name.
        const bool swapped = KindOrderSwapped(first, second);
        const RecordKind fromKind = swapped ? second : first;
        const RecordKind toKind = swapped ? first : second;
        // The number in such a relation is a record number, which may differ between two
        // databases. Anchors at both ends keep free text that merely contains the words from being
        // matched.
        static const QRegularExpression hierarchy(u"^(Parent|Boss) - (\\d+)$"_s);
        while (query.next()) {
            QString from = recordName(fromKind, query.integer(0));
            QString to = recordName(toKind, query.integer(1));
            QString relation = query.value(2).toString();
            // For example "Boss - 1" becomes "Boss - Anna Berg". The ends keep their order here,
            // since in a hierarchy it tells who is above whom.
            if (const QRegularExpressionMatch m = hierarchy.match(relation); m.hasMatch()) {
                // The number is looked up in the kind of the from end. That is enough because a
                // hierarchy joins records of the same kind.
                relation = m.captured(1) + u" - "_s + recordName(fromKind, m.captured(2).toLongLong());
            } else if (first == second && to < from) {
                // A plain link between two persons reads the same both ways, so "Bernd Berg / Anna
                // Berg / Spouse" and its reverse must give one text. Links between different kinds
                // are not turned, as their order shows the kinds.
                std::swap(from, to);
            }
            rows << from + u" / "_s + to + u" / "_s + relation;
        }
        // The query asks for no order, and an import may create the links in another sequence than
        // fill() did.
        rows.sort();
        return rows;
    }

private:
    // Declared before the connection and therefore destroyed after it: the database is closed
    // before its directory is removed.
    QTemporaryDir m_dir;
    QString m_path;
    // Optional because the connection can only be opened once the constructor has made the schema.
    // After that it is always set, which db() relies on.
    std::optional<Database> m_db;
};

// Persons, places, items and actions of every shape that a file has to carry,
// numbered from 1 in each kind, with links of every kind. Phones are in the
// form the record windows give them.
void fill(Folder &f)
{
    // The file has to exist before an export, because the record holds only its name.
    QFile picture(f.pictureDir() + u"anna.png"_s);
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.write(PngBytes);
    // Closing writes out what is still buffered, so that later readers find the whole picture.
    picture.close();

    // The values hold what a text format has to escape or encode: comma, semicolon, backslash,
    // line break and a letter outside ASCII. The alias is a mail address here and a plain nickname
    // for Bernd, so both forms are covered.
    f.insert(RecordKind::Person, {{u"FirstName"_s, u"Anna"_s},
                                  {u"MiddleName"_s, u"Maria"_s},
                                  {u"LastName"_s, u"Berg"_s},
                                  {u"JobTitle"_s, u"Engineer, Bridges"_s},
                                  {u"Alias"_s, u"anna@example.org"_s},
                                  {u"DateOfBirth"_s, u"1980-04-12 00:00:00"_s},
                                  {u"Phone1"_s, u"(555)-123-4567 x"_s},
                                  {u"Phone2"_s, u"(555)-987-6543 x12"_s},
                                  {u"Description"_s, u"Likes tea; and Ärger.\nSecond line, with \\ and ,"_s},
                                  {u"Picture"_s, u"\\anna.png"_s}});
    // Bernd, Clara and Dora leave most fields empty, which must come back empty and not shifted or
    // filled. Three persons share a last name, so that alone cannot tell them apart.
    f.insert(RecordKind::Person, {{u"FirstName"_s, u"Bernd"_s}, {u"LastName"_s, u"Berg"_s}, {u"Alias"_s, u"Bernie"_s}});
    f.insert(RecordKind::Person,
             {{u"FirstName"_s, u"Clara"_s}, {u"LastName"_s, u"Berg"_s}, {u"DateOfBirth"_s, u"2010-12-31 00:00:00"_s}});
    f.insert(RecordKind::Person,
             {{u"FirstName"_s, u"Dora"_s}, {u"LastName"_s, u"Stein"_s}, {u"JobTitle"_s, u"Assistant"_s}});
    f.insert(RecordKind::Place, {{u"Name"_s, u"Home of the Bergs"_s},
                                 {u"Street"_s, u"12 Long Street"_s},
                                 {u"City"_s, u"Springfield"_s},
                                 {u"State"_s, u"IL"_s},
                                 {u"ZipCode"_s, u"62704"_s},
                                 {u"VoiceNumber"_s, u"(555)-111-2222 x"_s}});
    // The commas of the position must not be taken for separators. This place has a fax number but
    // no voice number, the other way round from the first.
    f.insert(RecordKind::Place, {{u"Name"_s, u"Office"_s},
                                 {u"Street"_s, u"1 Main St"_s},
                                 {u"City"_s, u"Springfield"_s},
                                 {u"State"_s, u"IL"_s},
                                 {u"ZipCode"_s, u"62701"_s},
                                 {u"FaxNumber"_s, u"(555)-222-3333 x"_s},
                                 {u"GPSLocation"_s, u"39.78, -89.65"_s}});
    f.insert(RecordKind::Item, {{u"Name"_s, u"Laptop"_s},
                                {u"IDNumber"_s, u"SN-1"_s},
                                {u"Date"_s, u"2025-01-15 00:00:00"_s},
                                {u"WarrantyDuration"_s, 24},
                                {u"Cost"_s, qint64(129990000)},
                                {u"GPSLocation"_s, u"desk"_s}});
    // A negative amount, and no date or duration: the sign and the missing values both have to
    // survive.
    f.insert(RecordKind::Item, {{u"Name"_s, u"Charger"_s}, {u"Cost"_s, qint64(-5000)}});
    // Start and estimate differ in form, one with a time of day and one at midnight. The second
    // action has only the date of completion.
    f.insert(RecordKind::Action, {{u"Name"_s, u"Plan the trip"_s},
                                  {u"Priority"_s, 2},
                                  {u"DateStarted"_s, u"2026-05-01 09:30:00"_s},
                                  {u"DateCompletedEstimate"_s, u"2026-06-01 00:00:00"_s},
                                  {u"Description"_s, u"Book a hotel\nnear the lake"_s}});
    f.insert(
        RecordKind::Action,
        {{u"Name"_s, u"Book flights"_s}, {u"Priority"_s, 1}, {u"DateCompletedActual"_s, u"2026-05-03 18:00:00"_s}});

    // The numbers follow the order of the inserts above: Anna 1, Bernd 2, Clara 3, Dora 4. Moving
    // an insert changes which records the links join, and also whom "Boss - 1" names.
    const auto person = [](qint32 id) { return RecordRef{RecordKind::Person, id}; };
    const auto place = [](qint32 id) { return RecordRef{RecordKind::Place, id}; };
    const auto item = [](qint32 id) { return RecordRef{RecordKind::Item, id}; };
    const auto action = [](qint32 id) { return RecordRef{RecordKind::Action, id}; };
    Database &db = f.db();
    // Sixteen links in all, a number that csv() expects in its reports, so a link added here has
    // to be counted there. Set relations such as Spouse stand beside free text such as "Old friend
    // from school", and Clara has two parents.
    CreateLink(db, person(1), person(2), u"Spouse"_s);
    CreateLink(db, person(3), person(1), childRelation(1));
    CreateLink(db, person(3), person(2), childRelation(2));
    CreateLink(db, person(4), person(1), u"Boss - 1"_s);
    CreateLink(db, person(4), person(2), u"Old friend from school"_s);
    CreateLink(db, person(1), place(1), u"Home"_s);
    CreateLink(db, person(2), place(1), u"Home"_s);
    CreateLink(db, person(1), place(2), u"Work"_s);
    CreateLink(db, person(4), place(2), u"Summer desk"_s);
    CreateLink(db, item(2), item(1), childRelation(1));
    CreateLink(db, person(1), item(1), u"Owner"_s);
    CreateLink(db, place(2), item(1), u"Location"_s);
    CreateLink(db, action(2), action(1), childRelation(1));
    CreateLink(db, person(1), action(1), u"Owner"_s);
    CreateLink(db, person(3), action(2), u"Contact"_s);
    CreateLink(db, place(1), action(1), u"Where"_s);
}

// A file that cannot be opened gives no bytes, which is unequal to the content of any file with
// records in it.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The time of export is the one thing a second export may change.
QByteArray withoutStamps(QByteArray bytes)
{
    // The line break in front is removed together with the line and the one behind it stays.
    // "UID:1", "DTSTAMP:x", "SUMMARY:y" on three lines become two lines, still properly separated.
    static const QRegularExpression stamp(u"\r\nDTSTAMP[^\r]*"_s);
    return QString::fromUtf8(bytes).remove(stamp).toUtf8();
}

using Tables = QList<std::pair<RecordKind, RecordKind>>;

// A failed QCOMPARE leaves this function only, not the test that called it. Tests therefore go
// through the macro below, which looks for a failure and returns from the test as well.
void compare(Folder &a, Folder &b, const QList<RecordKind> &kinds, const Tables &tables)
{
    // The imported folder b comes first, as the actual value, and the source a second, as the
    // expected one.
    for (RecordKind kind : kinds)
        QCOMPARE(b.records(kind), a.records(kind));
    for (const auto &[first, second] : tables)
        QCOMPARE(b.links(first, second), a.links(first, second));
}

// A difference in the records makes the links' differences noise.
#define COMPARE_FOLDERS(a, b, kinds, tables)                                                                           \
    do {                                                                                                               \
        compare(a, b, kinds, tables);                                                                                  \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

// Sorted by the given kinds first and by record number within each, so equal folders hand their
// records to the export in the same sequence.
QList<RecordRef> allOf(Folder &f, const QList<RecordKind> &kinds)
{
    QList<RecordRef> refs;
    for (RecordKind kind : kinds)
        refs << f.all(kind);
    return refs;
}

// Says no at the very first report of progress, which the import takes as a wish to cancel.
class FailingProgress : public ExchangeProgress
{
public:
    bool advance(qint64, qint64) override { return false; }
};

} // namespace

// Most tests follow one path: fill a folder, export it, import the files into an empty folder,
// compare the two, then export the second folder and compare the files. The last step also covers
// what the tables do not show, such as the identities by which a later import recognises a record.
class TestExchangeRoundTrip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void vcard_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("3.0") << int(VCardVersion::V3);
        QTest::newRow("4.0") << int(VCardVersion::V4);
    }

    // Persons and places with their pictures, addresses and relations.
    void vcard()
    {
        QFETCH(int, version);
        const ExportOptions options{VCardVersion(version)};
        // Items and actions are left out, so links that lead to them are not compared here either.
        const QList<RecordKind> kinds{RecordKind::Person, RecordKind::Place};
        const Tables tables{{RecordKind::Person, RecordKind::Person}, {RecordKind::Person, RecordKind::Place}};
        Folder a;
        fill(a);
        const QString first = a.filePath(u"first.vcf"_s);
        const ExportReport written = exportRecords(a.db(), allOf(a, kinds), first, a.pictureDir(), options);
        QCOMPARE(written.written.value(RecordKind::Person), 4);
        QCOMPARE(written.written.value(RecordKind::Place), 2);

        // Starts with no records and no pictures, so all that is found in it later came from the
        // file.
        Folder b;
        const ImportReport report = importFiles(b.db(), {first}, b.pictureDir());
        QVERIFY2(report.skipped.isEmpty(), qPrintable(report.text()));
        QCOMPARE(report.added.value(RecordKind::Person), 4);
        QCOMPARE(report.added.value(RecordKind::Place), 2);
        COMPARE_FOLDERS(a, b, kinds, tables);

        const QString second = b.filePath(u"second.vcf"_s);
        exportRecords(b.db(), allOf(b, kinds), second, b.pictureDir(), options);
        // Equal bytes mean that the import kept the identities from the first file. Had it given
        // out new ones, the records would look the same and the files would differ.
        QCOMPARE(fileBytes(second), fileBytes(first));

        // Imported again, the file updates what it made.
        const ImportReport again = importFiles(b.db(), {second}, b.pictureDir());
        // Nothing added and four updated shows that the cards were matched to the persons present.
        // Without the match there would be eight persons.
        QCOMPARE(again.added.value(RecordKind::Person), 0);
        QCOMPARE(again.added.value(RecordKind::Place), 0);
        QCOMPARE(again.updated.value(RecordKind::Person), 4);
        COMPARE_FOLDERS(a, b, kinds, tables);
    }

    // Actions with their hierarchy, and their persons from the cards read
    // with them.
    void icalendar()
    {
        Folder a;
        fill(a);
        // Two files are needed: the actions are linked to persons, and the persons themselves are
        // in the cards.
        const QString cards = a.filePath(u"persons.vcf"_s);
        const QString tasks = a.filePath(u"tasks.ics"_s);
        exportRecords(a.db(), a.all(RecordKind::Person), cards, a.pictureDir());
        const ExportReport written = exportRecords(a.db(), a.all(RecordKind::Action), tasks, a.pictureDir());
        QCOMPARE(written.written.value(RecordKind::Action), 2);

        Folder b;
        // Both are passed in one call, with the persons before the tasks that refer to them.
        const ImportReport report = importFiles(b.db(), {cards, tasks}, b.pictureDir());
        QVERIFY2(report.skipped.isEmpty(), qPrintable(report.text()));
        QCOMPARE(report.added.value(RecordKind::Action), 2);
        // The type is wrapped in parentheses because the preprocessor splits macro arguments at
        // commas and does not regard braces as grouping.
        COMPARE_FOLDERS(a, b, QList<RecordKind>{RecordKind::Action},
                        (Tables{{RecordKind::Action, RecordKind::Action}, {RecordKind::Person, RecordKind::Action}}));

        const QString again = b.filePath(u"again.ics"_s);
        exportRecords(b.db(), b.all(RecordKind::Action), again, b.pictureDir());
        QCOMPARE(withoutStamps(fileBytes(again)), withoutStamps(fileBytes(tasks)));

        importFiles(b.db(), {again}, b.pictureDir());
        // Still two actions, so the second import updated them rather than adding copies.
        QCOMPARE(b.all(RecordKind::Action).size(), 2);
    }

    // Every kind and every link, in one file per kind and a links file.
    void csv()
    {
        const QList<RecordKind> kinds = allRecordKinds();
        // The inner loop starts at i, which gives each pair of kinds once and includes the pairs
        // of a kind with itself: for four kinds 4 + 3 + 2 + 1 = 10 link tables.
        Tables tables;
        for (int i = 0; i < kinds.size(); ++i)
            for (int j = i; j < kinds.size(); ++j)
                tables << std::pair{kinds[i], kinds[j]};
        Folder a;
        fill(a);
        const ExportReport written = exportRecords(a.db(), allOf(a, kinds), a.filePath(u"all.csv"_s), a.pictureDir());
        // The given name serves as a stem: four files for the kinds and, as the last,
        // all-Links.csv.
        QCOMPARE(written.files.size(), 5);
        QVERIFY(written.files.last().endsWith(u"all-Links.csv"_s));
        QCOMPARE(written.links, 16);

        Folder b;
        // The picture is put in place by hand, since records() reads the file itself and would
        // otherwise hash nothing for Anna.
        QVERIFY(QFile::copy(a.pictureDir() + u"anna.png"_s, b.pictureDir() + u"anna.png"_s));
        const ImportReport report = importFiles(b.db(), written.files, b.pictureDir());
        QVERIFY2(report.skipped.isEmpty(), qPrintable(report.text()));
        QCOMPARE(report.links, 16);
        COMPARE_FOLDERS(a, b, kinds, tables);

        const ExportReport second = exportRecords(b.db(), allOf(b, kinds), b.filePath(u"all.csv"_s), b.pictureDir());
        // Checked before the loop, which uses the same index for both lists.
        QCOMPARE(second.files.size(), written.files.size());
        for (int i = 0; i < second.files.size(); ++i)
            QCOMPARE(fileBytes(second.files[i]), fileBytes(written.files[i]));

        // A second import must not double anything: a repeated record or link would show as an
        // extra line in the comparison.
        importFiles(b.db(), second.files, b.pictureDir());
        COMPARE_FOLDERS(a, b, kinds, tables);
    }

    // A card that cannot be read is left out and named; the rest comes in.
    void skippedCard()
    {
        Folder f;
        const QString path = f.filePath(u"broken.vcf"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Anna;;;\r\nFN:Anna Berg\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Stein;Dora;;;\r\nFN:Dora Stein\r\n");
        // The text has to be on disk before the import opens the file by its path.
        file.close();
        const ImportReport report = importFiles(f.db(), {path}, f.pictureDir());
        QCOMPARE(report.added.value(RecordKind::Person), 1);
        QCOMPARE(report.text(), u"1 person imported; 1 card skipped: line 6: END:VCARD missing"_s);
    }

    // A cancelled import leaves the database as it was.
    void cancelled()
    {
        Folder a;
        fill(a);
        const ExportReport written =
            exportRecords(a.db(), allOf(a, allRecordKinds()), a.filePath(u"all.csv"_s), a.pictureDir());
        Folder b;
        FailingProgress cancel;
        // Written as a try block because the error itself is examined: it must say that it was
        // cancelled, which tells this case from a real failure.
        try {
            importFiles(b.db(), written.files, b.pictureDir(), &cancel);
            QFAIL("The import went on after the cancel");
        } catch (const ExchangeError &error) {
            QVERIFY(error.cancelled());
        }
        // Every kind is looked at, so records of a file read before the cancel would be found too.
        for (RecordKind kind : allRecordKinds())
            QVERIFY(b.all(kind).isEmpty());
    }

    // An export whose new identities cannot be stored writes no file: a
    // later export would not repeat them.
    void identitiesNotStored_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("vCard") << u"all.vcf"_s;
        QTest::newRow("iCalendar") << u"all.ics"_s;
        QTest::newRow("CSV") << u"all.csv"_s;
    }
    void identitiesNotStored()
    {
        QFETCH(QString, name);
        Folder f;
        fill(f);
        // From here on this connection can read but not write, so the export can collect its
        // records but not store their identities. It has to come after fill(), which writes.
        f.db().exec(u"PRAGMA query_only = ON"_s);
        const QString path = f.filePath(name);
        QVERIFY_THROWS_EXCEPTION(ExchangeError,
                                 exportRecords(f.db(), allOf(f, allRecordKinds()), path, f.pictureDir()));
        // The pattern also finds the several files of the CSV export, such as all-Links.csv, which
        // the plain name would miss.
        QVERIFY(QDir(QFileInfo(path).path()).entryList({u"all*"_s}, QDir::Files).isEmpty());
        f.db().exec(u"PRAGMA query_only = OFF"_s);
        // No identity may be left behind either, not even for the records handled before the
        // failure.
        QCOMPARE(f.db().scalar(u"SELECT count(*) FROM RecordIdentity"_s).toInt(), 0);
    }
};

// No window is opened, so the tests run without a display.
QTEST_GUILESS_MAIN(TestExchangeRoundTrip)
#include "test_exchange_roundtrip.moc"
