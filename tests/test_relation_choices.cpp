/*
 * Checks which relation texts are offered when one record is dropped on another, how a chosen text
 * is turned into the stored one, which drops are allowed and how long a relation may be. Before
 * every row init builds a new temporary database with the same records and links, and cleanup
 * discards it, so rows cannot affect each other. Tests that need other links first empty the table
 * concerned and then fill it through the link helper.
 */
#include "TempDatabase.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/Schema.h"
#include "relations/RelationChoices.h"

#include <QTest>

#include <memory>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

// The number stays text, so a row can hold an empty or malformed one and leave it to
// parseRecordRef to refuse it.
WindowRef ref(const QString &kind, const QString &id)
{
    return WindowRef{kind, 0, id};
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a WindowRef in a QVariant. The macro must stand outside
// every namespace, hence the full type name.
Q_DECLARE_METATYPE(tovaro::WindowRef)

class TestRelationChoices : public QObject
{
    Q_OBJECT

private:
    // Null between cleanup and the next init, so db() may be used only inside a running test.
    std::unique_ptr<fixture::TempDatabase> m_temp;

    Database &db() { return m_temp->db(); }

    // Writes the row directly, without ordering the records or touching any counter. The caller
    // must pass as from the record whose kind comes first in the table name. The table is spliced
    // in because SQL cannot bind a name; the values are bound.
    void link(const QString &table, int from, int to, const QVariant &relation)
    {
        db().execute(u"INSERT INTO %1 (IDFrom, IDTo, Relation) VALUES (?1, ?2, ?3)"_s.arg(table), {from, to, relation});
    }

private Q_SLOTS:
    void init()
    {
        m_temp = std::make_unique<fixture::TempDatabase>();
        // These numbers cover both ends of every link written in this class. 99 is left out on
        // purpose and serves as a missing record.
        for (const QString &kind : recordKinds())
            for (const int id : {1, 2, 3, 5, 7, 9, 12, 123})
                db().execute(u"INSERT INTO %1 (RecordID, ParentChild) VALUES (?1, 0)"_s.arg(kind), {id});

        link(u"Person_Person"_s, 1, 2, u"Friend"_s);
        link(u"Person_Person"_s, 2, 3, u"Friend"_s);
        // Lower case on purpose: it must be listed before "Friend", which holds only if the
        // sorting ignores case.
        link(u"Person_Person"_s, 3, 5, u"brother"_s);
        // This relation and the "Boss - 9" below end in the number of one of their own records, so
        // neither text may be offered as a choice.
        link(u"Person_Person"_s, 12, 7, u"Parent - 12"_s);
        link(u"Person_Person"_s, 5, 9, u"Boss - 9"_s);
        // An empty relation and a null one are no choices either and must not show up as blank
        // entries.
        link(u"Person_Person"_s, 1, 9, u""_s);
        link(u"Person_Person"_s, 2, 9, QVariant());
        link(u"Person_Place"_s, 1, 2, u"Home"_s);
        link(u"Person_Place"_s, 3, 5, u"Work"_s);
        // Repeats a text of Person_Person, so a list merged from several tables has to drop the
        // duplicate.
        link(u"Person_Place"_s, 2, 3, u"Friend"_s);
        link(u"Person_Item"_s, 1, 2, u"Owner"_s);
        link(u"Person_Action"_s, 1, 2, u"Task"_s);
        link(u"Place_Place"_s, 1, 2, u"Next door"_s);
        link(u"Place_Item"_s, 1, 2, u"Stored at"_s);
        link(u"Item_Action"_s, 1, 2, u"Repair"_s);
        link(u"Action_Action"_s, 1, 2, u"Parent - 1"_s);
    }

    void cleanup() { m_temp.reset(); }

    void fillRelationChoices_data()
    {
        // clang-format off
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("choices");
        // The employee choice appears only where Persons are linked with Persons, the child choice
        // wherever both records can be of the same kind.
        QTest::newRow("Person onto Person")
            << u"Person"_s << u"Person"_s << QStringList { ChildChoice, EmployeeChoice, u"brother"_s, u"Friend"_s };
        QTest::newRow("Person onto Place")
            << u"Person"_s << u"Place"_s << QStringList { u"Friend"_s, u"Home"_s, u"Work"_s };
        QTest::newRow("Place onto Person")
            << u"Place"_s << u"Person"_s << QStringList { u"Friend"_s, u"Home"_s, u"Work"_s };
        QTest::newRow("Place onto Place") << u"Place"_s << u"Place"_s << QStringList { ChildChoice, u"Next door"_s };
        QTest::newRow("Action onto Action") << u"Action"_s << u"Action"_s << QStringList { ChildChoice };
        QTest::newRow("Item onto Person") << u"Item"_s << u"Person"_s << QStringList { u"Owner"_s };
        // A Search window can hold any kind, so the texts of all tables with a Person side are
        // merged: "Friend" comes from two of them and is listed once.
        QTest::newRow("Search onto Person") << u"Search"_s << u"Person"_s
                                            << QStringList { ChildChoice, EmployeeChoice, u"brother"_s, u"Friend"_s,
                                                   u"Home"_s, u"Owner"_s, u"Task"_s, u"Work"_s };
        QTest::newRow("Search onto Item")
            << u"Search"_s << u"Item"_s << QStringList { ChildChoice, u"Owner"_s, u"Repair"_s, u"Stored at"_s };
        QTest::newRow("onto a Search window") << u"Person"_s << u"Search"_s << QStringList {};
        // The name of a link table is not the name of a kind, even though such a table exists.
        QTest::newRow("unknown source") << u"Person_Place"_s << u"Place"_s << QStringList {};
        // clang-format on
    }
    void fillRelationChoices()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QStringList, choices);
        // A drop names its kinds as text: "Search" for a Search window's entries.
        const std::optional<RecordKind> from = recordKindFromName(source);
        const std::optional<RecordKind> to = recordKindFromName(target);
        // An empty source kind stands for a Search window, so it may be passed on only if the text
        // really was "Search"; other unknown names would otherwise be treated as one.
        const bool known = to && (from || source == u"Search");
        QCOMPARE(known ? FillRelationChoices(db(), from, *to) : QStringList{}, choices);
    }

    // Each number is compared with as many trailing characters as it has
    // digits, whichever of the two is longer.
    void ownNumberFilter_data()
    {
        // clang-format off
        QTest::addColumn<int>("idFrom");
        QTest::addColumn<int>("idTo");
        QTest::addColumn<QString>("relation");
        QTest::addColumn<bool>("offered");
        // The last two characters, "12", equal the two-digit number 12, so the text is hidden.
        QTest::newRow("parent on From, longer number") << 12 << 7 << u"Parent - 12"_s << false;
        QTest::newRow("parent on To, shorter number") << 123 << 7 << u"Parent - 7"_s << false;
        QTest::newRow("parent on To, longer number") << 7 << 123 << u"Parent - 123"_s << false;
        QTest::newRow("boss") << 7 << 12 << u"Boss - 7"_s << false;
        // The comparison looks only at the end of the text and needs no "Parent" or "Boss" in
        // front.
        QTest::newRow("bare own number") << 12 << 9 << u"12"_s << false;
        // For record 12 the last two characters are " 2", not "12", and for record 7 the last one
        // is "2", so the text stays on offer.
        QTest::newRow("last digit only") << 12 << 7 << u"Parent - 2"_s << true;
        QTest::newRow("number of a third record") << 5 << 9 << u"Parent - 3"_s << true;
        QTest::newRow("ordinary") << 5 << 9 << u"Home"_s << true;
        // clang-format on
    }
    void ownNumberFilter()
    {
        QFETCH(int, idFrom);
        QFETCH(int, idTo);
        QFETCH(QString, relation);
        QFETCH(bool, offered);
        // The links from init would add their own texts to the list.
        db().exec(u"DELETE FROM Person_Person"_s);
        link(u"Person_Person"_s, idFrom, idTo, relation);
        QStringList choices = FillRelationChoices(db(), RecordKind::Person, RecordKind::Person);
        // removeOne takes out a single entry, so a special choice listed twice would remain and
        // fail the comparison.
        choices.removeOne(ChildChoice);
        choices.removeOne(EmployeeChoice);
        QCOMPARE(choices, offered ? QStringList{relation} : QStringList{});
    }

    void knownRelationsWithoutDuplicates()
    {
        db().exec(u"DELETE FROM Person_Place"_s);
        link(u"Person_Place"_s, 1, 2, u"Work"_s);
        link(u"Person_Place"_s, 2, 3, u"Home"_s);
        link(u"Person_Place"_s, 3, 5, u"Work"_s);
        link(u"Person_Place"_s, 5, 7, u"Alpha"_s);
        // Differs from "Home" only in case: it counts as a text of its own, but is sorted next to
        // it, while the second "Work" disappears.
        link(u"Person_Place"_s, 7, 9, u"home"_s);
        // Kinds in either order name the same table.
        QCOMPARE(FillRelationChoices(db(), RecordKind::Place, RecordKind::Person),
                 (QStringList{u"Alpha"_s, u"Home"_s, u"home"_s, u"Work"_s}));
    }

    void translateRelation_data()
    {
        // clang-format off
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("stored");
        QTest::newRow("child") << ChildChoice << u"Parent - 9"_s;
        QTest::newRow("employee") << EmployeeChoice << u"Boss - 9"_s;
        QTest::newRow("ordinary") << u"Home"_s << u"Home"_s;
        // The special choices are recognized by their exact text; with another case or an extra
        // blank they are stored like ordinary relations.
        QTest::newRow("special text in other case") << u"..child (special).."_s << u"..child (special).."_s;
        QTest::newRow("special text with a blank") << u"..Child (Special).. "_s << u"..Child (Special).. "_s;
        // clang-format on
    }
    void translateRelation()
    {
        QFETCH(QString, choice);
        QFETCH(QString, stored);
        // 9 is the number of the record that becomes the parent or boss.
        QCOMPARE(TranslateRelation(choice, 9), stored);
    }

    void canLink_data()
    {
        // clang-format off
        QTest::addColumn<WindowRef>("source");
        QTest::addColumn<WindowRef>("target");
        QTest::addColumn<QString>("targetText");
        QTest::addColumn<bool>("allowed");
        const WindowRef p5 = ref(u"Person"_s, u"5"_s);
        QTest::newRow("another record") << ref(u"Person"_s, u"9"_s) << p5 << u"5"_s << true;
        QTest::newRow("same number, other kind") << ref(u"Place"_s, u"5"_s) << p5 << u"5"_s << true;
        // A Search window has no record of its own, so there is nothing to compare the target with
        // and the drop is allowed.
        QTest::newRow("from a Search window") << WindowRef { u"Search"_s, 2, QString() } << p5 << u"5"_s << true;
        QTest::newRow("own record") << p5 << p5 << u"5"_s << false;
        // "05" and "5" parse to the same number, so this is still a record dropped on itself.
        QTest::newRow("own record, number written otherwise") << ref(u"Person"_s, u"05"_s) << p5 << u"5"_s << false;
        QTest::newRow("target shows no record")
            << ref(u"Person"_s, u"9"_s) << ref(u"Person"_s, QString()) << QString() << false;
        QTest::newRow("target record missing")
            << ref(u"Person"_s, u"9"_s) << ref(u"Person"_s, u"99"_s) << u"99"_s << false;
        QTest::newRow("onto a Search window")
            << ref(u"Person"_s, u"9"_s) << ref(u"Search"_s, u"5"_s) << u"5"_s << false;
        QTest::newRow("target number is no number")
            << ref(u"Person"_s, u"9"_s) << ref(u"Person"_s, u"5 OR 1"_s) << u"5 OR 1"_s << false;
        // clang-format on
    }
    void canLink()
    {
        QFETCH(WindowRef, source);
        QFETCH(WindowRef, target);
        QFETCH(QString, targetText);
        QFETCH(bool, allowed);
        // The target must parse to a record, whereas the source may be empty and is passed on as
        // it is.
        const std::optional<RecordRef> to = parseRecordRef(target);
        QCOMPARE(to && CanLink(db(), parseRecordRef(source), *to, targetText), allowed);
    }

    // What RelationFits lets through, the engine stores; what it refuses,
    // the engine would refuse too.
    void relationFits_data()
    {
        QTest::addColumn<QString>("relation");
        QTest::addColumn<bool>("fits");
        // One code point, but two UTF-16 units and four bytes in UTF-8. Fifty of them fit, which
        // shows that the limit of 50 counts code points.
        const QString clef = QString::fromUcs4(U"\U0001D11E");
        QTest::newRow("50 ASCII") << QString(50, u'a') << true;
        QTest::newRow("51 ASCII") << QString(51, u'a') << false;
        QTest::newRow("50 accented") << QString(50, u'\u00e9') << true;
        QTest::newRow("51 accented") << QString(51, u'\u00e9') << false;
        QTest::newRow("50 beyond the BMP, 100 UTF-16 units") << clef.repeated(50) << true;
        QTest::newRow("51 beyond the BMP") << clef.repeated(51) << false;
        QTest::newRow("empty") << QString() << true;
    }
    void relationFits()
    {
        QFETCH(QString, relation);
        QFETCH(bool, fits);
        QCOMPARE(RelationFits(relation), fits);
        bool stored = true;
        try {
            // Both records exist and init leaves this pair unlinked, so only the length of the
            // relation can make the engine refuse the row.
            link(u"Person_Place"_s, 9, 9, relation);
        } catch (const DbError &) {
            stored = false;
        }
        QCOMPARE(stored, fits);
    }
};

QTEST_GUILESS_MAIN(TestRelationChoices)
#include "test_relation_choices.moc"
