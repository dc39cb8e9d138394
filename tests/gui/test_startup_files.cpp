/*
 * Starts the application through Lifecycle on a temporary directory whose Tovaro.Mdb is damaged,
 * linked, absent or no regular file, and checks what is left on disk and what the user was told. A
 * test lays out its files first, calls start(), then looks at the open database and at the boxes
 * the scripted dialogs recorded. Where start() succeeds, exit() follows and the files are checked
 * again, because compacting and backing up show their results only then. init() gives each test a
 * new directory, context and set of dialogs.
 */
#include "DatabaseFixture.h"

#include "ScriptedDialogs.h"
#include "app/Lifecycle.h"
#include "data/Backups.h"
#include "data/DatabaseFiles.h"
#include "widgets/AppContext.h"
#include "widgets/Help.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace tovaro;
using namespace fixture;

namespace {

// Replaces the sleep callback with one that returns at once, so waits made through it cost a test
// no time. The other timings keep their defaults.
StartupTimings NoPauses()
{
    StartupTimings timings;
    timings.sleep = [](int) {};
    return timings;
}

// A sample whose Person table has one page that cannot be read.
QByteArray WriteDamaged(const QString &path, int persons = 3000)
{
    // The damage goes to the middle leaf page of the table: with 9 leaves that is index 4, with
    // one leaf index 0. Rows on the other leaves stay readable, so a repair has something to save.
    // The bytes are read after the damage, which lets a test prove that the damaged file was kept
    // unchanged.
    writeSampleDatabase(path, persons);
    const QList<qint64> leaves = pagesOf(path, u"Person"_s, u"leaf"_s);
    damagePage(path, leaves.at(leaves.size() / 2));
    return readBytes(path);
}

// Needs an open database. The count is lower than the number given to writeSampleDatabase(): a
// sample written with 300 is expected to show 297 here.
qint64 Persons(const AppContext &app)
{
    return app.database()->scalar(u"SELECT count(*) FROM Person"_s).toLongLong();
}

// Lists the backups of one kind by name. Files whose names do not parse as backup names are
// skipped, and a missing Backups folder gives an empty list.
QStringList BackupsIn(const QString &dir, BackupKind kind)
{
    QStringList names;
    for (const QString &name : QDir(dir + u"/Backups"_s).entryList(QDir::Files, QDir::Name))
        if (const std::optional<BackupName> parsed = parseBackupFileName(name); parsed && parsed->kind == kind)
            names << name;
    return names;
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each data row. A
// slot ending in _data supplies the rows for the slot of the same name without that ending.
class TestStartupFiles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<AppContext> m_context;

    AppContext &app() { return *m_context; }
    QString dir() const { return m_dir->path(); }
    QString database() const { return m_dir->filePath(u"Tovaro.Mdb"_s); }
    QString backups() const { return m_dir->filePath(u"Backups"_s); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_context = std::make_unique<AppContext>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        app().registry().reset();
    }

    void cleanup()
    {
        // topLevelWidgets() returns a list of its own, so deleting a window does not disturb the
        // loop.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"frmPopUp"_s)
                delete w;
        // The context lives on until the next init() replaces it, but that init() replaces m_dir
        // first and so deletes the directory. The database is therefore let go here.
        app().setDatabase(nullptr);
        m_dialogs.reset();
    }

    void damagedDatabaseOffersTheNewestSoundBackup_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("yes: the backup") << true;
        QTest::newRow("no: the repair") << false;
    }
    // Three backups compete: a sound one from two days ago (100), a sound one from yesterday (300)
    // and a damaged one from an hour ago (600). The differing sizes show which was taken, since
    // only the middle one gives 297 persons.
    void damagedDatabaseOffersTheNewestSoundBackup()
    {
        QFETCH(bool, restore);
        QVERIFY(QDir().mkpath(backups()));
        const QDateTime now = QDateTime::currentDateTime();
        // Yesterday at 8:15 lies before "an hour ago" whatever the time of the run: even just
        // after midnight, an hour ago is about 23:00 yesterday. The damaged backup thus stays the
        // newest.
        const QDateTime soundTaken(now.date().addDays(-1), QTime(8, 15, 0));
        writeSampleDatabase(QDir(backups()).filePath(backupFileName(soundTaken.addDays(-1))), 100);
        const QString sound = QDir(backups()).filePath(backupFileName(soundTaken));
        writeSampleDatabase(sound, 300);
        const Rows soundRows = readRows(sound);
        // Newer, but damaged itself.
        WriteDamaged(QDir(backups()).filePath(backupFileName(now.addSecs(-3600))), 600);
        const QByteArray damaged = WriteDamaged(database());

        // The answer has to be in place beforehand, because the question comes up inside start().
        m_dialogs->answer(restore ? QMessageBox::Yes : QMessageBox::No);
        Lifecycle lifecycle(app(), NoPauses());
        QVERIFY(lifecycle.start(dir()));

        QVERIFY(!m_dialogs->boxes().isEmpty());
        // The offer must be the first box. Only the restore row insists that it is also the last,
        // as a repair may report more.
        const QString offer = m_dialogs->boxes().first();
        QVERIFY2(offer.contains(QLocale().toString(soundTaken.date(), QLocale::LongFormat)), qPrintable(offer));
        QVERIFY2(offer.contains(QLocale().toString(soundTaken.time(), QLocale::ShortFormat)), qPrintable(offer));
        QVERIFY2(offer.contains(QFileInfo(sound).fileName()), qPrintable(offer));
        if (restore) {
            QCOMPARE(Persons(app()), 297);
            QCOMPARE(m_dialogs->boxes().size(), 1);
            QVERIFY(!QFile::exists(m_dir->filePath(u"Tovaro.Bak"_s)));
            const QStringList kept = BackupsIn(dir(), BackupKind::Damaged);
            QCOMPARE(kept.size(), 1);
            QVERIFY2(offer.contains(kept.first()), qPrintable(offer));
            QCOMPARE(readBytes(QDir(backups()).filePath(kept.first())), damaged);
        } else {
            // Losing one page costs some of the 2997 rows but far from all, so the count must lie
            // strictly between the limits. Until exit(), the damaged original stays beside the
            // database as Tovaro.Bak.
            QVERIFY2(Persons(app()) > 2000 && Persons(app()) < 2997, qPrintable(QString::number(Persons(app()))));
            QCOMPARE(readBytes(m_dir->filePath(u"Tovaro.Bak"_s)), damaged);
        }
        QCOMPARE(readRows(sound), soundRows);
        // Taken before exit() to show that closing down changes no row. Afterwards both answers
        // end alike: one damaged backup is kept, and Tovaro.Mdb is the only file beside the
        // Backups folder.
        const Rows opened = readRows(database());
        lifecycle.exit();
        QCOMPARE(readRows(database()), opened);
        QCOMPARE(BackupsIn(dir(), BackupKind::Damaged).size(), 1);
        QCOMPARE(filesIn(dir()), QStringList({"Tovaro.Mdb"}));
    }

