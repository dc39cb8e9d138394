/*
 * Builds database files in the layouts 1.3, 1.4 and 1.5, upgrades them to 1.7 and compares the
 * result with a new file, with a snapshot or with the bytes from before. A typical test writes the
 * old file at m_path, adds or breaks something in it, then opens it and calls UpgradeDatabase()
 * with a RecordingObserver, which notes the steps run and the rows fixed. The helpers at the top
 * turn rows, rules, indexes and fixes into text, so that a failed comparison shows what differs.
 */
#include "OldLayouts.h"

#include "data/Database.h"
#include "data/DatabaseFiles.h"
#include "data/DbError.h"
#include "data/FileOps.h"
#include "data/RecordIdentity.h"
#include "data/Schema.h"
#include "data/Settings.h"
#include "data/Upgrade.h"
#include "fields/RecordKind.h"
#include "fields/Tables.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace tovaro;
using fixture::OldLayout;

// Lets QTest::addColumn and QFETCH carry an OldLayout. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(OldLayout)

namespace {

const QString Done = u"done"_s;
// The tests compare these texts with what stepStarted() receives, so they must match the messages
// of the upgrade word for word.
const QString From13 = u"Updating Database 1.3 to 1.4"_s;
const QString From14 = u"Updating Database 1.4 to 1.5"_s;
const QString From15 = u"Updating Database 1.5 to 1.6"_s;
const QString From16 = u"Updating Database 1.6 to 1.7"_s;

// Writes the callbacks of an upgrade into one flat list. A step that ends well leaves its message
// followed by "done"; a step that fails leaves its message as the last entry. The order of the
// steps, their number and the place of a failure can therefore all be checked with one comparison.
class RecordingObserver : public UpgradeObserver
{
public:
    explicit RecordingObserver(const QString &path = {})
        : m_path(path)
    {
    }

    QStringList events;
    // The file as each step found it.
    QList<QByteArray> bytesAtStart;

    void stepStarted(const QString &message) override
    {
        events << message;
        // Read only when a path was given. The last entry is then the state of the file just
        // before the step that ran last, which is what a failed step has to restore.
        if (!m_path.isEmpty())
            bytesAtStart << fixture::readBytes(m_path);
    }
    void stepFinished() override { events << Done; }
    // Appends, so that fixes reported by more than one call end up in one list.
    void rowsFixed(const UpgradeFixes &found) override { fixes << found; }

    UpgradeFixes fixes;

private:
    QString m_path;
};

// Gives one text per row, its values joined by single blanks. Null is written as NULL and an empty
// text as nothing, so the two can be told apart: a row of 2, 1 and an empty text becomes "2 1 "
// with a blank at its end. Expected values in this file depend on such blanks.
QStringList query(Database &db, const QString &sql, const QVariantList &params = {})
{
    QStringList rows;
    Statement stmt = db.prepare(sql);
    stmt.bindAll(params);
    while (stmt.next()) {
        QStringList values;
        for (int i = 0; i < stmt.columnCount(); ++i)
            values << (stmt.isNull(i) ? u"NULL"_s : stmt.value(i).toString());
        rows << values.join(u' ');
    }
    return rows;
}

QStringList columnsOf(Database &db, const QString &table)
{
    return query(db, u"SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)"_s, {table});
}

// The named rules written in the table's definition, and every rule the
// engine enforces on it.
QStringList rulesOf(Database &db, const QString &table)
{
    static const QRegularExpression named(
        u"CONSTRAINT (\\w+) FOREIGN KEY \\((\\w+)\\) REFERENCES (\\w+) \\(RecordID\\) ON DELETE CASCADE"_s);
    QStringList rules;
    const QString sql = db.scalar(u"SELECT sql FROM sqlite_master WHERE name = ?1"_s, {table}).toString();
    // Both sources are needed: the engine's list does not give the names of constraints, and these
    // can be read from the CREATE text alone. Sorting makes the result independent of the order in
    // which the rules were written.
    for (const QRegularExpressionMatch &m : named.globalMatch(sql))
        rules << u"named %1: %2 -> %3"_s.arg(m.captured(1), m.captured(2), m.captured(3));
    rules << query(db,
                   u"SELECT \"from\", \"table\", \"to\", on_update, on_delete "
                   u"FROM pragma_foreign_key_list(?1) ORDER BY \"from\""_s,
                   {table});
    rules.sort();
    return rules;
}

QStringList indexesOf(Database &db)
{
    // Indexes the engine makes by itself for keys and unique columns have no SQL text, so they are
    // left out.
    return query(db, u"SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                     u"ORDER BY name"_s);
}

// A file without the row, without the column or with a Null version gives "(none)" in each case.
QString versionOf(Database &db)
{
    return readDatabaseVersion(db).value_or(u"(none)"_s);
}

bool hasJournal(const QString &path)
{
    return fileops::hasJournal(path);
}

// The column definitions and table constraints of a table as its CREATE
// text gives them, in any order: the CHECK rules of every column and the
// named referential rules.
QStringList definitionsOf(Database &db, const QString &table)
{
    const QString sql = db.scalar(u"SELECT sql FROM sqlite_master WHERE name = ?1"_s, {table}).toString();
    // Takes what lies between the first opening and the last closing bracket, which leaves out the
    // name of the table and anything after the list.
    const QString body = sql.mid(sql.indexOf(u'(') + 1, sql.lastIndexOf(u')') - sql.indexOf(u'(') - 1);
    QStringList parts;
    QString part;
    int depth = 0;
    for (const QChar c : body) {
        // Only a comma outside inner brackets ends a definition. From "a INTEGER, CHECK (a IN (1,
        // 2))" this makes two parts, since the comma between 1 and 2 is met at depth 2.
        if (c == u',' && depth == 0) {
            parts << part.simplified();
            part.clear();
            continue;
        }
        depth += c == u'(' ? 1 : c == u')' ? -1 : 0;
        part += c;
    }
    // The last definition has no comma after it, so it is added here. simplified() folds line
    // breaks and runs of blanks, so that a different indentation of the SQL does not count as a
    // difference.
    parts << part.simplified();
    parts.sort();
    return parts;
}

// Gives one entry per fix, such as "Person.FirstName cut 1". Removed links concern whole rows and
// name no column, so their entry has a bare dot, as in "Person_Place. removed 2". The entries are
// sorted, which keeps the order in which the fixes were reported out of the comparison.
QString describe(const UpgradeFixes &fixes)
{
    QStringList lines;
    for (const UpgradeFix &fix : fixes) {
        const char *kind = fix.kind == UpgradeFix::Kind::RemovedLinks ? "removed"
                           : fix.kind == UpgradeFix::Kind::CutTexts   ? "cut"
                                                                      : "cleared";
        // The first arg() fills three places in one pass; the number then goes into %4, the one
        // that is left.
        lines << u"%1.%2 %3 %4"_s.arg(fix.table, fix.column, QLatin1String(kind)).arg(fix.count);
    }
    lines.sort();
    return lines.join(u", "_s);
}

} // namespace

class TestUpgrade : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only a name after init(): no file exists there until a test writes one in the layout it
    // needs.
    QString m_path;

