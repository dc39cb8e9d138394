/*
 * Checks, inside the test process, how argument lists turn into a command, when a display counts
 * as available, how the version text reads and how a data folder is prepared. The data-driven
 * tests pair a _data slot, which declares columns and fills rows, with a slot of the same name
 * that Qt Test runs once per row and that fetches the cells by column name. parse() hands the
 * parser a home path and a folder predicate, so its rows touch no disk, while the folder tests
 * work in temporary directories. Messages are matched by a fragment, so their wording around it
 * may change.
 */
#include "app/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tovaro;
using namespace Qt::StringLiterals;

// Makes the enum known to Qt's meta-type system, through which a column stores its cells and
// QFETCH checks their type.
Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

// Given to the parser as the home folder, so the rows with a tilde expect the same text whoever
// runs the test.
const QString Home = u"/home/ann"_s;

// The names keep the order of the parsed kinds, because the lists are compared element by element;
// a mismatch then shows as text.
QStringList kindNames(const QList<RecordKind> &kinds)
{
    QStringList names;
    for (RecordKind kind : kinds)
        names << kindName(kind);
    return names;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void display_data();
    void display();
    void versionNamesTheProgram();
    void folderIsMade();
    void folderThatCannotBeMade_data();
    void folderThatCannotBeMade();
};