    void noSoundBackupMeansNoQuestion()
    {
        QVERIFY(QDir().mkpath(backups()));
        WriteDamaged(QDir(backups()).filePath(backupFileName(QDateTime::currentDateTime().addDays(-1))), 600);
        WriteDamaged(database());
        Lifecycle lifecycle(app(), NoPauses());
        QVERIFY(lifecycle.start(dir()));
        // Other messages may appear. Only the offer to go back is ruled out, since the single
        // backup is damaged too.
        for (const QString &asked : m_dialogs->boxes())
            QVERIFY2(!asked.contains(u"Go back"_s), qPrintable(asked));
        QVERIFY(Persons(app()) > 2000);
        lifecycle.exit();
    }

    void linkedDatabaseStaysALink()
    {
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(u"Private.Mdb"_s);
        writeSampleDatabase(target);
        {
            // Deleting half of the rows leaves free space for compacting to win back, which the
            // size check after exit() relies on. The inner scope closes this connection before the
            // rows and the size are read.
            Database db(target);
            db.exec(u"DELETE FROM Person WHERE RecordID % 2 = 0"_s);
        }
        const Rows rows = readRows(target);
        const qint64 size = QFileInfo(target).size();
        QVERIFY(QFile::link(target, database()));

        Lifecycle lifecycle(app(), NoPauses());
        QVERIFY(lifecycle.start(dir()));
        QCOMPARE(Persons(app()), 1499);
        lifecycle.exit();

        QVERIFY(QFileInfo(database()).isSymLink());
        QCOMPARE(QFileInfo(database()).symLinkTarget(), target);
        QVERIFY(QFileInfo(target).size() < size);
        QCOMPARE(readRows(target), rows);
        QCOMPARE(filesIn(dir()), QStringList({"Tovaro.Mdb"}));
        // The backup belongs beside the real file, not beside the link, so the start directory
        // gets no Backups folder.
        QVERIFY(!QFile::exists(backups()));
        const QStringList kept = QDir(elsewhere.filePath(u"Backups"_s)).entryList(QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readRows(elsewhere.filePath(u"Backups/"_s) + kept.first()), rows);
    }