    QString pathOf(const QString &name) const { return m_dir->filePath(name); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = pathOf(u"Tovaro.Mdb"_s);
    }

    void oldFileReachesCurrentLayout_data()
    {
        QTest::addColumn<OldLayout>("layout");
        QTest::addColumn<bool>("withoutRules");
        QTest::addColumn<QStringList>("events");
        // The full chain from 1.3, two entries for each of the four steps. Files of a later layout
        // expect only the end of it.
        const QStringList all{From13, Done, From14, Done, From15, Done, From16, Done};
        QTest::newRow("1.3: four steps") << OldLayout::V13 << false << all;
        QTest::newRow("1.4: three steps")
            << OldLayout::V14 << false << QStringList{From14, Done, From15, Done, From16, Done};
        QTest::newRow("1.5: two steps") << OldLayout::V15 << false << QStringList{From15, Done, From16, Done};
        QTest::newRow("1.3 without any rules") << OldLayout::V13 << true << all;
        QTest::newRow("1.5 without any rules") << OldLayout::V15 << true << QStringList{From15, Done, From16, Done};
    }
    void oldFileReachesCurrentLayout()
    {
        QFETCH(OldLayout, layout);
        QFETCH(bool, withoutRules);
        QFETCH(QStringList, events);
        fixture::writeOldDatabase(m_path, layout);
        // Rules are taken out while no connection of the test is open. The upgraded file must then
        // have them all the same, as the comparisons with a new file show.
        if (withoutRules)
            fixture::stripRules(m_path);
        const QString fresh = pathOf(u"New.Mdb"_s);
        CreateDatabaseSchema(fresh);

        Database db(m_path);
        QVERIFY(needsUpgrade(db));
        RecordingObserver observer;
        // Each step leaves two events, so a full run from 1.3 has 8 events and must return 4.
        QCOMPARE(UpgradeDatabase(db, observer), events.size() / 2);
        QCOMPARE(observer.events, events);
        QCOMPARE(versionOf(db), u"1.7"_s);
        QVERIFY(!needsUpgrade(db));
        QCOMPARE(LoadSettings(db), (Settings{true, true, 72}));

        // The layout of a new file, but for the order of the columns.
        Database current(fresh, Database::OpenMode::ReadOnly);
        for (const TableDef &table : schemaTables()) {
            QStringList have = columnsOf(db, table.name);
            QStringList want = columnsOf(current, table.name);
            have.sort();
            want.sort();
            // Names, types, defaults and keys must be equal. Both lists were sorted first, since a
            // column added by a step may stand elsewhere than in a new file.
            QCOMPARE(have, want);
            QCOMPARE(rulesOf(db, table.name), rulesOf(current, table.name));
            QCOMPARE(definitionsOf(db, table.name), definitionsOf(current, table.name));
        }
        QCOMPARE(columnsOf(db, IdentityTable), columnsOf(current, IdentityTable));
        QCOMPARE(rulesOf(db, IdentityTable), rulesOf(current, IdentityTable));
        QCOMPARE(definitionsOf(db, IdentityTable), definitionsOf(current, IdentityTable));
        QCOMPARE(indexesOf(db), indexesOf(current));
        // The fixture's own rows break no rule of the new layout, so nothing may be reported as
        // fixed.
        QVERIFY(observer.fixes.isEmpty());
        // Counts tables, not rules: a table with two named rules still gives one row.
        QCOMPARE(query(db, "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%CONSTRAINT % FOREIGN KEY%' "
                           "AND type = 'table'"),
                 QStringList{"11"});

        // Records keep their numbers, and the counter never hands out a used one.
        QCOMPARE(query(db, "SELECT RecordID, FirstName FROM Person ORDER BY RecordID"),
                 QStringList({"1 Ann", "2 Ben", "3 Cat", "5 Dan"}));
        db.exec("INSERT INTO Person (FirstName) VALUES ('Eve')");
        // The highest number in use is 5, yet the next one is 10. The old file's counter had
        // already reached 9 and must be carried over; a counter rebuilt from the rows would give
        // 6.
        QCOMPARE(db.lastInsertRowId(), 10);

        // The rules hold: sizes, links to missing records, cascading deletes.
        QVERIFY_THROWS_EXCEPTION(DbError, db.execute("UPDATE Person SET Phone1 = ?1", {QString(41, u'5')}));
        QVERIFY_THROWS_EXCEPTION(DbError, db.exec("INSERT INTO Person_Place (IDFrom, IDTo) VALUES (1, 99)"));
        // Person 2 is at one end of both Person_Person links, 1 to 2 and 2 to 3, so both go with
        // the record. In Person_Place only its own link goes, and that of person 1 stays.
        db.exec("DELETE FROM Person WHERE RecordID = 2");
        QCOMPARE(query(db, "SELECT IDFrom, IDTo FROM Person_Person"), QStringList());
        QCOMPARE(query(db, "SELECT IDFrom, Relation FROM Person_Place"), QStringList{"1 Home"});
        db.exec("DELETE FROM Item WHERE RecordID = 1");
        QCOMPARE(query(db, "SELECT count(*) FROM Person_Item"), QStringList{"0"});
        QCOMPARE(query(db, "SELECT count(*) FROM Item_Action"), QStringList{"0"});
    }

