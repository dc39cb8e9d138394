// The built program on its command line: its answers and exit statuses.
#include "OldLayouts.h"

#include "data/DatabaseFiles.h"
#include "data/Upgrade.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

// Expected in full, although answers() accepts further text around it.
const QString NoDisplay =
    u"Tovaro needs a graphical session: no display found (DISPLAY / WAYLAND_DISPLAY are not set)"_s;

// N puts the family name first, so the person's LastName becomes Archer, which
// importMakesTheDatabase() counts.
const QByteArray SmallCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Archer;Ann;;;\r\nFN:Ann Archer\r\n"
                             "EMAIL:ann@example.org\r\nEND:VCARD\r\n";
const QByteArray SmallTable = "RecordID,FirstName,LastName\r\n1,Ben,Baker\r\n";
const QByteArray SmallCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VTODO\r\n"
                                 "UID:call-ann\r\nSUMMARY:Call Ann\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";

// What one run left behind. An exit code of -1 stays when the program did not start, crashed or
// ran too long, so no expected status matches it.
struct Ran
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A folder of the test's own: "file" is a file, "ro" a read-only folder,
// "ann.vcf" a card, "ben.csv" a person's row, "call.ics" a todo. "@" in an argument stands for the folder.
class Sandbox
{
public:
    Sandbox()
    {
        write(u"file"_s, "not a folder");
        write(u"ann.vcf"_s, SmallCard);
        write(u"ben.csv"_s, SmallTable);
        write(u"call.ics"_s, SmallCalendar);
        // Made last and left empty; without the write bit, no entry can be added to it by an
        // ordinary user.
        QDir(m_dir.path()).mkdir(u"ro"_s);
        QFile::setPermissions(path(u"ro"_s), QFile::ReadOwner | QFile::ExeOwner);
    }
    // Runs before m_dir is destroyed, so the folder is writable again when the temporary directory
    // is removed.
    ~Sandbox() { QFile::setPermissions(path(u"ro"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        // A failure here marks the test as failed but returns from this helper only, not from the
        // test that called it.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Runs the program in the folder with nothing of the test's environment
    // but what is given.
    Ran run(const QStringList &arguments, const QStringList &environment = {}) const
    {
        QProcessEnvironment env;
        // HOME and XDG_RUNTIME_DIR lie inside the sandbox, so a file the program puts there shows
        // up in contents().
        env.insert(u"HOME"_s, m_dir.path());
        env.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, m_dir.path());
        // A sanitizer build runs the program with the test's own options.
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        for (const QString &name : {u"ASAN_OPTIONS"_s, u"UBSAN_OPTIONS"_s, u"LSAN_OPTIONS"_s})
            if (own.contains(name))
                env.insert(name, own.value(name));
        // Inserted last, so a caller's entry replaces a default of the same name. No "@" is
        // expanded in these entries.
        for (const QString &entry : environment)
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        QStringList args;
        // Works on a copy, as replace() changes the string in place. Each "@" in the argument is
        // replaced: @/new/data becomes the sandbox path followed by /new/data.
        for (const QString &argument : arguments)
            args << QString(argument).replace(u'@', m_dir.path());
        QProcess process;
        process.setProcessEnvironment(env);
        // Lets a test use relative names and leave out the folder, which then means the sandbox
        // itself.
        process.setWorkingDirectory(m_dir.path());
        process.start(QString::fromUtf8(TOVARO_PROGRAM), args);
        Ran ran;
        // Waits up to 60 seconds, the start included. On a timeout the early return destroys the
        // QProcess, which kills a program still running.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return ran;
        ran.exitCode = process.exitCode();
        ran.out = QString::fromUtf8(process.readAllStandardOutput());
        ran.err = QString::fromUtf8(process.readAllStandardError());
        return ran;
    }

    // Every path in the folder, with its size.
    QStringList contents() const
    {
        QStringList found;
        // Hidden and system entries are asked for as well, so that lock files, dot files and
        // broken links count as something written.
        QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            found << u"%1 %2"_s.arg(it.filePath()).arg(it.fileInfo().size());
        }
        // The iterator promises no order, and two snapshots can only be compared as lists if both
        // are sorted.
        found.sort();
        return found;
    }

private:
    QTemporaryDir m_dir;
};

// A read-only disk mounted on a folder while it exists.
class ReadOnlyDisk
{
public:
    // Covers the folder with an empty tmpfs that refuses writes even from root. Mounting needs
    // privileges, so it may fail without an error here; callers have to ask mounted().
    explicit ReadOnlyDisk(const QString &folder)
        : m_folder(folder)
    {
        // execute() gives a negative number if the command cannot be started or crashes, so
        // comparing with 0 covers those cases along with a refused mount.
        m_mounted =
            QProcess::execute(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"ro,size=64k"_s, u"tovaro-test"_s, folder})
            == 0;
    }
    // Unmounts only what this object mounted itself.
    ~ReadOnlyDisk()
    {
        if (m_mounted)
            QProcess::execute(u"umount"_s, {m_folder});
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

QString told(const Ran &ran)
{
    // Both outputs are filled in by a single arg() call, so a text such as %3 inside the program's
    // output is not taken for a placeholder.
    return u"exit %1\nstdout: %2\nstderr: %3"_s.arg(ran.exitCode).arg(ran.out, ran.err);
}

} // namespace

// Every test slot creates its own Sandbox, so none depends on files another one left and they can
// be run singly.
class TestCommandLineProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answers_data();
    void answers();
    void importMakesTheDatabase();
    void exportWritesTheFile();
    void runningTovaroIsLeftAlone();
    void copyOfAnInterruptedExitIsPutBack();
    void olderFileIsUpdated();
    void damagedFileIsLeftForTheProgram();
};