    void danglingLinkCreatesNothing()
    {
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(u"gone/Private.Mdb"_s);
        // The folder exists and only the file is missing, so opening the database through the link
        // could create it. That makes the later check for an empty folder meaningful.
        QVERIFY(QDir().mkpath(elsewhere.filePath(u"gone"_s)));
        QVERIFY(QFile::link(target, database()));

        Lifecycle lifecycle(app(), NoPauses());
        QVERIFY(!lifecycle.start(dir()));

        QCOMPARE(m_dialogs->boxes().size(), 1);
        const QString told = m_dialogs->boxes().first();
        QVERIFY2(told.contains(u"does not exist"_s) && told.contains(target), qPrintable(told));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(QDir(elsewhere.filePath(u"gone"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(QFileInfo(database()).isSymLink());
        // QDir::System is needed for the listing to include a link whose target is missing. The
        // lock file may remain, and removeAll() does nothing if it is absent.
        QStringList left = QDir(dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        left.removeAll(u"Tovaro.Lock"_s);
        QCOMPARE(left, QStringList({"Tovaro.Mdb"}));
    }

    void databaseThatIsNoFileIsLeftAlone_data()
    {
        // clang-format off
        QTest::addColumn<QString>("what");
        QTest::newRow("named pipe") << "pipe";
        QTest::newRow("folder") << "folder";
        QTest::newRow("link to a device") << "device";
        // clang-format on
    }
    // Opening a pipe can block until a writer appears, and reading /dev/zero never reaches an end,
    // so start() has to refuse these before it tries to read them.
    void databaseThatIsNoFileIsLeftAlone()
    {
        QFETCH(QString, what);
        if (what == u"pipe"_s)
            QCOMPARE(::mkfifo(QFile::encodeName(database()).constData(), 0600), 0);
        else if (what == u"folder"_s)
            QVERIFY(QDir().mkdir(database()));
        else
            QVERIFY(QFile::link(u"/dev/zero"_s, database()));

        Lifecycle lifecycle(app(), NoPauses());
        QVERIFY(!lifecycle.start(dir()));

        QCOMPARE(m_dialogs->boxes().size(), 1);
        const QString told = m_dialogs->boxes().first();
        QVERIFY2(told.contains(u"is not a file"_s), qPrintable(told));
        QVERIFY(!app().database());
        QStringList left = QDir(dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        left.removeAll(u"Tovaro.Lock"_s);
        QCOMPARE(left, QStringList({"Tovaro.Mdb"}));
    }

    void partialCompactedCopyAloneIsRepaired()
    {
        const QString copy = m_dir->filePath(u"Tovaro.Compact.tmp"_s);
        // There is no Tovaro.Mdb at all here, so this copy is the only source of data.
        const QByteArray bytes = WriteDamaged(copy);

        Lifecycle lifecycle(app(), NoPauses());
        QVERIFY(lifecycle.start(dir()));

        QVERIFY(!m_dialogs->boxes().isEmpty());
        QVERIFY2(m_dialogs->boxes().first().contains(u"Tovaro.Compact.tmp"_s), qPrintable(m_dialogs->boxes().first()));
        // Only the damaged page's rows are gone.
        QVERIFY2(Persons(app()) > 2000 && Persons(app()) < 2997, qPrintable(QString::number(Persons(app()))));
        // The damage was confined to Person, so another table must come through complete.
        QCOMPARE(app().database()->scalar(u"SELECT count(*) FROM Place"_s).toInt(), 37);
        lifecycle.exit();

        QCOMPARE(filesIn(dir()), QStringList({"Tovaro.Mdb"}));
        const QStringList kept = BackupsIn(dir(), BackupKind::Damaged);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readBytes(QDir(backups()).filePath(kept.first())), bytes);
    }

    void failedBackupIsToldAtExit()
    {
        writeSampleDatabase(database(), 300);
        const Rows rows = readRows(database());
        // A regular file takes the place of the folder, so no backup can be written into it.
        // start() stays silent about this, and the one message comes from exit().
        writeBytes(backups(), "not a folder");
        Lifecycle lifecycle(app(), NoPauses());
        QVERIFY(lifecycle.start(dir()));
        QVERIFY(m_dialogs->boxes().isEmpty());
        lifecycle.exit();
        QCOMPARE(m_dialogs->boxes().size(), 1);
        QVERIFY2(m_dialogs->boxes().first().contains(u"Nothing has been lost"_s),
                 qPrintable(m_dialogs->boxes().first()));
        QCOMPARE(readRows(database()), rows);
    }
};

// The test class is declared in a source file, so its moc output has to be included below for the
// program to link.
QTEST_MAIN(TestStartupFiles)
#include "test_startup_files.moc"
