/*
 * Drives the backdrop window and the about box that switches it on and off, using real mouse
 * clicks on a shell built anew for each test. Three things are compared after a click: the
 * Wallpaper setting in memory, the visibility of the intro window and the stored setting, which a
 * click must leave alone. LowerCounter counts how often the intro window is sent behind the
 * others, from the moment the counter is created. The last test works without the shell and starts
 * the program twice on one directory to show that the stored setting wins again.
 */
#include "ShellFixture.h"

#include "app/AboutBox.h"
#include "app/Lifecycle.h"
#include "app/MainWindow.h"
#include "widgets/Twips.h"
#include "widgets/Wallpaper.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace tovaro;

// Lets the test table carry the button type as a column, since its values pass through QVariant.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// Finds a label by its object name and gives null if there is none. The callers use the result
// unchecked, so renaming a label in a window means changing the name here too.
QLabel *label(QWidget *window, const char *name)
{
    return window->findChild<QLabel *>(QLatin1String(name));
}

} // namespace

class TestWallpaper : public QObject

{
    Q_OBJECT

private:
    // Normally filled by init() and emptied by cleanup(). A test may empty it earlier, because
    // resetting an empty pointer does nothing.
    std::unique_ptr<ShellFixture> m_shell;

private Q_SLOTS:
    void init() { m_shell = std::make_unique<ShellFixture>(); }
    void cleanup() { m_shell.reset(); }