void TestCommandLineProgram::answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // what standard output begins with
    QTest::addColumn<QString>("err"); // what standard error holds

    const QStringList none;
    // Gets a plain start past the display check, so that the rows using it reach the preparation
    // of the folder.
    const QStringList offscreen{u"QT_QPA_PLATFORM=offscreen"_s};
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

    // Help and version are answered without any display in the environment.
    row("--help") << QStringList{u"--help"_s} << none << 0 << u"Usage: tovaro [FOLDER]\n"_s << QString();
    row("-h") << QStringList{u"-h"_s} << none << 0 << u"Usage: tovaro [FOLDER]\n"_s << QString();
    row("--version") << QStringList{u"--version"_s} << none << 0 << u"Tovaro 1.6 (build "_s << QString();
    row("-v") << QStringList{u"-v"_s} << none << 0 << u"Tovaro 1.6 (build "_s << QString();

    row("no display") << none << none << 1 << QString() << NoDisplay;
    // The display is checked before the folder is made: answers() compares the contents
    // afterwards, so @/new must not appear.
    row("no display, a folder") << QStringList{u"@/new"_s} << none << 1 << QString() << NoDisplay;
    row("xcb without a display") << none << QStringList{u"QT_QPA_PLATFORM=xcb"_s} << 1 << QString() << NoDisplay;

    // From here on status 2 means arguments or a folder that cannot be used, while status 1 is for
    // a missing display or for an import or export that failed.
    row("unknown option") << QStringList{u"--bogus"_s} << none << 2 << QString() << u"unknown option --bogus"_s;
    row("two folders") << QStringList{u"@/a"_s, u"@/b"_s} << none << 2 << QString() << u"one FOLDER at most"_s;
    row("import without files") << QStringList{u"--import"_s} << none << 2 << QString() << u"--import needs a file"_s;
    // @/file stands before another name, so it must be a file to import and cannot pass as the
    // folder.
    row("import of no format") << QStringList{u"--import"_s, u"@/file"_s, u"@/ann.vcf"_s} << none << 2 << QString()
                               << u"is no vCard (.vcf), iCalendar (.ics) or CSV (.csv) file"_s;
    row("export without a file") << QStringList{u"--export"_s} << none << 2 << QString()
                                 << u"--export needs the file"_s;
    row("export of no format") << QStringList{u"--export"_s, u"@/out.txt"_s} << none << 2 << QString()
                               << u"is no vCard"_s;
    row("kind that is none") << QStringList{u"--export"_s, u"@/out.vcf"_s, u"--kind"_s, u"Car"_s} << none << 2
                             << QString() << u"--kind Car is none of Person, Place, Item, Action and all"_s;
    row("export, two folders") << QStringList{u"--export"_s, u"@/out.vcf"_s, u"@/a"_s, u"@/b"_s} << none << 2
                               << QString() << u"at most"_s;

    row("folder behind a file") << QStringList{u"@/file/data"_s} << offscreen << 2 << QString()
                                << u"cannot be made: "_s;
    row("import into a file") << QStringList{u"--import"_s, u"@/ann.vcf"_s, u"@/file"_s} << none << 2 << QString()
                              << u"is not a folder"_s;
    // Nobody can make folders under /proc, root included, so this row needs neither a skip nor a
    // mounted disk.
    row("import where nothing is made") << QStringList{u"--import"_s, u"@/ann.vcf"_s, u"/proc/tovaro/data"_s} << none
                                        << 2 << QString() << u"cannot be made"_s;
    row("folder under a read-only one") << QStringList{u"@/ro/data"_s} << offscreen << 2 << QString()
                                        << u"cannot be made: "_s;
    row("read-only folder") << QStringList{u"--import"_s, u"@/ann.vcf"_s, u"@/ro"_s} << none << 2 << QString()
                            << u"cannot be written: "_s;

    // The folder is usable but the file is missing, hence status 1. The unchanged contents also
    // mean that @/data has not been made.
    row("import of a missing file") << QStringList{u"--import"_s, u"@/gone.vcf"_s, u"@/data"_s} << none << 1
                                    << QString() << u"Cannot read "_s;
    // An export makes no database where there is none, and leaves neither the folder nor out.vcf
    // behind.
    row("export without a database") << QStringList{u"--export"_s, u"@/out.vcf"_s, u"@/data"_s} << none << 1
                                     << QString() << u"There is no Tovaro database in "_s;
}

