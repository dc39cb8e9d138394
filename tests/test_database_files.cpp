/*
 * Runs the opening, copying and repairing of database files against files that are whole, cut
 * short, overwritten or not databases at all. Helpers write such a file into a temporary directory
 * that is new for each data row. The tests then take its bytes or rows, make the call, and compare
 * what is on disk with what was there before. Order matters throughout: expected rows are read
 * before the damage is done, and connections are closed before files are read as bytes. Cases that
 * need a hot journal are skipped where the sqlite3 shell is not there.
 */
#include "DatabaseFixture.h"
#include "FaultFixture.h"

#include "data/DatabaseFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace tovaro;
using namespace fixture;

namespace {

// Damaged stands for any DbError other than NotTovaroDatabase, which has its own value because a
// file can be sound and still not be one to open.
enum class Outcome { Opens, Damaged, NotTovaro };

// The kinds are the strings of the data rows. "header destroyed" is matched by its start, so that
// the ending "hot journal" can ask for a journal as well.
void WriteFileOfKind(const QString &kind, const QString &path)
{
    if (kind == u"healthy"_s) {
        writeSampleDatabase(path, 300);
    } else if (kind == u"garbage"_s) {
        // 34 bytes repeated 2000 times make 68,000 bytes, so the file is not refused for being
        // short. It is refused because it does not begin with SQLite's signature, hence
        // SQLITE_NOTADB in the table below.
        writeBytes(path, QByteArray("This is a letter, not a database.\n").repeated(2000));
    } else if (kind == u"truncated"_s) {
        writeSampleDatabase(path);
        // The first half keeps a good header that still speaks of the full number of pages, so
        // SQLite reports corruption rather than a file that is no database.
        QFile::resize(path, QFileInfo(path).size() / 2);
    } else if (kind == u"damaged page"_s) {
        writeSampleDatabase(path);
        // Header, schema and the upper pages of the tree stay good. Only reading the table's
        // content meets the damage, so the table below lists this kind with the full check alone.
        const QList<qint64> leaves = pagesOf(path, u"Person"_s, u"leaf"_s);
        damagePage(path, leaves.at(leaves.size() / 2));
    } else if (kind.startsWith(u"header destroyed"_s)) {
        writeSampleDatabase(path, 2000);
        // The killed transaction changed persons only: its journal does not
        // hold the first page, so playing it back cannot mend the header.
        if (kind.endsWith(u"hot journal"_s))
            QVERIFY(leaveHotJournal(path));
        // ReadWrite keeps the rest of the file, where WriteOnly alone would empty it. The 100
        // bytes are exactly SQLite's file header. This comes last because the journal can only be
        // made while the database still opens.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(100, '\x5A'));
    } else if (kind == u"empty file"_s) {
        // SQLite takes a file of no bytes for a new, empty database, so this one is not damaged,
        // it merely lacks the tables.
        writeBytes(path, {});
    } else if (kind == u"foreign database"_s) {
        // A sound database whose one table is not among those expected.
        Database db(path, Database::OpenMode::Create);
        db.exec(u"CREATE TABLE Notes (Text TEXT); INSERT INTO Notes VALUES ('a note')"_s);
    } else {
        // A misspelt kind in a data row fails here instead of leaving the test without a file.
        QFAIL(qPrintable(kind));
    }
}

// Two of these maps are equal only if no file was added, removed or changed. The map sorts by
// name, so the order of the directory listing does not matter.
QMap<QString, QByteArray> FilesAndBytes(const QString &dir)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : filesIn(dir))
        files.insert(name, readBytes(QDir(dir).filePath(name)));
    return files;
}

} // namespace

class TestDatabaseFiles : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init() can replace it; a path from file() is good until then.
    std::unique_ptr<QTemporaryDir> m_dir;

    QString file(const QString &name) const { return m_dir->filePath(name); }