void TestCommandLine::parse_data()
{
    using A = CommandLine::Action;
    // QFETCH finds cells by these names, and every row must stream its values in this order and
    // with exactly these types.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("folders"); // paths that are existing folders
    QTest::addColumn<A>("action");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QString>("error"); // what the message of an Invalid says

    const QStringList none;
    // Expected wherever no --kind narrows the choice. Invalid rows carry it only to fill the
    // column, as parse() returns before it compares kinds.
    const QStringList all = recordKinds();
    // The return type has to be spelled out as a reference: plain deduction would return QTestData
    // by value, and that class cannot be copied.
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

    row("nothing") << none << none << A::Run << QString() << none << all << QString();
    row("folder") << QStringList{u"data"_s} << none << A::Run << u"data"_s << none << all << QString();
    row("home") << QStringList{u"~"_s} << none << A::Run << Home << none << all << QString();
    row("in home") << QStringList{u"~/Tovaro"_s} << none << A::Run << Home + u"/Tovaro"_s << none << all << QString();
    // A tilde stands for the home folder only when alone or followed by a slash: ~/Tovaro becomes
    // /home/ann/Tovaro, ~bob/x stays as typed.
    row("another's home") << QStringList{u"~bob/x"_s} << none << A::Run << u"~bob/x"_s << none << all << QString();
    row("after --") << QStringList{u"--"_s, u"-odd"_s} << none << A::Run << u"-odd"_s << none << all << QString();
    row("two folders") << QStringList{u"a"_s, u"b"_s} << none << A::Invalid << QString() << none << all
                       << u"one FOLDER at most"_s;
    // An empty argument is refused, unlike no argument at all, which the first row expects to run
    // with an empty folder.
    row("empty folder") << QStringList{QString()} << none << A::Invalid << QString() << none << all << u"empty"_s;

    row("--help") << QStringList{u"--help"_s} << none << A::Help << QString() << none << all << QString();
    row("-h") << QStringList{u"-h"_s} << none << A::Help << QString() << none << all << QString();
    row("--version") << QStringList{u"--version"_s} << none << A::Version << QString() << none << all << QString();
    row("-v") << QStringList{u"-v"_s} << none << A::Version << QString() << none << all << QString();
    row("help wins") << QStringList{u"--import"_s, u"a.vcf"_s, u"--help"_s} << none << A::Help << QString() << none
                     << all << QString();
    row("unknown option") << QStringList{u"--bogus"_s} << none << A::Invalid << QString() << none << all
                          << u"unknown option --bogus"_s;
    // An unknown option outranks even --help, which in turn outranks --import in the row "help
    // wins".
    row("unknown beside help") << QStringList{u"--help"_s, u"-x"_s} << none << A::Invalid << QString() << none << all
                               << u"unknown option -x"_s;

    row("import") << QStringList{u"--import"_s, u"a.vcf"_s} << none << A::Import << QString() << QStringList{u"a.vcf"_s}
                  << all << QString();
    row("import three") << QStringList{u"--import"_s, u"a.vcf"_s, u"b.ICS"_s, u"c.csv"_s} << none << A::Import
                        << QString() << QStringList{u"a.vcf"_s, u"b.ICS"_s, u"c.csv"_s} << all << QString();
    // The last name after the files may be the folder; data has no known file extension, so it is
    // taken as one.
    row("import into") << QStringList{u"--import"_s, u"a.vcf"_s, u"data"_s} << none << A::Import << u"data"_s
                       << QStringList{u"a.vcf"_s} << all << QString();
    row("import into home") << QStringList{u"a.vcard"_s, u"--import"_s, u"~/T"_s} << none << A::Import << Home + u"/T"_s
                            << QStringList{u"a.vcard"_s} << all << QString();
    // An existing folder wins over the extension: the predicate knows box.csv, so it is the target
    // and only a.vcf is imported.
    row("folder named like a file") << QStringList{u"--import"_s, u"a.vcf"_s, u"box.csv"_s} << QStringList{u"box.csv"_s}
                                    << A::Import << u"box.csv"_s << QStringList{u"a.vcf"_s} << all << QString();
    row("last file of no format") << QStringList{u"--import"_s, u"a.vcf"_s, u"b.txt"_s} << none << A::Import
                                  << u"b.txt"_s << QStringList{u"a.vcf"_s} << all << QString();
    row("import nothing") << QStringList{u"--import"_s} << none << A::Invalid << QString() << none << all
                          << u"--import needs a file"_s;
    // The one name given is an existing folder, so it becomes the target and no file is left to
    // import.
    row("import only a folder") << QStringList{u"--import"_s, u"data.vcf"_s} << QStringList{u"data.vcf"_s} << A::Invalid
                                << QString() << none << all << u"--import needs a file"_s;
    // Only the last name can be a folder. a.txt comes before another name, so it has to be a file
    // and its extension is refused.
    row("import of no format") << QStringList{u"--import"_s, u"a.txt"_s, u"b.vcf"_s} << none << A::Invalid << QString()
                               << none << all << u"a.txt is no vCard"_s;
    row("import, two folders") << QStringList{u"--import"_s, u"a.vcf"_s, u"data"_s, u"more"_s} << none << A::Invalid
                               << QString() << none << all << u"data is no vCard"_s;
    row("import and export") << QStringList{u"--import"_s, u"a.vcf"_s, u"--export"_s, u"b.vcf"_s} << none << A::Invalid
                             << QString() << none << all << u"cannot be given together"_s;

    row("export") << QStringList{u"--export"_s, u"out.vcf"_s} << none << A::Export << QString()
                  << QStringList{u"out.vcf"_s} << all << QString();
    // With --export the first name is the file and the second the folder; the word after --kind
    // belongs to that option and counts as neither.
    row("export a kind") << QStringList{u"--export"_s, u"out.csv"_s, u"data"_s, u"--kind"_s, u"Person"_s} << none
                         << A::Export << u"data"_s << QStringList{u"out.csv"_s} << QStringList{u"Person"_s}
                         << QString();
    // The value is matched without regard to case and comes back in the spelling of the kind
    // itself: place gives Place.
    row("kind=, any case") << QStringList{u"--kind=place"_s, u"--export"_s, u"out.vcf"_s} << none << A::Export
                           << QString() << QStringList{u"out.vcf"_s} << QStringList{u"Place"_s} << QString();
    row("kind all") << QStringList{u"--export"_s, u"out.ics"_s, u"~"_s, u"--kind"_s, u"all"_s} << none << A::Export
                    << Home << QStringList{u"out.ics"_s} << all << QString();
    row("export nothing") << QStringList{u"--export"_s} << none << A::Invalid << QString() << none << all
                          << u"--export needs the file"_s;
    row("export of no format") << QStringList{u"--export"_s, u"out.txt"_s} << none << A::Invalid << QString() << none
                               << all << u"out.txt is no vCard"_s;
    row("export, two folders") << QStringList{u"--export"_s, u"out.vcf"_s, u"a"_s, u"b"_s} << none << A::Invalid
                               << QString() << none << all << u"one FILE and one FOLDER at most"_s;
    row("kind that is none") << QStringList{u"--export"_s, u"out.vcf"_s, u"--kind"_s, u"Car"_s} << none << A::Invalid
                             << QString() << none << all << u"--kind Car is none of"_s;
    row("kind without a value") << QStringList{u"--export"_s, u"out.vcf"_s, u"--kind"_s} << none << A::Invalid
                                << QString() << none << all << u"--kind needs"_s;
    row("kind without export") << QStringList{u"--kind"_s, u"Person"_s} << none << A::Invalid << QString() << none
                               << all << u"--kind goes with --export"_s;
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, folders);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, folder);
    QFETCH(QStringList, files);
    QFETCH(QStringList, kinds);
    QFETCH(QString, error);

    // The predicate replaces a look at the disk: a path is an existing folder exactly when the row
    // lists it.
    const CommandLine command =
        CommandLine::parse(arguments, Home, [&](const QString &path) { return folders.contains(path); });
    QCOMPARE(command.action, action);
    // For a refused command only the message counts; the folder, files and kinds of such a row are
    // not compared.
    if (action == CommandLine::Action::Invalid) {
        QVERIFY2(command.error.contains(error), qPrintable(command.error));
        return;
    }
    QVERIFY(command.error.isEmpty());
    QCOMPARE(command.folder, folder);
    QCOMPARE(command.files, files);
    QCOMPARE(kindNames(command.kinds), kinds);
}