    // Apart from what the steps convert, every value of every row of every
    // table arrives as it was, and the counters with them.
    void upgradeKeepsEveryValue_data()
    {
        QTest::addColumn<OldLayout>("layout");
        QTest::newRow("1.3") << OldLayout::V13;
        QTest::newRow("1.4") << OldLayout::V14;
        QTest::newRow("1.5") << OldLayout::V15;
    }
    // Takes a snapshot of the old file, applies to it in memory what the steps are meant to
    // convert, and compares that with a snapshot of the upgraded file. Any change that is not
    // written down here makes the test fail, including changes in tables that no other test reads.
    // Someone who adds a conversion to a step has to add it here too.
    void upgradeKeepsEveryValue()
    {
        QFETCH(OldLayout, layout);
        fixture::writeOldDatabase(m_path, layout);
        fixture::Snapshot expected = fixture::takeSnapshot(m_path);
        {
            // The inner block closes the connection before the file is read again for the second
            // snapshot.
            Database db(m_path);
            RecordingObserver observer;
            UpgradeDatabase(db, observer);
            QVERIFY(observer.fixes.isEmpty());
        }

        const auto same = [](const QString &old) { return old; };
        // Snapshot values are written like SQL literals: texts in single quotes, numbers bare, and
        // Null as NULL. So '1.7' stands for a text and 72 for a number. The inner function holds
        // its own copy of the value, because the argument is gone by the time setColumn() calls
        // it.
        const auto to = [](const QString &value) { return [value](const QString &) { return value; }; };
        // Columns the old layout lacked arrive empty.
        for (const TableDef &table : schemaTables())
            for (const ColumnDef &c : table.columns)
                fixture::setColumn(expected[table.name], c.name, same);
        fixture::TableSnapshot &settings = expected[u"Initialization"_s];
        fixture::setColumn(settings, u"Version"_s, to(u"'1.7'"_s));
        fixture::setColumn(settings, u"Wallpaper"_s, to(u"1"_s));
        fixture::setColumn(settings, u"FirstNameSort"_s, to(u"1"_s));
        fixture::setColumn(settings, u"OpenActionLimitHours"_s, to(u"72"_s));
        // The pictures are emptied on the way from 1.4 to 1.5, so a file that starts at 1.5 keeps
        // them.
        if (layout != OldLayout::V15)
            for (const QString &kind : recordKinds())
                fixture::setColumn(expected[kind], u"Picture"_s, to(u"NULL"_s));
        if (layout == OldLayout::V13) {
            // Three cases: Null becomes the empty text '', a value that is already a text stays,
            // and the number 5551 becomes '5551'.
            const auto asText = [](const QString &old) {
                return old == u"NULL"_s ? u"''"_s : old.startsWith(u'\'') ? old : u'\'' + old + u'\'';
            };
            for (const char *phone : {"Phone1", "Phone2"})
                fixture::setColumn(expected[u"Person"_s], QLatin1String(phone), asText);
            for (const char *number : {"VoiceNumber", "FaxNumber", "DataNumber", "OtherNumber"})
                fixture::setColumn(expected[u"Place"_s], QLatin1String(number), asText);
            // The 1.3 step turns the meaning of ParentChild around: 1 becomes 0, and anything
            // else, Null included, becomes 1.
            for (const QString &kind : recordKinds())
                fixture::setColumn(expected[kind], u"ParentChild"_s,
                                   [](const QString &old) { return old == u"1"_s ? u"0"_s : u"1"_s; });
        }
        // The records' identities arrive as a new table without rows.
        expected[IdentityTable].columns =
            QStringList{u"UID"_s, u"PersonID"_s, u"PlaceID"_s, u"ItemID"_s, u"ActionID"_s};
        // Enough for the relations in the fixture, which are plain numbers such as '12' and '7.5'.
        // The finer rules on signs, blanks and points are tested in numericRelations(). The quotes
        // in the pattern keep Null and bare numbers from matching.
        static const QRegularExpression number(u"^'[0-9.]+'$"_s);
        for (const QString &link : linkTables())
            fixture::setColumn(expected[link], u"Relation"_s, [](const QString &old) {
                // mid(1) drops the opening quote, which the prefix brings along: '12' becomes
                // 'Parent - 12', with the closing quote kept from the old value.
                return number.match(old).hasMatch() ? u"'Parent - "_s + old.mid(1) : old;
            });

        // An empty text means that no difference was found; otherwise the failure message shows
        // where the two snapshots part.
        QCOMPARE(fixture::differences(expected, fixture::takeSnapshot(m_path)), QString());
    }