void TestCommandLineProgram::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Sandbox sandbox;
    // Root writes into any folder but one on a read-only disk.
    std::optional<ReadOnlyDisk> disk;
    // Looks at the arguments as written in the row, before run() replaces the "@". Rows that do
    // not name the read-only folder run for root as for anyone else.
    if (arguments.join(u' ').contains(u"@/ro"_s) && ::geteuid() == 0) {
        // The disk is declared after the sandbox and so destroyed before it: it is unmounted by
        // the time the sandbox resets the permissions and removes its folder.
        disk.emplace(sandbox.path(u"ro"_s));
        if (!disk->mounted())
            QSKIP("root writes into a read-only folder, and no read-only disk can be mounted here");
    }
    // Taken after the mount, so that the comparison shows only what the program changed.
    const QStringList before = sandbox.contents();
    const Ran ran = sandbox.run(arguments, environment);
    QVERIFY2(ran.exitCode == exitCode, qPrintable(told(ran)));
    QVERIFY2(ran.out.startsWith(out), qPrintable(told(ran)));
    if (err.isEmpty())
        QVERIFY2(ran.err.isEmpty(), qPrintable(told(ran)));
    else
        QVERIFY2(ran.err.contains(err), qPrintable(told(ran)));
    // One line, whatever went wrong, and nothing written anywhere.
    if (exitCode != 0) {
        // One newline in all, standing at the end, rules out both a second line and an unfinished
        // one.
        QVERIFY2(ran.err.count(u'\n') == 1 && ran.err.endsWith(u'\n'), qPrintable(told(ran)));
        QCOMPARE(sandbox.contents(), before);
    }
}

