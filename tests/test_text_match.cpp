/*
 * Checks the functions that turn typed text into something to show or search for: the phone mask,
 * the LIKE pattern for a typed beginning, the Unicode match against such a pattern, and the ASCII
 * test. The matching tests build their pattern with likePatternForPrefix(), so typed wildcards and
 * escapes are followed from the input through to the match.
 */
#include "fields/PhoneMask.h"
#include "fields/TextMatch.h"

#include <QTest>

using namespace tovaro;

class TestTextMatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void phoneMask_data()
    {
        // clang-format off
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("masked");
        QTest::newRow("ten digits") << "1234567890" << "(123)-456-7890 x";
        QTest::newRow("eleventh digit") << "12345678909" << "(123)-456-7890 x9";
        // Digits fill the places from the left. Places not reached stay blank, so the brackets,
        // dashes and the x keep their positions.
        QTest::newRow("one digit") << "1" << "(1  )-   -     x";
        QTest::newRow("four digits") << "5551" << "(555)-1  -     x";
        QTest::newRow("sixteen digits") << "1234567890123456" << "(123)-456-7890 x123456";
        // Ten digits go before the x and 24 after it, which makes 34 places; the next row shows
        // that a 35th digit is dropped.
        QTest::newRow("34 digits") << QString(34, u'7') << "(777)-777-7777 x" + QString(24, u'7');
        QTest::newRow("35 digits: the last has no place") << QString(35, u'7') << "(777)-777-7777 x" + QString(24, u'7');
        QTest::newRow("no digit") << "" << "";
        // clang-format on
    }
    void phoneMask()
    {
        QFETCH(QString, digits);
        QFETCH(QString, masked);
        QCOMPARE(applyPhoneMask(digits), masked);
    }

    void likePattern_data()
    {
        // clang-format off
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("plain") << "Sm" << "Sm%";
        QTest::newRow("empty") << "" << "%";
        QTest::newRow("apostrophe") << "O'Ne" << "O'Ne%";
        QTest::newRow("star is any run") << "S*h" << "S%h%";
        QTest::newRow("question mark is one") << "Sm?th" << "Sm_th%";
        // The typed percent gets a backslash before it; the last percent is the wildcard added to
        // every pattern here.
        QTest::newRow("percent is itself") << "100%" << "100\\%%";
        QTest::newRow("underscore is itself") << "a_b" << "a\\_b%";
        QTest::newRow("backslash is itself") << "a\\b" << "a\\\\b%";
        // clang-format on
    }
    void likePattern()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pattern);
        QCOMPARE(likePatternForPrefix(typed), pattern);
    }

    void unicodeLike_data()
    {
        // clang-format off
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::newRow("umlaut folds") << "müller" << "Müller" << true;
        QTest::newRow("upper typed") << "ÉMI" << "émile" << true;
        QTest::newRow("greek") << "σοφ" << "ΣΟΦΙΑ" << true;
        // The capital sharp s folds to the single letter ß, not to "ss". The trailing wildcard
        // then takes the E.
        QTest::newRow("capital sharp s") << "straß" << "STRAẞE" << true;
        QTest::newRow("beginning only") << "üll" << "Müller" << false;
        QTest::newRow("star inside") << "m*er" << "Müller" << true;
        QTest::newRow("question mark") << "m?ller" << "Müller" << true;
        // The pattern asks for one more character after "müller", and the text has ended.
        QTest::newRow("question mark needs a character") << "müller?" << "Müller" << false;
        QTest::newRow("percent literal") << "50%" << "50% off" << true;
        QTest::newRow("percent is no wildcard") << "5%" << "50% off" << false;
        QTest::newRow("underscore literal") << "a_" << "ab" << false;
        QTest::newRow("emoji") << "😀a" << "😀A" << true;
        QTest::newRow("longer than text") << "müllers" << "Müller" << false;
        // clang-format on
    }
    void unicodeLike()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        // The qualifier is needed: inside this class the plain name would find the test function
        // of the same name.
        QCOMPARE(tovaro::unicodeLike(likePatternForPrefix(typed), text), matches);
    }

    void asciiOnly()
    {
        QVERIFY(isAsciiOnly("Smith *?%_'"));
        QVERIFY(!isAsciiOnly("Müller"));
    }
};

QTEST_GUILESS_MAIN(TestTextMatch)
#include "test_text_match.moc"