    // Each row is one query on an upgraded file together with the rows it must give. The same
    // query is often run from several layouts, because a step must convert a value once and must
    // not touch it again in a file that already had that step.
    void convertedValues_data()
    {
        // clang-format off
        QTest::addColumn<OldLayout>("layout");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        // typeof() is asked for beside the value, since a number 5551 and a text "5551" would look
        // the same once they are turned into text.
        const QString phones = u"SELECT typeof(Phone1), Phone1, typeof(Phone2), Phone2 FROM Person "
                                              u"WHERE RecordID = 1"_s;
        const QString placeNumbers =
            u"SELECT VoiceNumber, typeof(DataNumber), DataNumber, FaxNumber, OtherNumber FROM Place"_s;
        const QString parentChild = u"SELECT RecordID, ParentChild FROM Person ORDER BY RecordID"_s;
        const QString pictures = u"SELECT RecordID, typeof(Picture), Picture FROM Person "
                                                u"WHERE RecordID < 3 ORDER BY RecordID"_s;
        const QString relations = u"SELECT IDFrom, IDTo, Relation FROM %1 ORDER BY rowid"_s;
        // Person 1 held 1 in the 1.3 file and the others 0, 2 and Null, so only person 1 ends up
        // with 0. The files of 1.4 and 1.5 must show the same values without being turned.
        const QStringList parentsAfter{"1 0", "2 1", "3 1", "5 1"};

        QTest::newRow("1.3: a numeric phone becomes its text, a Null one the empty text")
            << OldLayout::V13 << phones << QStringList{"text 5551 text "};
        // The two blanks after "text" enclose the empty DataNumber, which was Null. The FaxNumber
        // has eleven digits, too many for 32 bits, and must keep them all; a stored 0 becomes the
        // text "0" and not an empty one.
        QTest::newRow("1.3: the place's numbers") << OldLayout::V13 << placeNumbers
                                                  << QStringList{"5552 text  12345678901 0"};
        QTest::newRow("1.3: ParentChild 1, 0, 2, Null") << OldLayout::V13 << parentChild << parentsAfter;
        QTest::newRow("1.3: old pictures are dropped")
            << OldLayout::V13 << pictures << QStringList{"1 null NULL", "2 null NULL"};
        QTest::newRow("1.3: parent relations") << OldLayout::V13 << relations.arg("Person_Person")
                                               << QStringList{"1 2 Parent - 12", "2 3 Parent - 7.5"};
        QTest::newRow("1.3: other relations stay") << OldLayout::V13 << relations.arg("Person_Place")
                                                   << QStringList{"1 1 Home", "2 1 "};
        QTest::newRow("1.3: a Null relation stays") << OldLayout::V13 << relations.arg("Person_Item")
                                                    << QStringList{"3 1 NULL"};
        QTest::newRow("1.3: relations of every link table") << OldLayout::V13 << relations.arg("Item_Action")
                                                            << QStringList{"1 1 Parent - 12"};
        QTest::newRow("1.3: settings columns stay")
            << OldLayout::V13 << "SELECT ApplicationDrive, ApplicationDirectory, F4Function FROM Initialization"
            << QStringList{"C \\TOVARO NULL"};

        QTest::newRow("1.4: ParentChild is not turned again") << OldLayout::V14 << parentChild << parentsAfter;
        QTest::newRow("1.4: old pictures are dropped")
            << OldLayout::V14 << pictures << QStringList{"1 null NULL", "2 null NULL"};
        QTest::newRow("1.4: phones stay") << OldLayout::V14 << phones << QStringList{"text 5551 text "};
        QTest::newRow("1.4: parent relations") << OldLayout::V14 << relations.arg("Person_Person")
                                               << QStringList{"1 2 Parent - 12", "2 3 Parent - 7.5"};

        // The step that empties the pictures lies before this layout, so they are still texts with
        // their old content.
        QTest::newRow("1.5: pictures stay")
            << OldLayout::V15 << pictures << QStringList{"1 text ann.bmp", "2 text ann.bmp"};
        QTest::newRow("1.5: ParentChild is not turned again") << OldLayout::V15 << parentChild << parentsAfter;
        QTest::newRow("1.5: parent relations") << OldLayout::V15 << relations.arg("Person_Person")
                                               << QStringList{"1 2 Parent - 12", "2 3 Parent - 7.5"};
        QTest::newRow("1.5: other relations stay") << OldLayout::V15 << relations.arg("Person_Place")
                                                   << QStringList{"1 1 Home", "2 1 "};
        // clang-format on
    }
    void convertedValues()
    {
        QFETCH(OldLayout, layout);
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        fixture::writeOldDatabase(m_path, layout);
        Database db(m_path);
        RecordingObserver observer;
        UpgradeDatabase(db, observer);
        QCOMPARE(query(db, sql), expected);
    }

    // Shows which relations count as a number: digits with at most one point, at least one digit,
    // and optionally a sign and blanks. Such a text gets "Parent - " put before it, with its
    // blanks and sign kept as typed. Anything else, such as an exponent or two groups of digits,
    // stays as it is.
    void numericRelations_data()
    {
        QTest::addColumn<QVariant>("relation");
        QTest::addColumn<QVariant>("expected");
        const auto prefixed = [](const char *text) { return QVariant(u"Parent - "_s + QLatin1String(text)); };
        // Reads UTF-8 because the last row has digits outside ASCII; these do not count as a
        // number.
        const auto same = [](const char *text) { return QVariant(QString::fromUtf8(text)); };
        QTest::newRow("whole number") << same("12") << prefixed("12");
        QTest::newRow("decimal") << same("7.5") << prefixed("7.5");
        QTest::newRow("spaces kept") << same(" 12 ") << prefixed(" 12 ");
        QTest::newRow("sign") << same("-3") << prefixed("-3");
        QTest::newRow("sign and space") << same("+ 4") << prefixed("+ 4");
        QTest::newRow("trailing point") << same("4.") << prefixed("4.");
        QTest::newRow("leading point") << same(".5") << prefixed(".5");
        QTest::newRow("Home") << same("Home") << same("Home");
        QTest::newRow("empty") << same("") << same("");
        QTest::newRow("Null") << QVariant() << QVariant();
        QTest::newRow("only a point") << same(".") << same(".");
        QTest::newRow("only a sign") << same("-") << same("-");
        QTest::newRow("exponent") << same("1e5") << same("1e5");
        QTest::newRow("two points") << same("1.2.3") << same("1.2.3");
        QTest::newRow("digits and letters") << same("12a") << same("12a");
        QTest::newRow("digits apart") << same("1 2") << same("1 2");
        QTest::newRow("already prefixed") << same("Parent - 12") << same("Parent - 12");
        QTest::newRow("boss") << same("Boss - 12") << same("Boss - 12");
        QTest::newRow("other digits") << same("\xd9\xa1\xd9\xa2") << same("\xd9\xa1\xd9\xa2");
    }
    void numericRelations()
    {
        QFETCH(QVariant, relation);
        QFETCH(QVariant, expected);
        fixture::writeOldDatabase(m_path, OldLayout::V15);
        Database db(m_path);
        // Links place 1 to itself, so both ends exist and the upgrade has no reason to remove the
        // row. The query below has no condition and relies on this being the only row of the
        // table.
        db.execute("INSERT INTO Place_Place (IDFrom, IDTo, Relation) VALUES (1, 1, ?1)", {relation});
        RecordingObserver observer;
        UpgradeDatabase(db, observer);
        const QVariant stored = db.scalar("SELECT Relation FROM Place_Place");
        // Checked apart from the text, because Null and the empty text both give an empty string
        // from toString().
        QCOMPARE(stored.isNull(), expected.isNull());
        QCOMPARE(stored.toString(), expected.toString());
    }