void TestCommandLine::display_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("available");

    QTest::newRow("nothing set") << QStringList{} << false;
    QTest::newRow("X11") << QStringList{u"DISPLAY=:0"_s} << true;
    QTest::newRow("Wayland") << QStringList{u"WAYLAND_DISPLAY=wayland-0"_s} << true;
    // A variable that is set but empty counts like one that is not set.
    QTest::newRow("empty DISPLAY") << QStringList{u"DISPLAY="_s} << false;
    QTest::newRow("offscreen") << QStringList{u"QT_QPA_PLATFORM=offscreen"_s} << true;
    QTest::newRow("minimal with options") << QStringList{u"QT_QPA_PLATFORM=minimal:enable_fonts"_s} << true;
    QTest::newRow("xcb needs one") << QStringList{u"QT_QPA_PLATFORM=xcb"_s} << false;
    // The platform variable may list several choices separated by semicolons; one that needs no
    // display is enough, even in last place.
    QTest::newRow("a list ending headless") << QStringList{u"QT_QPA_PLATFORM=wayland;offscreen"_s} << true;
}

void TestCommandLine::display()
{
    QFETCH(QStringList, environment);
    QFETCH(bool, available);
    // Starts out empty, so a display of the session running the test cannot leak in. Each entry is
    // split at its first equals sign: DISPLAY=:0 gives the name DISPLAY and the value :0.
    QProcessEnvironment env;
    for (const QString &entry : std::as_const(environment))
        env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    QCOMPARE(displayAvailable(env), available);
}

void TestCommandLine::versionNamesTheProgram()
{
    const QString text = versionText();
    // Ruling out an empty pair of parentheses makes sure that something stands after "build".
    QVERIFY2(text.startsWith(u"Tovaro 1.6 (build "_s) && text.endsWith(u')') && !text.contains(u"()"_s),
             qPrintable(text));
}

void TestCommandLine::folderIsMade()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"a/b/c"_s);
    QCOMPARE(prepareFolder(folder), std::nullopt);
    QVERIFY(QFileInfo(folder).isDir());
    // A second call on the folder just made must succeed too, so preparing an existing folder is
    // no error.
    QCOMPARE(prepareFolder(folder), std::nullopt);
}

void TestCommandLine::folderThatCannotBeMade_data()
{
    QTest::addColumn<QString>("folder"); // under the test's folder, whose "file" is a file and "ro" read-only
    QTest::addColumn<QString>("error");

    QTest::newRow("a file") << u"file"_s << u"is not a folder"_s;
    QTest::newRow("a file in the way") << u"file/sub/dir"_s << u"cannot be made: "_s;
    QTest::newRow("under a read-only folder") << u"ro/sub/dir"_s << u"cannot be made: Permission denied"_s;
    QTest::newRow("a read-only folder") << u"ro"_s << u"cannot be written: Permission denied"_s;
}

void TestCommandLine::folderThatCannotBeMade()
{
    QFETCH(QString, folder);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QFile file(dir.filePath(u"file"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QDir(dir.path()).mkdir(u"ro"_s));
    QVERIFY(QFile::setPermissions(dir.filePath(u"ro"_s), QFile::ReadOwner | QFile::ExeOwner));
    // Permission bits do not stop root, so the "ro" rows would not fail as expected. QSKIP leaves
    // the function at once, hence the permissions are put back before it.
    if (folder.startsWith(u"ro"_s) && ::geteuid() == 0) {
        QFile::setPermissions(dir.filePath(u"ro"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSKIP("root writes into a read-only folder");
    }

    const std::optional<QString> why = prepareFolder(dir.filePath(folder));
    // Comes before the checks, since a failing QVERIFY returns at once and the temporary directory
    // would then have to clear a folder it cannot write to.
    QFile::setPermissions(dir.filePath(u"ro"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(why);
    QVERIFY2(why->contains(error), qPrintable(*why));
    // A refusal must leave nothing half made: for ro/sub/dir not even ro/sub may exist afterwards.
    QVERIFY(!QFileInfo::exists(dir.filePath(u"file/sub"_s)));
    QVERIFY(!QFileInfo::exists(dir.filePath(u"ro/sub"_s)));
}

// Sets up a QCoreApplication only, so these tests themselves need no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
