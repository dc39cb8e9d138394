/*
 * Runs the program's start and exit against real database files in temporary folders and checks
 * the windows, messages and files that result. A test prepares a file that is new, old, damaged,
 * locked or on a full disk, calls Lifecycle::start, looks at the notices and message boxes, and
 * mostly ends with Lifecycle::exit and a look at the folder. Event filters on the application
 * record notices as they appear and paint, and a replaced sleep function logs what the user would
 * see during a pause. File contents are compared before and after, byte by byte where nothing may
 * be written and row by row where the file may be rebuilt.
 */
#include "FaultFixture.h"
#include "OldLayouts.h"

#include "ScriptedDialogs.h"
#include "app/IntroWindow.h"
#include "app/Lifecycle.h"
#include "app/MainWindow.h"
#include "data/Backups.h"
#include "data/Database.h"
#include "data/DatabaseFiles.h"
#include "data/Schema.h"
#include "data/Settings.h"
#include "data/StarterRecords.h"
#include "data/Upgrade.h"
#include "widgets/AppContext.h"
#include "widgets/BusyWork.h"
#include "widgets/Help.h"
#include "widgets/NoticePlacement.h"
#include "widgets/PopUp.h"
#include "widgets/Twips.h"

#include <sqlite3.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <atomic>

using namespace Qt::StringLiterals;

using namespace tovaro;

namespace {

// A file that cannot be opened gives the same empty result as an empty one, so a comparison proves
// that a file exists only when the expected bytes are not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists folders and hidden files as well, so that a leftover lock, journal or partial copy makes
// an exact comparison fail. Sorting by name puts capitals first, which is why "Tovaro.Mdb" stands
// before "filler" in the expected lists.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// What a notice window looked like when it appeared.
struct NoticeShown
{
    QString title;
    QString text;
    QPoint pos;
};

// Meant to be installed on the application, where it sees the events of all widgets and picks out
// the notice and its label by object name. It keeps two records: each appearance of a notice
// window, and each change of the words painted in it. A notice that stays up while its text
// changes adds one entry to the first and several to the second.
class NoticeWatcher : public QObject
{
public:
    QList<NoticeShown> shown;
    // Caption and text of a notice each time it painted something new.
    QStringList painted;
    // Called once a notice has appeared.
    std::function<void()> onShown;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && object->objectName() == u"frmPopUp"_s) {
            auto *window = static_cast<QWidget *>(object);
            shown << NoticeShown{window->windowTitle(), window->findChild<QLabel *>("lblPopUp")->text(), window->pos()};
            // The callback runs inside the show event, while the program is still waiting behind
            // the notice. Tests use it to release what the program waits for.
            if (onShown)
                onShown();
        }
        if (event->type() == QEvent::Paint && object->objectName() == u"lblPopUp"_s) {
            auto *label = static_cast<QLabel *>(object);
            const QString seen = label->window()->windowTitle() + u": "_s + label->text();
            // A repaint with the same words adds nothing, but a text that returns after another
            // one is listed again. That is how "Database Update Successful" can appear once for
            // each step.
            if (painted.isEmpty() || painted.last() != seen)
                painted << seen;
        }
        // Watches without consuming, so the notice is shown and painted as usual.
        return false;
    }
};

// Both callbacks do nothing. It serves where a test upgrades a reference copy itself and needs
// just the number of steps returned.
class RecordingUpgrade : public UpgradeObserver
{
public:
    void stepStarted(const QString &) override {}
    void stepFinished() override {}
};

