/*
 * Checks the vCard reader and writer from raw bytes to decoded properties and back. Tests hand
 * bytes to readVCards and inspect what it returns: the cards that were kept, the reasons for
 * skipped cards, and notes on text that was guessed at or left out. The writer tests pass built or
 * parsed cards to writeVCards and examine the bytes it gives. Qt Test runs a slot once per row of
 * the _data slot that shares its name. The class holds no state, so the tests do not depend on
 * their order.
 */
#include "exchange/VCard.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

QByteArray card(const QByteArray &lines)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n";
}
} // namespace

// A failing QVERIFY or QCOMPARE returns from the slot at once, so comparing the size of the card
// list first keeps the indexing after it in range.
class TestVCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void values_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QByteArray("NOTE:hello\r\n") << u"hello"_s;
        QTest::newRow("LF only") << QByteArray("NOTE:hello\n") << u"hello"_s;
        QTest::newRow("folded with a space") << QByteArray("NOTE:hel\r\n lo\r\n") << u"hello"_s;
        QTest::newRow("folded with a tab") << QByteArray("NOTE:hel\r\n\tlo\r\n") << u"hello"_s;
        // Unfolding drops one whitespace character per break. Of the two spaces before b one
        // remains, so "a", " b" and "c" join to "a bc".
        QTest::newRow("folded twice, LF") << QByteArray("NOTE:a\n  b\n c\n") << u"a bc"_s;
        // ü is C3 BC in UTF-8 and the fold falls between the two bytes, so lines have to be joined
        // as bytes before the charset is decoded.
        QTest::newRow("fold inside a UTF-8 sequence") << QByteArray("NOTE:J\xc3\r\n \xbcrgen\r\n") << u"Jürgen"_s;
        QTest::newRow("escapes") << QByteArray("NOTE:a\\nb\\, c\\; d\\\\e\\Nf\r\n") << u"a\nb, c; d\\e\nf"_s;
        // A backslash before a letter other than n or N is ordinary text, so \t keeps its
        // backslash and does not become a tab.
        QTest::newRow("not an escape") << QByteArray("NOTE:C:\\temp\r\n") << u"C:\\temp"_s;
        QTest::newRow("colon in the value") << QByteArray("URL:http://example.org/\r\n") << u"http://example.org/"_s;
        QTest::newRow("quoted-printable") << QByteArray("NOTE;ENCODING=QUOTED-PRINTABLE:a=3Db=0D=0Ac\r\n") << u"a=b\r\nc"_s;
        QTest::newRow("quoted-printable, 2.1 bare") << QByteArray("NOTE;QUOTED-PRINTABLE;CHARSET=UTF-8:J=C3=BCrgen\r\n") << u"Jürgen"_s;
        // A trailing = joins the next line even though that line is not indented, and the space
        // before the = belongs to the text.
        QTest::newRow("quoted-printable soft breaks") << QByteArray("NOTE;ENCODING=QUOTED-PRINTABLE:one =\r\ntwo =\r\nthree\r\n") << u"one two three"_s;
        // Joining gives J=C3=BCrgen, and only then do both bytes of ü stand together. Decoding
        // each physical line by itself would break the character.
        QTest::newRow("soft break splitting a byte") << QByteArray("NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:J=C3=\r\n=BCrgen\r\n") << u"Jürgen"_s;
        // Without a quoted-printable parameter a final = is plain text. Joining here would swallow
        // the TEL line into the note.
        QTest::newRow("soft break is not taken without QP") << QByteArray("NOTE:a=\r\nTEL:1\r\n") << u"a="_s;
        QTest::newRow("Windows-1252") << QByteArray("NOTE;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:=80 5 =96 caf=E9\r\n") << u"€ 5 – café"_s;
        QTest::newRow("ISO-8859-1 bytes") << QByteArray("NOTE;CHARSET=ISO-8859-1:caf\xe9\r\n") << u"café"_s;
        QTest::newRow("unknown charset: Latin-1") << QByteArray("NOTE;CHARSET=X-NOSUCH:caf\xe9\r\n") << u"café"_s;
        // E9 followed by a space is not valid UTF-8, so the text is read again as Windows-1252.
        // The byte 80 tells the fallbacks apart: it is € in Windows-1252 but a control character
        // in Latin-1.
        QTest::newRow("invalid UTF-8: Windows-1252") << QByteArray("NOTE:caf\xe9 \x80\r\n") << u"café €"_s;
        // =ZZ has no hex digits and =4 has one digit too few; both stay in the text as they are,
        // and the card is kept.
        QTest::newRow("bad QP escape kept") << QByteArray("NOTE;ENCODING=QUOTED-PRINTABLE:a=ZZb=4\r\n") << u"a=ZZb=4"_s;
        // clang-format on
    }
    void values()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, value);
        const VCardReadResult result = readVCards(card(lines));
        QVERIFY2(result.skipped.isEmpty(), qPrintable(result.skipped.join(u'\n')));
        QCOMPARE(result.cards.size(), 1);
        // Rows use either NOTE or URL. This check guarantees that p is not null when its value is
        // compared.
        QVERIFY(result.cards[0].property(u"NOTE"_s) || result.cards[0].property(u"URL"_s));
        const VCardProperty *p = result.cards[0].property(u"NOTE"_s);
        if (!p)
            p = result.cards[0].property(u"URL"_s);
        QCOMPARE(p->value, value);
    }

    void charsetNotes()
    {
        QCOMPARE(readVCards(card("NOTE;CHARSET=X-NOSUCH:x\r\n")).notes,
                 QStringList{u"line 3: the charset X-NOSUCH is unknown; the text was read as Latin-1"_s});
        QCOMPARE(readVCards(card("NOTE:caf\xe9\r\n")).notes,
                 QStringList{u"line 3: not UTF-8; the text was read as Windows-1252"_s});
        // In Shift_JIS 81 is the first byte of a pair and nothing follows it. The charset is known
        // but the bytes do not fit it, which gives a different note from an unknown name.
        QCOMPARE(readVCards(card("NOTE;CHARSET=Shift_JIS:\x81\r\n")).notes,
                 QStringList{u"line 3: the text is not Shift_JIS; the text was read as Latin-1"_s});
        QVERIFY(readVCards(card("NOTE:café\r\n")).notes.isEmpty());
    }

    void groupsAndParameters()
    {
        const QByteArray bytes =
            card("item1.X-ABRELATEDNAMES;type=pref:Anna Smith\r\n"
                 "item1.X-ABLabel:_$!<Spouse>!$_\r\n"
                 "TEL;HOME;VOICE:555-1234\r\n"
                 "TEL;TYPE=work,cell;TYPE=pref:555-9\r\n"
                 "ADR;TYPE=\"home,postal\";LABEL=\"1 Main St: back; door\":;;1 Main St\\; back;Town;;12345;\r\n"
                 "N:Smith;Anna;;Dr.;\r\n");
        // Names come back in upper case (X-ABLabel as X-ABLABEL, type found as TYPE), while
        // parameter values keep their case.
        const VCardReadResult result = readVCards(bytes);
        QCOMPARE(result.cards.size(), 1);
        const QList<VCardProperty> &ps = result.cards[0].properties;
        QCOMPARE(ps.size(), 7);
        QCOMPARE(ps[1].group, u"item1"_s);
        QCOMPARE(ps[1].name, u"X-ABRELATEDNAMES"_s);
        QCOMPARE(ps[1].parameter(u"TYPE"_s), QStringList{u"pref"_s});
        QCOMPARE(ps[1].line, 3);
        QCOMPARE(ps[2].group, u"item1"_s);
        QCOMPARE(ps[2].name, u"X-ABLABEL"_s);
        QCOMPARE(ps[2].value, u"_$!<Spouse>!$_"_s);
        // Bare 2.1 parameters are collected as TYPE values, in the order they were written.
        QCOMPARE(ps[3].parameter(u"TYPE"_s), (QStringList{u"HOME"_s, u"VOICE"_s}));
        // A comma list and a repeated TYPE merge into one list: work,cell and then pref give three
        // values.
        QCOMPARE(ps[4].parameter(u"TYPE"_s), (QStringList{u"work"_s, u"cell"_s, u"pref"_s}));
        // A quoted TYPE is still split at its comma, whereas the colon and semicolon inside the
        // quoted LABEL do not end the parameter.
        QCOMPARE(ps[5].parameter(u"TYPE"_s), (QStringList{u"home"_s, u"postal"_s}));
        QCOMPARE(ps[5].parameter(u"LABEL"_s), QStringList{u"1 Main St: back; door"_s});
        // The value is split at bare semicolons before \; is unescaped, so the street keeps its
        // semicolon. Empty fields count, including the one after the last semicolon, which makes
        // seven.
        QCOMPARE(ps[5].components,
                 (QStringList{u""_s, u""_s, u"1 Main St; back"_s, u"Town"_s, u""_s, u"12345"_s, u""_s}));
        QCOMPARE(ps[6].components, (QStringList{u"Smith"_s, u"Anna"_s, u""_s, u"Dr."_s, u""_s}));
        QCOMPARE(ps[6].line, 8);
    }

    void base64_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("binary");
        QTest::addColumn<QString>("mediaType");
        QTest::addColumn<int>("notes");
        // AAEC decodes to 00 01 02 and /w== to FF. The length 4 is needed because the data begins
        // with a NUL byte, where a plain C string would end.
        QTest::newRow("3.0 ENCODING=b") << QByteArray("PHOTO;ENCODING=b;TYPE=JPEG:AAEC/w==\r\n") << QByteArray("\x00\x01\x02\xff", 4) << u"image/jpeg"_s << 0;
        QTest::newRow("2.1 BASE64 folded") << QByteArray("PHOTO;ENCODING=BASE64;TYPE=PNG:\r\n AAEC\r\n /w==\r\n") << QByteArray("\x00\x01\x02\xff", 4) << u"image/png"_s << 0;
        QTest::newRow("2.1 bare BASE64") << QByteArray("PHOTO;JPEG;BASE64:AAEC/w==\r\n") << QByteArray("\x00\x01\x02\xff", 4) << u"image/jpeg"_s << 0;
        // The base64 lines lack the leading space of a fold, so the reader has to go on collecting
        // them. The blank line ends the data before END:VCARD.
        QTest::newRow("2.1 lines not indented") << QByteArray("PHOTO;ENCODING=BASE64;TYPE=PNG:AA\r\nEC\r\n/w==\r\n\r\n") << QByteArray("\x00\x01\x02\xff", 4) << u"image/png"_s << 0;
        QTest::newRow("4.0 data: URI") << QByteArray("PHOTO:data:image/gif;base64,AAEC/w==\r\n") << QByteArray("\x00\x01\x02\xff", 4) << u"image/gif"_s << 0;
        QTest::newRow("bad character") << QByteArray("PHOTO;ENCODING=b:AA*C/w==\r\n") << QByteArray() << u""_s << 1;
        // One padding character is missing, so the bytes are dropped with a note, but the media
        // type from the URI is still reported.
        QTest::newRow("bad data: URI") << QByteArray("PHOTO:data:image/gif;base64,AAEC/w=\r\n") << QByteArray() << u"image/gif"_s << 1;
        QTest::newRow("a URL stays text") << QByteArray("PHOTO;VALUE=uri:http://example.org/a.jpg\r\n") << QByteArray() << u""_s << 0;
        // clang-format on
    }
    void base64()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, binary);
        QFETCH(QString, mediaType);
        QFETCH(int, notes);
        const VCardReadResult result = readVCards(card(line));
        QCOMPARE(result.cards.size(), 1);
        const VCardProperty *photo = result.cards[0].property(u"PHOTO"_s);
        QVERIFY(photo);
        QCOMPARE(photo->binary, binary);
        QCOMPARE(photo->mediaType, mediaType);
        QCOMPARE(result.notes.size(), notes);
        if (notes)
            QCOMPARE(result.notes[0], u"line 3: PHOTO is not valid base64 and was left out"_s);
    }

    void byteOrderMarks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = u"BEGIN:VCARD\r\nFN:Zoë\r\nEND:VCARD\r\n"_s;
        QTest::newRow("UTF-8 with BOM") << "\xef\xbb\xbf" + text.toUtf8();
        QByteArray le("\xff\xfe");
        QByteArray be("\xfe\xff");
        // The text has no surrogate pairs, so each QChar is one UTF-16 unit: ë (00EB) becomes EB
        // 00 in little endian and 00 EB in big endian.
        for (const QChar c : text) {
            le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
            be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        }
        QTest::newRow("UTF-16LE") << le;
        QTest::newRow("UTF-16BE") << be;
    }
    void byteOrderMarks()
    {
        QFETCH(QByteArray, bytes);
        const VCardReadResult result = readVCards(bytes);
        QVERIFY(result.notes.isEmpty());
        QCOMPARE(result.cards.size(), 1);
        QCOMPARE(result.cards[0].property(u"FN"_s)->value, u"Zoë"_s);
    }

    void skippedCards()
    {
        const QByteArray bytes = "BEGIN:VCARD\r\nFN:One\r\nEND:VCARD\r\n"     // 1-3
                                 "BEGIN:VCARD\r\nFN:Two\r\nno colon here\r\n" // 4-6
                                 "FN:still two\r\nEND:VCARD\r\n"              // 7-8
                                 "BEGIN:VCARD\r\nFN:Three\r\n"                // 9-10
                                 "BEGIN:VCARD\r\nFN:Four\r\nEND:VCARD\r\n"    // 11-13
                                 "END:VCARD\r\n"                              // 14
                                 "BEGIN:VCARD\r\nFN:Five\r\nEND:VCARD\r\n"    // 15-17
                                 "BEGIN:VCARD\r\nFN:Six\r\n";                 // 18-19
        const VCardReadResult result = readVCards(bytes);
        QStringList names;
        for (const VCard &c : result.cards)
            names.append(c.property(u"FN"_s)->value);
        QCOMPARE(names, (QStringList{u"One"_s, u"Four"_s, u"Five"_s}));
        QCOMPARE(result.cards[2].line, 15);
        // Messages name the line at fault for a bad line, but the line of BEGIN for a card that
        // was not closed.
        QCOMPARE(result.skipped,
                 (QStringList{u"line 6: a line without a colon"_s, u"line 9: BEGIN:VCARD inside a card at line 11"_s,
                              u"line 18: END:VCARD missing"_s}));
        QCOMPARE(result.notes, QStringList{u"line 14: text outside a card was left out"_s});
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("3.0") << int(VCardVersion::V3);
        QTest::newRow("4.0") << int(VCardVersion::V4);
    }
    void roundTrip()
    {
        QFETCH(int, version);
        VCard c;
        // The returned reference points into c.properties, and a later append may move the
        // elements. Finish with one reference before calling add again.
        auto add = [&c](const QString &name, const QString &value) -> VCardProperty & {
            VCardProperty p;
            p.name = name;
            p.value = value;
            // The reader gives a property without fields a single component holding the whole
            // value, so the same is set here for the comparison after reading.
            p.components = QStringList{value};
            c.properties.append(p);
            return c.properties.last();
        };
        add(u"FN"_s, u"Jürgen Ölsen"_s);
        add(u"N"_s, {}).components = QStringList{u"Ölsen"_s, u"Jürgen"_s, u""_s, u""_s, u""_s};
        // The 200 é take two bytes each, € three and 😀 four, so the line has to be folded many
        // times and a careless fold would land inside a character.
        add(u"NOTE"_s, u"line one\nline two, with; signs \\ and a long tail: "_s + QString(200, u'é') + u"€😀"_s);
        VCardProperty &tel = add(u"TEL"_s, u"+1 555 1234"_s);
        tel.parameters[u"TYPE"_s] = QStringList{u"home"_s, u"voice"_s};
        VCardProperty &label = add(u"X-ABLABEL"_s, u"_$!<Spouse>!$_"_s);
        label.group = u"item1"_s;
        VCardProperty &adr = add(u"ADR"_s, {});
        adr.components = QStringList{u""_s, u""_s, u"1 Main St; back"_s, u"Town"_s, u""_s, u"12345"_s, u"Land"_s};
        adr.parameters[u"LABEL"_s] = QStringList{u"1 Main St: back"_s};
        QByteArray photo;
        // As 7 and 256 share no factor, the bytes run through all 256 values, NUL and line breaks
        // included.
        for (int i = 0; i < 3000; ++i)
            photo.append(char(i * 7));
        VCardProperty &pic = add(u"PHOTO"_s, {});
        pic.binary = photo;
        pic.mediaType = u"image/png"_s;

        const QByteArray text = writeVCards({c, c}, VCardVersion(version));
        QTemporaryDir dir;
        QFile file(dir.filePath(u"out.vcf"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();

        for (const QByteArray &line : text.split('\n')) {
            // Splitting at LF leaves the CR on the line, so 76 means at most 75 bytes of content.
            // The piece after the final break is empty.
            QVERIFY2(line.size() <= 76, line.constData());
            if (!line.isEmpty())
                QVERIFY(line.endsWith('\r'));
            // fromUtf8 puts a replacement character in place of a partial sequence, so a cut
            // character would not convert back to the same bytes.
            QVERIFY(QString::fromUtf8(line).toUtf8() == line); // no sequence cut in two
        }
        QVERIFY(text.startsWith(version == int(VCardVersion::V4) ? "BEGIN:VCARD\r\nVERSION:4.0\r\n"
                                                                 : "BEGIN:VCARD\r\nVERSION:3.0\r\n"));

        QVERIFY(file.open(QIODevice::ReadOnly));
        const VCardReadResult result = readVCards(file.readAll());
        QVERIFY(result.skipped.isEmpty());
        QVERIFY(result.notes.isEmpty());
        QCOMPARE(result.cards.size(), 2);
        // The second card is the one compared, which also shows that the first ended where it
        // should.
        const VCard &back = result.cards[1];
        QCOMPARE(back.properties.size(), c.properties.size() + 1); // and VERSION
        for (qsizetype i = 0; i < c.properties.size(); ++i) {
            const VCardProperty &want = c.properties[i];
            const VCardProperty &got = back.properties[i + 1];
            QCOMPARE(got.name, want.name);
            QCOMPARE(got.group, want.group);
            QCOMPARE(got.binary, want.binary);
            if (want.binary.isEmpty()) {
                QCOMPARE(got.components, want.components);
                QCOMPARE(got.parameters, want.parameters);
            } else {
                QCOMPARE(got.mediaType, want.mediaType);
            }
        }
        QCOMPARE(back.property(u"NOTE"_s)->value, c.properties[2].value);
        // The cards read back hold a VERSION property of their own, yet the output is identical,
        // so the writer must not emit it a second time.
        QCOMPARE(writeVCards(result.cards, VCardVersion(version)), text);
    }

    void rewritten_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("written");
        // A 2.1 note may hold bare semicolons and commas. They are text, so they gain a backslash
        // in 3.0, and the charset and encoding parameters vanish once the value is UTF-8.
        QTest::newRow("2.1 semicolon in a note is text")
            << QByteArray("NOTE;CHARSET=UTF-8;QUOTED-PRINTABLE:a; b, =E2=82=AC")
            << QByteArray("NOTE:a\\; b\\, \xe2\x82\xac");
        QTest::newRow("fields of N stay fields") << QByteArray("N:Smith;Anna;;;") << QByteArray("N:Smith;Anna;;;");
        // It is not known whether the semicolons of an X- property separate fields, so its
        // escaping has to pass through unchanged.
        QTest::newRow("unknown X- value kept as read") << QByteArray("X-FOO:a;b\\;c") << QByteArray("X-FOO:a;b\\;c");
        QTest::newRow("2.1 bare types") << QByteArray("TEL;HOME;VOICE:1") << QByteArray("TEL;TYPE=HOME,VOICE:1");
        QTest::newRow("quoted parameter") << QByteArray("ADR;LABEL=\"a:b\":;;x") << QByteArray("ADR;LABEL=\"a:b\":;;x");
    }
    void rewritten()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, written);
        const VCardReadResult result = readVCards("BEGIN:VCARD\r\n" + line + "\r\nEND:VCARD\r\n");
        // The input has no VERSION line and no version is passed, so the writer adds 3.0 by
        // default.
        QCOMPARE(writeVCards(result.cards), "BEGIN:VCARD\r\nVERSION:3.0\r\n" + written + "\r\nEND:VCARD\r\n");
    }

    void hostile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("cards");
        QByteArray longLine = "BEGIN:VCARD\r\nNOTE:" + QByteArray(2 * 1024 * 1024, 'x') + "\r\nEND:VCARD\r\n";
        QByteArray longNoColon = "BEGIN:VCARD\r\n" + QByteArray(2 * 1024 * 1024, 'x') + "\r\nEND:VCARD\r\n";
        QByteArray longFolded = "BEGIN:VCARD\r\nNOTE;ENCODING=QUOTED-PRINTABLE:";
        // Each round adds an encoded A and a soft break. Recopying the joined text at every break
        // would move gigabytes, so joining has to stay cheap per line.
        for (int i = 0; i < 100000; ++i)
            longFolded.append("=41=\r\n");
        // The last soft break takes in the empty line added here, which leaves END:VCARD on a line
        // of its own.
        longFolded.append("\r\nEND:VCARD\r\n");
        QByteArray nested;
        for (int i = 0; i < 20000; ++i)
            nested.append("BEGIN:VCARD\r\nFN:x\r\n");
        QByteArray many;
        for (int i = 0; i < 20000; ++i)
            many.append("BEGIN:VCARD\nFN:x\nEND:VCARD\n");
        QByteArray garbage;
        // The product stays below 800 million and fits an int. The pattern is the same on every
        // run and covers the byte values 0 to 250.
        for (int i = 0; i < 100000; ++i)
            garbage.append(char((i * 7919) % 251));
        QTest::newRow("empty") << QByteArray() << 0;
        // BEGIN and VERSION take 13 bytes each with their breaks, so 30 bytes end right after
        // NOTE, before the colon.
        QTest::newRow("truncated") << card("NOTE:abc").left(30) << 0;
        QTest::newRow("truncated in a fold") << QByteArray("BEGIN:VCARD\r\nNOTE:a\r\n ") << 0;
        QTest::newRow("only a soft break") << QByteArray("BEGIN:VCARD\r\nNOTE;QUOTED-PRINTABLE:=") << 0;
        QTest::newRow("garbage") << garbage << 0;
        // replace and prepend change garbage itself, so this row has to come after the one that
        // uses it raw. Without LF the bytes stay in a single NOTE line.
        QTest::newRow("garbage inside") << card(garbage.replace('\n', ' ').prepend("NOTE:") + "\r\n") << 1;
        QTest::newRow("invalid UTF-8") << card("FN:\xff\xfe\xc3\r\n") << 1;
        // The explicit length 8 keeps the bytes after the NUL in the array.
        QTest::newRow("NUL bytes") << card(QByteArray("FN:a\0b\r\n", 8)) << 1;
        QTest::newRow("2 MB line") << longLine << 1;
        QTest::newRow("2 MB without a colon") << longNoColon << 0;
        QTest::newRow("100000 soft breaks") << longFolded << 1;
        QTest::newRow("20000 nested") << nested << 0;
        QTest::newRow("20000 cards") << many << 20000;
    }
    void hostile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, cards);
        const VCardReadResult result = readVCards(bytes);
        QCOMPARE(result.cards.size(), cards);
        // Input that yields no card must leave a message, so nothing disappears silently. The size
        // test exempts the empty row.
        if (bytes.size() > 1 && cards == 0)
            QVERIFY(!result.skipped.isEmpty() || !result.notes.isEmpty());
    }

    void sampleFile()
    {
        QFile file(QFINDTESTDATA("data/vcard/exporter-2.1.vcf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const VCardReadResult result = readVCards(file.readAll());
        QCOMPARE(result.cards.size(), 2);
        // An unfinished card costs only itself: the two complete cards in the file are still
        // returned.
        QCOMPARE(result.skipped, QStringList{u"line 17: END:VCARD missing"_s});
        const VCard &first = result.cards[0];
        QCOMPARE(first.property(u"N"_s)->components, (QStringList{u"Müller"_s, u"Jürgen"_s, u""_s, u""_s, u""_s}));
        QCOMPARE(first.property(u"NOTE"_s)->value, u"Erste Zeile\r\nzweite Zeile – ein langer Text"_s);
        QCOMPARE(first.property(u"TEL"_s)->parameter(u"TYPE"_s), (QStringList{u"HOME"_s, u"VOICE"_s}));
        QCOMPARE(first.property(u"PHOTO"_s)->binary, QByteArray("GIF89a"));
        QCOMPARE(result.cards[1].property(u"FN"_s)->value, u"Zoë Ångström"_s);
    }
};

// No display is needed, as this main creates only a QCoreApplication. The moc file is included
// below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestVCard)
#include "test_vcard.moc"