private Q_SLOTS:
    // Qt calls this before each test function and before each of its data rows, so no row sees the
    // files of another.
    void init()
    {
        // The assignment destroys the previous QTemporaryDir, which removes its directory with
        // everything in it.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // The code is compared only where a DbError is caught. The 0 of the other rows is a filler.
    void openCheckedDatabase_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::addColumn<DamageCheck>("check");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("code");
        QTest::newRow("healthy") << "healthy" << DamageCheck::Full << Outcome::Opens << 0;
        QTest::newRow("healthy, schema check") << "healthy" << DamageCheck::Schema << Outcome::Opens << 0;
        QTest::newRow("garbage") << "garbage" << DamageCheck::Full << Outcome::Damaged << SQLITE_NOTADB;
        QTest::newRow("garbage, schema check") << "garbage" << DamageCheck::Schema << Outcome::Damaged << SQLITE_NOTADB;
        QTest::newRow("truncated") << "truncated" << DamageCheck::Full << Outcome::Damaged << SQLITE_CORRUPT;
        QTest::newRow("truncated, schema check")
            << "truncated" << DamageCheck::Schema << Outcome::Damaged << SQLITE_CORRUPT;
        QTest::newRow("damaged page") << "damaged page" << DamageCheck::Full << Outcome::Damaged << SQLITE_CORRUPT;
        QTest::newRow("empty file") << "empty file" << DamageCheck::Full << Outcome::NotTovaro << 0;
        QTest::newRow("foreign database") << "foreign database" << DamageCheck::Full << Outcome::NotTovaro << 0;
        // clang-format on
    }
    void openCheckedDatabase()
    {
        QFETCH(QString, kind);
        QFETCH(DamageCheck, check);
        QFETCH(Outcome, outcome);
        QFETCH(int, code);
        const QString path = file(u"Tovaro.Mdb"_s);
        WriteFileOfKind(kind, path);
        // Taken first to show at the end that opening changes no byte, whether the file was
        // accepted or refused.
        const QByteArray before = readBytes(path);

        // Stays at Opens unless one of the handlers below changes it.
        Outcome got = Outcome::Opens;
        try {
            // The namespace has to be written out: inside the class the plain name finds the test
            // slot. The connection lives in the try block only, so it is closed before the file is
            // read again.
            Database db = tovaro::openCheckedDatabase(path, check);
            QVERIFY(db.isOpen());
            QVERIFY(db.scalar(u"SELECT count(*) FROM Person"_s).toLongLong() > 0);
        } catch (const NotTovaroDatabase &) {
            // Handlers are tried in order, so the special type must stay ahead of the general
            // DbError.
            got = Outcome::NotTovaro;
        } catch (const DbError &e) {
            got = Outcome::Damaged;
            QCOMPARE(e.code(), code);
            QVERIFY(!e.message().isEmpty());
        }
        QCOMPARE(got, outcome);
        QCOMPARE(readBytes(path), before);
    }

    // Both rows start with an older copy and its journal in place. They differ in whether the
    // source brings a journal that replaces the old one, or has none, so that the old one has to
    // go.
    void copyTakesTheJournalAlong_data()
    {
        QTest::addColumn<bool>("hotJournal");
        QTest::newRow("hot journal") << true;
        QTest::newRow("no journal, older copy with one") << false;
    }
    void copyTakesTheJournalAlong()
    {
        QFETCH(bool, hotJournal);
        const QString source = file(u"Tovaro.Mdb"_s);
        const QString copy = file(u"Tovaro.Bak"_s);
        writeSampleDatabase(source, 2000);
        // Read before the transaction is cut off, as this is the state the copy must show in the
        // end.
        const Rows committed = readRows(source);
        // A journal left from the older copy belongs to other content and must not stay beside the
        // new file.
        writeBytes(copy, "an older copy");
        writeBytes(copy + u"-journal"_s, "the older copy's journal");
        if (hotJournal) {
            if (!haveSqliteShell())
                QSKIP("needs the sqlite3 command-line shell");
            QVERIFY(leaveHotJournal(source));
            const QString bare = file(u"bare"_s);
            QVERIFY(QFile::copy(source, bare));
            // Without its journal the file is not the committed state: this is what must not happen to the copy.
            bool bareIsCommitted = false;
            // This checks the test itself. The bare file either does not read at all or shows
            // other rows. If it showed the committed ones, the rest would pass even for a copy
            // that forgot the journal.
            try {
                bareIsCommitted = readRows(bare) == committed;
            } catch (const DbError &) {
            }
            QVERIFY(!bareIsCommitted);
        }
        // Holds the source, its journal and the bare file, to show later that copying did not play
        // the journal back into the source.
        const QMap<QString, QByteArray> sourceFiles = FilesAndBytes(m_dir->path());

        copyDatabaseFile(source, copy);

        QCOMPARE(readBytes(copy), readBytes(source));
        // True and false both count: without a hot journal the older copy's journal has to be
        // gone.
        QCOMPARE(QFile::exists(copy + u"-journal"_s), hotJournal);
        if (hotJournal)
            QCOMPARE(readBytes(copy + u"-journal"_s), readBytes(source + u"-journal"_s));
        for (auto it = sourceFiles.cbegin(); it != sourceFiles.cend(); ++it)
            if (!it.key().startsWith(u"Tovaro.Bak"_s))
                QCOMPARE(readBytes(file(it.key())), it.value());
        {
            // Has to follow the byte comparisons, since the playback changes the copy and uses up
            // its journal.
            Database opened(copy); // plays the journal back, into the copy only
            QVERIFY(opened.scalar(u"SELECT count(*) FROM Person"_s).toLongLong() > 0);
        }
        QCOMPARE(readRows(copy), committed);
    }

    void copyThatFailsPartWayLeavesNothing_data()
    {
        // clang-format off
        QTest::addColumn<QString>("how");
        QTest::newRow("file copy") << "file";
        QTest::newRow("file copy with its journal") << "journal";
        QTest::newRow("copy through the engine") << "engine";
        // clang-format on
    }
    void copyThatFailsPartWayLeavesNothing()
    {
        QFETCH(QString, how);
        // 64 << 20 is 64 MiB.
        SmallFileSystem disk(64 << 20);
        if (!disk.isMounted())
            QSKIP(qPrintable(u"A full disk cannot be made: %1"_s.arg(disk.whyNot())));
        const QString source = file(u"Tovaro.Mdb"_s);
        writeSampleDatabase(source);
        fillEveryColumn(source);
        if (how == u"journal"_s)
            // Zeros: a journal that is not hot, so that the rows still read.
            writeBytes(source + u"-journal"_s, QByteArray(8192, '\0'));
        const Rows rows = readRows(source);
        // More than 4 MiB means more than 2 MiB are left free below. A journal of 8 KiB then fits,
        // and the database file is the one that runs out of room part way.
        QVERIFY(QFileInfo(source).size() > (4 << 20));
        const QString copy = disk.filePath(u"Tovaro.Bak"_s);
        // Room for the journal and half the file.
        disk.fillLeaving(QFileInfo(source).size() / 2);

        try {
            if (how == u"engine"_s) {
                Database db(source, Database::OpenMode::ReadOnly);
                copyOpenDatabase(db, copy);
            } else {
                copyDatabaseFile(source, copy);
            }
            QFAIL("the copy did not fail on a full disk");
        } catch (const DbError &e) {
            // The failure may come as the system's text about space on the device or as SQLite's
            // own code, depending on which way the copy was made.
            QVERIFY2(e.message().contains(u"space"_s) || e.code() == SQLITE_FULL, qPrintable(e.message()));
        }
        // Only the file that takes up the room is left: no half copy, no journal and no temporary
        // file.
        QCOMPARE(filesIn(disk.path()), QStringList({"filler"}));
        QCOMPARE(readRows(source), rows);

        // With room again, the same copy is whole.
        disk.makeRoom();
        // The row for the engine uses the file copy here too; the point is that the failed attempt
        // left nothing in the way.
        copyDatabaseFile(source, copy);
        QCOMPARE(readRows(copy), rows);
    }

    // A pipe or a device never ends, or never opens: a copy of one would
    // run until the disk is full.
    void copyRefusesWhatIsNotAFile_data()
    {
        // Reading the device yields zeros without end, and opening the pipe for reading waits for
        // a writer. Should the refusal be lost, the test hangs or fills the disk rather than
        // failing at once.
        QTest::addColumn<bool>("pipe");
        QTest::newRow("link to a device without end") << false;
        QTest::newRow("named pipe without a writer") << true;
    }
    void copyRefusesWhatIsNotAFile()
    {
        QFETCH(bool, pipe);
        const QString source = file(u"Tovaro.Mdb"_s);
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(u"/dev/zero"_s, source));

        const QString copy = file(u"Tovaro.Bak"_s);

        QVERIFY_THROWS_EXCEPTION(DbError, copyDatabaseFile(source, copy));

        // The refusal has to come before the target is created.
        QVERIFY(!QFileInfo::exists(copy));
    }

    void repairKeepsWhatStillReads_data()
    {
        QTest::addColumn<bool>("wholeTreeLost");
        QTest::newRow("leaf page in the middle of a table") << false;
        QTest::newRow("root page of a table") << true;
    }
    // One page is overwritten, the file repaired, and the persons that are gone are worked out by
    // comparing rows. Taking them and their links out of the old snapshot must then give exactly
    // the repaired one.
    void repairKeepsWhatStillReads()
    {
        QFETCH(bool, wholeTreeLost);
        const QString path = file(u"Tovaro.Mdb"_s);
        const QString backup = file(u"Tovaro.Bak"_s);
        writeSampleDatabase(path);
        Snapshot expected = takeSnapshot(path);
        qint64 page = 0;
        // With the root page gone no leaf can be reached through the tree, so all persons are
        // lost. The connection closes with the block, before the page is overwritten.
        if (wholeTreeLost) {
            Database db(path, Database::OpenMode::ReadOnly);
            page = db.scalar(u"SELECT rootpage FROM sqlite_master WHERE name = 'Person'"_s).toLongLong();
        } else {
            const QList<qint64> leaves = pagesOf(path, u"Person"_s, u"leaf"_s);
            page = leaves.at(leaves.size() / 2);
        }
        damagePage(path, page);
        // Makes sure the damage is one that the check notices, otherwise the repair would have
        // nothing to prove.
        QVERIFY_THROWS_EXCEPTION(DbError, tovaro::openCheckedDatabase(path));
        const QByteArray damagedBytes = readBytes(path);

        copyDatabaseFile(path, backup);
        const RepairReport report = repairDatabase(path);

        QCOMPARE(filesIn(m_dir->path()), QStringList({"Tovaro.Bak", "Tovaro.Mdb"}));
        QCOMPARE(readBytes(backup), damagedBytes);
        {
            // foreign_key_check returns one row per violation, so a value that is not valid means
            // there was none.
            Database db = tovaro::openCheckedDatabase(path);
            QVERIFY(!db.scalar(u"PRAGMA foreign_key_check"_s).isValid());
        }
        const Snapshot repaired = takeSnapshot(path);
        QVERIFY(report.damagedTables.contains(u"Person"_s));

        // Persons: one page's run is lost, or the whole tree.
        const auto before = expected[u"Person"_s].rows;
        // A reference will do here, but the old rows above are a copy: removeRecords() changes the
        // expected snapshot further down, and the last key is still needed after that.
        const auto &after = repaired[u"Person"_s].rows;
        QSet<qint64> lost;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (!after.contains(it.key()))
                lost.insert(it.key());
        if (wholeTreeLost) {
            QVERIFY(after.isEmpty());
        } else {
            // A leaf holds far fewer than 100 persons, so a larger loss would mean that readable
            // pages were given up too.
            QVERIFY(!lost.isEmpty() && lost.size() < 100);
            QVERIFY(after.contains(before.firstKey()) && after.contains(before.lastKey()));
            // Positions in the key list are compared, not the numbers, because deleted records
            // leave gaps. If 43 was deleted earlier, losing 41, 42 and 44 is still one run.
            const QList<qint64> keys = before.keys();
            const qsizetype first = keys.indexOf(*std::min_element(lost.cbegin(), lost.cend()));
            for (qsizetype i = first; i < first + lost.size(); ++i)
                QVERIFY2(lost.contains(keys.at(i)), "the lost rows are one page's run");
        }

        // Everything else is exactly as it was, every value of every column
        // and the counters: no record number is given out again, not even
        // those of the deleted records. Links go only when they name a lost
        // person.
        const qint64 dropped = removeRecords(expected, u"Person"_s, lost);
        // Without lost links the two checks on orphans below would show nothing.
        QVERIFY(dropped > 0);
        QCOMPARE(differences(expected, repaired), QString());
        QCOMPARE(report.orphansDropped, dropped);
        // The report counts the rows of all tables except SQLite's own table of counters.
        qint64 rows = 0;
        for (auto it = repaired.cbegin(); it != repaired.cend(); ++it)
            if (it.key() != u"sqlite_sequence"_s)
                rows += it->rows.size();
        QCOMPARE(report.rowsSaved, rows);

        // The counter stands above the last key because later records were deleted. With last key
        // 10 and counter 12 the new person must get 13; a counter rebuilt from the rows would give
        // 11.
        Database db(path);
        const qint64 counter = db.scalar(u"SELECT seq FROM sqlite_sequence WHERE name = 'Person'"_s).toLongLong();
        QVERIFY(counter > before.lastKey());
        db.execute(u"INSERT INTO Person (FirstName) VALUES ('New')"_s);
        QCOMPARE(db.lastInsertRowId(), counter + 1);
    }

    // The pages of this file are sound and only two rows break a CHECK. The repair must drop these
    // and the links naming them, and nothing else.
    void repairDropsRowsThatBreakTheirRulesOnly()
    {
        const QString path = file(u"Tovaro.Mdb"_s);
        writeSampleDatabase(path, 2000);
        {
            // As a file written by a program that did not keep the rules.
            Database db(path);
            db.exec(u"PRAGMA ignore_check_constraints = ON;"
                    u"UPDATE Person SET FirstName = 'Far longer than fifteen' "
                    u"WHERE RecordID IN (500, 1500)"_s);
        }
        Snapshot expected = takeSnapshot(path);

        const RepairReport report = repairDatabase(path);

        // Returns the number of links that go with the two persons. The report's orphans are these
        // links, without the persons themselves.
        const qint64 links = removeRecords(expected, u"Person"_s, {500, 1500});
        QCOMPARE(differences(expected, takeSnapshot(path)), QString());
        QCOMPARE(report.orphansDropped, links);
        QVERIFY(report.damagedTables.contains(u"Person"_s));
    }

    // A table of the user's own with a column named rowid hides its row
    // numbers: its rows that name a missing record cannot be picked out, so
    // they stay, where links that name one go.
    void repairOfATableThatHidesItsRowNumbers()
    {
        const QString path = file(u"Tovaro.Mdb"_s);
        writeSampleDatabase(path, 300);
        {
            // With foreign keys off, person 299, who does not exist, can be named once in Notes
            // and once in a link.
            Database db(path);
            db.exec(u"PRAGMA foreign_keys = OFF;"
                    u"CREATE TABLE Notes (rowid INTEGER, Person INTEGER REFERENCES Person (RecordID));"
                    u"INSERT INTO Notes VALUES (7, 1), (8, 299);"
                    u"INSERT INTO Person_Place (IDFrom, IDTo, Relation) VALUES (299, 1, 'Gone')"_s);
        }
        Snapshot expected = takeSnapshot(path);
        // The link just added has the highest key of its table. Only it is taken out; the row of
        // Notes that names 299 stays expected.
        expected[u"Person_Place"_s].rows.remove(expected[u"Person_Place"_s].rows.lastKey());

        const RepairReport report = repairDatabase(path);

        QCOMPARE(differences(expected, takeSnapshot(path)), QString());
        // The one link. The row kept in Notes is not counted.
        QCOMPARE(report.orphansDropped, 1);
    }

    void repairStartsFromTheCommittedState()
    {
        if (!haveSqliteShell())
            QSKIP("needs the sqlite3 command-line shell");
        const QString path = file(u"Tovaro.Mdb"_s);
        writeSampleDatabase(path, 2000);
        // Has to be read before the journal is left, as the killed transaction changes the file.
        const Snapshot committed = takeSnapshot(path);
        QVERIFY(leaveHotJournal(path));
        copyDatabaseFile(path, file(u"Tovaro.Bak"_s));

        const RepairReport report = repairDatabase(path);

        // The old journal must not outlive its file: beside the new one it would be played back into it.
        QCOMPARE(filesIn(m_dir->path()), QStringList({"Tovaro.Bak", "Tovaro.Bak-journal", "Tovaro.Mdb"}));
        // Equal only if the journal was played back before the rows were saved.
        QCOMPARE(differences(committed, takeSnapshot(path)), QString());
        QVERIFY(report.damagedTables.isEmpty());
        QCOMPARE(report.orphansDropped, 0);
    }

    // In these files the repair finds no persons to save, for want of a header or of the tables,
    // so it has to give up with an error.
    void repairOfNothingReadableChangesNothing_data()
    {
        // clang-format off
        QTest::addColumn<QString>("kind");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("header destroyed") << "header destroyed";
        QTest::newRow("header destroyed, hot journal") << "header destroyed, hot journal";
        QTest::newRow("empty file") << "empty file";
        QTest::newRow("foreign database") << "foreign database";
        // clang-format on
    }
    void repairOfNothingReadableChangesNothing()
    {
        QFETCH(QString, kind);
        if (kind.contains(u"journal"_s) && !haveSqliteShell())
            QSKIP("needs the sqlite3 command-line shell");
        const QString path = file(u"Tovaro.Mdb"_s);
        WriteFileOfKind(kind, path);
        const QMap<QString, QByteArray> before = FilesAndBytes(m_dir->path());
        // Checks the setup: the journal is there in the one row that asks for it and in no other.
        QCOMPARE(before.contains(u"Tovaro.Mdb-journal"_s), kind.contains(u"journal"_s));

        QVERIFY_THROWS_EXCEPTION(DbError, repairDatabase(path));

        // Covers the journal as well as the database, and shows that no half-built new file was
        // left.
        QCOMPARE(FilesAndBytes(m_dir->path()), before);
    }
};

// Runs with a QCoreApplication, so no display is needed. The generated moc file is included
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestDatabaseFiles)
#include "test_database_files.moc"
