/*
 * Tests the iCalendar reader and writer, batchFromICalendar and icalendarFromBatch, against each
 * other, against the files of a corpus and against python's vobject. Functions ending in _data
 * supply the rows for the test of the same name. The helpers at the top turn a batch or an export
 * into plain lists or text that can be compared as a whole. The writer is given its time stamp, so
 * equal records give equal bytes and a round trip can be checked to the byte. The last tests feed
 * the reader damaged, huge and deeply nested input.
 */
#include "exchange/Exchange.h"
#include "exchange/ICalendarMapping.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tovaro;
using namespace Qt::StringLiterals;

using Values = QMap<QString, QVariant>;

namespace {

// Fixed, so that exports can be compared byte for byte; it appears in them as
// DTSTAMP:20261220T220000Z.
const QDateTime Stamp(QDate(2026, 12, 20), QTime(22, 0), Qt::UTC);

// qFatal ends the whole run, so callers need not tell an unreadable corpus file from an empty one.
// TOVARO_ICAL_DATA has to be a string literal, since QStringLiteral puts a prefix in front of it.
QByteArray corpus(const QString &name)
{
    QFile file(QStringLiteral(TOVARO_ICAL_DATA) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return file.readAll();
}

ExchangeRecord action(const Values &values, const QString &uid = {})
{
    ExchangeRecord record;
    record.kind = RecordKind::Action;
    record.values = values;
    record.uid = uid;
    return record;
}

// The values without the Null ones, which say nothing.
Values present(const Values &values)
{
    // Values are compared as text, so a Priority given as qint64(3) equals one read back as "3",
    // whatever type the reader stores. In Qt 6 a QVariant holding a null QString is not itself
    // null, so an empty text is kept and stays distinct from a missing one.
    Values out;
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!it.value().isNull())
            out.insert(it.key(), it.value().toString());
    return out;
}

// Gives one line for each link, in the form "from relation to". A target in the batch is shown by
// its uid, one known only by name as "name Jane Doe", and one outside the file as "uid
// elsewhere-7". A plain link shows its relation, so an empty relation leaves two blanks in a row,
// as in "p  c".
QStringList linkTexts(const ExchangeBatch &batch)
{
    QStringList texts;
    for (const ExchangeLink &link : batch.links) {
        const QString type = link.type == ExchangeLink::Type::Child      ? u"child of"_s
                             : link.type == ExchangeLink::Type::Employee ? u"employee of"_s
                                                                         : link.relation;
        const QString to = link.to >= 0            ? batch.records.at(link.to).uid
                           : link.toName.isEmpty() ? u"uid "_s + link.toUid
                                                   : u"name "_s + link.toName;
        texts << u"%1 %2 %3"_s.arg(batch.records.at(link.from).uid, type, to);
    }
    // Sorted, so that expectations do not depend on the order in which the links were found.
    texts.sort();
    return texts;
}

// The content lines of an export, folds joined.
QStringList contentLines(const QByteArray &bytes)
{
    // A fold is CRLF and one blank; just that blank goes with it, so further blanks of the value
    // stay. The bytes are decoded before the parts are joined, so a fold in the middle of a
    // multi-byte character would show as garbled text.
    QString text = QString::fromUtf8(bytes);
    text.replace(u"\r\n "_s, QString());
    return text.split(u"\r\n"_s, Qt::SkipEmptyParts);
}

// Takes out the lines in which two exports of the same records may differ when they are made at
// different times.
QByteArray withoutStamp(const QByteArray &bytes)
{
    QByteArray out = bytes;
    static const QRegularExpression stamp(u"DTSTAMP:[0-9TZ]+\r\n"_s);
    return QString::fromUtf8(out).remove(stamp).toUtf8();
}

// A record without a Name still gives an entry, an empty one, so comparing the list also checks
// the number of records.
QStringList names(const ExchangeBatch &batch)
{
    QStringList out;
    for (const ExchangeRecord &record : batch.records)
        out << record.values.value(u"Name"_s).toString();
    return out;
}

} // namespace