void TestCommandLineProgram::importMakesTheDatabase()
{
    const Sandbox sandbox;
    // Neither new nor new/data exists yet, so the import has to make both levels. The three
    // formats go in together.
    const QStringList import{u"--import"_s, u"@/ann.vcf"_s, u"@/ben.csv"_s, u"@/call.ics"_s, u"@/new/data"_s};
    const Ran ran = sandbox.run(import);
    QVERIFY2(ran.exitCode == 0, qPrintable(told(ran)));
    QVERIFY2(ran.out.startsWith(u"2 persons and 1 action imported\n"_s), qPrintable(told(ran)));
    QVERIFY2(ran.err.contains(u"A new database Tovaro.Mdb has been made in "_s), qPrintable(told(ran)));
    const DataFiles files(sandbox.path(u"new/data"_s));
    QVERIFY(isSoundTovaroDatabase(files.database()));
    // A run that ended normally has removed its lock.
    QVERIFY(!QFileInfo::exists(files.lockFile()));
    // Opens the database anew for each query and closes it on return, so it reads what the latest
    // run wrote and holds nothing open during the next one.
    const auto count = [&](const QString &sql) {
        Database db(files.database(), Database::OpenMode::ReadOnly);
        return db.scalar(sql).toInt();
    };
    // Picks the imported records by name, apart from whatever else the file holds: Archer and
    // Baker plus Call Ann make 3.
    const QString imported = u"SELECT (SELECT count(*) FROM Person WHERE LastName IN ('Archer', 'Baker')) "
                             u"+ (SELECT count(*) FROM Action WHERE Name = 'Call Ann')"_s;
    QCOMPARE(count(imported), 3);
    // The new file holds the starter records beside them.
    const int persons = count(u"SELECT count(*) FROM Person"_s);
    // More than Archer and Baker alone would give; the total is kept to show below that the second
    // import adds nobody.
    QVERIFY(persons > 2);

    // Again: the records it made are updated, none is added.
    const Ran again = sandbox.run(import);
    // All three records are recognised from the first run, so each is updated instead of being
    // added.
    QVERIFY2(again.exitCode == 0 && again.out.contains(u"(3 updated)"_s), qPrintable(told(again)));
    QVERIFY2(!again.err.contains(u"new database"_s) && !again.err.contains(u"Updating"_s), qPrintable(told(again)));
    QCOMPARE(count(imported), 3);
    QCOMPARE(count(u"SELECT count(*) FROM Person"_s), persons);

    // Without a folder, the current one.
    const Ran here = sandbox.run({u"--import"_s, u"ann.vcf"_s});
    QVERIFY2(here.exitCode == 0 && here.out.startsWith(u"1 person imported\n"_s), qPrintable(told(here)));
    // The relative name and the absent folder both resolve to the sandbox, so the database appears
    // at its top level, beside new/data.
    QVERIFY(isSoundTovaroDatabase(sandbox.path(u"Tovaro.Mdb"_s)));
}