// A closed notice may still be among the top-level widgets, so visibility is checked along with
// the name. Null means that the user sees no notice.
QWidget *visibleNotice()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"frmPopUp"_s && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<AppContext> m_context;
    // One log for pauses and help, so that their order can be compared as well as their number.
    QStringList m_events;
    // Separate from the watchers that tests make for themselves: this one is there in every test,
    // for the sleep function of quickTimings to consult.
    NoticeWatcher m_painting;

    AppContext &app() { return *m_context; }
    QString dir() const { return m_dir->path() + u'/'; }
    QString database() const { return dir() + u"Tovaro.Mdb"_s; }
    // Counts only names that parse as a backup of the exit kind, so a copy of a damaged file is
    // not included. A folder that does not exist gives an empty list and thus 0.
    int exitBackups() const
    {
        const QStringList names = QDir(dir() + u"Backups"_s).entryList(QDir::Files);
        return int(std::count_if(names.cbegin(), names.cend(), [](const QString &name) {
            const std::optional<BackupName> parsed = parseBackupFileName(name);
            return parsed && parsed->kind == BackupKind::Exit;
        }));
    }

    // The sleep function keeps a pointer to this object and writes to m_events, so the timings
    // must not outlive the test object. It returns at once, which lets a start with pauses of 3000
    // and 1000 milliseconds run without waiting.
    StartupTimings quickTimings()
    {
        StartupTimings timings;
        timings.splashMilliseconds = 5000;
        // How long a check takes is the machine's: the notice of the work on
        // the file shows only where a test holds the work back.
        timings.startNoticeMilliseconds = 600000;
        timings.exitNoticeMilliseconds = 600000;
        // The thread blocks in a sleep: what the notice shows then must
        // already be painted on an exposed window.
        timings.sleep = [this](int ms) {
            QWidget *notice = visibleNotice();
            QString seen = u"(hidden)"_s;
            if (notice) {
                seen = notice->findChild<QLabel *>("lblPopUp")->text();
                // The label's text alone could be set but not yet drawn. The last painted entry
                // must end with that same text, and the window must be exposed, or the log line
                // gets a mark that makes the comparison fail.
                const bool painted = !m_painting.painted.isEmpty() && m_painting.painted.last().endsWith(u": " + seen);
                if (!painted || !notice->windowHandle() || !notice->windowHandle()->isExposed())
                    seen += u" (not on screen)"_s;
            }
            m_events << u"sleep %1: %2"_s.arg(ms).arg(seen);
        };
        return timings;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_context = std::make_unique<AppContext>();
        m_events.clear();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        // Only help goes into the event log. Message boxes are read from the dialogs object by
        // each test.
        m_dialogs->onAsked = [this](const Asked &asked) {
            if (asked.kind == Asked::Kind::Help)
                m_events << u"help"_s;
        };
        app().registry().reset();
        m_painting.painted.clear();
        // Installed on the application and not on a notice, because the notices do not exist yet.
        qApp->installEventFilter(&m_painting);
    }

    void cleanup()
    {
        qApp->removeEventFilter(&m_painting);
        // The list is a copy, so deleting widgets while going through it is allowed. Without this
        // a notice left by one test would be found by visibleNotice in the next.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"frmPopUp"_s)
                delete w;
        // The database must be closed before init replaces the temporary folder, since that
        // removes the folder with the file in it.
        app().setDatabase(nullptr);
        m_dialogs.reset();
    }

    void firstLaunchCreatesSeedsAndOpens()
    {
        NoticeWatcher watcher;
        qApp->installEventFilter(&watcher);
        Lifecycle lifecycle(app(), quickTimings());
        QVERIFY(lifecycle.start(m_dir->path()));
        qApp->removeEventFilter(&watcher);

        QVERIFY(!watcher.shown.isEmpty());
        const NoticeShown busy = watcher.shown.first();
        QCOMPARE(busy.title, u"Busy - Please Wait"_s);
        QCOMPARE(busy.text, u"Creating New Database\nDO NOT INTERRUPT!"_s);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The place is computed in twips and turned back into pixels, by the same steps in the
        // same order, so that rounding cannot make a difference. There is no current window yet,
        // hence the empty second argument.
        QCOMPARE(busy.pos,
                 screen.topLeft() + TwipsToPixels(NoticePosition(PixelsToTwips(screen.size()), std::nullopt)));

        // The success text stays up for the first pause, the notice is gone for the second, and
        // help comes last.
        QCOMPARE(m_events,
                 QStringList({u"sleep 3000: Database Creation Successful"_s, u"sleep 1000: (hidden)"_s, u"help"_s}));
        QTRY_VERIFY(!visibleNotice());

        QVERIFY(lifecycle.mainWindow()->isVisible());
        QVERIFY(lifecycle.introWindow()->isVisible());
        QVERIFY(lifecycle.introWindow()->hasPicture());
        QCOMPARE(app().settings(), (Settings{true, true, 72}));
        QVERIFY(app().database());
        QCOMPARE(app().database()->scalar("SELECT count(*) FROM Person").toInt(), 1);
        QCOMPARE(app().paths().AppDir, dir());
        QCOMPARE(app().paths().PictureDir, dir() + u"BMP/"_s);
        QVERIFY(m_dialogs->boxes().isEmpty());

        lifecycle.exit();
        QVERIFY(!app().database());
        // The lock file is gone and the exit has left one backup. An exact list also rules out
        // journals and temporary copies.
        QCOMPARE(filesIn(dir()), QStringList({"Backups", "Tovaro.Mdb"}));
        QCOMPARE(exitBackups(), 1);
        // Opened by a connection of its own after exit has closed the program's, so the seeded
        // rows are read from the file itself.
        Database reopened(database());
        QCOMPARE(reopened.scalar("SELECT count(*) FROM Item").toInt(), 5);
    }

    void existingDatabaseOpensWithoutNotice_data()
    {
        // clang-format off
        QTest::addColumn<QString>("version");
        QTest::newRow("current version") << "1.7";
        QTest::newRow("a version this program does not know") << "2.0";
        // clang-format on
    }
    void existingDatabaseOpensWithoutNotice()
    {
        QFETCH(QString, version);
        CreateDatabaseSchema(database());
        SeedStarterRecords(database());
        {
            // The braces close this connection before the bytes are read, so that the comparison
            // starts from a file nobody has open.
            Database db(database());
            storeSettings(db, Settings{false, false, 12});
            db.execute("UPDATE Initialization SET Version = ?1", {version});
        }
        const QByteArray before = readAll(database());
        NoticeWatcher watcher;
        qApp->installEventFilter(&watcher);
        Lifecycle lifecycle(app(), quickTimings());
        QVERIFY(lifecycle.start(m_dir->path()));
        qApp->removeEventFilter(&watcher);
        QVERIFY(watcher.shown.isEmpty());
        QVERIFY(m_events.isEmpty());
        QCOMPARE(app().settings(), (Settings{false, false, 12}));
        // Equal bytes mean that opening a healthy file writes nothing to it, even when its version
        // is unknown.
        QCOMPARE(readAll(database()), before);
        // While the program runs the lock file lies beside the database. After exit it is gone and
        // the folder of backups has come.
        QCOMPARE(filesIn(dir()), (QStringList{u"Tovaro.Lock"_s, u"Tovaro.Mdb"_s}));
        lifecycle.exit();
        QCOMPARE(filesIn(dir()), QStringList({"Backups", "Tovaro.Mdb"}));
    }

    void oldFileIsUpgradedInOneNotice()
    {
        fixture::writeOldDatabase(database(), fixture::OldLayout::V13);
        NoticeWatcher watcher;
        qApp->installEventFilter(&watcher);
        Lifecycle lifecycle(app(), quickTimings());
        QVERIFY(lifecycle.start(m_dir->path()));
        qApp->removeEventFilter(&watcher);

        // One window carries all the texts: four steps with a success text after each make eight
        // painted entries but a single appearance.
        QCOMPARE(watcher.shown.size(), 1);
        const QString busy = u"Busy - Please Wait: "_s;
        const QString wait = u"\nDO NOT INTERRUPT!"_s;
        const QString done = busy + u"Database Update Successful"_s;
        QCOMPARE(watcher.painted, QStringList({busy + u"Updating Database 1.3 to 1.4"_s + wait, done,
                                               busy + u"Updating Database 1.4 to 1.5"_s + wait, done,
                                               busy + u"Updating Database 1.5 to 1.6"_s + wait, done,
                                               busy + u"Updating Database 1.6 to 1.7"_s + wait, done}));
        // The last success text is still up when start returns, and goes away once the event loop
        // runs. No pause was logged, so the upgrade does not hold up the start.
        QVERIFY(visibleNotice());
        QTRY_VERIFY(!visibleNotice());

        QCOMPARE(app().settings(), (Settings{true, true, 72}));
        QCOMPARE(app().database()->scalar("SELECT Version FROM Initialization").toString(), u"1.7"_s);
        // The inner query fixes the order, because group_concat by itself promises none.
        QCOMPARE(app()
                     .database()
                     ->scalar("SELECT group_concat(RecordID) FROM (SELECT RecordID FROM Person ORDER BY RecordID)")
                     .toString(),
                 u"1,2,3,5"_s);
        QVERIFY(m_dialogs->boxes().isEmpty());
        QVERIFY(m_events.isEmpty());
        // This upgrade had to drop or cut nothing, so the copy made beforehand is not kept. The
        // next test has the opposite case.
        QVERIFY(!QFile::exists(dir() + u"Tovaro.Pre16.Bak"_s));
        lifecycle.exit();
        QCOMPARE(filesIn(dir()), QStringList({"Backups", "Tovaro.Mdb"}));
    }

    void upgradeThatChangedRowsTellsAndKeepsTheCopy()
    {
        // 1.3 deleted records without their links; and this relation cannot
        // become a parent relation within 50 characters.
        fixture::writeOldDatabase(database(), fixture::OldLayout::V13);
        // Persons 3 and 5 exist, so their link stays and only its text is cut. Items 8 and 9 do
        // not, so both item links are dropped, which gives the "2 links" of the message and the
        // count of 0 in the table.
        fixture::execWithoutRules(
            database(),
            u"INSERT INTO Person_Person (IDFrom, IDTo, Relation) VALUES (3, 5, '%1');"
            u"INSERT INTO Item_Item (IDFrom, IDTo, Relation) VALUES (1, 8, 'Part');"
            u"INSERT INTO Item_Item (IDFrom, IDTo, Relation) VALUES (9, 1, 'Part')"_s.arg(QString(45, u'7')));
        // Taken before the start, since the kept copy must hold the old layout with its faulty
        // links.
        const QStringList original = fixture::Contents(database());

        Lifecycle lifecycle(app(), quickTimings());
        QVERIFY(lifecycle.start(m_dir->path()));
        QCOMPARE(app().database()->scalar("SELECT Version FROM Initialization").toString(), u"1.7"_s);
        QCOMPARE(app().database()->scalar("SELECT count(*) FROM Item_Item").toInt(), 0);
        QCOMPARE(m_dialogs->boxes().size(), 1);
        const QString told = m_dialogs->boxes().first();
        QVERIFY2(told.contains(u"Item_Item: 2 links to records that no longer exist were removed."_s),
                 qPrintable(told));
        QVERIFY2(told.contains(u"Person_Person: 1 text of Relation longer than 50 characters was cut."_s),
                 qPrintable(told));
        QVERIFY2(told.contains(u"kept as Tovaro.Pre16.Bak"_s), qPrintable(told));
        lifecycle.exit();
        QCOMPARE(filesIn(dir()), QStringList({"Backups", "Tovaro.Mdb", "Tovaro.Pre16.Bak"}));
        QCOMPARE(fixture::Contents(dir() + u"Tovaro.Pre16.Bak"_s), original);
    }

    void failedUpgradeEndsStartAndKeepsTheCopy()
    {
        // Steps to 1.4 and 1.5 succeed; a rule of the file's own refuses
        // what the last one writes.
        fixture::writeOldDatabase(database(), fixture::OldLayout::V13);
        fixture::execWithoutRules(database(), u"CREATE TRIGGER Refuse BEFORE UPDATE ON Person_Person "
                                              u"BEGIN SELECT RAISE(ABORT, 'refused by a rule'); END"_s);
        const QStringList original = fixture::Contents(database());
        QTemporaryDir elsewhere;
        // The expected end state is made by running the two steps that succeed on a copy. It lies
        // in another folder so that the start does not come across it.
        const QString reference = elsewhere.filePath(u"Reference.Mdb"_s);
        QVERIFY(QFile::copy(database(), reference));
        {
            Database db(reference);
            Upgrade13To14(db);
            Upgrade14To15(db);
        }

        NoticeWatcher watcher;
        qApp->installEventFilter(&watcher);
        Lifecycle lifecycle(app(), quickTimings());
        QVERIFY(!lifecycle.start(m_dir->path()));
        qApp->removeEventFilter(&watcher);

        QCOMPARE(watcher.painted.last(), u"Busy - Please Wait: Updating Database 1.5 to 1.6\nDO NOT INTERRUPT!"_s);
        QVERIFY(!visibleNotice());
        QCOMPARE(m_dialogs->boxes().size(), 1);
        const QString message = m_dialogs->boxes().first();
        QVERIFY2(message.contains(u"refused by a rule"_s), qPrintable(message));
        QVERIFY2(message.contains(u"Tovaro.Pre16.Bak"_s), qPrintable(message));
        QCOMPARE(fixture::Contents(dir() + u"Tovaro.Pre16.Bak"_s), original);
        // Finished steps stay and the refused one leaves no trace: the database stands at 1.5,
        // while the kept copy still has the 1.3 contents.
        QCOMPARE(fixture::Contents(database()), fixture::Contents(reference));
    }

    void splashHidesOnlyWithoutWallpaper_data()
    {
        QTest::addColumn<bool>("wallpaper");
        QTest::newRow("wallpaper on: stays") << true;
        QTest::newRow("wallpaper off: hidden") << false;
    }
    void splashHidesOnlyWithoutWallpaper()
    {
        QFETCH(bool, wallpaper);
        CreateDatabaseSchema(database());
        SeedStarterRecords(database());
        {
            Database db(database());
            storeSettings(db, Settings{wallpaper, true, 72});
        }
        StartupTimings timings = quickTimings();
        // Short enough to run out within the test. The flag below is set after 100 milliseconds,
        // twice this time.
        timings.splashMilliseconds = 50;
        Lifecycle lifecycle(app(), timings);
        QVERIFY(lifecycle.start(m_dir->path()));
        QVERIFY(lifecycle.introWindow()->isVisible());
        // A timer started after the splash's, and longer, runs out after it.
        bool splashTimeUp = false;
        QTimer::singleShot(2 * timings.splashMilliseconds, [&splashTimeUp] { splashTimeUp = true; });
        QTRY_VERIFY(splashTimeUp);
        // With the wallpaper on the same window goes on as the backdrop, so the end of the splash
        // time must not hide it.
        QCOMPARE(lifecycle.introWindow()->isVisible(), wallpaper);
        lifecycle.exit();
    }

    void ownSplashPictureIsPreferred()
    {
        // An odd size of 12 by 8 is enough to tell this picture from the built-in one, without
        // comparing pixels.
        QImage own(12, 8, QImage::Format_RGB888);
        own.fill(Qt::red);
        QVERIFY(own.save(dir() + u"Tovaro.Bmp"_s, "BMP"));
        Lifecycle lifecycle(app(), quickTimings());
        QVERIFY(lifecycle.start(m_dir->path()));
        const QLabel *picture = lifecycle.introWindow()->findChild<QLabel *>("picIntro");
        QCOMPARE(picture->pixmap().size(), QSize(12, 8));
        lifecycle.exit();
        QVERIFY(QFile::exists(dir() + u"Tovaro.Bmp"_s));
    }

    void secondInstanceTouchesNothing()
    {
        CreateDatabaseSchema(database());
        SeedStarterRecords(database());
        const QByteArray before = readAll(database());
        // Held until the end of the test, as a running first program would hold it.
        InstanceLock first(dir());
        QVERIFY(first.tryLock());

        Lifecycle second(app(), quickTimings());
        QVERIFY(!second.start(m_dir->path()));
        QCOMPARE(m_dialogs->boxes().size(), 1);
        QVERIFY(m_dialogs->boxes().first().contains(u"already running"_s));
        // A refused start makes no main window and opens no database, so the bytes of the file
        // stay as they were.
        QVERIFY(!second.mainWindow());
        QVERIFY(!app().database());
        QCOMPARE(readAll(database()), before);
    }

    void secondStartWaitsForOneThatIsEnding()
    {
        CreateDatabaseSchema(database());
        SeedStarterRecords(database());
        // An optional, so that the callback can give up the lock in the middle of the second start
        // by resetting it.
        std::optional<InstanceLock> first(std::in_place, dir());
        QVERIFY(first->tryLock());
        // This mark is the difference from the test before: a holder that is ending is waited for,
        // while one that is running leads to a refusal.
        first->markExiting();
        NoticeWatcher watcher;
        // The first ends once the second has told the user that it waits.
        watcher.onShown = [&first] { first.reset(); };
        qApp->installEventFilter(&watcher);
        StartupTimings timings = quickTimings();
        // Zero brings the notice up without delay. The wait ends only through that notice, so with
        // the ten minutes of quickTimings the callback would not come in time.
        timings.startNoticeMilliseconds = 0;
        Lifecycle second(app(), timings);
        QVERIFY(second.start(m_dir->path()));
        qApp->removeEventFilter(&watcher);

        QVERIFY(!watcher.shown.isEmpty());
        QCOMPARE(watcher.shown.first().title, u"Busy - Please Wait"_s);
        QCOMPARE(watcher.shown.first().text, u"Waiting for Tovaro to Close\nDO NOT INTERRUPT!"_s);
        QVERIFY(!first);
        QVERIFY(second.mainWindow()->isVisible());
        QVERIFY(app().database());
        QVERIFY(m_dialogs->boxes().isEmpty());
        second.exit();
        QCOMPARE(filesIn(dir()), QStringList({"Backups", "Tovaro.Mdb"}));
    }

    // Another program holds the file, so that the check at start and the
    // compaction at exit wait for it; it lets go once the notice is up.
    void slowWorkOnTheFileShowsItsNotice()
    {
        CreateDatabaseSchema(database());
        SeedStarterRecords(database());
        Database holder(database());
        // An exclusive transaction keeps other connections from reading too, so even a check that
        // writes nothing has to wait.
        holder.exec("BEGIN EXCLUSIVE");
        NoticeWatcher watcher;
        watcher.onShown = [&holder] {
            // The callback runs for each notice, and COMMIT outside a transaction is an error,
            // hence the question first.
            if (holder.inTransaction())
                holder.exec("COMMIT");
        };
        qApp->installEventFilter(&watcher);
        StartupTimings timings = quickTimings();
        timings.startNoticeMilliseconds = 0;
        timings.exitNoticeMilliseconds = 0;
        Lifecycle lifecycle(app(), timings);
        QVERIFY(lifecycle.start(m_dir->path()));
        QCOMPARE(watcher.shown.size(), 1);
        QCOMPARE(watcher.shown.last().title, u"Busy - Please Wait"_s);
        QCOMPARE(watcher.shown.last().text, u"Checking Database\nDO NOT INTERRUPT!"_s);
        QVERIFY(!visibleNotice());
        QVERIFY(app().database());

        // Taken again for the exit. The list of notices is not cleared, so the compaction brings
        // its size to 2.
        holder.exec("BEGIN EXCLUSIVE");
        lifecycle.exit();
        qApp->removeEventFilter(&watcher);
        QCOMPARE(watcher.shown.size(), 2);
        QCOMPARE(watcher.shown.last().text, u"Compacting Database\nDO NOT INTERRUPT!"_s);
        QVERIFY(!visibleNotice());
        QVERIFY(m_dialogs->boxes().isEmpty());
        QCOMPARE(filesIn(dir()), QStringList({"Backups", "Tovaro.Mdb"}));
        QCOMPARE(exitBackups(), 1);
    }

    void busyNoticeClosesAlsoWhenTheWorkFails()
    {
        // Atomic, because the event filter sets it in the thread of the windows while the work
        // reads it in its own.
        std::atomic<bool> shown = false;
        NoticeWatcher watcher;
        watcher.onShown = [&shown] { shown = true; };
        qApp->installEventFilter(&watcher);
        try {
            runWithBusyNotice(app(), u"Checking Database"_s, 0, [&shown] {
                // Without the wait the work could fail before its notice is up, and the test would
                // prove nothing. At most 2000 times 5 milliseconds, ten seconds in all, pass
                // before it throws anyway.
                for (int i = 0; i < 2000 && !shown; ++i)
                    QThread::msleep(5);
                throw DbError(SQLITE_CORRUPT, SQLITE_CORRUPT, u"database disk image is malformed"_s);
            });
            QFAIL("nothing was thrown");
        } catch (const DbError &e) {
            // The error must reach the caller as the same type with its code intact, although it
            // was thrown inside the work.
            QCOMPARE(e.code(), SQLITE_CORRUPT);
        }
        qApp->removeEventFilter(&watcher);
        QVERIFY(shown);
        QVERIFY(!visibleNotice());
    }

    void notADatabaseIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("sqliteFile");
        QTest::newRow("empty file") << QByteArray() << false;
        // The content column is not used in this row: the file is made by the database engine and
        // is sound, but has none of the program's tables.
        QTest::newRow("another program's database") << QByteArray() << true;
    }
    void notADatabaseIsLeftAlone()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, sqliteFile);
        if (sqliteFile) {
            Database other(database(), Database::OpenMode::Create);
            other.exec("CREATE TABLE Recipes (Name TEXT); INSERT INTO Recipes VALUES ('Soup')");
        } else {
            QFile file(database());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const QByteArray before = readAll(database());

        Lifecycle lifecycle(app(), quickTimings());
        QVERIFY(!lifecycle.start(m_dir->path()));
        QCOMPARE(m_dialogs->boxes().size(), 1);
        QVERIFY(m_dialogs->boxes().first().contains(u"not a Tovaro database"_s));
        QCOMPARE(readAll(database()), before);
        // No copy was made, so a foreign or empty file is not taken for a damaged one that needs
        // repair.
        QVERIFY(!QFile::exists(dir() + u"Tovaro.Bak"_s));
    }

    void failedRepairKeepsBothFilesAndAFreshStartFollows()
    {
        QByteArray garbage;
        // The bytes run 3, 10, 17 and so on, wrapping at 256. They do not begin with the header of
        // an SQLite file, so the engine refuses the file as a whole and there is nothing to
        // repair.
        for (int i = 0; i < 8192; ++i)
            garbage.append(char(i * 7 + 3));
        {
            QFile file(database());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        Lifecycle lifecycle(app(), quickTimings());
        QVERIFY(!lifecycle.start(m_dir->path()));
        QCOMPARE(m_dialogs->boxes().size(), 1);
        QVERIFY(m_dialogs->boxes().first().contains(u"cannot be repaired"_s));
        // The original is untouched and the copy is equal to it, so a failed repair costs the user
        // nothing.
        QCOMPARE(readAll(database()), garbage);
        QCOMPARE(readAll(dir() + u"Tovaro.Bak"_s), garbage);
        const QString refused = m_dialogs->boxes().first();
        QVERIFY2(refused.contains(u"kept as Tovaro.Bak"_s), qPrintable(refused));
        QVERIFY2(refused.contains(u"Move Tovaro.Mdb elsewhere"_s), qPrintable(refused));
        // The engine's words come with its error number, as they always have.
        QVERIFY2(refused.contains(u"file is not a database (error 26)"_s), qPrintable(refused));
        lifecycle.exit();
        // The file is about to be renamed, so no connection may be left on it.
        app().setDatabase(nullptr);

        // The user moves Tovaro.Mdb away, as told: the copy of the damaged
        // file is not restored, so the next start makes a new database.
        QVERIFY(QFile::rename(database(), m_dir->filePath(u"Damaged.Mdb"_s)));
        m_dialogs->clear();
        Lifecycle next(app(), quickTimings());
        QVERIFY(next.start(m_dir->path()));
        QCOMPARE(app().database()->scalar("SELECT count(*) FROM Item").toInt(), 5);
        // The new start mentions the copy once. The third start below says nothing, because by
        // then a sound database lies beside it.
        QCOMPARE(m_dialogs->boxes().size(), 1);
        const QString told = m_dialogs->boxes().first();
        QVERIFY2(told.contains(u"Tovaro.Bak"_s) && told.contains(u"kept"_s), qPrintable(told));
        QCOMPARE(readAll(dir() + u"Tovaro.Bak"_s), garbage);

        // Kept at exit too, and left alone at the following start.
        next.exit();
        QCOMPARE(filesIn(dir()), QStringList({"Backups", "Damaged.Mdb", "Tovaro.Bak", "Tovaro.Mdb"}));
        QCOMPARE(readAll(dir() + u"Tovaro.Bak"_s), garbage);
        m_dialogs->clear();
        Lifecycle third(app(), quickTimings());
        QVERIFY(third.start(m_dir->path()));
        QVERIFY(m_dialogs->boxes().isEmpty());
        third.exit();
        QCOMPARE(readAll(dir() + u"Tovaro.Bak"_s), garbage);
    }

    void damagedFileIsCopiedAndRepaired_data()
    {
        QTest::addColumn<bool>("oldLayout");
        QTest::newRow("current layout") << false;
        // Repaired in its own layout, then upgraded.
        QTest::newRow("1.3 layout") << true;
    }
    void damagedFileIsCopiedAndRepaired()
    {
        QFETCH(bool, oldLayout);
        if (oldLayout) {
            fixture::writeOldDatabase(database(), fixture::OldLayout::V13);
            // 1.3 deleted records without their links.
            fixture::execWithoutRules(database(), "INSERT INTO Item (RecordID, Name) VALUES (2, 'Desk'), (3, 'Chair'),"
                                                  "(4, 'Shelf'), (5, 'Door');"
                                                  "INSERT INTO Item_Item (IDFrom, IDTo, Relation) VALUES (1, 9, '1')");
            Database db(database());
            // One transaction for 3000 rows spares a separate write to disk for each, and nothing
            // is kept without the commit.
            Transaction t(db);
            for (int i = 0; i < 3000; ++i)
                db.execute("INSERT INTO Person (FirstName, LastName, Description) VALUES (?1, ?2, ?3)",
                           {u"F%1"_s.arg(i), u"L%1"_s.arg(i), QString(200, u'x')});
            t.commit();
        } else {
            fixture::writeSampleDatabase(database());
        }
        // Taken while the file is still whole. It is the measure for what the repair may lose.
        fixture::Snapshot expected = fixture::takeSnapshot(database());
        // Spoil one page in the middle of the Person table.
        const QList<qint64> leaves = fixture::pagesOf(database(), u"Person"_s, u"leaf"_s);
        fixture::damagePage(database(), leaves.at(leaves.size() / 2));
        const QByteArray bytes = readAll(database());

        Lifecycle lifecycle(app(), quickTimings());
        QVERIFY(lifecycle.start(m_dir->path()));
        QCOMPARE(readAll(dir() + u"Tovaro.Bak"_s), bytes);
        const qint64 persons = app().database()->scalar("SELECT count(*) FROM Person").toLongLong();
        // The upper bound shows that the damage did cost rows, the lower one that most were saved.
        // The exact number depends on how many rows fit on the page.
        QVERIFY2(persons > 2000 && persons < 3001, qPrintable(QString::number(persons)));
        QCOMPARE(app().database()->scalar("SELECT count(*) FROM Item").toInt(), oldLayout ? 5 : 27);
        QCOMPARE(app().settings(), (Settings{true, true, qint16(oldLayout ? 72 : 32767)}));
        QCOMPARE(app().database()->scalar("SELECT Version FROM Initialization").toString(), u"1.7"_s);
        // Links of lost persons must be gone too, or they would point at nothing and be listed
        // here.
        QCOMPARE(app().database()->scalar("SELECT count(*) FROM pragma_foreign_key_check").toInt(), 0);
        QVERIFY(!needsUpgrade(*app().database()));
        if (!oldLayout) {
            // The persons of that page are lost, with their links; nothing else.
            const fixture::Snapshot repaired = fixture::takeSnapshot(database());
            // Which persons were on the spoiled page is not known beforehand, so the lost ones are
            // found by comparing. They are taken out of the expected data with their links, and
            // then the two must agree exactly, which rules out any other loss.
            QSet<qint64> lost;
            for (const qint64 id : expected[u"Person"_s].rows.keys())
                if (!repaired[u"Person"_s].rows.contains(id))
                    lost.insert(id);
            QVERIFY(!lost.isEmpty());
            fixture::removeRecords(expected, u"Person"_s, lost);
            QCOMPARE(fixture::differences(expected, repaired), QString());
        }

        // The next exit drops the copy and leaves the database uncompacted.
        const QByteArray repaired = readAll(database());
        lifecycle.exit();
        // The upgrade removed the link to a missing item, so its copy stays.
        QCOMPARE(filesIn(dir()), oldLayout ? QStringList({"Backups", "Tovaro.Mdb", "Tovaro.Pre16.Bak"})
                                           : QStringList({"Backups", "Tovaro.Mdb"}));
        QCOMPARE(readAll(database()), repaired);
        // The copy with what the repair could not read is kept among the backups.
        const QStringList kept = QDir(dir() + u"Backups"_s).entryList(QDir::Files);
        // A single file means that this exit made no ordinary backup beside the copy of the
        // damaged file.
        QCOMPARE(kept.size(), 1);
        QVERIFY2(kept.first().endsWith(u" Damaged.Mdb"_s), qPrintable(kept.first()));
        QCOMPARE(readAll(dir() + u"Backups/"_s + kept.first()), bytes);
    }

    void unwritableFolderIsNamedAsSuch_data()
    {
        // clang-format off
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause");
        QTest::newRow("read-only file system") << "read-only" << "Read-only file system";
        QTest::newRow("full disk") << "full" << "No space left on device";
        // clang-format on
    }
    void unwritableFolderIsNamedAsSuch()
    {
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        // 4 << 20 is 4 MiB, small enough to fill quickly.
        fixture::SmallFileSystem disk(4 << 20);
        // Making such a disk may not be possible on every machine, so the test is skipped with the
        // reason instead of failing.
        if (!disk.isMounted())
            QSKIP(qPrintable(u"A full or read-only disk cannot be made: %1"_s.arg(disk.whyNot())));
        const QString db = disk.filePath(u"Tovaro.Mdb"_s);
        // The database is written while the disk still has room. Only then is the disk made
        // read-only or full.
        CreateDatabaseSchema(db);
        SeedStarterRecords(db);
        const QByteArray before = readAll(db);
        if (fault == u"read-only"_s)
            QVERIFY(disk.setReadOnly(true));
        else
            disk.fill();

        Lifecycle lifecycle(app(), quickTimings());
        QVERIFY(!lifecycle.start(disk.path()));
        QCOMPARE(m_dialogs->boxes().size(), 1);
        const QString told = m_dialogs->boxes().first();
        QVERIFY2(told.contains(u"The folder %1 cannot be written: %2"_s.arg(
                     QDir::toNativeSeparators(QDir(disk.path()).absolutePath() + u'/'), cause)),
                 qPrintable(told));
        // The lock file cannot be made here, and that must not be taken for a lock held by another
        // program.
        QVERIFY2(!told.contains(u"already running"_s), qPrintable(told));
        QVERIFY(!app().database());
        QCOMPARE(readAll(db), before);
        QVERIFY(!QFile::exists(disk.filePath(u"Tovaro.Lock"_s)));
    }

    void rebuildThatLostNoRowSaysSo()
    {
        CreateDatabaseSchema(database());
        SeedStarterRecords(database());
        fixture::writeSampleDatabase(dir() + u"sample"_s, 3000);
        QFile::remove(database());
        QVERIFY(QFile::rename(dir() + u"sample"_s, database()));
        fixture::fillEveryColumn(database());
        const fixture::Rows rows = fixture::readRows(database());
        // The spoiled page belongs to the index on the last name. An index only repeats what the
        // table holds, so it can be built anew without losing a row.
        const QList<qint64> leaves = fixture::pagesOf(database(), u"Person_LastName"_s, u"leaf"_s);
        fixture::damagePage(database(), leaves.at(leaves.size() / 2));

        Lifecycle lifecycle(app(), quickTimings());
        QVERIFY(lifecycle.start(m_dir->path()));
        QCOMPARE(m_dialogs->boxes().size(), 1);
        const QString told = m_dialogs->boxes().first();
        QVERIFY2(told.contains(u"was damaged and has been rebuilt"_s), qPrintable(told));
        QVERIFY2(told.contains(u"No row was lost: all %1 rows could be read."_s.arg(fixture::countRows(database()))),
                 qPrintable(told));
        QVERIFY2(told.contains(u"kept as Tovaro.Bak"_s), qPrintable(told));
        lifecycle.exit();
        // Compared after the exit, so both the rebuild and the compaction must have kept every
        // row.
        QCOMPARE(fixture::readRows(database()), rows);
    }

    void failedExitCompactionIsReported()
    {
        fixture::SmallFileSystem disk(64 << 20);
        if (!disk.isMounted())
            QSKIP(qPrintable(u"A full disk cannot be made: %1"_s.arg(disk.whyNot())));
        const QString db = disk.filePath(u"Tovaro.Mdb"_s);
        fixture::writeSampleDatabase(db, 3000);
        fixture::fillEveryColumn(db);
        {
            Database open(db);
            // Removes persons 1, 4, 7 and so on. The space they leave inside the file is what a
            // compaction can win back, which the size check at the end relies on.
            open.exec("DELETE FROM Person WHERE RecordID % 3 = 1");
        }
        const fixture::Rows rows = fixture::readRows(db);

        Lifecycle lifecycle(app(), quickTimings());
        QVERIFY(lifecycle.start(disk.path()));
        QVERIFY(m_dialogs->boxes().isEmpty());
        // 64 << 10 leaves 64 KiB: too little for a compacted copy. The space is taken only after
        // the start, so that the start itself goes through.
        disk.fillLeaving(64 << 10);
        const QByteArray before = readAll(db);
        lifecycle.exit();
        QCOMPARE(m_dialogs->boxes().size(), 1);
        const QString told = m_dialogs->boxes().first();
        QVERIFY2(told.contains(u"has not been compacted: database or disk is full"_s), qPrintable(told));
        QVERIFY2(told.contains(u"Nothing has been lost"_s), qPrintable(told));
        QCOMPARE(readAll(db), before);
        // No partial copy, no lock and no folder of backups remain, only the database and the file
        // that fills the disk.
        QCOMPARE(filesIn(disk.path()), QStringList({"Tovaro.Mdb", "filler"}));

        // The next start works on the uncompacted file as usual.
        disk.makeRoom();
        m_dialogs->clear();
        Lifecycle next(app(), quickTimings());
        QVERIFY(next.start(disk.path()));
        QVERIFY(m_dialogs->boxes().isEmpty());
        next.exit();
        QVERIFY(m_dialogs->boxes().isEmpty());
        // A smaller file proves that the compaction was made up for at this exit, and the rows
        // show that nothing else changed.
        QVERIFY(QFileInfo(db).size() < before.size());
        QCOMPARE(fixture::readRows(db), rows);
    }

    void damagedDatabaseNeverReplacesASoundBackup_data()
    {
        // An exit cut short with the old order of steps: the whole file
        // renamed to Tovaro.Bak, its compacted copy half written, or only begun.
        QTest::addColumn<bool>("tablesWritten");
        QTest::newRow("half the compacted copy") << true;
        QTest::newRow("a compacted copy without tables yet") << false;
    }
    void damagedDatabaseNeverReplacesASoundBackup()
    {
        QFETCH(bool, tablesWritten);
        const QString bak = dir() + u"Tovaro.Bak"_s;
        fixture::writeSampleDatabase(bak, 3001);
        fixture::fillEveryColumn(bak);
        const fixture::Rows rows = fixture::readRows(bak);
        const QByteArray backupBytes = readAll(bak);
        {
            Database whole(bak, Database::OpenMode::ReadOnly);
            whole.vacuumInto(dir() + u"compacted"_s);
        }
        QByteArray half = readAll(dir() + u"compacted"_s);
        QFile::remove(dir() + u"compacted"_s);
        // Whole-number division rounds down to full pages of 4096 bytes: 1000000 bytes give
        // 500000, then 122 pages, then 499712 bytes. The cut thus falls between two pages, and the
        // start of the file still looks like a database.
        half.truncate(half.size() / 2 / 4096 * 4096);
        if (!tablesWritten) {
            Database empty(dir() + u"empty"_s, Database::OpenMode::Create);
            // A new database without any write is a file of zero bytes. Setting a value in the
            // header makes the engine write the first page, so the file is a valid database
            // without tables.
            empty.exec("PRAGMA user_version = 1");
            // Closed by hand, because the file is read and removed before the object's scope ends.
            empty.close();
            half = readAll(dir() + u"empty"_s);
            QFile::remove(dir() + u"empty"_s);
        }
        {
            QFile file(database());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(half);
        }

        Lifecycle lifecycle(app(), quickTimings());
        QVERIFY(lifecycle.start(m_dir->path()));
        QCOMPARE(m_dialogs->boxes().size(), 1);
        const QString told = m_dialogs->boxes().first();
        const QString folder = QDir::toNativeSeparators(dir());
        QVERIFY2(told.contains(u"Tovaro.Mdb in %1 was damaged"_s.arg(folder)), qPrintable(told));
        QVERIFY2(told.contains(u"Tovaro.Mdb has been replaced by a copy of Tovaro.Bak"_s), qPrintable(told));
        QVERIFY2(told.contains(u"holding %1 rows"_s.arg(fixture::countRows(bak))), qPrintable(told));
        QVERIFY2(told.contains(u"kept as Tovaro.Damaged.Bak"_s), qPrintable(told));
        QCOMPARE(app().database()->scalar("SELECT count(*) FROM Person").toLongLong(), 2998);
        // The backup is copied into place and not moved, so its bytes are unchanged, and the
        // broken file is kept under another name.
        QCOMPARE(readAll(bak), backupBytes);
        QCOMPARE(readAll(dir() + u"Tovaro.Damaged.Bak"_s), half);

        // The exit compacts as usual and keeps both copies.
        lifecycle.exit();
        QCOMPARE(filesIn(dir()), QStringList({"Backups", "Tovaro.Bak", "Tovaro.Damaged.Bak", "Tovaro.Mdb"}));
        QCOMPARE(fixture::readRows(database()), rows);
        QCOMPARE(readAll(bak), backupBytes);
        m_dialogs->clear();
        Lifecycle next(app(), quickTimings());
        QVERIFY(next.start(m_dir->path()));
        // The message comes once. Both copies still lie in the folder at this start, but the
        // database is sound and nothing is said.
        QVERIFY(m_dialogs->boxes().isEmpty());
        next.exit();
        QCOMPARE(fixture::readRows(database()), rows);
    }

    void copyOnAFullDiskLeavesNoPartialCopy_data()
    {
        // clang-format off
        QTest::addColumn<QString>("before");
        QTest::newRow("before a repair") << "repair";
        QTest::newRow("before an upgrade") << "upgrade";
        // clang-format on
    }
    void copyOnAFullDiskLeavesNoPartialCopy()
    {
        QFETCH(QString, before);
        fixture::SmallFileSystem disk(64 << 20);
        if (!disk.isMounted())
            QSKIP(qPrintable(u"A full disk cannot be made: %1"_s.arg(disk.whyNot())));
        const QString db = disk.filePath(u"Tovaro.Mdb"_s);
        if (before == u"repair"_s) {
            fixture::writeSampleDatabase(db, 1000);
            fixture::fillEveryColumn(db);
            const QList<qint64> leaves = fixture::pagesOf(db, u"Person"_s, u"leaf"_s);
            fixture::damagePage(db, leaves.at(leaves.size() / 2));
        } else {
            fixture::writeOldDatabase(db, fixture::OldLayout::V13);
            // The recursive query counts from 1 to 20000 and adds an item for each number, which
            // makes the old file large enough for the shortage of space to matter.
            fixture::execWithoutRules(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                          "WHERE i < 20000) INSERT INTO Item (Name) SELECT 'Item ' || i FROM n");
        }
        const QByteArray bytes = readAll(db);
        // Half the size of the file is left free, so a full copy of it must break off on the way.
        disk.fillLeaving(bytes.size() / 2);

        Lifecycle lifecycle(app(), quickTimings());
        QVERIFY(!lifecycle.start(disk.path()));
        QCOMPARE(m_dialogs->boxes().size(), 1);
        const QString told = m_dialogs->boxes().first();
        QVERIFY2(told.contains(u"space"_s) || told.contains(u"full"_s), qPrintable(told));
        QVERIFY2(told.contains(u"left as it is"_s), qPrintable(told));
        lifecycle.exit();
        app().setDatabase(nullptr);
        QCOMPARE(readAll(db), bytes);
        // What was written of the copy has been removed again. A partial copy left behind could be
        // mistaken for a backup at a later start.
        QCOMPARE(filesIn(disk.path()), QStringList({"Tovaro.Mdb", "filler"}));

        // With room again the same start gets through.
        disk.makeRoom();
        m_dialogs->clear();
        Lifecycle next(app(), quickTimings());
        // The messages are joined into the failure text, since a start that refuses gives its
        // reason only there.
        QVERIFY2(next.start(disk.path()), qPrintable(m_dialogs->boxes().join(u'\n')));
        next.exit();
    }

    // A write killed half-way leaves changed pages in the file and the old
    // ones in its journal. The start gives back the last committed state,
    // whole, upgraded where it is old, and the exit keeps it.
    void crashedWriteIsRolledBackAtStart_data()
    {
        QTest::addColumn<bool>("oldLayout");
        QTest::newRow("current layout") << false;
        QTest::newRow("1.3 layout") << true;
    }
    void crashedWriteIsRolledBackAtStart()
    {
        QFETCH(bool, oldLayout);
        // The interrupted write is made with the command-line shell, so the test cannot run
        // without it.
        if (!fixture::haveSqliteShell())
            QSKIP("needs the sqlite3 command-line shell");
        QTemporaryDir elsewhere;
        const QString reference = elsewhere.filePath(u"Reference.Mdb"_s);
        if (oldLayout)
            fixture::writeOldDatabase(database(), fixture::OldLayout::V13);
        else
            fixture::writeSampleDatabase(database(), 2000);
        // Copied before the crash. For an old file the copy is then upgraded in four steps, from
        // 1.3 to 1.7, because the start is expected to roll back first and upgrade afterwards.
        QVERIFY(QFile::copy(database(), reference));
        if (oldLayout) {
            Database db(reference);
            RecordingUpgrade observer;
            QCOMPARE(UpgradeDatabase(db, observer), 4);
        }
        const QByteArray committed = readAll(database());
        // For the old file, as an upgrade killed half-way: the layout changed
        // in part, and more written than the cache holds.
        QVERIFY(fixture::leaveHotJournal(database(),
                                         oldLayout ? u"ALTER TABLE Initialization ADD COLUMN Version TEXT;"
                                                     u"UPDATE Initialization SET Version = '1.4';"
                                                     u"DROP TABLE Person_Person;"
                                                     u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                                     u"WHERE i < 3000) INSERT INTO Person (FirstName, Description) "
                                                     u"SELECT 'Crash', printf('%.500c', 'x') FROM n"_s
                                                   : u"UPDATE Person SET Description = upper(Description)"_s));
        // Makes sure that the interrupted write did reach the file. If all of it had stayed in
        // memory there would be nothing to roll back.
        QVERIFY(readAll(database()) != committed);

        Lifecycle lifecycle(app(), quickTimings());
        QVERIFY(lifecycle.start(m_dir->path()));
        QVERIFY2(m_dialogs->boxes().isEmpty(), qPrintable(m_dialogs->boxes().join(u'\n')));
        // Contents are compared and not bytes, since an upgraded file need not have its pages in
        // the same order as the reference.
        QCOMPARE(fixture::differences(reference, database()), QString());
        lifecycle.exit();
        QCOMPARE(filesIn(dir()), QStringList({"Backups", "Tovaro.Mdb"}));
        QCOMPARE(fixture::differences(reference, database()), QString());
    }

    void successNoticeSitsBesideTheCurrentWindow()
    {
        QWidget window;
        window.move(TwipsToPixels(QPoint(2000, 1000)));
        window.show();
        // The factory hands out the test's own window, which is a local variable. The registry is
        // reset at the end, before that window is destroyed.
        app().registry().setWindowFactory([&window](const QString &, qint16) { return &window; });
        app().registry().OpenWindow(WindowRef{u"Person"_s, 0, QString()});
        // Set again after OpenWindow, so that the expected place holds even if opening has moved
        // the window.
        window.move(TwipsToPixels(QPoint(2000, 1000)));
        app().registry().setCurrentRecord(WindowRef{u"Person"_s, 0, QString()});

        PopUp *notice = PopUp::showNotice(app(), u"Record Updated Successfully"_s);
        // Becomes null when the notice is deleted, so waiting for that shows that the notice
        // closes and deletes itself without help. The plain pointer must not be used afterwards.
        QPointer<PopUp> guard(notice);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(notice->pos(),
                 screen.topLeft()
                     + TwipsToPixels(NoticePosition(PixelsToTwips(screen.size()), PixelsToTwips(window.pos()))));
        QCOMPARE(notice->message(), u"Record Updated Successfully"_s);
        QCOMPARE(notice->windowTitle(), u"PopUp"_s);
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
        app().registry().reset();
    }

    void noticeWithoutCurrentWindowIsCentred()
    {
        // A window was open and is gone.
        app().registry().setWindowFactory([](const QString &, qint16) { return new QWidget; });
        // The registry has known a window, but it is deleted at once. The notice must therefore
        // fall back on the place it takes when there is no window at all.
        delete app().registry().OpenWindow(WindowRef{u"Person"_s, 0, QString()});
        app().registry().setCurrentRecord(WindowRef{u"Person"_s, -1, QString()});
        QPointer<PopUp> notice = PopUp::showNotice(app(), u"Relation Successfully Established"_s);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(notice->pos(),
                 screen.topLeft() + TwipsToPixels(NoticePosition(PixelsToTwips(screen.size()), std::nullopt)));
        // Closed by hand, as this test is about the place and does not wait for the notice to end.
        notice->close();
        app().registry().reset();
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
