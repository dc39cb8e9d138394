// The order a card's links are written in: their whole keys compared, so a
// value with a control character sorts where the joined key puts it.
#include "exchange/VCardMapping.h"

#include <QTest>

using namespace tovaro;
using namespace Qt::StringLiterals;

class TestVCardLinkOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linksInKeyOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("relations");
        QTest::addColumn<QStringList>("expected");
        // A line feed sorts before the separator that ends a value, a space after it.
        QTest::newRow("control character") << QStringList{u"Bo"_s, u"Bo X"_s, u"Bo\nX"_s} << QStringList{{}, {}, {}}
                                           << QStringList{u"Bo\nX"_s, u"Bo"_s, u"Bo X"_s};
        // The same name: the parameters decide, TYPE before VALUE.
        QTest::newRow("parameters") << QStringList{u"Bo"_s, u"Bo"_s, u"Bo\tZ"_s}
                                    << QStringList{{}, u"Friend"_s, u"Friend"_s}
                                    << QStringList{u"Bo\tZ"_s, u"Bo"_s, u"Bo"_s};
    }

    void linksInKeyOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, relations);
        QFETCH(QStringList, expected);
        ExchangeBatch batch;
        ExchangeRecord person;
        person.values = {{u"FirstName"_s, u"Ann"_s}, {u"LastName"_s, u"Lee"_s}};
        batch.records << person;
        for (qsizetype i = 0; i < names.size(); ++i) {
            ExchangeLink link;
            link.from = 0;
            link.toName = names[i];
            link.relation = relations[i];
            batch.links << link;
        }
        for (const VCardVersion version : {VCardVersion::V3, VCardVersion::V4}) {
            const QList<VCard> cards = vcardsFromBatch(batch, version);
            QCOMPARE(cards.size(), 1);
            QStringList related;
            QStringList types;
            for (const VCardProperty &p : cards[0].properties)
                if (p.name == u"RELATED"_s) {
                    related << p.value;
                    types << p.parameters.value(u"TYPE"_s).join(u',');
                }
            QCOMPARE(related, expected);
            if (QTest::currentDataTag() == "parameters"_L1)
                QCOMPARE(types, (QStringList{u"friend"_s, u"friend"_s, QString()}));
            // The file written card by card holds the same bytes as the one streamed.
            QCOMPARE(vcardFileFromBatch(batch, version), writeVCards(cards, version));
        }
    }
};

QTEST_GUILESS_MAIN(TestVCardLinkOrder)
#include "test_vcard_link_order.moc"