void TestCommandLineProgram::exportWritesTheFile()
{
    const Sandbox sandbox;
    // Sets up the database to export from: one person and one action besides the starter records.
    QCOMPARE(sandbox.run({u"--import"_s, u"@/ann.vcf"_s, u"@/call.ics"_s, u"@/data"_s}).exitCode, 0);
    const Ran ran = sandbox.run({u"--export"_s, u"@/out.vcf"_s, u"@/data"_s, u"--kind"_s, u"Person"_s});
    QVERIFY2(ran.exitCode == 0, qPrintable(told(ran)));
    // The number itself is left open, because the starter persons are exported along with Ann.
    QVERIFY2(ran.out.section(u'\n', 0, 0).contains(u" persons"_s)
                 && ran.out.section(u'\n', 0, 0).contains(u" exported"_s),
             qPrintable(told(ran)));
    // The first line sums up and the second names the file, with "@" already expanded to the full
    // path.
    QVERIFY2(ran.out.section(u'\n', 1, 1) == sandbox.path(u"out.vcf"_s), qPrintable(told(ran)));
    QVERIFY2(ran.err.isEmpty(), qPrintable(told(ran)));
    QFile card(sandbox.path(u"out.vcf"_s));
    QVERIFY(card.open(QIODevice::ReadOnly));
    const QByteArray cards = card.readAll();
    QVERIFY2(cards.contains("FN:Ann Archer"), cards.constData());

    // Every kind to CSV: a file per kind and the links, each named on its own line.
    const Ran csv = sandbox.run({u"--export"_s, u"@/all.csv"_s, u"@/data"_s});
    QVERIFY2(csv.exitCode == 0, qPrintable(told(csv)));
    // Trimming removes the final newline, which would otherwise give an empty last entry; mid(1)
    // then drops the summary line and leaves the paths.
    const QStringList written = csv.out.trimmed().split(u'\n').mid(1);
    // The kind is added to the given name: all.csv becomes all-Person.csv, all-Action.csv and so
    // on.
    QVERIFY2(written.contains(sandbox.path(u"all-Person.csv"_s)) && written.contains(sandbox.path(u"all-Action.csv"_s)),
             qPrintable(told(csv)));
    for (const QString &file : written)
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    QFile actions(sandbox.path(u"all-Action.csv"_s));
    QVERIFY(actions.open(QIODevice::ReadOnly));
    QVERIFY(actions.readAll().contains("Call Ann"));

    // The folder of an export file is not made on demand, and the message gives the file's name
    // without its path.
    const Ran failed = sandbox.run({u"--export"_s, u"@/missing/out.vcf"_s, u"@/data"_s});
    QVERIFY2(failed.exitCode == 1 && failed.err.startsWith(u"tovaro: Cannot write out.vcf"_s),
             qPrintable(told(failed)));
}

void TestCommandLineProgram::runningTovaroIsLeftAlone()
{
    const Sandbox sandbox;
    QCOMPARE(sandbox.run({u"--import"_s, u"@/ann.vcf"_s, u"@/data"_s}).exitCode, 0);
    // Held by the test process, this lock looks to the started program like another Tovaro using
    // the folder.
    InstanceLock running(sandbox.path(u"data"_s));
    QVERIFY(running.tryLock());
    // Taken once the lock is held, so that its file belongs to the state which both runs must
    // leave unchanged.
    const QStringList before = sandbox.contents();

    for (const QStringList &arguments : {QStringList{u"--import"_s, u"@/ann.vcf"_s, u"@/data"_s},
                                         QStringList{u"--export"_s, u"@/out.vcf"_s, u"@/data"_s}}) {
        const Ran ran = sandbox.run(arguments);
        QVERIFY2(ran.exitCode == 1, qPrintable(told(ran)));
        // Compared as a whole, so the prefix, the full folder path and the final newline all
        // matter.
        QVERIFY2(ran.err == u"tovaro: Tovaro is running in %1; close it first\n"_s.arg(sandbox.path(u"data"_s)),
                 qPrintable(told(ran)));
        QCOMPARE(sandbox.contents(), before);
    }
}