    // Version texts for which no step may run. The comparison has to be exact: "1.5 " with a blank
    // at its end is not 1.5, and an empty text is a version that is present, unlike Null.
    void otherVersionsAreLeftAlone_data()
    {
        // clang-format off
        QTest::addColumn<QString>("version");
        QTest::newRow("current") << "1.7";
        QTest::newRow("later") << "2.0";
        QTest::newRow("empty text") << "";
        QTest::newRow("near miss") << "1.5 ";
        // clang-format on
    }
    void otherVersionsAreLeftAlone()
    {
        QFETCH(QString, version);
        fixture::writeCurrentDatabase(m_path, version);
        // The bytes are compared as well as the rows, so that even a write that leaves the same
        // values behind would be noticed.
        const QByteArray before = fixture::readBytes(m_path);
        {
            Database db(m_path);
            QVERIFY(!needsUpgrade(db));
            RecordingObserver observer;
            QCOMPARE(UpgradeDatabase(db, observer), 0);
            QVERIFY(observer.events.isEmpty());
            // The plain number is a trap: had the step from 1.5 to 1.6 run, it would read "Parent
            // - 12".
            QCOMPARE(query(db, "SELECT Relation FROM Person_Place"), QStringList{"12"});
        }
        // Read after the inner block has closed the connection, so that anything written on
        // closing would be seen too.
        QCOMPARE(fixture::readBytes(m_path), before);
    }

    void failedStepLeavesFileAsBeforeIt_data()
    {
        // clang-format off
        QTest::addColumn<OldLayout>("layout");
        // Holds the SQL of a trigger that stops the first update of a row in the chosen table.
        // With Initialization the first step of the run fails. With Person_Person the failure
        // comes in the step from 1.5 to 1.6, which rewrites the relations.
        QTest::addColumn<QString>("breakingRow");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("versionAfter");
        // Rules of the user's own that refuse what a step writes.
        const QString refuse = u"CREATE TRIGGER Refuse BEFORE UPDATE ON %1 "
                                              u"BEGIN SELECT RAISE(ABORT, 'refused by a rule of the file'); END"_s;
        const QString settings = refuse.arg(u"Initialization"_s);
        const QString links = refuse.arg(u"Person_Person"_s);
        const QString error = u"refused by a rule of the file"_s;
        QTest::newRow("1.3, first step") << OldLayout::V13 << settings << QStringList{From13} << error << "(none)";
        // The first two steps have finished and stay in the file; only the third is undone, so the
        // version is 1.5 and not that of the file as it was opened.
        QTest::newRow("1.3, last step") << OldLayout::V13 << links << QStringList{From13, Done, From14, Done, From15}
                                        << error << "1.5";
        QTest::newRow("1.4") << OldLayout::V14 << settings << QStringList{From14} << error << "1.4";
        QTest::newRow("1.5") << OldLayout::V15 << links << QStringList{From15} << error << "1.5";
        // clang-format on
    }
    void failedStepLeavesFileAsBeforeIt()
    {
        QFETCH(OldLayout, layout);
        QFETCH(QString, breakingRow);
        QFETCH(QStringList, events);
        QFETCH(QString, error);
        QFETCH(QString, versionAfter);
        fixture::writeOldDatabase(m_path, layout);
        fixture::execWithoutRules(m_path, breakingRow);

        Database db(m_path);
        RecordingObserver observer(m_path);
        QString message;
        // Catches the error by hand, because its message is needed. If nothing is thrown, the
        // message stays empty and the check below fails.
        try {
            UpgradeDatabase(db, observer);
        } catch (const DbError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains(error), qPrintable(message));
        QCOMPARE(observer.events, events);
        // Compares with the bytes from the start of the failing step, not from the start of the
        // run: each step is kept or undone on its own.
        QCOMPARE(fixture::readBytes(m_path), observer.bytesAtStart.last());
        // A journal still lying beside the file would mean that the undoing had not been
        // completed.
        QVERIFY(!hasJournal(m_path));
        QCOMPARE(versionOf(db), versionAfter);
        // The connection goes on with its rules enforced.
        QCOMPARE(db.scalar("PRAGMA foreign_keys").toInt(), 1);
    }