    void backdropClickAsks_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("staysOn");
        QTest::newRow("No") << true << QMessageBox::No << true;
        QTest::newRow("Yes") << true << QMessageBox::Yes << false;
        QTest::newRow("Enter: the default answer") << false << QMessageBox::NoButton << true;
    }
    // Only Yes switches the backdrop off. In the Enter row NoButton is passed on, so that the
    // question falls back to its default button, which is No, and the backdrop stays.
    void backdropClickAsks()
    {
        QFETCH(bool, answered);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, staysOn);
        m_shell->dialogs.answer(answered ? answer : QMessageBox::NoButton);
        // Created just before the click, so that lowering done while the shell was built does not
        // count. Exactly one is expected whatever the answer, even when the window is then hidden.
        LowerCounter lowered(m_shell->intro());
        QTest::mouseClick(label(m_shell->intro(), "picIntro"), Qt::LeftButton, {}, QPoint(300, 200));

        QCOMPARE(m_shell->dialogs.boxes(), QStringList{u"Remove Wallpaper?"_s});
        QCOMPARE(m_shell->dialogs.asked().first().defaultButton, QMessageBox::No);
        QCOMPARE(m_shell->app().settings().Wallpaper, staysOn);
        QCOMPARE(m_shell->intro()->isVisible(), staysOn);
        QCOMPARE(lowered.count, 1);
        // Only in memory: the next start reads the stored setting again.
        QVERIFY(m_shell->storedSettings().Wallpaper);
    }

    void backdropIgnoresOtherButtons()
    {
        QTest::mouseClick(label(m_shell->intro(), "picIntro"), Qt::RightButton);
        QVERIFY(m_shell->dialogs.boxes().isEmpty());
        QVERIFY(m_shell->intro()->isVisible());
    }

    void sendWallpaperBackAlsoWhenHidden_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden") << false;
    }
    void sendWallpaperBackAlsoWhenHidden()
    {
        QFETCH(bool, visible);
        m_shell->intro()->setVisible(visible);
        LowerCounter lowered(m_shell->intro());
        // Lowering must not have the side effect of showing a hidden window, so the visibility is
        // compared again afterwards.
        SendWallpaperBack(m_shell->app());
        QCOMPARE(lowered.count, 1);
        QCOMPARE(m_shell->intro()->isVisible(), visible);
    }

    void aboutBoxOpens_data()
    {
        // clang-format off
        QTest::addColumn<bool>("wallpaper");
        QTest::addColumn<QString>("wallpaperText");
        QTest::newRow("wallpaper on") << true << u"Remove wallpaper here ------>"_s;
        QTest::newRow("wallpaper off") << false << u"Click here for wallpaper --------->"_s;
        // clang-format on
    }
    void aboutBoxOpens()
    {
        QFETCH(bool, wallpaper);
        QFETCH(QString, wallpaperText);
        // Set before the box is built, because the box picks its wallpaper text from this setting.
        m_shell->app().settings().Wallpaper = wallpaper;
        LowerCounter lowered(m_shell->intro());
        AboutBox box(m_shell->app());
        box.show();

        QCOMPARE(box.windowTitle(), u"About Tovaro"_s);
        QCOMPARE(label(&box, "lblProgramName")->text(), u"Tovaro 32  Version 1.6"_s);
        QCOMPARE(label(&box, "lblWallPaper")->text(), wallpaperText);
        QVERIFY(!label(&box, "lblWarning")->text().isEmpty());
        QVERIFY(!label(&box, "pciIcon")->pixmap().isNull());
        QVERIFY(!label(&box, "picTovaro")->pixmap().isNull());
        QCOMPARE(box.findChild<QPushButton *>(u"cmdOK"_s)->text(), u"&OK"_s);
        QCOMPARE(box.size(), TwipsToPixels(QSize(5475, 4665)));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The box is centred from left to right, but only a third of the free height lies above
        // it. On a screen 900 pixels high, a box of 300 leaves 600 free and starts 200 from the
        // top. The divisions are whole-number ones and have to round as the box does.
        QCOMPARE(box.pos(),
                 screen.topLeft() + QPoint((screen.width() - box.width()) / 2, (screen.height() - box.height()) / 3));
        // Showing it resizes it, which sends the backdrop behind it.
        QVERIFY(lowered.count > 0);
    }

    void aboutBoxPrefersTheStartDirectorysPicture()
    {
        // The unusual size of 10 by 6 identifies the picture, so its content need not be compared.
        // The box is never shown here, which means that the picture is already loaded in the
        // constructor.
        QImage own(10, 6, QImage::Format_RGB888);
        own.fill(Qt::blue);
        QVERIFY(own.save(m_shell->file(u"Tovaro.Bmp"_s), "BMP"));
        AboutBox box(m_shell->app());
        QCOMPARE(label(&box, "picTovaro")->pixmap().size(), QSize(10, 6));
    }

    void aboutBoxPictureToggles()
    {
        AboutBox box(m_shell->app());
        box.show();
        QLabel *picture = label(&box, "picTovaro");

        // The first click switches the backdrop off and leaves the box open with its new text. The
        // second switches it on again and closes the box. Neither asks, unlike a click on the
        // backdrop itself.
        QTest::mouseClick(picture, Qt::LeftButton);
        QVERIFY(!m_shell->app().settings().Wallpaper);
        QVERIFY(!m_shell->intro()->isVisible());
        QCOMPARE(label(&box, "lblWallPaper")->text(), AboutBox::WallpaperOffText);
        QVERIFY(box.isVisible());

        // Starts counting only after the first click, so the lowering has to come from switching
        // the backdrop on.
        LowerCounter lowered(m_shell->intro());
        QTest::mouseClick(picture, Qt::LeftButton);
        QVERIFY(m_shell->app().settings().Wallpaper);
        QVERIFY(!box.isVisible());
        QVERIFY(m_shell->intro()->isVisible());
        QVERIFY(lowered.count > 0);
        QVERIFY(m_shell->dialogs.boxes().isEmpty());
        QVERIFY(m_shell->storedSettings().Wallpaper);
    }

    void aboutBoxOkCloses()
    {
        AboutBox box(m_shell->app());
        box.show();
        QTest::mouseClick(box.findChild<QPushButton *>(u"cmdOK"_s), Qt::LeftButton);
        QVERIFY(!box.isVisible());
        // Closing with OK is no choice about the wallpaper, so the setting and the backdrop stay
        // as they were.
        QVERIFY(m_shell->app().settings().Wallpaper);
        QVERIFY(m_shell->intro()->isVisible());
    }

    void aboutBoxOpensWithAnUnreadablePicture()
    {
        // The picture that ships with the program is the last resort; a
        // start directory whose Tovaro.Bmp is no picture must not stop the box.
        QFile broken(m_shell->file(u"Tovaro.Bmp"_s));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        // Closing writes the buffered bytes to disk, so the box finds a file with content that is
        // no picture, not an empty one.
        broken.close();
        AboutBox box(m_shell->app());
        box.show();
        QVERIFY(box.isVisible());
        QVERIFY(!label(&box, "picTovaro")->pixmap().isNull());
    }

    void restoringTheMainWindowPutsTheBackdropBehind()
    {
        MainWindow main(m_shell->app());
        main.show();
        main.showMinimized();
        // Minimizing the main window takes the backdrop away with it. Restoring must bring it back
        // and also lower it, or it could cover the main window.
        QVERIFY(!m_shell->intro()->isVisible());
        LowerCounter lowered(m_shell->intro());
        main.showNormal();
        QVERIFY(m_shell->intro()->isVisible());
        QVERIFY(lowered.count > 0);
    }

    // What a click switched off comes back at the next start.
    void restartBringsTheStoredSettingBack()
    {
        // This test runs contexts of its own, so the shell from init() is taken down before they
        // start.
        m_shell.reset();
        QTemporaryDir dir;
        const QString database = dir.filePath(u"Tovaro.Mdb"_s);
        // The tables have to exist before the starter records can be put into them.
        CreateDatabaseSchema(database);
        SeedStarterRecords(database);
        {
            // The scope ends the first run completely before the second opens the same directory.
            // Within it the box is declared last and so is destroyed first, while the context it
            // refers to still exists.
            AppContext first;
            Lifecycle run(first);
            QVERIFY(run.start(dir.path()));
            QVERIFY(first.settings().Wallpaper);
            AboutBox box(first);
            box.show();
            QTest::mouseClick(label(&box, "picTovaro"), Qt::LeftButton);
            QVERIFY(!first.settings().Wallpaper);
            QVERIFY(!run.introWindow()->isVisible());
            run.exit();
        }
        AppContext second;
        Lifecycle run(second);
        QVERIFY(run.start(dir.path()));
        // Still on, although the first run ended with the setting off in memory: exit() did not
        // store what the click had changed.
        QVERIFY(second.settings().Wallpaper);
        QVERIFY(run.introWindow()->isVisible());
        run.exit();
    }
};

QTEST_MAIN(TestWallpaper)
#include "test_wallpaper.moc"