// An import that made a new database here would lose the data, which the
// next start would then take for a leftover beside it.
void TestCommandLineProgram::copyOfAnInterruptedExitIsPutBack()
{
    const Sandbox sandbox;
    QCOMPARE(sandbox.run({u"--import"_s, u"@/ann.vcf"_s, u"@/data"_s}).exitCode, 0);
    const DataFiles files(sandbox.path(u"data"_s));
    {
        // The inner block closes the database before its file is renamed below.
        Database db(files.database());
        // Marks exactly one existing row with a name the card does not contain, so the old data
        // can be told from a newly made database.
        db.execute(u"UPDATE Person SET LastName = 'Kept' WHERE RecordID = (SELECT min(RecordID) FROM Person)"_s);
    }
    // Recreates the state in which only the compacted copy exists and no file has the database's
    // own name.
    QVERIFY(QFile::rename(files.database(), files.compacting()));

    const Ran ran = sandbox.run({u"--import"_s, u"@/ann.vcf"_s, u"@/data"_s});
    QVERIFY2(ran.exitCode == 0, qPrintable(told(ran)));
    QVERIFY2(ran.err.contains(u"the copy compacted at exit has been put back"_s), qPrintable(told(ran)));
    QVERIFY2(!ran.err.contains(u"new database"_s), qPrintable(told(ran)));
    // The copy has been moved back into place, not duplicated.
    QVERIFY(!QFileInfo::exists(files.compacting()));
    Database db(files.database(), Database::OpenMode::ReadOnly);
    // The marked row proves that the import went into the old data.
    QCOMPARE(db.scalar(u"SELECT count(*) FROM Person WHERE LastName = 'Kept'"_s).toInt(), 1);
}

void TestCommandLineProgram::olderFileIsUpdated()
{
    const Sandbox sandbox;
    // An empty name gives the path of the sandbox folder itself.
    QVERIFY(QDir(sandbox.path(QString())).mkdir(u"old"_s));
    fixture::writeOldDatabase(sandbox.path(u"old/Tovaro.Mdb"_s), fixture::OldLayout::V15);

    // Even an export updates an older file first, so it changes the database it reads from.
    const Ran ran = sandbox.run({u"--export"_s, u"@/out.vcf"_s, u"@/old"_s});
    QVERIFY2(ran.exitCode == 0, qPrintable(told(ran)));
    // The update is reported on standard error, which leaves standard output to the result of the
    // export.
    QVERIFY2(ran.err.contains(u"Updating Database 1.5 to 1.6\nDatabase Update Successful\n"_s), qPrintable(told(ran)));
    QVERIFY2(ran.out.startsWith(u"4 persons, 1 place and "_s), qPrintable(told(ran)));
    Database db(sandbox.path(u"old/Tovaro.Mdb"_s));
    // The version is read as an optional, so the expected value is wrapped in the same type for
    // QCOMPARE.
    QCOMPARE(readDatabaseVersion(db), std::optional<QString>(CurrentSchemaVersion));
    QFile card(sandbox.path(u"out.vcf"_s));
    QVERIFY(card.open(QIODevice::ReadOnly));
    QVERIFY(card.readAll().contains("Archer"));
}

void TestCommandLineProgram::damagedFileIsLeftForTheProgram()
{
    const Sandbox sandbox;
    QVERIFY(QDir(sandbox.path(QString())).mkdir(u"data"_s));
    // 8192 bytes of the letter x lack the header of an SQLite file, so this cannot be opened as a
    // database.
    sandbox.write(u"data/Tovaro.Mdb"_s, QByteArray(8192, 'x'));
    const Ran ran = sandbox.run({u"--import"_s, u"@/ann.vcf"_s, u"@/data"_s});
    QVERIFY2(ran.exitCode == 1 && ran.err.contains(u"is damaged"_s) && ran.err.contains(u"start Tovaro in"_s),
             qPrintable(told(ran)));
    QFile file(sandbox.path(u"data/Tovaro.Mdb"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compares the bytes themselves, since contents() would notice only a change of size.
    QCOMPARE(file.readAll(), QByteArray(8192, 'x'));
    // The next start finds the lock of a run that did not end, and checks every page.
    InstanceLock next(sandbox.path(u"data"_s));
    // The lock must be obtainable although the failed run left its mark, and it is taken before
    // asking how that run ended.
    QVERIFY(next.tryLock());
    QVERIFY(next.previousRunEndedUncleanly());
}

// The test itself needs no display; only the programs it starts are given a platform, through
// their environment.
QTEST_GUILESS_MAIN(TestCommandLineProgram)
#include "test_command_line_program.moc"