    // Rows that an old layout accepted but the new one refuses. Each case adds such rows, gives
    // the exact report expected from the upgrade, and then a query for what is left of them.
    void rowsTheOldLayoutHeldAreFixedAndTold_data()
    {
        // clang-format off
        QTest::addColumn<OldLayout>("layout");
        QTest::addColumn<bool>("withoutRules");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("fixes");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QStringList>("expected");
        // Three links with one end missing: two in Person_Place, one for each end, and one in
        // Item_Item. The links that were there before must stay.
        const QString orphans =
            u"INSERT INTO Person_Place (IDFrom, IDTo, Relation) VALUES (1, 77, 'Home'), (66, 1, 'Work');"
                           u"INSERT INTO Item_Item (IDFrom, IDTo, Relation) VALUES (1, 99, '1')"_s;
        const QString links = u"SELECT IDFrom, IDTo, Relation FROM %1 ORDER BY rowid"_s;
        // Fits as it stands, but not once "Parent - " is put before it.
        const QString longParent =
            u"INSERT INTO Person_Person (IDFrom, IDTo, Relation) VALUES (3, 5, '%1')"_s
                .arg(QString(45, u'7'));
        // The 45 digits fit into the 50 characters of Relation, but the prefix adds 9 and makes
        // 54. The cut takes the last 4 digits, so 9 characters of prefix and 41 digits remain.
        const QString cutParent = u"3 5 Parent - "_s + QString(41, u'7');

        QTest::newRow("1.3: links to records deleted without cascade")
            << OldLayout::V13 << false << orphans << "Item_Item. removed 1, Person_Place. removed 2"
            << links.arg("Person_Place") << QStringList{"1 1 Home", "2 1 "};
        QTest::newRow("1.4: links to missing records")
            << OldLayout::V14 << false << orphans << "Item_Item. removed 1, Person_Place. removed 2"
            << links.arg("Item_Item") << QStringList();
        QTest::newRow("1.3: a parent relation that grows too long")
            << OldLayout::V13 << false << longParent << "Person_Person.Relation cut 1" << links.arg("Person_Person")
            << QStringList{"1 2 Parent - 12", "2 3 Parent - 7.5", cutParent};
        QTest::newRow("1.5: a parent relation that grows too long")
            << OldLayout::V15 << false << longParent << "Person_Person.Relation cut 1" << links.arg("Person_Person")
            << QStringList{"1 2 Parent - 12", "2 3 Parent - 7.5", cutParent};
        // Texts are cut to the size of their column: the name to 15 characters, the state to 2,
        // and the relation from 65 to 50. A number out of range cannot be shortened, so the
        // priority becomes Null and is reported as cleared.
        QTest::newRow("1.3 without rules: texts longer than their columns, numbers out of range")
            << OldLayout::V13 << true
            << "UPDATE Person SET FirstName = 'Bartholomew-Alexander' WHERE RecordID = 1;"
               "UPDATE Place SET State = 'Texas';"
               "UPDATE Action SET Priority = 70000;"
               "UPDATE Person_Place SET Relation = 'Home ' || printf('%060d', 0) WHERE Relation = 'Home'"
            << "Action.Priority cleared 1, Person.FirstName cut 1, Person_Place.Relation cut 1, Place.State cut 1"
            << "SELECT p.FirstName, l.State, a.Priority IS NULL, length(r.Relation) FROM Person p, Place l, Action a, "
               "Person_Place r WHERE p.RecordID = 1 AND r.IDFrom = 1"
            << QStringList{"Bartholomew-Ale Te 1 50"};
        // Place 5 does not exist, so its link goes. The location of 40 characters is cut to the 30
        // that its column holds.
        QTest::newRow("1.5 without rules: a link to a missing record, a text too long")
            << OldLayout::V15 << true
            << "INSERT INTO Place_Item (IDFrom, IDTo, Relation) VALUES (5, 1, 'Store');"
               "UPDATE Item SET GPSLocation = printf('%040d', 7)"
            << "Item.GPSLocation cut 1, Place_Item. removed 1" << "SELECT length(GPSLocation) FROM Item"
            << QStringList{"30"};
        // clang-format on
    }
    void rowsTheOldLayoutHeldAreFixedAndTold()
    {
        QFETCH(OldLayout, layout);
        QFETCH(bool, withoutRules);
        QFETCH(QString, rows);
        QFETCH(QString, fixes);
        QFETCH(QString, check);
        QFETCH(QStringList, expected);
        fixture::writeOldDatabase(m_path, layout);
        if (withoutRules)
            fixture::stripRules(m_path);
        fixture::execWithoutRules(m_path, rows);

        Database db(m_path);
        RecordingObserver observer;
        UpgradeDatabase(db, observer);
        QCOMPARE(versionOf(db), u"1.7"_s);
        // Compares the whole report, so a fix that is missing and one that is told without need
        // both fail.
        QCOMPARE(describe(observer.fixes), fixes);
        QCOMPARE(query(db, check), expected);
        QCOMPARE(query(db, "PRAGMA foreign_key_check"), QStringList());
        QCOMPARE(query(db, "PRAGMA integrity_check"), QStringList{"ok"});
    }

    // A table of the user's own with a column named rowid hides its row
    // numbers: its rows that name a missing record stay as they are.
    void tableThatHidesItsRowNumbersKeepsItsRows()
    {
        // In Notes the name rowid means the ordinary column with 7 and 8, while the engine numbers
        // the rows 1 and 2. Removing the second row by its number would compare 2 with that column
        // and miss it. The upgrade still runs all four steps and removes the link in Person_Place,
        // but leaves Notes alone.
        fixture::writeOldDatabase(m_path, OldLayout::V13);
        fixture::execWithoutRules(m_path, "CREATE TABLE Notes (rowid INTEGER, Person INTEGER REFERENCES Person);"
                                          "INSERT INTO Notes VALUES (7, 1), (8, 99);"
                                          "INSERT INTO Person_Place (IDFrom, IDTo, Relation) VALUES (99, 1, 'Gone')");
        Database db(m_path);
        RecordingObserver observer;
        QCOMPARE(UpgradeDatabase(db, observer), 4);
        QCOMPARE(describe(observer.fixes), u"Person_Place. removed 1"_s);
        QCOMPARE(query(db, "SELECT rowid, Person FROM Notes ORDER BY rowid"), QStringList({"7 1", "8 99"}));
    }

