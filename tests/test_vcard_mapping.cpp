/*
 * Tests the mapping between vCard text and an ExchangeBatch in both directions. Bytes go through
 * readVCards and batchFromVCards into records and links, then through vcardsFromBatch and
 * writeVCards back into bytes, and many tests run that circle once more to show that nothing
 * drifts. What a column cannot hold is expected as labelled lines at the end of a record's
 * Description, and the tests check that export turns those lines back into properties. Batches are
 * compared as sorted lists of readable strings, so the helpers that build those strings decide
 * which differences a test can see. The test class has no members of its own, so the tests depend
 * on no order among themselves.
 */
#include "exchange/VCardMapping.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

// Puts the envelope around the given content lines. Each of them must end in CRLF itself, since
// END:VCARD is joined on directly. BEGIN and VERSION take the first two lines, so the content
// starts on the card's third line, which manyCards() counts on.
QByteArray card(const QByteArray &lines, const QByteArray &version = "3.0")
{
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + lines + "END:VCARD\r\n";
}

// Reads and maps in one step. The file name given here is the prefix of the messages in skipped,
// so manyCards() expects them to start with "t.vcf: line".
ExchangeBatch import(const QByteArray &bytes)
{
    return batchFromVCards(readVCards(bytes), u"t.vcf"_s);
}

// The version goes to both steps: the mapping needs it to choose the properties, such as the
// spelling of KIND, and the writer needs it for the file.
QByteArray exportBytes(const ExchangeBatch &batch, VCardVersion version)
{
    return writeVCards(vcardsFromBatch(batch, version), version);
}