// QVERIFY and QCOMPARE leave the current function when they fail, so later lines can rely on the
// earlier checks, as records.at(index) does on the size check before it.
class TestICalendar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An offset of 3600 seconds in January means one hour ahead of UTC in winter. When
    // initTestCase fails, QtTest runs none of the test functions, so a wrong zone gives one error
    // in place of many wrong times.
    void initTestCase()
    {
        // The corpus's times are checked against this zone (see CMakeLists).
        QCOMPARE(QDateTime(QDate(2026, 1, 15), QTime(12, 0)).offsetFromUtc(), 3600);
    }

    // What the corpus's todos give, field by field.
    void read_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<Values>("values");

        // clang-format off
        QTest::newRow("zone of the file, status, categories, location, alarm")
            << u"thunderbird.ics"_s << 0 << u"5f1c2a9e-3b1d-4c7e-9a61-0d2f7e8b9c01"_s
            << Values{{u"Name"_s, u"Renew the passport"_s}, {u"Priority"_s, u"1"_s},
                      {u"DateStarted"_s, u"2026-01-15 15:00:00"_s},
                      {u"DateCompletedEstimate"_s, u"2026-07-01 23:00:00"_s},
                      {u"Description"_s, u"Bring two photos\nand the old passport.\n\nStatus: IN-PROCESS\n"
                                         "Percent complete: 40\nCategory: Errands\nCategory: Paperwork\n"
                                         "Location: City Hall, Room 4"_s}};
        QTest::newRow("completed in UTC")
            << u"thunderbird.ics"_s << 1 << u"0b7d3e44-9f02-4b8a-8d4e-6a7c1b2e3f45"_s
            << Values{{u"Name"_s, u"Photos for the passport"_s}, {u"DateStarted"_s, u"2026-01-12 14:00:00"_s},
                      {u"DateCompletedActual"_s, u"2026-01-13 15:30:00"_s},
                      {u"Description"_s, u"Percent complete: 100"_s}};
        // A Name holds 50 characters, so this one ends after the t of "the", and the whole summary
        // is kept in a labelled line. PRIORITY fills the column only from 1 to 9: the 0 here and
        // the 12 in a later row become lines as well.
        QTest::newRow("long summary, priority 0, DATE, needs action")
            << u"reminders.ics"_s << 0 << u"A1B2C3D4-0001-4E5F-8A9B-0C1D2E3F4A5B"_s
            << Values{{u"Name"_s, u"Buy a present for the wedding of Anna and Ben at t"_s},
                      {u"DateCompletedEstimate"_s, u"2026-03-14 00:00:00"_s},
                      {u"Description"_s, u"Summary: Buy a present for the wedding of Anna and Ben at the old "
                                         "chapel by the lake\nPriority: 0"_s}};
        // A DATE has no time of day and is stored as midnight.
        QTest::newRow("DATE start and due, completed")
            << u"reminders.ics"_s << 1 << u"A1B2C3D4-0002-4E5F-8A9B-0C1D2E3F4A5B"_s
            << Values{{u"Name"_s, u"Call the florist"_s}, {u"Priority"_s, u"5"_s},
                      {u"DateStarted"_s, u"2026-03-02 00:00:00"_s},
                      {u"DateCompletedEstimate"_s, u"2026-03-05 00:00:00"_s},
                      {u"DateCompletedActual"_s, u"2026-03-04 17:15:00"_s}};
        QTest::newRow("UTC, priority out of range")
            << u"several.ics"_s << 0 << u"g-100@google.com"_s
            << Values{{u"Name"_s, u"Book the flights"_s}, {u"DateStarted"_s, u"2026-04-02 09:00:00"_s},
                      {u"DateCompletedEstimate"_s, u"2026-04-11 00:00:00"_s},
                      {u"Description"_s, u"Priority: 12"_s}};
        QTest::newRow("second calendar of the file, IANA zone, cancelled")
            << u"several.ics"_s << 1 << u"g-101@google.com"_s
            << Values{{u"Name"_s, u"Pack the bags"_s}, {u"DateStarted"_s, u"2026-04-05 02:00:00"_s},
                      {u"Description"_s, u"Status: CANCELLED\nCompleted: 2026-04-05 12:00:00"_s}};
        QTest::newRow("Windows zone of the file, Windows zone of the system, class")
            << u"outlook.ics"_s << 0 << u"040000008200E00074C5B7101A82E00800000000"_s
            << Values{{u"Name"_s, u"Steuererklärung abgeben"_s}, {u"DateStarted"_s, u"2026-05-02 17:30:00"_s},
                      {u"DateCompletedEstimate"_s, u"2026-05-31 11:00:00"_s},
                      {u"Description"_s, u"Belege im Ordner „2025“.\n\nClass: PRIVATE"_s}};
        // A priority given as a word has no number to store and is kept as a line. Each category
        // has a line to itself, so the comma in "House, outside" cannot be taken for a separator.
        QTest::newRow("blanks, unknown escapes, words for a priority, properties of no column")
            << u"evolution.ics"_s << 0 << u"20260601T101500Z-4711-1000-1-7@desk"_s
            << Values{{u"Name"_s, u"  Paint the fence "_s},
                      {u"Description"_s, u"Two coats\nWhite first\n\nPriority: high\nCategory: Garden\n"
                                         "Category: House, outside\nComment: Ask Tom4 first\n"
                                         "URL: https://example.com/paint?colour=green\nGeo: 48.137154;11.576124\n"
                                         "Duration: PT3H\nRepeats: FREQ=YEARLY;BYMONTH=5\n"
                                         "Attendee: mailto:tom@example.com"_s}};
        // clang-format on
    }

    void read()
    {
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(QString, uid);
        QFETCH(Values, values);
        const ExchangeBatch batch = batchFromICalendar(corpus(file), file);
        QVERIFY2(batch.skipped.isEmpty(), qPrintable(batch.skipped.join(u"; "_s)));
        QVERIFY2(batch.notes.isEmpty(), qPrintable(batch.notes.join(u"; "_s)));
        QVERIFY(index < batch.records.size());
        const ExchangeRecord &record = batch.records.at(index);
        QCOMPARE(record.kind, RecordKind::Action);
        QCOMPARE(record.uid, uid);
        QCOMPARE(record.file, file);
        QCOMPARE(present(record.values), values);
    }

    void readRelations_data()
    {
        QTest::addColumn<QString>("file");
        // Expected links stand in the order linkTexts sorts them, by character code: capitals come
        // before small letters, so "Contact" and "Florist" stand before "child of".
        QTest::addColumn<QStringList>("links");
        QTest::newRow("parent in the file") << u"thunderbird.ics"_s
                                            << QStringList{u"0b7d3e44-9f02-4b8a-8d4e-6a7c1b2e3f45 child of "
                                                           "5f1c2a9e-3b1d-4c7e-9a61-0d2f7e8b9c01"_s};
        // A RELATED-TO without RELTYPE names a parent, which is the default of RFC 5545. A contact
        // without words of its own gets the relation "Contact"; the other keeps its words,
        // semicolon included.
        QTest::newRow("RELTYPE left out, contacts with and without words")
            << u"reminders.ics"_s
            << QStringList{u"A1B2C3D4-0002-4E5F-8A9B-0C1D2E3F4A5B Contact name Anna Berg"_s,
                           u"A1B2C3D4-0002-4E5F-8A9B-0C1D2E3F4A5B Florist; weekdays name Carla Diaz"_s,
                           u"A1B2C3D4-0002-4E5F-8A9B-0C1D2E3F4A5B child of A1B2C3D4-0001-4E5F-8A9B-0C1D2E3F4A5B"_s};
        // A parent's uid is looked up in the whole file, across the borders of its calendars. A
        // uid that is not found there stays in toUid, with link.to below 0.
        QTest::newRow("parent in another calendar of the file, parent outside")
            << u"several.ics"_s
            << QStringList{u"g-101@google.com child of g-100@google.com"_s,
                           u"g-101@google.com child of uid elsewhere-7"_s};
        QTest::newRow("contact with an ALTREP") << u"outlook.ics"_s
                                                << QStringList{u"040000008200E00074C5B7101A82E00800000000 Contact "
                                                               "name Jörg Müller"_s};
    }

    void readRelations()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, links);
        const ExchangeBatch batch = batchFromICalendar(corpus(file), file);
        QCOMPARE(linkTexts(batch), links);
        for (const ExchangeLink &link : batch.links) {
            QCOMPARE(link.file, file);
            QVERIFY(link.line > 0);
            if (link.to < 0 && link.toName.isEmpty())
                QCOMPARE(link.toKind, RecordKind::Action);
        }
    }

    // Writes links as iCalendar, checks the lines, then reads them back and checks the links.
    // Links address records by their place in batch.records: 0 is p, 1 is c, 2 is Jane, 3 is the
    // depot, 4 is u and 5 is top. Adding a record anywhere but at the end would shift these
    // numbers.
    void relationsBack()
    {
        const QString separator = u", "_s;
        ExchangeBatch batch;
        batch.records << action({{u"Name"_s, u"Move house"_s}}, u"p"_s)
                      << action({{u"Name"_s, u"Pack the kitchen"_s}}, u"c"_s);
        ExchangeRecord jane;
        jane.kind = RecordKind::Person;
        jane.values = {{u"FirstName"_s, u"Jane"_s}, {u"LastName"_s, u"Doe"_s}};
        jane.listed = false;
        jane.uid = u"jane"_s;
        ExchangeRecord place;
        place.kind = RecordKind::Place;
        place.values = {{u"Name"_s, u"Depot"_s}};
        place.listed = false;
        ExchangeRecord outside = action({{u"Name"_s, u"Sell the car"_s}}, u"u"_s);
        outside.listed = false;
        ExchangeRecord parentOutside = action({{u"Name"_s, u"Everything"_s}}, u"top"_s);
        parentOutside.listed = false;
        batch.records << jane << place << outside << parentOutside;
        // In a Child link, from is the child and to the parent: link(1, 0, Child) makes c a
        // subtask of p.
        auto link = [](int from, int to, ExchangeLink::Type type, const QString &relation = {}) {
            ExchangeLink out;
            out.from = from;
            out.to = to;
            out.type = type;
            out.relation = relation;
            return out;
        };
        batch.links << link(1, 0, ExchangeLink::Type::Child) << link(2, 1, ExchangeLink::Type::Plain, u"Helper"_s)
                    << link(1, 2, ExchangeLink::Type::Plain, u"Owner: \"boss\"; first, last"_s)
                    << link(1, 3, ExchangeLink::Type::Plain, u"Where"_s) << link(4, 0, ExchangeLink::Type::Child)
                    << link(0, 5, ExchangeLink::Type::Child) << link(1, 0, ExchangeLink::Type::Plain, u"Follows"_s)
                    << link(1, 2, ExchangeLink::Type::Plain, u"Contact"_s) << link(1, 2, ExchangeLink::Type::Plain)
                    << link(0, 1, ExchangeLink::Type::Plain);

        const QByteArray bytes = icalendarFromBatch(batch, Stamp);
        const QStringList lines = contentLines(bytes);
        // The relation travels in X-TOVARO-RELATION. "Contact" is what the reader assumes for a
        // bare CONTACT, so it needs no parameter, while an empty relation must be written as "" or
        // it would come back as "Contact". A parameter value cannot hold a double quote, so it is
        // written as ^', the escape of RFC 6868.
        for (const QString &line :
             {u"RELATED-TO;RELTYPE=PARENT:p"_s, u"RELATED-TO;RELTYPE=CHILD:u"_s, u"RELATED-TO;RELTYPE=PARENT:top"_s,
              u"RELATED-TO;RELTYPE=SIBLING;X-TOVARO-RELATION=\"Follows\":p"_s,
              u"CONTACT;X-TOVARO-RELATION=\"Helper\":Jane Doe"_s,
              u"CONTACT;X-TOVARO-RELATION=\"Owner: ^'boss^'; first, last\":Jane Doe"_s, u"CONTACT:Jane Doe"_s,
              u"CONTACT;X-TOVARO-RELATION=\"\":Jane Doe"_s, u"RELATED-TO;RELTYPE=SIBLING;X-TOVARO-RELATION=\"\":c"_s})
            QVERIFY2(lines.contains(line), qPrintable(line + u" not in\n"_s + lines.join(u'\n')));
        QCOMPARE(lines.filter(u"Depot"_s), QStringList());
        QCOMPARE(lines.count(u"BEGIN:VTODO"_s), 2);

        const ExchangeBatch back = batchFromICalendar(bytes, u"back.ics"_s);
        // The direction of a contact link is not kept: "Helper" went from Jane to c and comes back
        // from c to Jane. Joined into one string, the lists are compared whole, so a failure is
        // not reduced to the first entry that differs.
        QCOMPARE(linkTexts(back).join(separator),
                 QStringList({u"c  name Jane Doe"_s, u"c Contact name Jane Doe"_s, u"c Follows p"_s,
                              u"c Helper name Jane Doe"_s, u"c Owner: \"boss\"; first, last name Jane Doe"_s,
                              u"c child of p"_s, u"p  c"_s, u"p child of uid top"_s})
                     .join(separator));
        // The child outside the file cannot be a link: it is told.
        QCOMPARE(back.notes, QStringList{u"back.ics: line 4: the subtask u is not in the file"_s});
    }

    // Records written and read back give the same values, and the same file.
    void roundTrip_data()
    {
        QTest::addColumn<Values>("values");
        const QString longName = u"A summary that is far longer than the fifty characters a Name holds"_s;
        // The limit of a Name counts characters, not QChars. Each emoji takes two QChars, so this
        // name has a size() of 100 and must still come back whole. In UTF-8 it is 200 bytes, so
        // the writer also has to fold it.
        QString emoji;
        for (int i = 0; i < 50; ++i)
            emoji += u"😀"_s;
        // clang-format off
        QTest::newRow("times") << Values{{u"Name"_s, u"Plain"_s}, {u"Priority"_s, qint64(3)},
            {u"DateStarted"_s, u"2026-03-02 09:15:00"_s}, {u"DateCompletedEstimate"_s, u"2026-03-05 17:00:30"_s},
            {u"DateCompletedActual"_s, u"2026-03-04 08:00:00"_s}, {u"Description"_s, u"Two\nlines; with, signs \\ here"_s}};
        QTest::newRow("days") << Values{{u"Name"_s, u"Days"_s}, {u"DateStarted"_s, u"2026-03-02 00:00:00"_s},
            {u"DateCompletedEstimate"_s, u"2026-03-05 00:00:00"_s}, {u"DateCompletedActual"_s, u"2026-03-04 00:00:00"_s}};
        QTest::newRow("a day and a time") << Values{{u"DateStarted"_s, u"2026-03-02 00:00:00"_s},
            {u"DateCompletedEstimate"_s, u"2026-03-05 14:30:00"_s}};
        // In Central European time the clocks go from 02:00 to 03:00 on this day, so 02:30 does
        // not exist. A conversion through local time could move it by an hour; it must come back
        // as it was.
        QTest::newRow("a local time that the clock skips") << Values{{u"DateStarted"_s, u"2026-03-29 02:30:00"_s}};
        // Of the two blanks after "Location:" one belongs to the label and the other to the value,
        // which is " x " with its blanks.
        QTest::newRow("blanks kept") << Values{{u"Name"_s, u"  two  blanks "_s},
            {u"Description"_s, u" Notes \n\nLocation:  x \nCategory:  "_s}};
        // This and the next two priorities lie outside 1 to 9, where the reader would not put a
        // plain PRIORITY into the column. They travel as X-TOVARO-PRIORITY, as write_data shows.
        QTest::newRow("priority 0") << Values{{u"Priority"_s, qint64(0)}};
        QTest::newRow("priority -5") << Values{{u"Priority"_s, qint64(-5)}};
        QTest::newRow("priority 32767") << Values{{u"Priority"_s, qint64(32767)}};
        // An empty text is a value and must come back as one. The next row has no values at all,
        // and reading it back must not invent empty ones.
        QTest::newRow("empty texts") << Values{{u"Name"_s, QString()}, {u"Description"_s, QString()}};
        QTest::newRow("nothing") << Values{};
        QTest::newRow("lines of ours") << Values{{u"Name"_s, u"x"_s},
            {u"Description"_s, u"Notes\n\nStatus: IN-PROCESS\nLocation: Office, 2nd floor\nCategory: A\nCategory: B;C"_s}};
        QTest::newRow("only lines of ours") << Values{{u"Description"_s, u"Location: C:\\temp\\n\\\\x"_s}};
        // The reader puts Status before Category when it builds such lines itself. A text with
        // another order must not come back sorted.
        QTest::newRow("lines out of order") << Values{{u"Description"_s, u"Notes\n\nCategory: A\nStatus: IN-PROCESS"_s}};
        QTest::newRow("long summary kept") << Values{{u"Name"_s, longName.left(50)},
            {u"Description"_s, QString(u"Summary: "_s + longName)}};
        // The Summary line no longer begins with the Name, so it cannot be taken for the uncut
        // form of it. Both must survive, and the old summary must not replace the new Name.
        QTest::newRow("long summary edited since") << Values{{u"Name"_s, u"Short now"_s},
            {u"Description"_s, QString(u"Summary: "_s + longName)}};
        QTest::newRow("priority line") << Values{{u"Description"_s, u"Priority: 0"_s}};
        QTest::newRow("priority line and priority") << Values{{u"Priority"_s, qint64(4)}, {u"Description"_s, u"Priority: 0"_s}};
        QTest::newRow("cancelled") << Values{{u"Description"_s, u"Status: CANCELLED\nCompleted: 2026-04-05 12:00:00"_s}};
        QTest::newRow("completed line and completion") << Values{{u"DateCompletedActual"_s, u"2026-04-05 12:00:00"_s},
            {u"Description"_s, u"Completed: 2026-04-05 12:00:00"_s}};
        // The reader sets one blank line before its own lines. Here there are three, so the two
        // extra ones belong to the notes and must not be lost.
        QTest::newRow("blank lines before ours") << Values{{u"Description"_s, u"a\n\n\n\nLocation: y"_s}};
        QTest::newRow("rule kept as written") << Values{{u"Description"_s, u"Repeats: FREQ=WEEKLY;BYDAY=MO"_s}};
        // These words are no recurrence rule, so they cannot become an RRULE and have to stay in
        // the text.
        QTest::newRow("rule in words") << Values{{u"Description"_s, u"Repeats: every day"_s}};
        QTest::newRow("label of no property") << Values{{u"Description"_s, u"Notes\n\nColour: red"_s}};
        QTest::newRow("fifty emoji") << Values{{u"Name"_s, emoji}, {u"Description"_s, QString(emoji + emoji)}};
        // clang-format on
    }

    void roundTrip()
    {
        QFETCH(Values, values);
        ExchangeBatch batch;
        batch.records << action(values, u"uid-1"_s);
        const QByteArray bytes = icalendarFromBatch(batch, Stamp);
        // Splitting at the line feed leaves the carriage return on the line, so 76 bytes here are
        // the 75 that RFC 5545 allows without the line break. Bytes are counted, not characters,
        // which matters for the emoji row.
        for (const QByteArray &line : bytes.split('\n'))
            QVERIFY2(line.size() <= 76, line.constData());
        const ExchangeBatch back = batchFromICalendar(bytes, u"x.ics"_s);
        QVERIFY2(back.skipped.isEmpty() && back.notes.isEmpty(), qPrintable((back.skipped + back.notes).join(u"; "_s)));
        QCOMPARE(back.records.size(), 1);
        QCOMPARE(back.records.first().uid, u"uid-1"_s);
        QCOMPARE(present(back.records.first().values), present(values));
        // present() drops Null values and so cannot tell a missing key from a Null one. For
        // Description the key itself must be there or not, as in the input.
        QCOMPARE(back.records.first().values.contains(u"Description"_s), values.contains(u"Description"_s));
        // Writing what was read must give the same bytes, so repeated exports and imports do not
        // change a file step by step.
        QCOMPARE(icalendarFromBatch(back, Stamp), bytes);
        // Three days later nothing but DTSTAMP may differ: no other line may depend on the time of
        // the export.
        QCOMPARE(withoutStamp(icalendarFromBatch(back, Stamp.addDays(3))), withoutStamp(bytes));
    }

    // How fields are written: the lines that must be there, and the beginnings of lines that must not.
    void write_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<QStringList>("lines");
        // An entry here is a prefix: "DTSTART;" forbids any parameter, such as TZID or VALUE, but
        // lets a plain "DTSTART:" pass.
        QTest::addColumn<QStringList>("absent");
        // clang-format off
        QTest::newRow("floating times, completion")
            << Values{{u"Name"_s, u"Plain"_s}, {u"Priority"_s, qint64(9)}, {u"DateStarted"_s, u"2026-03-02 09:15:00"_s},
                      {u"DateCompletedActual"_s, u"2026-03-04 08:00:00"_s}}
            << QStringList{u"SUMMARY:Plain"_s, u"PRIORITY:9"_s, u"DTSTART:20260302T091500"_s, u"STATUS:COMPLETED"_s,
                           u"COMPLETED:20260304T080000"_s, u"UID:uid-1"_s, u"DTSTAMP:20261220T220000Z"_s}
            << QStringList{u"DUE"_s, u"DESCRIPTION"_s, u"DTSTART;"_s};
        // When all the given start and due dates lie at midnight, they are taken for days and
        // written as DATE. STATUS:NEEDS-ACTION is what a record gets that has neither a completion
        // nor a Status line.
        QTest::newRow("days as DATE")
            << Values{{u"DateStarted"_s, u"2026-03-02 00:00:00"_s}, {u"DateCompletedEstimate"_s, u"2026-03-05 00:00:00"_s}}
            << QStringList{u"DTSTART;VALUE=DATE:20260302"_s, u"DUE;VALUE=DATE:20260305"_s, u"STATUS:NEEDS-ACTION"_s}
            << QStringList{u"COMPLETED"_s};
        // RFC 5545 wants DTSTART and DUE to have the same value type. One real time therefore
        // turns both into times, and midnight is written out as T000000.
        QTest::newRow("a day beside a time is a time")
            << Values{{u"DateStarted"_s, u"2026-03-02 00:00:00"_s}, {u"DateCompletedEstimate"_s, u"2026-03-05 14:30:00"_s}}
            << QStringList{u"DTSTART:20260302T000000"_s, u"DUE:20260305T143000"_s} << QStringList{u"DTSTART;"_s, u"DUE;"_s};
        // PRIORITY:0 is already the form of a "Priority: 0" line in the Description, as the long
        // summary row shows. A 0 in the column needs a property of its own, or the reader could
        // not tell the two apart.
        QTest::newRow("priority outside 1 to 9")
            << Values{{u"Priority"_s, qint64(0)}} << QStringList{u"X-TOVARO-PRIORITY:0"_s} << QStringList{u"PRIORITY:"_s};
        // One Category line is one category, so its comma is escaped as A\,B; unescaped it would
        // be read as two categories. The Status line takes the place of the NEEDS-ACTION default.
        QTest::newRow("our lines become properties")
            << Values{{u"Name"_s, u"Renew the passport"_s},
                      {u"Description"_s, u"Two photos\n\nStatus: IN-PROCESS\nLocation: City Hall, Room 4\nCategory: A,B\nRepeats: FREQ=YEARLY"_s}}
            << QStringList{u"DESCRIPTION:Two photos"_s, u"STATUS:IN-PROCESS"_s, u"LOCATION:City Hall\\, Room 4"_s,
                           u"CATEGORIES:A\\,B"_s, u"RRULE:FREQ=YEARLY"_s}
            << QStringList{u"STATUS:NEEDS-ACTION"_s};
        // The Name is the beginning of the Summary line, so the whole text goes into SUMMARY. Both
        // lines have become properties and no notes are left, hence no DESCRIPTION.
        QTest::newRow("long summary")
            << Values{{u"Name"_s, u"Buy a present for the wedding of Anna and Ben at t"_s},
                      {u"Description"_s, u"Summary: Buy a present for the wedding of Anna and Ben at the old chapel by the lake\nPriority: 0"_s}}
            << QStringList{u"SUMMARY:Buy a present for the wedding of Anna and Ben at the old chapel by the lake"_s, u"PRIORITY:0"_s}
            << QStringList{u"DESCRIPTION"_s};
        QTest::newRow("lines that are not ours stay")
            << Values{{u"Description"_s, u"Notes\n\nRepeats: every day"_s}}
            << QStringList{u"DESCRIPTION:Notes\\n\\nRepeats: every day"_s} << QStringList{u"RRULE"_s};
        // clang-format on
    }

    void write()
    {
        QFETCH(Values, values);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, absent);
        ExchangeBatch batch;
        batch.records << action(values, u"uid-1"_s);
        ExchangeRecord unlisted = action({{u"Name"_s, u"Not asked for"_s}}, u"uid-2"_s);
        unlisted.listed = false;
        batch.records << unlisted;
        const QByteArray bytes = icalendarFromBatch(batch, Stamp);
        QVERIFY(bytes.startsWith("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:"));
        QVERIFY(bytes.endsWith("END:VTODO\r\nEND:VCALENDAR\r\n"));
        const QStringList written = contentLines(bytes);
        QCOMPARE(written.count(u"BEGIN:VTODO"_s), 1);
        for (const QString &line : lines)
            QVERIFY2(written.contains(line), qPrintable(line + u" not in\n"_s + written.join(u'\n')));
        for (const QString &part : absent)
            QVERIFY2(std::none_of(written.begin(), written.end(),
                                  [&](const QString &line) { return line.startsWith(part); }),
                     qPrintable(part + u" in\n"_s + written.join(u'\n')));
    }

    // Each file of the corpus read, written, read again: the same records
    // and links; written again: the same file.
    void corpusRoundTrip_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString &file :
             {u"thunderbird.ics"_s, u"reminders.ics"_s, u"several.ics"_s, u"outlook.ics"_s, u"evolution.ics"_s})
            QTest::newRow(qPrintable(file)) << file;
    }

    void corpusRoundTrip()
    {
        QFETCH(QString, file);
        const ExchangeBatch first = batchFromICalendar(corpus(file), file);
        const QByteArray bytes = icalendarFromBatch(first, Stamp);
        const ExchangeBatch second = batchFromICalendar(bytes, file);
        QCOMPARE(second.skipped, QStringList());
        QCOMPARE(second.records.size(), first.records.size());
        for (int i = 0; i < first.records.size(); ++i) {
            QCOMPARE(second.records.at(i).uid, first.records.at(i).uid);
            // Compared without present(), as both sides come from the reader and should agree in
            // their Null values and types too.
            QCOMPARE(second.records.at(i).values, first.records.at(i).values);
        }
        QCOMPARE(linkTexts(second), linkTexts(first));
        // Both exports get the same later stamp, so whole files can be compared without taking
        // DTSTAMP out.
        QCOMPARE(icalendarFromBatch(second, Stamp.addSecs(60)), icalendarFromBatch(first, Stamp.addSecs(60)));
    }

    // An independent reader reads the export as it was meant.
    void pythonReadsExport_data() { corpusRoundTrip_data(); }

    void pythonReadsExport()
    {
        QFETCH(QString, file);
        // Debian's python3, which python3-vobject is installed for, before any other.
        QString python = QStandardPaths::findExecutable(u"python3"_s, {u"/usr/bin"_s});
        if (python.isEmpty())
            python = QStandardPaths::findExecutable(u"python3"_s);
        QVERIFY2(!python.isEmpty(), "python3 is not installed");
        const ExchangeBatch batch = batchFromICalendar(corpus(file), file);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile out(dir.filePath(u"export.ics"_s));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(icalendarFromBatch(batch, Stamp));
        // Closing flushes the buffer; the script would otherwise find an incomplete file.
        out.close();
        QProcess process;
        process.start(
            python,
            {u"-c"_s,
             u"import json, sys, vobject\n"
             "with open(sys.argv[1], encoding='utf-8', newline='') as f:\n"
             "    calendar = vobject.readOne(f.read())\n"
             "todos = []\n"
             "for todo in calendar.contents.get('vtodo', []):\n"
             "    def one(name):\n"
             "        p = todo.contents.get(name)\n"
             "        return p[0].value.isoformat() if p and name != 'summary' else (p[0].value if p else None)\n"
             "    todos.append({'summary': one('summary'), 'dtstart': one('dtstart'), 'due': one('due'),\n"
             "        'related': sorted(r.params.get('RELTYPE', [''])[0] + ' ' + r.value for r in todo.contents.get('related-to', [])),\n"
             "        'contact': sorted(c.value for c in todo.contents.get('contact', []))})\n"
             "json.dump(todos, sys.stdout, ensure_ascii=True)\n"_s,
             out.fileName()});
        // False when python did not start or takes more than 30 seconds. An exception in the
        // script, such as a failed import of vobject, shows as a nonzero exit code, and its text
        // is printed.
        QVERIFY(process.waitForFinished(30000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QJsonParseError error;
        const QJsonArray todos = QJsonDocument::fromJson(process.readAllStandardOutput(), &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(todos.size(), batch.records.size());

        // Brings a stored "2026-03-02 09:15:00" into the form of isoformat, with a T for the
        // blank. A missing value becomes the JSON null that python writes for None.
        auto iso = [](const QVariant &stored) -> QJsonValue {
            if (stored.isNull())
                return QJsonValue::Null;
            return stored.toString().replace(u' ', u'T');
        };
        for (int i = 0; i < batch.records.size(); ++i) {
            const ExchangeRecord &record = batch.records.at(i);
            const QJsonObject todo = todos.at(i).toObject();
            // The Name of a long summary is cut, so the expected text is taken from the first line
            // of the Description, without the 9 characters of "Summary: ".
            QString summary = record.values.value(u"Name"_s).toString();
            const QString description = record.values.value(u"Description"_s).toString();
            if (description.startsWith(u"Summary: "_s))
                summary = description.section(u'\n', 0, 0).mid(9);
            QCOMPARE(todo.value(u"summary"_s).toString(), summary);
            // A day without a time is written, and read, as a DATE.
            QJsonValue started = iso(record.values.value(u"DateStarted"_s));
            QJsonValue due = iso(record.values.value(u"DateCompletedEstimate"_s));
            // A missing date counts as a day, so it does not force the other one to be a time.
            const auto day = [](const QJsonValue &v) { return v.isNull() || v.toString().endsWith(u"T00:00:00"_s); };
            if (day(started) && day(due)) {
                // The first 10 characters are the date alone: "2026-03-02T00:00:00" becomes
                // "2026-03-02".
                if (!started.isNull())
                    started = started.toString().left(10);
                if (!due.isNull())
                    due = due.toString().left(10);
            }
            QCOMPARE(todo.value(u"dtstart"_s), started);
            QCOMPARE(todo.value(u"due"_s), due);
            QStringList related, contacts;
            for (const ExchangeLink &link : batch.links) {
                if (link.from != i)
                    continue;
                // A parent outside the file has no record to take the uid from, so the uid given
                // in the file must have been written again.
                if (link.type == ExchangeLink::Type::Child)
                    related << u"PARENT "_s + (link.to >= 0 ? batch.records.at(link.to).uid : link.toUid);
                else if (!link.toName.isEmpty())
                    contacts << link.toName;
            }
            related.sort();
            contacts.sort();
            QCOMPARE(todo.value(u"related"_s).toVariant().toStringList(), related);
            QCOMPARE(todo.value(u"contact"_s).toVariant().toStringList(), contacts);
        }
    }

    // What libical lets through, and what cannot be read at all.
    void skipped_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<QStringList>("skipped");
        QTest::newRow("month 13, hour 25, words, same UID, END missing, year -26")
            << u"malformed.ics"_s << QStringList{u"Good one"_s, u"Good after the broken one"_s}
            << QStringList{u"malformed.ics: line 7: DTSTART is no date or time (20261301T100000)"_s,
                           u"malformed.ics: line 12: DUE is no date or time (20260101T250000)"_s,
                           u"malformed.ics: line 17: COMPLETED is no date or time (yesterday)"_s,
                           u"malformed.ics: line 23: UID u1 repeats the todo of line 3"_s,
                           u"malformed.ics: line 27: END:VTODO missing"_s,
                           u"malformed.ics: line 34: DUE is no date or time (-0260302)"_s};
        QTest::newRow("one todo, never closed")
            << u"unclosed.ics"_s << QStringList{} << QStringList{u"unclosed.ics: line 3: END:VTODO missing"_s};
    }

    void skipped()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, read);
        QFETCH(QStringList, skipped);
        const ExchangeBatch batch = batchFromICalendar(corpus(file), file);
        QCOMPARE(names(batch), read);
        QCOMPARE(batch.skipped, skipped);
    }

    void skippedInReport()
    {
        ImportReport report;
        report.added[RecordKind::Action] = 2;
        // Entries 3 and 4 of the list are the repeated UID and the missing END. The report is
        // expected to name the lines but not the file.
        report.skipped = batchFromICalendar(corpus(u"malformed.ics"_s), u"malformed.ics"_s).skipped.mid(3, 2);
        QCOMPARE(report.text(), u"2 actions imported; 2 todos skipped: line 23: UID u1 repeats the todo of line 3, "
                                "line 27: END:VTODO missing"_s);
    }

    void quirks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<QStringList>("notes");
        const QByteArray begin = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
        const QByteArray end = "END:VCALENDAR\r\n";
        // clang-format off
        QTest::newRow("an unreadable value of no column")
            << begin + "BEGIN:VTODO\r\nUID:a\r\nSUMMARY:Geo\r\nGEO:north\r\nEND:VTODO\r\n" + end << QStringList{u"Geo"_s}
            << QStringList{u"t.ics: line 6: GEO cannot be read, left out (north)"_s};
        QTest::newRow("an unknown zone")
            << begin + "BEGIN:VTODO\r\nUID:a\r\nSUMMARY:Zone\r\nDTSTART;TZID=Mars/Olympus:20260101T100000\r\nEND:VTODO\r\n" + end
            << QStringList{u"Zone"_s} << QStringList{u"t.ics: line 6: time zone \"Mars/Olympus\" unknown, DTSTART read as local time"_s};
        // The byte E9 is é in Windows-1252 but is not valid UTF-8 in front of a line break, so
        // decoding has to fall back.
        QTest::newRow("Windows-1252")
            << begin + "BEGIN:VTODO\r\nUID:a\r\nSUMMARY:Caf\xe9\r\nEND:VTODO\r\n" + end << QStringList{u"Café"_s}
            << QStringList{u"t.ics: line 5: read as Windows-1252"_s};
        // The literal is split after the BOM because the hex escape would otherwise go on with the
        // b and e of "begin". The fold is a line feed and one tab, and both go: "Fol" and "ded"
        // give "Folded".
        QTest::newRow("LF, folded with tabs, BOM, lower case")
            << QByteArray("\xEF\xBB\xBF" "begin:vcalendar\nbegin:vtodo\nuid:a\nsummary:Fol\n\tded\nend:vtodo\nend:vcalendar\n")
            << QStringList{u"Folded"_s} << QStringList{};
        // A BEGIN:VTODO is enough for the reader to accept the bytes, although its error message
        // in notICalendar() speaks only of BEGIN:VCALENDAR.
        QTest::newRow("a todo without a calendar")
            << QByteArray("BEGIN:VTODO\r\nSUMMARY:Alone\r\nEND:VTODO\r\n") << QStringList{u"Alone"_s} << QStringList{};
        QTest::newRow("a stray END, an alarm left open")
            << begin + "END:VEVENT\r\nBEGIN:VTODO\r\nSUMMARY:Kept\r\nBEGIN:VALARM\r\nEND:VTODO\r\n" + end
            << QStringList{u"Kept"_s} << QStringList{};
        QTest::newRow("a zone that changes every second is not expanded")
            << begin + "BEGIN:VTIMEZONE\r\nTZID:Fast\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nRRULE:FREQ=SECONDLY\r\n"
                       "TZOFFSETFROM:+0000\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
                       "BEGIN:VTODO\r\nSUMMARY:Fast\r\nDTSTART;TZID=Fast:20260101T100000\r\nEND:VTODO\r\n" + end
            << QStringList{u"Fast"_s} << QStringList{u"t.ics: a VTIMEZONE that changes more often than once a year left out"_s,
                                                       u"t.ics: line 14: time zone \"Fast\" unknown, DTSTART read as local time"_s};
        QTest::newRow("nor one that changes every minute of the year")
            << begin + "BEGIN:VTIMEZONE\r\nTZID:Busy\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                       "RRULE:FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYHOUR=1,2,3;BYMINUTE=1,2,3\r\n"
                       "TZOFFSETFROM:+0000\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
                       "BEGIN:VTODO\r\nSUMMARY:Busy\r\nEND:VTODO\r\n" + end
            << QStringList{u"Busy"_s} << QStringList{u"t.ics: a VTIMEZONE that changes more often than once a year left out"_s};
        // A calendar with nothing in it is valid input and gives an empty batch, not an error.
        QTest::newRow("a calendar without todos") << begin + end << QStringList{} << QStringList{};
        // clang-format on
    }

    void quirks()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, read);
        QFETCH(QStringList, notes);
        const ExchangeBatch batch = batchFromICalendar(bytes, u"t.ics"_s);
        QCOMPARE(batch.skipped, QStringList());
        QCOMPARE(names(batch), read);
        QCOMPARE(batch.notes, notes);
    }

    void notICalendar_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a vCard") << QByteArray("BEGIN:VCARD\r\nFN:Jane\r\nEND:VCARD\r\n");
        QTest::newRow("text") << QByteArray("Dear Jane,\nsee you.\n");
    }

    void notICalendar()
    {
        QFETCH(QByteArray, bytes);
        // QFAIL is reached only when the reader returns. An exception of another type is not
        // caught here and fails the test as well.
        try {
            batchFromICalendar(bytes, u"tasks.ics"_s);
            QFAIL("no error");
        } catch (const ExchangeError &error) {
            QCOMPARE(error.message(), u"tasks.ics is no iCalendar file: it has no BEGIN:VCALENDAR"_s);
        }
    }

    // Broken copies of the corpus: no crash, and whatever is read is written
    // in a way that reads back the same.
    void mutations()
    {
        // A fixed seed gives the same changes in each run, so a failure can be repeated.
        QRandomGenerator random(14);
        // Pieces that the syntax hangs on: line ends, a fold, separators, an escape, the borders
        // of components. The bytes ff and c3 are not valid UTF-8 on their own.
        const QByteArray pieces[] = {
            "\r\n", "\n ",  ":", ";", "\"", ",", "\\", "BEGIN:VTODO\r\n", "END:VTODO\r\n", "END:VCALENDAR\r\n",
            "\xff", "\xc3", "=", "T", "Z",  "9"};
        for (const QString &file : {u"thunderbird.ics"_s, u"reminders.ics"_s, u"several.ics"_s, u"outlook.ics"_s}) {
            const QByteArray original = corpus(file);
            for (int round = 0; round < 400; ++round) {
                QByteArray bytes = original;
                // One to four changes, each made to the result of the one before. A removal takes
                // 11 bytes at most, so a round removes no more than 44; a file longer than that
                // cannot run empty, and bounded() below always gets a positive limit.
                for (int change = 1 + random.bounded(4); change > 0; --change) {
                    const int at = random.bounded(int(bytes.size()));
                    switch (random.bounded(3)) {
                    case 0:
                        bytes.remove(at, random.bounded(12));
                        break;
                    case 1:
                        bytes.insert(at, pieces[random.bounded(int(std::size(pieces)))]);
                        break;
                    default:
                        bytes[at] = char(random.bounded(256));
                    }
                }
                ExchangeBatch batch;
                try {
                    batch = batchFromICalendar(bytes, file);
                } catch (const ExchangeError &) {
                    // Damage may leave nothing that looks like a calendar. Refusing such input is
                    // an accepted outcome, so the round ends here.
                    continue;
                }
                // Outside the try block on purpose of the check: an exception on reading our own
                // export must fail the test, not end the round quietly.
                const ExchangeBatch back = batchFromICalendar(icalendarFromBatch(batch, Stamp), file);
                QVERIFY2(back.skipped.isEmpty(),
                         qPrintable(back.skipped.join(u"; "_s) + u"\n"_s + QString::fromUtf8(bytes)));
                QCOMPARE(back.records.size(), batch.records.size());
                for (int i = 0; i < batch.records.size(); ++i)
                    QVERIFY2(present(back.records.at(i).values) == present(batch.records.at(i).values),
                             qPrintable(QString::fromUtf8(bytes)));
            }
        }
    }

    void hostile()
    {
        // Every beginning of a real file: no crash, and never more todos than it has.
        const QByteArray real = corpus(u"thunderbird.ics"_s);
        for (qsizetype size = 0; size < real.size(); size += 7) {
            try {
                const ExchangeBatch batch = batchFromICalendar(real.left(size), u"t.ics"_s);
                QVERIFY(batch.records.size() <= 2);
            } catch (const ExchangeError &) {
                // Refusal is allowed only as long as the cut has not yet let BEGIN:VCALENDAR
                // through.
                QVERIFY(!real.left(size).contains("BEGIN:VCALENDAR"));
            }
        }

        // Garbage, with the lines of a todo in it.
        QByteArray garbage = "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\n";
        // 131 is odd, so each run of 256 steps yields every byte value exactly once, line feeds,
        // quotes and zero bytes included.
        for (int i = 0; i < 256 * 1024; ++i)
            garbage.append(char((i * 131 + 7) % 256));
        garbage += "\r\nEND:VTODO\r\n";
        // The result is not looked at: the call must return, neither crashing nor throwing.
        batchFromICalendar(garbage, u"t.ics"_s);

        // A 2 MB summary, a 2 MB description, a 2 MB line of no property.
        const QByteArray big(2 * 1024 * 1024, 'x');
        const ExchangeBatch longLines = batchFromICalendar(
            "BEGIN:VCALENDAR\r\nX-BIG:" + big + "\r\nBEGIN:VTODO\r\nSUMMARY:" + big + "\r\nDESCRIPTION:a\\n" + big
                + "\r\nATTACH:" + big + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
            u"t.ics"_s);
        QCOMPARE(longLines.records.size(), 1);
        QCOMPARE(longLines.records.first().values.value(u"Name"_s).toString(), QString(50, u'x'));
        QCOMPARE(longLines.records.first().values.value(u"Description"_s).toString(),
                 u"a\n"_s + QString::fromLatin1(big) + u"\n\nSummary: "_s + QString::fromLatin1(big));

        // Thousands of nested components: calendars, todos, alarms in a todo.
        QByteArray nested;
        for (int i = 0; i < 20000; ++i)
            nested += "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:n\r\n";
        for (int i = 0; i < 20000; ++i)
            nested += "END:VTODO\r\nEND:VCALENDAR\r\n";
        const ExchangeBatch deep = batchFromICalendar(nested, u"t.ics"_s);
        QCOMPARE(deep.records.size(), 1);
        QCOMPARE(deep.skipped.size(), 19999);
        QByteArray alarms = "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:Alarms\r\n";
        for (int i = 0; i < 20000; ++i)
            alarms += "BEGIN:VALARM\r\n";
        for (int i = 0; i < 20000; ++i)
            alarms += "END:VTIMEZONE\r\n";
        alarms += "END:VTODO\r\nEND:VCALENDAR\r\n";
        QCOMPARE(names(batchFromICalendar(alarms, u"t.ics"_s)), QStringList{u"Alarms"_s});

        // Thousands of time zones from the year 1, each used by a todo.
        QByteArray zones = "BEGIN:VCALENDAR\r\n";
        // Two changes a year from year 1 to 9999 are nearly 20000 for one zone, and about 40
        // million for all 2000. The dates in the year 9999 would force a reader to expand each
        // zone to its end.
        for (int i = 0; i < 2000; ++i)
            zones += "BEGIN:VTIMEZONE\r\nTZID:Z" + QByteArray::number(i)
                     + "\r\nBEGIN:STANDARD\r\nDTSTART:00011028T030000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\n"
                       "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
                       "DTSTART:00010325T020000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nTZOFFSETFROM:+0100\r\n"
                       "TZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\nBEGIN:VTODO\r\nSUMMARY:z\r\n"
                       "DTSTART;TZID=Z"
                     + QByteArray::number(i) + ":99990101T120000\r\nEND:VTODO\r\n";
        zones += "END:VCALENDAR\r\n";
        const ExchangeBatch zoned = batchFromICalendar(zones, u"t.ics"_s);
        QCOMPARE(zoned.records.size(), 2000);
        QCOMPARE(zoned.notes.first(), u"t.ics: more than 16 time zones: the others left out"_s);
        QCOMPARE(zoned.notes.size(), 1 + 2000 - 16);

        // Very many todos, each the child of the one before.
        QByteArray many = "BEGIN:VCALENDAR\r\n";
        const int count = 20000;
        for (int i = 0; i < count; ++i)
            many += "BEGIN:VTODO\r\nUID:t" + QByteArray::number(i) + "\r\nSUMMARY:Todo " + QByteArray::number(i)
                    + "\r\nRELATED-TO:t" + QByteArray::number(i + 1) + "\r\nEND:VTODO\r\n";
        many += "END:VCALENDAR\r\n";
        const ExchangeBatch manyTodos = batchFromICalendar(many, u"t.ics"_s);
        QCOMPARE(manyTodos.records.size(), count);
        QCOMPARE(manyTodos.links.size(), count);
        QCOMPARE(manyTodos.links.last().toUid, u"t%1"_s.arg(count));
        QCOMPARE(manyTodos.links.first().to, 1);
    }
};

// A QCoreApplication is enough for these tests, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestICalendar)
#include "test_icalendar.moc"