    void ownIndexesStayUnlessTheirColumnGoes()
    {
        fixture::writeOldDatabase(m_path, OldLayout::V14);
        // Both indexes lie on Person, which the steps change. ByPicture cannot outlive the old
        // Picture column; ByName uses columns that stay and must still be there.
        fixture::execWithoutRules(m_path, "CREATE INDEX ByName ON Person (LastName, FirstName);"
                                          "CREATE INDEX ByPicture ON Person (Picture)");
        Database db(m_path);
        RecordingObserver observer;
        UpgradeDatabase(db, observer);
        QCOMPARE(versionOf(db), u"1.7"_s);
        QCOMPARE(query(db, "SELECT name FROM sqlite_master WHERE name IN ('ByName', 'ByPicture')"),
                 QStringList{"ByName"});
    }

    // A repair keeps what still reads, in the file's own layout, and makes a
    // table whose definition was lost as a new file has it, without rows.
    void repairedOldFileIsUpgraded()
    {
        fixture::writeOldDatabase(m_path, OldLayout::V13);
        fixture::execWithoutRules(m_path, "INSERT INTO Item_Item (IDFrom, IDTo, Relation) VALUES (1, 99, '1')");
        // Taken after the link to the missing item 99 was added, so the comparison below shows
        // that the repair keeps that link too.
        const fixture::Snapshot written = fixture::takeSnapshot(m_path);
        repairDatabase(m_path);
        // Item_Item had no rules in 1.3: nothing there names a missing record.
        QCOMPARE(fixture::differences(written, fixture::takeSnapshot(m_path)), QString());
        {
            Database db(m_path);
            // With the rules on, dropping Action would first delete its rows and carry the links
            // that point to them along.
            db.exec("PRAGMA foreign_keys = OFF");
            for (const char *lost : {"Initialization", "Action", "Place_Action"}) {
                db.exec(u"DROP TABLE %1"_s.arg(QLatin1String(lost)));
                // The table comes back in the current layout and empty, so the file is now a
                // mixture: most tables as in 1.3, three as in 1.7. The upgrade has to cope with
                // both. The names must be those of schema tables, since the result of findTable()
                // is used without a check.
                db.exec(createTableSql(*findTable(QLatin1String(lost))));
            }
        }
        const QString fresh = pathOf(u"New.Mdb"_s);
        CreateDatabaseSchema(fresh);

        Database db(m_path);
        QVERIFY(needsUpgrade(db));
        RecordingObserver observer;
        QCOMPARE(UpgradeDatabase(db, observer), 4);
        QCOMPARE(versionOf(db), u"1.7"_s);
        QCOMPARE(LoadSettings(db), (Settings{true, true, 72}));
        // The link in Item_Action pointed to an action that went with its table; the one in
        // Item_Item points to item 99, which never existed.
        QCOMPARE(describe(observer.fixes), u"Item_Action. removed 1, Item_Item. removed 1"_s);
        QCOMPARE(query(db, "SELECT RecordID, ParentChild FROM Person ORDER BY RecordID"),
                 QStringList({"1 0", "2 1", "3 1", "5 1"}));
        Database current(fresh, Database::OpenMode::ReadOnly);
        for (const TableDef &table : schemaTables())
            QCOMPARE(definitionsOf(db, table.name), definitionsOf(current, table.name));
        QCOMPARE(indexesOf(db), indexesOf(current));
    }

    // A file of a later layout that lost its settings row is not taken for
    // 1.3: the steps it had would turn its counters and drop its pictures.
    void laterFileWithoutItsVersionRunsOnlyTheMissingSteps_data()
    {
        QTest::addColumn<OldLayout>("layout");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("1.4") << OldLayout::V14 << QStringList{From14, Done, From15, Done, From16, Done};
        QTest::newRow("1.5") << OldLayout::V15 << QStringList{From15, Done, From16, Done};
    }
    void laterFileWithoutItsVersionRunsOnlyTheMissingSteps()
    {
        QFETCH(OldLayout, layout);
        QFETCH(QStringList, events);
        fixture::writeOldDatabase(m_path, layout);
        Database db(m_path);
        // Takes away the only place where the version is stored, so the layout has to be told from
        // the tables themselves.
        db.exec("DELETE FROM Initialization");
        QVERIFY(needsUpgrade(db));
        RecordingObserver observer;
        UpgradeDatabase(db, observer);
        QCOMPARE(observer.events, events);
        QCOMPARE(versionOf(db), u"1.7"_s);
        // A second turn of the counters would give 1 for person 1 and 0 for the others.
        QCOMPARE(query(db, "SELECT RecordID, ParentChild FROM Person ORDER BY RecordID"),
                 QStringList({"1 0", "2 1", "3 1", "5 1"}));
    }

    void currentFileWithoutItsSettingsRowGetsOneBack_data()
    {
        // clang-format off
        QTest::addColumn<QString>("loss");
        QTest::addColumn<QString>("settings");
        // A lost row comes back with the starting values. If just the version is gone, the row is
        // kept with its own values 0, 0 and 12, and only the version is written again.
        QTest::newRow("row lost") << "DELETE FROM Initialization" << "1.7 1 1 72";
        QTest::newRow("version lost") << "UPDATE Initialization SET Version = NULL" << "1.7 0 0 12";
        // clang-format on
    }
    void currentFileWithoutItsSettingsRowGetsOneBack()
    {
        QFETCH(QString, loss);
        QFETCH(QString, settings);
        fixture::writeCurrentDatabase(m_path, u"1.7"_s);
        Database db(m_path);
        db.exec(loss);
        QVERIFY(needsUpgrade(db));
        RecordingObserver observer;
        // The file needs work, but none of the steps: nothing is announced to the observer and the
        // count is 0. The relation checked below stays a bare 12 for the same reason.
        QCOMPARE(UpgradeDatabase(db, observer), 0);
        QVERIFY(observer.events.isEmpty());
        QVERIFY(!needsUpgrade(db));
        QCOMPARE(query(db, "SELECT Version, Wallpaper, FirstNameSort, OpenActionLimitHours FROM Initialization"),
                 QStringList{settings});
        QCOMPARE(query(db, "SELECT Relation FROM Person_Place"), QStringList{"12"});
    }