// Returns a value, so the QVERIFY macros, which return nothing on failure, cannot be used here. A
// file that is not found gives an empty path, open() fails on it, and qFatal ends the whole
// program instead of one test.
QByteArray corpus(const QString &name)
{
    QFile file(QFINDTESTDATA(u"data/vcard/"_s + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(name));
    return file.readAll();
}

// "Column=value" of the non-empty columns but the Description, sorted.
QStringList fieldsOf(const ExchangeRecord &record)
{
    // The sorting comes from walking the map in key order. An empty column is dropped, so a record
    // with an empty column and one without it look the same to the tests that use this list.
    QStringList out;
    for (auto it = record.values.begin(); it != record.values.end(); ++it)
        if (it.key() != u"Description"_s && !it.value().toString().isEmpty())
            out << it.key() + u'=' + it.value().toString();
    return out;
}

// A record without the column gives an empty string, which equals the QString() that the data rows
// expect when nothing was kept.
QString descriptionOf(const ExchangeRecord &record)
{
    return record.values.value(u"Description"_s).toString();
}

// The index must be inside the batch, as at() asserts on others. A place has its name in one
// column, while a person's is put together from the name columns, so "Homer Simpson" in a test may
// be three columns joined.
QString nameOf(const ExchangeBatch &batch, int index)
{
    const ExchangeRecord &record = batch.records.at(index);
    if (record.kind == RecordKind::Place)
        return record.values.value(u"Name"_s).toString();
    return personFullName(record.values);
}

// "Bart Simpson > Homer Simpson Child", "Homer Simpson > ?Barney Gumble Plain Friend"
QStringList linksOf(const ExchangeBatch &batch)
{
    // A target is looked for in order of certainty: an index into the records, then a name marked
    // with "?", then an identity marked with "#". Testing the index first matters, because
    // nameOf() cannot take the -1 of a link that leaves the batch.
    QStringList out;
    for (const ExchangeLink &link : batch.links) {
        QString to = link.to >= 0             ? nameOf(batch, link.to)
                     : !link.toName.isEmpty() ? u'?' + link.toName
                                              : u'#' + link.toUid;
        const QString type = link.type == ExchangeLink::Type::Child      ? u"Child"_s
                             : link.type == ExchangeLink::Type::Employee ? u"Employee"_s
                                                                         : u"Plain"_s;
        // A Child or Employee link often has no relation text, and trimming removes the space that
        // would be left at the end: "Bart Simpson > Homer Simpson Child".
        out << QString(nameOf(batch, link.from) + u" > "_s + to + u' ' + type + u' ' + link.relation).trimmed();
    }
    // Makes comparisons independent of the order of the links. Duplicates stay in the list, so a
    // link made twice still fails a test.
    out.sort();
    return out;
}

// Undoes the folding of long lines, where CRLF and a space continue a line, so that tests can look
// for a property as one string. The decoding comes first, so a fold has to fall between characters
// and not within the bytes of one. The empty part after the last CRLF is dropped.
QStringList contentLines(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    text.replace(u"\r\n "_s, QString());
    return text.split(u"\r\n"_s, Qt::SkipEmptyParts);
}

// An empty uid means a person without an identity, whom links can reach by index or by name.
ExchangeRecord person(const QMap<QString, QVariant> &values, const QString &uid = {})
{
    ExchangeRecord record;
    record.kind = RecordKind::Person;
    record.values = values;
    record.uid = uid;
    return record;
}

// A place with listed set to false is expected to travel as an address on the cards that link to
// it. roundTrip() has one whose name the address cannot carry and which needs a card all the same.
ExchangeRecord place(const QMap<QString, QVariant> &values, bool listed = true, const QString &uid = {})
{
    ExchangeRecord record;
    record.kind = RecordKind::Place;
    record.values = values;
    record.listed = listed;
    record.uid = uid;
    return record;
}

// Both numbers are positions in batch.records, so records must be added in the order the links
// count on. For a target outside the batch, pass -1 and set toName on the result.
ExchangeLink link(int from, int to, ExchangeLink::Type type = ExchangeLink::Type::Plain, const QString &relation = {})
{
    ExchangeLink l;
    l.from = from;
    l.to = to;
    l.type = type;
    l.relation = relation;
    return l;
}

// The same records, values, pictures, identities and links, whatever the
// order of the records.
void compareBatches(const ExchangeBatch &got, const ExchangeBatch &want)
{
    // Flattens each record into one string and sorts the strings. Records in another order compare
    // equal, while a lost, added or doubled record does not.
    auto describe = [](const ExchangeBatch &batch) {
        QStringList out;
        for (const ExchangeRecord &record : batch.records) {
            QStringList fields = fieldsOf(record);
            // fieldsOf() leaves the Description out, so it is added here with what is not a
            // column: identity, listed flag and picture. The picture bytes go in as base64 so that
            // a failure prints as text.
            fields << u"Description=" + descriptionOf(record) << u"uid=" + record.uid
                   << u"listed=" + QString::number(record.listed)
                   << u"picture=" + record.pictureType + u' ' + QString::fromLatin1(record.pictureBytes.toBase64());
            out << kindName(record.kind) + u": "_s + fields.join(u" | "_s);
        }
        out.sort();
        return out;
    };
    // A failing QCOMPARE returns from this helper and not from the test that called it. The links
    // are then not compared, and the caller runs on although it is already marked as failed.
    QCOMPARE(describe(got), describe(want));
    // Links are compared by the names at their ends, not by index, since the indexes change when
    // the records come in another order.
    QCOMPARE(linksOf(got), linksOf(want));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the table
// for the slot of the same name without that ending. Renaming one of a pair without the other cuts
// the test off from its rows.
class TestVCardMapping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the content lines of one 3.0 card, the columns expected from them and the
    // Description. The columns must be listed in alphabetical order, as fieldsOf() returns them. A
    // row is also exported and read again, so it must describe a result that survives the way
    // back.
    void personFields_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("description");
        // clang-format off
        QTest::newRow("names from N")
            << QByteArray("N:Berg;Anna;Maria;;\r\nFN:Anna Maria Berg\r\n")
            << QStringList{u"FirstName=Anna"_s, u"LastName=Berg"_s, u"MiddleName=Maria"_s} << QString();
        // With no N property the full name is split at its spaces: the first word is the first
        // name, the last word the last name, and what lies between becomes the middle name as one
        // text, here "Maria Louise".
        QTest::newRow("names from FN alone")
            << QByteArray("FN:Anna Maria Louise Berg\r\n")
            << QStringList{u"FirstName=Anna"_s, u"LastName=Berg"_s, u"MiddleName=Maria Louise"_s} << QString();
        // Both names are expected cut to 15 characters: "Maximiliano-José" has 16 and loses its
        // last letter, "Vandermeerschenberg" has 19 and loses "berg". The whole names stay in the
        // Description, and export needs those lines to write the names uncut.
        QTest::newRow("names cut to their columns")
            << QByteArray("N:Vandermeerschenberg;Maximiliano-José;;;\r\nFN:Maximiliano-José Vandermeerschenberg\r\n")
            << QStringList{u"FirstName=Maximiliano-Jos"_s, u"LastName=Vandermeerschen"_s}
            << u"First name: Maximiliano-José\nLast name: Vandermeerschenberg"_s;
        // The columns alone would give "Ann Lee", so the different FN has to be kept as a line. In
        // the first row FN equals the joined names and no such line is expected.
        QTest::newRow("prefix, suffix and a full name of its own")
            << QByteArray("N:Lee;Ann;;Dr.;PhD\r\nFN:Dr. Ann Lee PhD\r\n")
            << QStringList{u"FirstName=Ann"_s, u"LastName=Lee"_s}
            << u"Full name: Dr. Ann Lee PhD\nName prefix: Dr.\nName suffix: PhD"_s;
        // The first address takes the Alias column, which has no room for its type, so the type
        // becomes the "Alias type" line. The second address is kept whole, with its type in
        // brackets.
        QTest::newRow("an address in the alias, a second e-mail kept")
            << QByteArray("FN:Ann\r\nEMAIL;TYPE=INTERNET,WORK:ann@example.org\r\nEMAIL;TYPE=home:ann@home.example\r\n")
            << QStringList{u"Alias=ann@example.org"_s, u"FirstName=Ann"_s}
            << u"Alias type: INTERNET,WORK\nE-mail (home): ann@home.example"_s;
        // Alias serves both for an e-mail address and for a nickname; with no address on the card
        // the nickname gets it.
        QTest::newRow("a nickname when there is no address")
            << QByteArray("FN:Robert\r\nNICKNAME:Bobby\r\n")
            << QStringList{u"Alias=Bobby"_s, u"FirstName=Robert"_s} << QString();
        // Names are cut to fit, but a cut address would be a different address. It is expected
        // whole in the Description, and the nickname takes the free Alias.
        QTest::newRow("an address too long for the alias")
            << QByteArray("FN:Bo\r\nEMAIL:a.very.long.address.that.does.not.fit@subdomain.example.org\r\nNICKNAME:Bo\r\n")
            << QStringList{u"Alias=Bo"_s, u"FirstName=Bo"_s}
            << u"E-mail: a.very.long.address.that.does.not.fit@subdomain.example.org"_s;
        // Numbers are expected in one mask, with an "x" at the end even when there is no
        // extension. "+1 555 765 4321 x9" loses its country code and becomes "(555)-765-4321 x9".
        // With both columns taken, the third number is kept as it was written. The first number
        // has no type and so gets no type line.
        QTest::newRow("two phones, a third kept with its type")
            << QByteArray("FN:P\r\nTEL:(555) 123-4567\r\nTEL;TYPE=cell:+1 555 765 4321 x9\r\nTEL;TYPE=work:555-111-2222\r\n")
            << QStringList{u"FirstName=P"_s, u"Phone1=(555)-123-4567 x"_s, u"Phone2=(555)-765-4321 x9"_s}
            << u"Phone 2 type: cell\nPhone (work): 555-111-2222"_s;
        // The mask needs ten digits, so a British number, one without an area code and one spelled
        // in letters leave the columns empty and stay as text. The second also shows HOME and
        // VOICE, given without TYPE=, read as types.
        QTest::newRow("numbers the mask cannot show")
            << QByteArray("FN:P\r\nTEL;TYPE=home:+44 20 7946 0000\r\nTEL;HOME;VOICE:555-1234\r\nTEL:1-800-FLOWERS\r\n")
            << QStringList{u"FirstName=P"_s}
            << u"Phone (home): +44 20 7946 0000\nPhone (HOME,VOICE): 555-1234\nPhone: 1-800-FLOWERS"_s;
        // The extension comes from the ext parameter inside the URI, and the leading 1 is dropped
        // as in a number given as text.
        QTest::newRow("a tel: URI with an extension")
            << QByteArray("FN:P\r\nTEL;VALUE=uri:tel:+1-217-555-0142;ext=12\r\n")
            << QStringList{u"FirstName=P"_s, u"Phone1=(217)-555-0142 x12"_s} << QString();
        // The column holds a date and a time, so a plain date is stored as midnight. Export has to
        // take midnight as "no time", or the date would come back longer than it was.
        QTest::newRow("birthday")
            << QByteArray("FN:B\r\nBDAY:1980-05-17\r\n")
            << QStringList{u"DateOfBirth=1980-05-17 00:00:00"_s, u"FirstName=B"_s} << QString();
        // The time must survive as well; the row would fail if only the date part were read.
        QTest::newRow("birthday with a time, basic form")
            << QByteArray("FN:B\r\nBDAY:19800517T103000\r\n")
            << QStringList{u"DateOfBirth=1980-05-17 10:30:00"_s, u"FirstName=B"_s} << QString();
        // The column needs a full date, so a day without a year goes to the Description instead of
        // getting an invented year.
        QTest::newRow("birthday without a year")
            << QByteArray("FN:B\r\nBDAY:--0517\r\n") << QStringList{u"FirstName=B"_s} << u"Birthday: --0517"_s;
        // The text is kept in the form it had: --05-17 is not rewritten as --0517, so the export
        // can repeat it unchanged.
        QTest::newRow("birthday without a year, extended")
            << QByteArray("FN:B\r\nBDAY:--05-17\r\n") << QStringList{u"FirstName=B"_s} << u"Birthday: --05-17"_s;
        // The parameter names the year that stands for "none". The value must not be stored as a
        // birth in 1604, so month and day are kept alone, as --08-15.
        QTest::newRow("birthday in a year Apple leaves out")
            << QByteArray("FN:B\r\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-08-15\r\n")
            << QStringList{u"FirstName=B"_s} << u"Birthday: --08-15"_s;
        // There is no month 13. The text is kept rather than dropped, so a person can still read
        // and correct it.
        QTest::newRow("birthday that is no date")
            << QByteArray("FN:B\r\nBDAY:1980-13-01\r\n") << QStringList{u"FirstName=B"_s} << u"Birthday: 1980-13-01"_s;
        // The note comes first, then a blank line, then the kept lines; export relies on that
        // layout to part them again. The label belongs to the URL because both carry the prefix
        // item1, and the wrapping signs around HomePage are taken off.
        QTest::newRow("note and properties kept after it")
            << QByteArray("FN:N\r\nNOTE:Hello\\nWorld\r\nORG:Acme;Sales\r\nitem1.URL:https://example.com\r\n"
                          "item1.X-ABLabel:_$!<HomePage>!$_\r\nIMPP:xmpp:n@example.com\r\n")
            << QStringList{u"FirstName=N"_s}
            << u"Hello\nWorld\n\nOrganization: Acme;Sales\nWeb page (HomePage): https://example.com\n"
                "Messaging: xmpp:n@example.com"_s;
        // The first 50 of 56 characters stay in the column, which ends after "of". The whole title
        // is kept as a line, from which the export restores it.
        QTest::newRow("a job title cut to its column")
            << QByteArray("FN:T\r\nTITLE:Deputy assistant to the regional vice president of sales\r\n")
            << QStringList{u"FirstName=T"_s, u"JobTitle=Deputy assistant to the regional vice president of"_s}
            << u"Job title: Deputy assistant to the regional vice president of sales"_s;
        // Each property is decoded by its own CHARSET. Byte 96 is a dash in Windows-1252 but not
        // valid alone in UTF-8, so one character set for the whole card would spoil either the
        // names or the note. The encoded CR and LF become one line feed.
        QTest::newRow("a 2.1 note in Windows-1252")
            << QByteArray("N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;\r\n"
                          "NOTE;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:Zeile=0D=0Azwei =96 drei\r\n")
            << QStringList{u"FirstName=Jürgen"_s, u"LastName=Müller"_s} << u"Zeile\nzwei – drei"_s;
        // clang-format on
    }

    // Each form read into the fields, and the fields written and read again
    // giving the same, in both versions.
    void personFields()
    {
        // The three columns are fetched by the names given in personFields_data(); a name that
        // does not match there ends the test run.
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, fields);
        QFETCH(QString, description);
        const ExchangeBatch batch = import(card(lines));
        // Checked before the indexing below: a failing QCOMPARE leaves the test, so records[0] is
        // reached with exactly one record present.
        QCOMPARE(batch.records.size(), 1);
        QCOMPARE(batch.records[0].kind, RecordKind::Person);
        QCOMPARE(fieldsOf(batch.records[0]), fields);
        QCOMPARE(descriptionOf(batch.records[0]), description);
        // One batch read from a 3.0 card is exported in both versions, so what was kept from one
        // version must also be expressible in the other.
        for (VCardVersion version : {VCardVersion::V3, VCardVersion::V4}) {
            const QByteArray bytes = exportBytes(batch, version);
            const ExchangeBatch again = import(bytes);
            QCOMPARE(again.records.size(), 1);
            // Compared with the expected row and not with the first batch, so the result is held
            // to the table and not just to itself.
            QCOMPARE(fieldsOf(again.records[0]), fields);
            QCOMPARE(descriptionOf(again.records[0]), description);
            // Equal bytes show what the columns cannot, such as a changed order of properties or
            // parameters. Without this a file could change a little on each trip.
            QCOMPARE(exportBytes(again, version), bytes);
        }
    }

    // The way from the database to the card. Here "present" holds whole unfolded lines, while
    // "absent" holds beginnings of lines, so that a bare property name rules out its forms with
    // parameters too.
    void personExport_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // clang-format off
        QTest::newRow("fields and kept lines")
            << QStringList{u"FirstName=Ann"_s, u"LastName=Lee"_s, u"Alias=ann@example.org"_s,
                           u"Phone1=(555)-123-4567 x12"_s, u"DateOfBirth=1980-05-17 00:00:00"_s, u"JobTitle=Chef"_s,
                           u"Description=Likes tea\n\nE-mail (work): a@b.org\nPhone (cell): +44 20 7946 0000\n"
                           "Organization: Acme;Kitchen"_s}
            << 3
            << QStringList{u"FN:Ann Lee"_s, u"N:Lee;Ann;;;"_s, u"EMAIL:ann@example.org"_s, u"TEL:(555) 123-4567 x12"_s,
                           u"BDAY:1980-05-17"_s, u"TITLE:Chef"_s, u"NOTE:Likes tea"_s, u"EMAIL;TYPE=work:a@b.org"_s,
                           u"TEL;TYPE=cell:+44 20 7946 0000"_s, u"ORG:Acme;Kitchen"_s}
            << QStringList{};
        // A time is written in the basic form in 4.0, 19800517T103000. The kept birthday line
        // becomes a second BDAY next to the one from the column, and as the Description held
        // nothing else, no NOTE may appear.
        QTest::newRow("4.0 dates")
            << QStringList{u"FirstName=Ann"_s, u"DateOfBirth=1980-05-17 10:30:00"_s, u"Description=Birthday: --0517"_s}
            << 4 << QStringList{u"BDAY:19800517T103000"_s, u"BDAY:--0517"_s} << QStringList{u"NOTE"_s};
        QTest::newRow("a nickname")
            << QStringList{u"FirstName=Bob"_s, u"Alias=Bobby"_s} << 3 << QStringList{u"NICKNAME:Bobby"_s}
            << QStringList{u"EMAIL"_s};
        // Written as EMAIL, this address would be the card's first, and the next import would put
        // it into Alias in place of "Bobby". It therefore stays text in the note. In the first row
        // the Alias is already an address, so the kept E-mail line there can safely become a
        // property.
        QTest::newRow("lines an import would not make again stay in the note")
            << QStringList{u"FirstName=Bob"_s, u"Alias=Bobby"_s, u"Description=E-mail: bob@example.org"_s}
            << 3 << QStringList{u"NICKNAME:Bobby"_s, u"NOTE:E-mail: bob@example.org"_s} << QStringList{u"EMAIL"_s};
        // "Lunch" is not a label that an import writes, so the line belongs to the user's text.
        // The blank line before it must survive too, escaped as two line breaks.
        QTest::newRow("a hand-written line of another form is text")
            << QStringList{u"FirstName=Bob"_s, u"Description=Call after 6\n\nLunch: Tuesdays"_s}
            << 3 << QStringList{u"NOTE:Call after 6\\n\\nLunch: Tuesdays"_s} << QStringList{};
        // clang-format on
    }

    void personExport()
    {
        QFETCH(QStringList, values);
        QFETCH(int, version);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QMap<QString, QVariant> map;
        // Splits at the first "=" only; the second section runs to the end, so a value with an
        // equals sign of its own stays whole.
        for (const QString &value : values)
            map.insert(value.section(u'=', 0, 0), value.section(u'=', 1));
        ExchangeBatch batch;
        batch.records << person(map);
        const VCardVersion v = version == 4 ? VCardVersion::V4 : VCardVersion::V3;
        const QByteArray bytes = exportBytes(batch, v);
        const QStringList lines = contentLines(bytes);
        // The message lists the complete card, because a line that is merely spelled differently
        // is hard to find from the expected line alone.
        for (const QString &line : present)
            QVERIFY2(lines.contains(line), qPrintable(line + u" not in\n"_s + lines.join(u'\n')));
        // startsWith makes "EMAIL" match both "EMAIL:" and "EMAIL;TYPE=work:", which a comparison
        // of whole lines would miss.
        for (const QString &start : absent)
            for (const QString &line : lines)
                QVERIFY2(!line.startsWith(start), qPrintable(line));
        // The exported card must give back the values it was made from. The maps are compared
        // directly and not through fieldsOf(), so even an added empty column counts as a
        // difference here.
        const ExchangeBatch back = import(bytes);
        QCOMPARE(back.records.size(), 1);
        QCOMPARE(back.records[0].values, batch.records[0].values);
    }

    // The rows hold whole cards, since the two versions mark a location with different properties.
    // In the first row the TYPE of a number picks its column: voice, fax and modem each have one,
    // and a number without a type goes to OtherNumber.
    void placeFields_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("description");
        // clang-format off
        QTest::newRow("4.0 location")
            << card("KIND:location\r\nFN:Power plant\r\nADR;TYPE=work:;;100 Industrial Way;Springfield;IL;62701;\r\n"
                    "GEO:geo:39.7817,-89.6501\r\nTEL;TYPE=voice:+1-217-555-0100\r\nTEL;TYPE=fax:217 555 0199\r\n"
                    "TEL;TYPE=modem:217 555 0198\r\nTEL:217 555 0197\r\nNOTE:Sector 7G\r\n", "4.0")
            << QStringList{u"City=Springfield"_s, u"DataNumber=(217)-555-0198 x"_s, u"FaxNumber=(217)-555-0199 x"_s,
                           u"GPSLocation=39.7817,-89.6501"_s, u"Name=Power plant"_s, u"OtherNumber=(217)-555-0197 x"_s,
                           u"State=IL"_s, u"Street=100 Industrial Way"_s, u"VoiceNumber=(217)-555-0100 x"_s,
                           u"ZipCode=62701"_s}
            << u"Sector 7G\n\nAddress type: work"_s;
        // The first number does not fit the mask, so the second one gets the voice column and the
        // first stays as text. Its type is kept because "cell,voice" says more than the column
        // does; a plain "voice" in the row above leaves no line. "Bayern" does not go into State
        // as "IL" does, and becomes a Region line. The semicolon in GEO turns into the comma that
        // GPSLocation uses.
        QTest::newRow("3.0 location with what its fields cannot hold")
            << card("X-ADDRESSBOOKSERVER-KIND:location\r\nFN:Schloss\r\nN:Schloss;;;;\r\n"
                    "ADR:Postfach 12;Hinterhaus;Schlossallee 1;München;Bayern;80331;Deutschland\r\n"
                    "GEO:48.1371;11.5754\r\nTEL;TYPE=work,voice:+49 89 123456\r\nTEL;TYPE=cell,voice:(555) 123-4567\r\n")
            << QStringList{u"City=München"_s, u"GPSLocation=48.1371,11.5754"_s, u"Name=Schloss"_s,
                           u"Street=Schlossallee 1"_s, u"VoiceNumber=(555)-123-4567 x"_s, u"ZipCode=80331"_s}
            << u"Voice # type: cell,voice\nPhone (work,voice): +49 89 123456\nPO box: Postfach 12\n"
                "Extended address: Hinterhaus\nRegion: Bayern\nCountry: Deutschland"_s;
        // Without FN a place still needs a name, which is made of street and city: "1 Main St,
        // Springfield". A name of this form can be made again from the address, so nothing has to
        // be kept in the Description.
        QTest::newRow("a location named by its address")
            << card("KIND:location\r\nADR:;;1 Main St;Springfield;;;\r\n", "4.0")
            << QStringList{u"City=Springfield"_s, u"Name=1 Main St, Springfield"_s, u"Street=1 Main St"_s}
            << QString();
        // clang-format on
    }

    void placeFields()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, fields);
        QFETCH(QString, description);
        const ExchangeBatch batch = import(bytes);
        QCOMPARE(batch.records.size(), 1);
        QCOMPARE(batch.records[0].kind, RecordKind::Place);
        QCOMPARE(fieldsOf(batch.records[0]), fields);
        QCOMPARE(descriptionOf(batch.records[0]), description);
        // As in personFields(), the fields are held to the table after the second import, and the
        // second export to the bytes of the first.
        for (VCardVersion version : {VCardVersion::V3, VCardVersion::V4}) {
            const QByteArray out = exportBytes(batch, version);
            // KIND belongs to 4.0, and a 3.0 file needs the extension property instead. Without
            // the right one the card would be read as a person, with none of the place columns.
            QVERIFY(contentLines(out).contains(version == VCardVersion::V4 ? u"KIND:location"_s
                                                                           : u"X-ADDRESSBOOKSERVER-KIND:location"_s));
            const ExchangeBatch again = import(out);
            QCOMPARE(again.records.size(), 1);
            QCOMPARE(fieldsOf(again.records[0]), fields);
            QCOMPARE(descriptionOf(again.records[0]), description);
            QCOMPARE(exportBytes(again, version), out);
        }
    }

    // An address on a person's card becomes a place record of its own and a link to it. The test
    // follows this in both directions, including two people who share one address.
    void addresses()
    {
        const ExchangeBatch batch =
            import(card("FN:Ann Lee\r\nADR;TYPE=home,pref:;;1 Main St;Springfield;IL;62701;USA\r\n"
                        "ADR;TYPE=WORK,postal:;;2 Work Rd;Shelbyville;;;\r\n"
                        "item1.ADR:;;5 Beach Rd;Carmel;California;93921;\r\nitem1.X-ABLabel:Vacation\r\n"
                        "ADR:;;9 Other Ln;;;;\r\n")
                   + card("FN:Bob Lee\r\nADR;TYPE=home:;;1 Main St;Springfield;IL;62701;USA\r\n"));
        QCOMPARE(batch.records.size(), 6); // two persons, four places: Bob's home is Ann's
        // The relation text comes from the type or the label. "home,pref" gives Home and
        // "WORK,postal" gives Work, a label such as Vacation is used as it stands, and an address
        // with neither gets the general word Address.
        QCOMPARE(linksOf(batch),
                 (QStringList{u"Ann Lee > 1 Main St, Springfield Plain Home"_s,
                              u"Ann Lee > 2 Work Rd, Shelbyville Plain Work"_s,
                              u"Ann Lee > 5 Beach Rd, Carmel Plain Vacation"_s, u"Ann Lee > 9 Other Ln Plain Address"_s,
                              u"Bob Lee > 1 Main St, Springfield Plain Home"_s}));
        // The two persons come first, then the places in the order of their first appearance:
        // index 2 is 1 Main St and index 4 is 5 Beach Rd. The indexes used below depend on that
        // order.
        const ExchangeRecord &home = batch.records[2];
        // Not listed, because the place is known just as somebody's address and has no card in the
        // file.
        QVERIFY(!home.listed);
        QCOMPARE(fieldsOf(home), (QStringList{u"City=Springfield"_s, u"Name=1 Main St, Springfield"_s, u"State=IL"_s,
                                              u"Street=1 Main St"_s, u"ZipCode=62701"_s}));
        // There is no column for a country, so it is kept as a line on the place and not on the
        // person.
        QCOMPARE(descriptionOf(home), u"Country: USA"_s);
        // State takes "IL" above, but the written-out "California" goes to the Description, from
        // where the export puts it back into the region field.
        QCOMPARE(descriptionOf(batch.records[4]), u"Region: California"_s);

        // Written back, each link is the address it was, and nothing else is written.
        const QByteArray bytes = exportBytes(batch, VCardVersion::V3);
        // The lines below are in normalized form. The types are written from the relation, so
        // "pref" and "postal" are gone and "WORK" is in small letters, the label Vacation has
        // become a TYPE, and the relation Address gives no TYPE at all.
        const QStringList lines = contentLines(bytes);
        QVERIFY(lines.contains(u"ADR;TYPE=home:;;1 Main St;Springfield;IL;62701;USA"_s));
        QVERIFY(lines.contains(u"ADR;TYPE=work:;;2 Work Rd;Shelbyville;;;"_s));
        QVERIFY(lines.contains(u"ADR;TYPE=Vacation:;;5 Beach Rd;Carmel;California;93921;"_s));
        QVERIFY(lines.contains(u"ADR:;;9 Other Ln;;;;"_s));
        // Two cards for six records: the four places travel inside the ADR lines of the people
        // linked to them.
        QCOMPARE(lines.count(u"BEGIN:VCARD"_s), 2);
        // Reading the export must join the shared home into one place again, or there would be
        // seven records instead of six.
        compareBatches(import(bytes), batch);
    }

    // Each row gives the cards of one file and the links expected, written as linksOf() prints
    // them and in its sorted order.
    void relations_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("links");
        // Four cards with fixed identities ending in 2 to 5, so that the rows can point from one
        // to another by that last digit.
        const QByteArray homer = "FN:Homer Simpson\r\nUID:urn:uuid:00000000-0000-4000-8000-000000000002\r\n";
        const QByteArray marge = "FN:Marge Simpson\r\nUID:urn:uuid:00000000-0000-4000-8000-000000000003\r\n";
        const QByteArray bart = "FN:Bart Simpson\r\nUID:urn:uuid:00000000-0000-4000-8000-000000000004\r\n";
        const QByteArray burns = "FN:Monty Burns\r\nUID:urn:uuid:00000000-0000-4000-8000-000000000005\r\n";
        // Makes a RELATED line to the card whose identity ends in n. The number must be a single
        // digit, as it completes a last group of twelve characters. The first argument holds the
        // parameters, complete with their names.
        auto to = [](const char *type, int n) -> QByteArray {
            return QByteArray("RELATED;") + type + ":urn:uuid:00000000-0000-4000-8000-00000000000"
                   + QByteArray::number(n) + "\r\n";
        };
        // clang-format off
        QTest::newRow("in the file, seen from both cards")
            << card(homer + to("TYPE=spouse", 3), "4.0") + card(marge + to("TYPE=spouse", 2), "4.0")
            << QStringList{u"Homer Simpson > Marge Simpson Plain Spouse"_s};
        // A Child link runs from the child to the parent. Homer's card calls Bart a child and
        // Bart's calls Homer a parent; both say the same, so one link with Bart at its start is
        // expected.
        QTest::newRow("child and parent")
            << card(homer + to("TYPE=child", 4), "4.0") + card(bart + to("TYPE=parent", 2), "4.0")
            << QStringList{u"Bart Simpson > Homer Simpson Child"_s};
        // An Employee link runs from the employee to the boss. TYPE=co-worker does not tell which
        // is which, so X-RELATION carries the direction, and the two cards agree on one link.
        QTest::newRow("the boss kept")
            << card(homer + to("TYPE=co-worker;X-RELATION=Boss", 5), "4.0")
                   + card(burns + to("TYPE=co-worker;X-RELATION=Employee", 2), "4.0")
            << QStringList{u"Homer Simpson > Monty Burns Employee"_s};
        // With no X-RELATION it is unknown who works for whom. The link stays Plain with the word
        // Co-worker rather than guessing a direction.
        QTest::newRow("a co-worker of another program")
            << card(homer + to("TYPE=co-worker", 5), "4.0") + card(burns, "4.0")
            << QStringList{u"Homer Simpson > Monty Burns Plain Co-worker"_s};
        // X-RELATION wins over TYPE, since it holds the user's wording: "friend" with "pal" gives
        // pal. The quotes around a value with a space are not part of it.
        QTest::newRow("own words")
            << card(homer + to("X-RELATION=\"Best friend\"", 3) + to("TYPE=friend;X-RELATION=pal", 4), "4.0")
                   + card(marge, "4.0") + card(bart, "4.0")
            << QStringList{u"Homer Simpson > Bart Simpson Plain pal"_s,
                           u"Homer Simpson > Marge Simpson Plain Best friend"_s};
        // A name is looked up among the cards of the file. Marge is there and becomes a real link,
        // the other two stay names. The parent row also shows the direction kept without a second
        // card: Homer is the child, so the link starts at him.
        QTest::newRow("by name, in the file and outside it")
            << card(homer + "RELATED;TYPE=spouse;VALUE=text:Marge Simpson\r\n"
                            "RELATED;TYPE=friend;VALUE=text:Barney Gumble\r\n"
                            "RELATED;TYPE=parent;VALUE=text:Abe Simpson\r\n", "4.0")
                   + card(marge, "4.0")
            << QStringList{u"Homer Simpson > ?Abe Simpson Child"_s, u"Homer Simpson > ?Barney Gumble Plain Friend"_s,
                           u"Homer Simpson > Marge Simpson Plain Spouse"_s};
        // An identity with no card in the file is kept, without its urn:uuid: prefix, so that it
        // can still be matched to a record elsewhere.
        QTest::newRow("an identity outside the file")
            << card(homer + "RELATED;TYPE=friend:urn:uuid:11111111-0000-4000-8000-000000000009\r\n", "4.0")
            << QStringList{u"Homer Simpson > #11111111-0000-4000-8000-000000000009 Plain Friend"_s};
        // The name and its label are two properties joined by the item prefix. The known labels
        // give typed links: Child on Johnny's card turns the link round to start at Jimmy, and
        // Manager makes Johnny the employee. An unknown label such as "mentor" is used as the
        // relation. Pairs seen from both cards give one link, although there are just names to
        // match them by.
        QTest::newRow("address-book pairs")
            << card("FN:Johnny Appleseed\r\nitem1.X-ABRELATEDNAMES:Jane Appleseed\r\nitem1.X-ABLabel:_$!<Spouse>!$_\r\n"
                    "item2.X-ABRELATEDNAMES:Jimmy Appleseed\r\nitem2.X-ABLabel:_$!<Child>!$_\r\n"
                    "item3.X-ABRELATEDNAMES:Tim Cook\r\nitem3.X-ABLabel:_$!<Manager>!$_\r\n"
                    "item4.X-ABRELATEDNAMES:Grace Hopper\r\nitem4.X-ABLabel:mentor\r\n")
                   + card("FN:Jane Appleseed\r\nitem1.X-ABRELATEDNAMES:Johnny Appleseed\r\n"
                          "item1.X-ABLabel:_$!<Spouse>!$_\r\n")
                   + card("FN:Jimmy Appleseed\r\nitem1.X-ABRELATEDNAMES:Johnny Appleseed\r\n"
                          "item1.X-ABLabel:_$!<Parent>!$_\r\n")
            << QStringList{u"Jimmy Appleseed > Johnny Appleseed Child"_s,
                           u"Johnny Appleseed > ?Grace Hopper Plain mentor"_s,
                           u"Johnny Appleseed > ?Tim Cook Employee"_s,
                           u"Johnny Appleseed > Jane Appleseed Plain Spouse"_s};
        // The address equals that of a location card, so the link must lead to that place under
        // its own name and not to a second, unlisted record for the same address.
        QTest::newRow("an address of a location card")
            << card("KIND:location\r\nFN:Power plant\r\nADR:;;100 Industrial Way;Springfield;IL;62701;\r\n", "4.0")
                   + card(homer + "ADR;TYPE=work:;;100 Industrial Way;Springfield;IL;62701;\r\n", "4.0")
            << QStringList{u"Homer Simpson > Power plant Plain Work"_s};
        // Links may also start at a place, so RELATED has to be read on location cards as well as
        // on those of people.
        QTest::newRow("a place card's relation to a person")
            << card("KIND:location\r\nFN:Moe's\r\nRELATED;X-RELATION=Owner;VALUE=text:Moe Szyslak\r\n", "4.0")
            << QStringList{u"Moe's > ?Moe Szyslak Plain Owner"_s};
        // clang-format on
    }

    // Read, then written and read again: the same links.
    void relations()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, links);
        const ExchangeBatch batch = import(bytes);
        // Checked first, because a skipped card would show up below as a puzzling difference in
        // the links.
        QCOMPARE(batch.skipped, QStringList());
        QCOMPARE(linksOf(batch), links);
        for (VCardVersion version : {VCardVersion::V3, VCardVersion::V4}) {
            const QByteArray out = exportBytes(batch, version);
            const ExchangeBatch again = import(out);
            QCOMPARE(linksOf(again), links);
            // Links seen from two cards were merged on import. Equal bytes show that the export
            // writes them out the same way each time.
            QCOMPARE(exportBytes(again, version), out);
        }
    }

    // Starts from a batch made by hand, to see which card a link is written on and how its target
    // is named when that has a UUID, another identity or no card.
    void relationsWritten()
    {
        ExchangeBatch batch;
        // The indexes the links use are Homer 0, Monty 1, Bart 2 and Lenny 3. Homer has a UUID and
        // Monty an identity of another form; Bart and Lenny have none.
        batch.records << person({{u"FirstName"_s, u"Homer"_s}}, u"00000000-0000-4000-8000-000000000002"_s)
                      << person({{u"FirstName"_s, u"Monty"_s}}, u"abc"_s) << person({{u"FirstName"_s, u"Bart"_s}})
                      << person({{u"FirstName"_s, u"Lenny"_s}});
        batch.records[3].listed = false; // outside the export
        // Homer works for Monty, Bart is Homer's child, Homer has Lenny as a friend, and Lenny
        // works for Monty. The last link starts at a record that gets no card.
        batch.links << link(0, 1, ExchangeLink::Type::Employee) << link(2, 0, ExchangeLink::Type::Child)
                    << link(0, 3, ExchangeLink::Type::Plain, u"Friend"_s) << link(3, 1, ExchangeLink::Type::Employee);
        // A target known by name alone, outside the batch, so it has no index and needs toName.
        ExchangeLink byName = link(2, -1, ExchangeLink::Type::Plain, u"Sister"_s);
        byName.toName = u"Lisa Simpson"_s;
        batch.links << byName;
        // A kept line can describe a relation too. The export should write it as RELATED and leave
        // just "Donuts" in the note.
        batch.records[0].values.insert(u"Description"_s, u"Donuts\n\nRelated (Parent): Abe Simpson"_s);

        const QList<VCard> cards = vcardsFromBatch(batch, VCardVersion::V3);
        // Four records but three cards, as Lenny is not listed. The cards keep the order of the
        // records, which the indexes below rely on.
        QCOMPARE(cards.size(), 3);
        auto lines = [](const VCard &card) { return contentLines(writeVCards({card})); };
        const QStringList homer = lines(cards[0]);
        // Seen from the employee's card the other end is the Boss. The identity "abc" is no UUID,
        // so it is written bare, without the urn:uuid: prefix that Homer's gets further down.
        QVERIFY(homer.contains(u"RELATED;TYPE=co-worker;X-RELATION=Boss:abc"_s));
        // There is no card with Lenny's identity to point to, so his name is written, marked as
        // text.
        QVERIFY2(homer.contains(u"RELATED;TYPE=friend;VALUE=text:Lenny"_s), qPrintable(homer.join(u'\n')));
        QVERIFY(homer.contains(u"RELATED;TYPE=parent;VALUE=text:Abe Simpson"_s));
        QVERIFY(homer.contains(u"NOTE:Donuts"_s));
        const QStringList monty = lines(cards[1]);
        // Lenny is not in the file: his link is written on his boss's card.
        QVERIFY(monty.contains(u"RELATED;TYPE=co-worker;VALUE=text;X-RELATION=Employee:Lenny"_s));
        const QStringList bart = lines(cards[2]);
        // The Child link is written on the child's card, where the other end is a parent.
        QVERIFY(bart.contains(u"RELATED;TYPE=parent:urn:uuid:00000000-0000-4000-8000-000000000002"_s));
        // TYPE has no word for a sister, so none is written and X-RELATION alone carries the
        // relation.
        QVERIFY(bart.contains(u"RELATED;VALUE=text;X-RELATION=Sister:Lisa Simpson"_s));

        const ExchangeBatch back = import(writeVCards(cards));
        // Five links went out and six come back, since the Related line is now a link. Lenny's job
        // returns as a Plain link from Monty with the word Employee: a typed link would have to
        // start at Lenny, who is no record in this batch.
        QCOMPARE(linksOf(back), (QStringList{u"Bart > ?Lisa Simpson Plain Sister"_s, u"Bart > Homer Child"_s,
                                             u"Homer > ?Abe Simpson Child"_s, u"Homer > ?Lenny Plain Friend"_s,
                                             u"Homer > Monty Employee"_s, u"Monty > ?Lenny Plain Employee"_s}));
        // The Related line must be gone from the Description, or each further export would write
        // the relation twice.
        QCOMPARE(descriptionOf(back.records[0]), u"Donuts"_s);
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("3.0") << 3;
        QTest::newRow("4.0") << 4;
    }

    // A batch as the database gives it, through cards and bytes and back.
    void roundTrip()
    {
        QFETCH(int, version);
        const VCardVersion v = version == 4 ? VCardVersion::V4 : VCardVersion::V3;
        ExchangeBatch batch;
        // The Description mixes both kinds of text. "Line two: with a colon" looks like a kept
        // line but belongs to the note, while "First name:" completes the cut column and the rest
        // stand for properties. The job title holds a semicolon and a comma, which the writer has
        // to escape.
        batch.records << person(
            {{u"FirstName"_s, u"Maximiliano-Jos"_s},
             {u"LastName"_s, u"Ñúñez"_s},
             {u"MiddleName"_s, u"Ángel"_s},
             {u"Alias"_s, u"max@example.org"_s},
             {u"JobTitle"_s, u"Chief; of staff, and more"_s},
             {u"DateOfBirth"_s, u"1970-01-31 00:00:00"_s},
             {u"Phone1"_s, u"(555)-123-4567 x"_s},
             {u"Phone2"_s, u"(555)-765-4321 x123456"_s},
             {u"Description"_s, u"Line one\nLine two: with a colon\n\nFirst name: Maximiliano-José\n"
                                "E-mail (home): max@home.example\nPhone (cell): +33 1 23 45 67 89\n"
                                "Organization: Acme;Sales\nWeb page: https://example.org"_s}},
            u"5d1c7c38-7a5b-4b6e-9a43-0d4b0a0c9e11"_s);
        // The length is given because the data holds zero bytes; without it the array would end at
        // the first of them, right after the eight-byte PNG signature.
        batch.records[0].pictureBytes = QByteArray("\x89PNG\r\n\x1a\n\0\0\0 some picture bytes", 28);
        batch.records[0].pictureType = u"image/png"_s;
        batch.records << person({{u"FirstName"_s, u"Zoë"_s}, {u"LastName"_s, u"Ångström"_s}, {u"Alias"_s, u"Zo"_s}},
                                u"5d1c7c38-7a5b-4b6e-9a43-0d4b0a0c9e12"_s);
        // Kid has no identity, and compareBatches() expects none afterwards, while the links to
        // and from this record must survive.
        batch.records << person({{u"FirstName"_s, u"Kid"_s}, {u"Description"_s, u"Birthday: --12-24"_s}});
        batch.records << place({{u"Name"_s, u"Head office"_s},
                                {u"Street"_s, u"1 Main St"_s},
                                {u"City"_s, u"Springfield"_s},
                                {u"State"_s, u"IL"_s},
                                {u"ZipCode"_s, u"62701"_s},
                                {u"GPSLocation"_s, u"39.78,-89.65"_s},
                                {u"VoiceNumber"_s, u"(217)-555-0100 x"_s},
                                {u"FaxNumber"_s, u"(217)-555-0199 x"_s},
                                {u"Description"_s, u"Reception\n\nCountry: USA"_s}},
                               true, u"5d1c7c38-7a5b-4b6e-9a43-0d4b0a0c9e13"_s);
        // A home only an address carries, and a named place that travels as a card.
        batch.records << place({{u"Name"_s, u"742 Evergreen Terrace, Springfield"_s},
                                {u"Street"_s, u"742 Evergreen Terrace"_s},
                                {u"City"_s, u"Springfield"_s}},
                               false);
        // Not listed, but its name cannot be made from "5 Beach Rd". An ADR line would lose the
        // name, so this place needs a card.
        batch.records << place({{u"Name"_s, u"Beach house"_s}, {u"Street"_s, u"5 Beach Rd"_s}}, false);
        // A place with no address at all, so a link to it cannot be written as ADR and has to be a
        // relation.
        batch.records << place({{u"Name"_s, u"Somewhere"_s}}, true);
        // Has the street and city of the head office but not its state and ZIP code. A link to one
        // must not end up at the other.
        batch.records << place({{u"Name"_s, u"Annex"_s}, {u"Street"_s, u"1 Main St"_s}, {u"City"_s, u"Springfield"_s}},
                               true);
        // The cases to note: records 0 and 1 share the unlisted home 4, which must stay one place;
        // 3 to 6 joins two places; "friend" keeps its small letter; and the last link has no
        // relation text at all.
        batch.links << link(0, 1, ExchangeLink::Type::Plain, u"Spouse"_s) << link(2, 0, ExchangeLink::Type::Child)
                    << link(1, 0, ExchangeLink::Type::Employee) << link(0, 3, ExchangeLink::Type::Plain, u"Work"_s)
                    << link(0, 4, ExchangeLink::Type::Plain, u"Home"_s)
                    << link(1, 4, ExchangeLink::Type::Plain, u"Home"_s)
                    << link(0, 5, ExchangeLink::Type::Plain, u"Holidays"_s)
                    << link(2, 6, ExchangeLink::Type::Plain, u"Dreams of"_s)
                    << link(1, 7, ExchangeLink::Type::Plain, u"Work"_s)
                    << link(3, 6, ExchangeLink::Type::Plain, u"Near"_s)
                    << link(1, 2, ExchangeLink::Type::Plain, u"friend"_s)
                    << link(2, 1, ExchangeLink::Type::Plain, u""_s);

        const QByteArray bytes = exportBytes(batch, v);
        const VCardReadResult read = readVCards(bytes);
        // The reader's messages are checked apart from those of the mapping below, so a failure
        // tells which step caused it.
        QCOMPARE(read.skipped, QStringList());
        // Eight records, and 742 Evergreen Terrace alone has no card, because its name is just
        // street and city.
        QCOMPARE(read.cards.size(), 7); // the beach house travels as a card
        ExchangeBatch back = batchFromVCards(read, u"t.vcf"_s);
        QCOMPARE(back.skipped, QStringList());
        ExchangeBatch want = batch;
        // The one expected difference: having come in on a card of its own, the beach house is
        // listed afterwards.
        want.records[5].listed = true;
        compareBatches(back, want);
        // Compared as lines first, since a failure then names the first line that differs. The
        // comparison of bytes after it also covers the folding.
        QCOMPARE(contentLines(exportBytes(back, v)), contentLines(bytes));
        QCOMPARE(exportBytes(back, v), bytes);
    }

    // Reads two stored files, a 3.0 address book and a 4.0 file with damaged cards, and checks the
    // results in detail. The records are picked by index, so the order of the cards in those files
    // matters.
    void corpusFiles()
    {
        const ExchangeBatch book = batchFromVCards(readVCards(corpus(u"addressbook-3.0.vcf"_s)), u"book.vcf"_s);
        QCOMPARE(book.skipped, QStringList());
        // "Son" and "Mother" are kept as words and not turned into Child links, so that pair stays
        // as two Plain links, one from each card. Two people share the Infinite Loop address,
        // which is one place.
        QCOMPARE(linksOf(book), (QStringList{u"Jane Appleseed > 1 Infinite Loop, Cupertino Plain Home"_s,
                                             u"Jane Appleseed > Jimmy Appleseed Plain Son"_s,
                                             u"Jimmy Appleseed > Jane Appleseed Plain Mother"_s,
                                             u"Jimmy Appleseed > Johnny Quincy Appleseed Child"_s,
                                             u"Johnny Quincy Appleseed > 1 Infinite Loop, Cupertino Plain Home"_s,
                                             u"Johnny Quincy Appleseed > 10 Market Street, San Francisco Plain Work"_s,
                                             u"Johnny Quincy Appleseed > 5 Beach Road, Carmel Plain Vacation"_s,
                                             u"Johnny Quincy Appleseed > ?Grace Hopper Plain mentor"_s,
                                             u"Johnny Quincy Appleseed > ?Tim Cook Employee"_s,
                                             u"Johnny Quincy Appleseed > Jane Appleseed Plain Spouse"_s}));
        const ExchangeRecord &johnny = book.records[0];
        QCOMPARE(fieldsOf(johnny),
                 (QStringList{u"Alias=johnny@example.com"_s, u"DateOfBirth=1975-04-01 00:00:00"_s,
                              u"FirstName=Johnny"_s, u"JobTitle=Senior Engineer"_s, u"LastName=Appleseed"_s,
                              u"MiddleName=Quincy"_s, u"Phone1=(408)-555-0101 x"_s, u"Phone2=(408)-555-0102 x77"_s}));
        // The note comes first, then the kept lines in a fixed order that does not follow the
        // file. Types keep the spelling they had, because the export repeats them from these
        // lines.
        QCOMPARE(descriptionOf(johnny),
                 u"Met at WWDC.\nLikes apples, pears.\n\n"
                 "Full name: Dr. Johnny Quincy Appleseed Jr.\nName prefix: Dr.\nName suffix: Jr.\n"
                 "Alias type: INTERNET,WORK,pref\nE-mail (INTERNET,HOME): j.appleseed@example.org\n"
                 "Phone 1 type: CELL,VOICE,pref\nPhone 2 type: WORK,VOICE\n"
                 "Phone (HOME,VOICE): +49 30 1234567\nPhone (Other): 1-408-555-0103\n"
                 "Organization: Apple Inc.;Engineering;\nWeb page (HomePage): https://example.com/johnny"_s);
        QCOMPARE(johnny.pictureType, u"image/jpeg"_s);
        // The first bytes of a JPEG show that the picture was decoded and not stored as base64
        // text.
        QVERIFY(johnny.pictureBytes.startsWith("\xff\xd8\xff"));
        QCOMPARE(descriptionOf(book.records[1]),
                 u"Alias type: INTERNET,HOME,pref\nPhone 1 type: CELL,VOICE,pref\nBirthday: --08-15"_s);
        // A company's card is still read as a person, its name split into "Acme" and "Widgets".
        // The "Show as" line is what keeps the hint that it is a company.
        QCOMPARE(descriptionOf(book.records[3]),
                 u"Phone 1 type: WORK,VOICE\nOrganization: Acme Widgets;\nShow as: COMPANY"_s);
        QCOMPARE(fieldsOf(book.records[3]),
                 (QStringList{u"FirstName=Acme"_s, u"LastName=Widgets"_s, u"Phone1=(800)-555-0199 x"_s}));

        // Imported and exported again, the file says what it said.
        const QStringList out = contentLines(exportBytes(book, VCardVersion::V3));
        // Meaning is kept here, not spelling: labels return as TYPE values, the manager as a
        // RELATED line with X-RELATION=Boss, and the phone mask as "(408) 555-0101". The lines
        // come from several cards, so the search runs over the whole output.
        for (const QString &line :
             {u"FN:Dr. Johnny Quincy Appleseed Jr."_s,
              u"N:Appleseed;Johnny;Quincy;Dr.;Jr."_s,
              u"EMAIL;TYPE=INTERNET,WORK,pref:johnny@example.com"_s,
              u"EMAIL;TYPE=INTERNET,HOME:j.appleseed@example.org"_s,
              u"TEL;TYPE=CELL,VOICE,pref:(408) 555-0101"_s,
              u"TEL;TYPE=WORK,VOICE:(408) 555-0102 x77"_s,
              u"TEL;TYPE=HOME,VOICE:+49 30 1234567"_s,
              u"TEL;TYPE=Other:1-408-555-0103"_s,
              u"ADR;TYPE=home:;;1 Infinite Loop;Cupertino;CA;95014;United States"_s,
              u"ADR;TYPE=work:;Building 4;10 Market Street;San Francisco;California;94105-1234;USA"_s,
              u"ADR;TYPE=Vacation:;;5 Beach Road;Carmel;CA;93921;"_s,
              u"ORG:Apple Inc.;Engineering;"_s,
              u"URL;TYPE=HomePage:https://example.com/johnny"_s,
              u"TITLE:Senior Engineer"_s,
              u"BDAY:1975-04-01"_s,
              u"NOTE:Met at WWDC.\\nLikes apples\\, pears."_s,
              u"BDAY:--08-15"_s,
              u"NICKNAME:Jim"_s,
              u"RELATED;TYPE=co-worker;VALUE=text;X-RELATION=Boss:Tim Cook"_s,
              u"RELATED;VALUE=text;X-RELATION=mentor:Grace Hopper"_s,
              u"TEL;TYPE=WORK,VOICE:(800) 555-0199"_s,
              u"X-ABSHOWAS:COMPANY"_s})
            QVERIFY2(out.contains(line), qPrintable(line + u" not in\n"_s + out.join(u'\n')));

        const ExchangeBatch v4 = batchFromVCards(readVCards(corpus(u"location-4.0.vcf"_s)), u"v4.vcf"_s);
        // The order of the messages is part of the comparison, and it is not the order of the
        // lines: 57 and 62 come before 59.
        QCOMPARE(v4.skipped,
                 (QStringList{u"v4.vcf: line 57: a line without a colon"_s, u"v4.vcf: line 62: END:VCARD missing"_s,
                              u"v4.vcf: line 59: a card with no name and no field"_s}));
        // A damaged picture costs the picture and not the card, so it is reported as a note and
        // not among the skipped.
        QCOMPARE(v4.notes, QStringList{u"v4.vcf: line 52: PHOTO is not valid base64 and was left out"_s});
        // Shows the four kinds of target side by side: another card, an address, a name with no
        // card (Barney Gumble) and an identity with no card, marked with "#".
        QCOMPARE(linksOf(v4), (QStringList{u"Bartholomew JoJo Simpson > ?Lisa Simpson Plain Sibling"_s,
                                           u"Bartholomew JoJo Simpson > Homer Jay Simpson Child"_s,
                                           u"Charles Montgomery Burns > #6f0a1c2e-0000-4000-8000-00000000ffff "
                                           "Plain Co-worker"_s,
                                           u"Homer Jay Simpson > 742 Evergreen Terrace, Springfield Plain Home"_s,
                                           u"Homer Jay Simpson > ?Barney Gumble Plain Friend"_s,
                                           u"Homer Jay Simpson > Charles Montgomery Burns Employee"_s,
                                           u"Homer Jay Simpson > Marjorie Jacqueline Simpson Plain Spouse"_s,
                                           u"Homer Jay Simpson > Power plant Plain Work"_s,
                                           u"Marjorie Jacqueline Simpson > 742 Evergreen Terrace, Springfield "
                                           "Plain Home"_s}));
        const ExchangeRecord &homer = v4.records[1];
        QCOMPARE(homer.pictureType, u"image/png"_s);
        QVERIFY(homer.pictureBytes.startsWith("\x89PNG"));
        QCOMPARE(homer.uid, u"6f0a1c2e-0000-4000-8000-000000000002"_s);
        QCOMPARE(fieldsOf(homer),
                 (QStringList{u"Alias=homer@example.net"_s, u"FirstName=Homer"_s, u"LastName=Simpson"_s,
                              u"MiddleName=Jay"_s, u"Phone1=(217)-555-0142 x12"_s}));
        // FN leaves out the middle name that N has. The columns give "Homer Jay Simpson", so the
        // shorter full name has to be kept as a line.
        QCOMPARE(descriptionOf(homer), u"Full name: Homer Simpson\nAlias type: work\nPhone 1 type: voice,cell\n"
                                       "Birthday: --0512"_s);
        // The first card is a location, so it gives a listed place, unlike the home that appears
        // as an address alone.
        QVERIFY(v4.records[0].listed);
        QCOMPARE(v4.records[0].kind, RecordKind::Place);
    }

    // Cards made of random properties and values: whatever an import makes of
    // them, its export imported again gives the same records and links.
    void ownExportReadsBack()
    {
        // Any of these may meet any of the values below, so a birthday can get an address and a
        // label can stand without the property it names. The same head may also come several times
        // in a card.
        static const QList<QByteArray> heads{"FN",
                                             "N",
                                             "NICKNAME",
                                             "EMAIL;TYPE=work",
                                             "EMAIL",
                                             "TEL",
                                             "TEL;TYPE=cell",
                                             "TEL;TYPE=fax",
                                             "BDAY",
                                             "TITLE",
                                             "NOTE",
                                             "ORG",
                                             "URL",
                                             "ADR;TYPE=home",
                                             "ADR",
                                             "item1.ADR",
                                             "item1.X-ABLabel",
                                             "RELATED;TYPE=spouse;VALUE=text",
                                             "RELATED",
                                             "item2.X-ABRELATEDNAMES",
                                             "item2.X-ABLabel",
                                             "KIND",
                                             "GEO",
                                             "IMPP",
                                             "X-ABShowAs",
                                             "ROLE"};
        // Chosen to be awkward: bytes that are not UTF-8, empty text, spaces at the ends, escaped
        // separators, names too long for a column, and notes such as "Phone: 5" that look like
        // lines an import writes itself.
        static const QList<QByteArray> values{"Ann",
                                              "Ann Lee",
                                              "Lee;Ann;;;",
                                              ";;1 Main St;Springfield;IL;62701;USA",
                                              "a@b.org",
                                              "(555) 123-4567",
                                              "+44 20 7946 0000",
                                              "1980-05-17",
                                              "--0517",
                                              "x\\;y\\,z",
                                              "Phone: 5",
                                              "E-mail (work): c@d.org",
                                              "location",
                                              "_$!<Spouse>!$_",
                                              "Bob",
                                              "urn:uuid:00000000-0000-4000-8000-000000000001",
                                              "geo:1.5,2.5",
                                              "Related to: Cy",
                                              "A very long text that is longer than any of the name columns",
                                              "",
                                              "\xff\xfe",
                                              "Zoë;Ångström",
                                              "19800517T103000",
                                              "line one\\nline two\\n\\nFull name: Z",
                                              " Ann ",
                                              "Dr.;Ann;Maria Louise Katharina;Lee;Jr.",
                                              "Phone 1 type: cell",
                                              "+1 (555) 765-4321 ext. 42",
                                              "https://example.org/a,b"};
        // The fixed seed makes the same cards on each run, so a failure can be repeated. Adding a
        // head or a value, or drawing one more number, changes the cards that follow.
        QRandomGenerator random(14);
        QByteArray bytes;
        for (int c = 0; c < 300; ++c) {
            QByteArray lines;
            // The upper bound is not included, so a card gets one to eight random lines.
            const int count = int(random.bounded(1, 9));
            for (int i = 0; i < count; ++i)
                lines += heads[random.bounded(int(heads.size()))] + ':' + values[random.bounded(int(values.size()))]
                         + "\r\n";
            // Cards without identities that share a name are told apart by nothing.
            lines += "UID:card-" + QByteArray::number(c) + "\r\n";
            bytes += card(lines, random.bounded(2) ? "3.0" : "4.0");
        }
        // What this first import makes of the cards is not judged; it is the starting point that
        // the round trips below are measured against.
        const ExchangeBatch batch = import(bytes);
        for (VCardVersion version : {VCardVersion::V3, VCardVersion::V4}) {
            const QByteArray out = exportBytes(batch, version);
            const ExchangeBatch again = import(out);
            // Random input may lose cards on the first import, but a file written by our own
            // export must be read without a loss.
            QVERIFY2(again.skipped.isEmpty(), qPrintable(again.skipped.join(u"\n"_s)));
            compareBatches(again, batch);
            QCOMPARE(exportBytes(again, version), out);
        }
    }

    // Many cards are read a thousand at a time, each into its place, and a
    // card that cannot be read is skipped alone.
    void manyCards()
    {
        constexpr int Count = 5000;
        QByteArray bytes;
        QStringList skipped;
        // The number of the line on which the next card begins, counted from 1 as in the reader's
        // messages.
        int line = 1;
        for (int c = 0; c < Count; ++c) {
            const QByteArray n = QByteArray::number(c);
            QByteArray lines = "N:Last" + n + ";First" + n + ";;;\r\nUID:u" + n + "\r\n";
            // Links each card to the one before it, so many relations have to be resolved across
            // the file.
            if (c > 0)
                lines += "RELATED;TYPE=friend:u" + QByteArray::number(c - 1) + "\r\n";
            // A birthday that cannot be read leaves a line in the Description. That gives every
            // hundredth card a mark by which the loop at the end recognizes it.
            if (c % 100 == 0)
                lines += "BDAY:not a date\r\n";
            // Cards 7, 257, 507 and so on, 20 of the 5000, get a line that makes them unreadable.
            // None of them is a multiple of 100, so the two special cases never meet.
            if (c % 250 == 7) {
                skipped << u"t.vcf: line %1: a line without a colon"_s.arg(line + 2 + int(lines.count('\n')));
                lines += "no colon here\r\nNOTE:never read\r\n";
            }
            bytes += card(lines, "3.0");
            // Counts the finished card, with its envelope and any bad lines, so the numbers stay
            // right after a skipped card.
            line += int(card(lines, "3.0").count('\n'));
        }
        const ExchangeBatch batch = import(bytes);
        QCOMPARE(batch.skipped, skipped);
        // 4980 records: exactly the cards with a bad line are gone, and none of their neighbours.
        QCOMPARE(batch.records.size(), Count - skipped.size());
        int c = 0;
        for (const ExchangeRecord &record : batch.records) {
            // Steps over the number of a skipped card. One step is enough, since these cards are
            // 250 apart.
            if (c % 250 == 7)
                ++c;
            // Identity and both names carry the card's number, so cards put in the wrong place or
            // mixed with each other are noticed.
            QCOMPARE(record.uid, u"u%1"_s.arg(c));
            QCOMPARE(record.values.value(u"FirstName"_s).toString(), u"First%1"_s.arg(c));
            QCOMPARE(record.values.value(u"LastName"_s).toString(), u"Last%1"_s.arg(c));
            // The Description must exist on the marked cards and on no others, which also shows
            // that nothing leaks from one card to the next.
            QCOMPARE(record.values.contains(u"Description"_s), c % 100 == 0);
            ++c;
        }
    }

    // The file written a card at a time holds the bytes of the cards made
    // whole, whatever the records hold; a large file written in parts too.
    void fileIsTheCards_data()
    {
        QTest::addColumn<int>("records");
        // The small row finds ordinary differences quickly; the large one is there to reach the
        // writing in parts.
        QTest::newRow("a few cards") << 200;
        QTest::newRow("cards written in parts") << 13000;
    }
    void fileIsTheCards()
    {
        QFETCH(int, records);
        // Any text can land in any column, so a date may be a name and a phone number a city. Both
        // writers must agree on such records too, including the folding of the long text next to
        // letters of two bytes.
        static const QStringList texts{u""_s,
                                       u"Ann"_s,
                                       u" Lee "_s,
                                       u"Zoë; Ångström, \\x"_s,
                                       u"a@b.org"_s,
                                       u"Pete"_s,
                                       u"(555)-123-4567 x"_s,
                                       u"(555)-765-4321 x42"_s,
                                       u"+44 20 7946 0000"_s,
                                       u"1980-05-17 00:00:00"_s,
                                       u"1980-05-17 10:30:00"_s,
                                       u"47.6,-122.3"_s,
                                       u"north of here"_s,
                                       u"Line one\nline two"_s,
                                       u"A text long enough that the line it makes is folded, and then some more, "
                                       "with ä, ö and ü in it to cut next to"_s,
                                       u"Note\n\nE-mail (work): c@d.org\nPhone 1 type: cell"_s,
                                       u"Related (Friend): Bob Smith"_s,
                                       u"First name: Ann-Katharina-Louise\nCity: Springfield of the North"_s};
        static const QStringList personColumns{u"FirstName"_s, u"MiddleName"_s, u"LastName"_s,
                                               u"JobTitle"_s,  u"Alias"_s,      u"DateOfBirth"_s,
                                               u"Phone1"_s,    u"Phone2"_s,     u"Description"_s};
        static const QStringList placeColumns{u"Name"_s,      u"Street"_s,      u"City"_s,        u"State"_s,
                                              u"ZipCode"_s,   u"GPSLocation"_s, u"VoiceNumber"_s, u"DataNumber"_s,
                                              u"FaxNumber"_s, u"OtherNumber"_s, u"Description"_s};
        // A fixed seed again, so that a difference can be looked into with the same data.
        QRandomGenerator random(15);
        // Takes the generator by reference; a copy would return the same text on each call.
        auto pick = [&random] { return texts[random.bounded(int(texts.size()))]; };
        ExchangeBatch batch;
        for (int i = 0; i < records; ++i) {
            // About one record in three is a place. The index says nothing about the kind, so the
            // links further down join people and places in any mix.
            const bool isPlace = random.bounded(3) == 0;
            QMap<QString, QVariant> values;
            // Each column is set about half of the time, and possibly to the empty text, so absent
            // and empty columns both occur.
            for (const QString &column : isPlace ? placeColumns : personColumns)
                if (random.bounded(2))
                    values.insert(column, pick());
            // About a third have no identity, and the rest are split between plain ones and UUIDs.
            // The index is padded to twelve digits, 42 becoming 000000000042, which keeps the UUID
            // form and makes each one different.
            const QString uid = random.bounded(3) == 0   ? QString()
                                : random.bounded(2) == 0 ? u"uid-%1"_s.arg(i)
                                                         : u"5d1c7c38-7a5b-4b6e-9a43-%1"_s.arg(i, 12, 10, QChar(u'0'));
            batch.records << (isPlace ? place(values, random.bounded(2) == 0, uid) : person(values, uid));
            // About one record in ten has a picture. Its size grows with the index, so the
            // pictures differ in length and take many folded lines.
            if (random.bounded(10) == 0) {
                batch.records.last().pictureBytes = QByteArray(100 + i, char(i));
                batch.records.last().pictureType = u"image/png"_s;
            }
        }
        static const QStringList relations{u""_s, u"Home"_s, u"Work"_s, u"friend"_s, u"Spouse"_s, u"Met; at work"_s};
        for (int i = 0; i < records * 2; ++i) {
            // The ends are drawn independently, so a record may be linked to itself, and the same
            // pair may come twice. The number 6 must match the length of relations. The order in
            // which C++ evaluates the arguments is open, so the links may differ between
            // compilers, which does no harm because both writers get the same batch.
            ExchangeLink l = link(int(random.bounded(records)), int(random.bounded(records)),
                                  ExchangeLink::Type(random.bounded(3)), relations[random.bounded(6)]);
            // About one link in eight loses its index and gets a name that fits no record, to
            // cover targets outside the batch.
            if (random.bounded(8) == 0) {
                l.to = -1;
                l.toName = u"Someone %1"_s.arg(i);
            }
            batch.links << l;
        }
        // exportBytes() builds the cards first and then writes them. The direct writer must give
        // the same bytes, or a file would depend on which way it was saved.
        for (VCardVersion version : {VCardVersion::V3, VCardVersion::V4})
            QCOMPARE(vcardFileFromBatch(batch, version), exportBytes(batch, version));
    }

    void hostile()
    {
        // A card of many item groups, and properties with nothing in them.
        QByteArray lines = "FN:Many\r\nN:\r\nADR:;;;;;;;;;;\r\nTEL:\r\nBDAY:\r\nRELATED:\r\nX-ABRELATEDNAMES:\r\n";
        // Each URL has its label in a group of its own, so 20000 labels must be matched to the
        // right property among more than 40000 lines.
        for (int i = 0; i < 20000; ++i)
            lines += "item" + QByteArray::number(i) + ".URL:https://example.org/" + QByteArray::number(i) + "\r\nitem"
                     + QByteArray::number(i) + ".X-ABLabel:l" + QByteArray::number(i) + "\r\n";
        const ExchangeBatch batch = import(card(lines));
        QCOMPARE(batch.records.size(), 1);
        // The empty ADR, RELATED and X-ABRELATEDNAMES make no link, not even one to a place or
        // person without a name.
        QCOMPARE(batch.links.size(), 0);
        // Each URL gives one line, and 20000 lines are parted by 19999 line feeds. The empty TEL
        // and BDAY must add none, and without a note there is no blank line in front.
        QCOMPARE(descriptionOf(batch.records[0]).count(u'\n'), 19999);
        // The long Description must also be taken apart into properties and put together again
        // without a change.
        QCOMPARE(import(exportBytes(batch, VCardVersion::V4)).records[0].values, batch.records[0].values);
    }

    // Our own 3.0 read by another program's reader.
    void readByVobject()
    {
        // Debian's python3, which has Debian's vobject, before any other on the path.
        QString python = QStandardPaths::findExecutable(u"python3"_s, {u"/usr/bin"_s});
        // The first search looks in /usr/bin alone; this one goes through the PATH, for systems
        // that keep python3 elsewhere.
        if (python.isEmpty())
            python = QStandardPaths::findExecutable(u"python3"_s);
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        // The directory and the file in it are deleted when this object goes out of scope, so the
        // process has to be finished before the test ends.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const ExchangeBatch book = batchFromVCards(readVCards(corpus(u"addressbook-3.0.vcf"_s)), u"book.vcf"_s);
        ExchangeBatch batch = book;
        // Puts the records of the 4.0 file behind those of the 3.0 one, so cards that came from
        // 4.0 are also tested as 3.0 output.
        batch.append(batchFromVCards(readVCards(corpus(u"location-4.0.vcf"_s)), u"v4.vcf"_s));
        const QList<VCard> cards = vcardsFromBatch(batch, VCardVersion::V3);
        QFile file(dir.filePath(u"out.vcf"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(writeVCards(cards, VCardVersion::V3));
        // Closed before Python starts, so that the buffered data is on disk when the script opens
        // the file.
        file.close();

        QProcess process;
        // The script prints one JSON object per card with the values of six properties. The
        // library gives N and ADR as objects, so their parts are joined with semicolons in the
        // order of the vCard fields, to match what is built from our cards below.
        process.start(python, {u"-c"_s,
                               u"import json, sys, vobject\n"
                               "out = []\n"
                               "for card in vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()):\n"
                               "    c = {}\n"
                               "    for key in ('fn', 'n', 'email', 'tel', 'adr', 'related'):\n"
                               "        values = []\n"
                               "        for line in card.contents.get(key, []):\n"
                               "            v = line.value\n"
                               "            if key == 'n':\n"
                               "                v = ';'.join([v.family, v.given, v.additional, v.prefix, v.suffix])\n"
                               "            if key == 'adr':\n"
                               "                v = ';'.join([v.box, v.extended, v.street, v.city, v.region,\n"
                               "                              v.code, v.country])\n"
                               "            values.append(v)\n"
                               "        c[key] = values\n"
                               "    out.append(c)\n"
                               "json.dump(out, sys.stdout)\n"_s,
                               file.fileName()});
        // Also fails if the process could not be started. The limit of 30 seconds keeps a hanging
        // interpreter from blocking the run.
        QVERIFY(process.waitForFinished(30000));
        // The module is optional on a machine, so its absence skips the test. Other errors of the
        // script fall through to the check of the exit code and fail.
        if (process.exitCode() != 0 && process.readAllStandardError().contains("No module named 'vobject'"))
            QSKIP("python3-vobject is not installed");
        QCOMPARE(process.exitCode(), 0);
        const QJsonArray parsed = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
        // Cards are compared by position, so both sides must have the same number before the loop
        // indexes them.
        QCOMPARE(parsed.size(), cards.size());
        for (qsizetype i = 0; i < cards.size(); ++i) {
            const QJsonObject theirs = parsed[i].toObject();
            // Our properties have upper-case names and the script's keys are lower-case, hence
            // toLower() below. A property that a card does not have gives an empty list on both
            // sides.
            for (const QString &name : {u"FN"_s, u"N"_s, u"EMAIL"_s, u"TEL"_s, u"ADR"_s, u"RELATED"_s}) {
                QStringList ours;
                for (const VCardProperty &p : cards[i].properties)
                    if (p.name == name)
                        ours << (p.components.size() > 1 ? p.components.join(u';') : p.value);
                QStringList got;
                for (const QJsonValue &value : theirs.value(name.toLower()).toArray())
                    got << value.toString();
                // The order counts as well, so the other reader must see repeated properties, such
                // as several phones, in the order we wrote them.
                QCOMPARE(got, ours);
            }
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in a .cpp, which is why the output of moc has to be included after it.
QTEST_GUILESS_MAIN(TestVCardMapping)
#include "test_vcard_mapping.moc"