    // A file of this layout from before lookups on dates and numbers had
    // indexes gets them, with their rows, and keeps its own.
    void layoutIndexesAreAddedOnce()
    {
        const QString fresh = pathOf(u"New.Mdb"_s);
        CreateDatabaseSchema(fresh);
        fixture::writeCurrentDatabase(m_path, u"1.7"_s);
        Database db(m_path);
        db.exec(u"CREATE INDEX ByName ON Person (LastName, FirstName)"_s);
        QStringList dropped;
        // Picks the indexes of three tables that do not compare without regard to case. The user's
        // ByName also fits this condition, so it is passed over by name.
        for (const QString &name : query(db, u"SELECT name FROM sqlite_master WHERE type = 'index' AND sql NOT LIKE "
                                             u"'%COLLATE NOCASE%' AND tbl_name IN ('Person', 'Item', 'Action')"_s))
            if (name != u"ByName"_s)
                dropped << name;
        // Makes sure the condition found the indexes; with an empty list the rest of the test
        // would prove nothing.
        QCOMPARE(dropped.size(), 8);
        for (const QString &name : std::as_const(dropped))
            db.exec(u"DROP INDEX "_s + name);
        // The second item has a cost that is no number and a date that is no date. Building the
        // indexes must take such rows in without an error.
        db.exec(u"INSERT INTO Item (Name, Cost, Date) VALUES ('lamp', 25000, '2005-01-05 00:00:00'), "
                u"('odd', 'abc', 'someday')"_s);
        // Missing indexes alone do not call for an upgrade; they have a check and a call of their
        // own.
        QVERIFY(!needsUpgrade(db));
        QVERIFY(lacksLayoutIndexes(db));

        AddLayoutIndexes(db);
        QVERIFY(!lacksLayoutIndexes(db));
        Database current(fresh, Database::OpenMode::ReadOnly);
        QStringList have = indexesOf(db);
        // removeAll() gives the number of entries taken out, so this checks that the user's index
        // is still there once, and removes it before the comparison with a new file.
        QCOMPARE(have.removeAll(u"ByName CREATE INDEX ByName ON Person (LastName, FirstName)"_s), 1);
        QCOMPARE(have, indexesOf(current));
        // INDEXED BY makes the query fail if Item_Cost cannot be used for it, so a full scan
        // cannot hide a wrong index. The one row found is the item whose cost is 'abc', which is
        // filed under OtherFormKey.
        QCOMPARE(query(db, u"SELECT count(*) FROM Item INDEXED BY Item_Cost WHERE "_s
                               + lookupKeyExpression(u"Cost"_s, ColumnType::Currency) + u" = "_s + OtherFormKey),
                 QStringList{"1"});
        QCOMPARE(query(db, u"PRAGMA integrity_check"_s), QStringList{"ok"});
        AddLayoutIndexes(db); // nothing left to make, no error
        QCOMPARE(query(db, u"SELECT Version FROM Initialization"_s), QStringList{"1.7"});
    }

    void eachStepLeavesTheNextLayout_data()
    {
        QTest::addColumn<OldLayout>("from");
        QTest::addColumn<OldLayout>("to");
        QTest::newRow("1.3 to 1.4") << OldLayout::V13 << OldLayout::V14;
        QTest::newRow("1.4 to 1.5") << OldLayout::V14 << OldLayout::V15;
    }
    // Calls a single step directly and compares the file with one written in the next layout,
    // which ties the steps and the fixture's old layouts to each other.
    void eachStepLeavesTheNextLayout()
    {
        QFETCH(OldLayout, from);
        QFETCH(OldLayout, to);
        const QString expectedPath = pathOf(u"Expected.Mdb"_s);
        fixture::writeOldDatabase(m_path, from);
        fixture::writeOldDatabase(expectedPath, to);
        Database db(m_path);
        if (from == OldLayout::V13)
            Upgrade13To14(db);
        else
            Upgrade14To15(db);
        Database expected(expectedPath, Database::OpenMode::ReadOnly);
        QCOMPARE(versionOf(db), fixture::versionText(to));
        const QStringList tables = query(expected, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        for (const QString &table : tables) {
            // Not sorted here, unlike in the test of the whole upgrade: a single step must also
            // leave the columns in the order of the next layout.
            QCOMPARE(columnsOf(db, table), columnsOf(expected, table));
            QCOMPARE(rulesOf(db, table), rulesOf(expected, table));
        }
        // Covers indexes and other entries besides tables, so a helper table left behind by a step
        // would be found.
        QCOMPARE(query(db, "SELECT name FROM sqlite_master ORDER BY name"),
                 query(expected, "SELECT name FROM sqlite_master ORDER BY name"));
    }

    void stepRefusesToRunInsideATransaction()
    {
        fixture::writeOldDatabase(m_path, OldLayout::V13);
        Database db(m_path);
        {
            Transaction outer(db);
            // Dropping a record table with the rules on would take its links along.
            QVERIFY_THROWS_EXCEPTION(DbError, Upgrade13To14(db));
        }
        // The outer transaction has ended without a commit. The version and both links between
        // persons are as they were written.
        QCOMPARE(versionOf(db), u"(none)"_s);
        QCOMPARE(query(db, "SELECT count(*) FROM Person_Person"), QStringList{"2"});
    }
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "test_upgrade.moc"
