/*
 * Clicks, hides and restores the backdrop window behind m_shell->intro() and checks the question
 * asked, the setting in memory and how often the window was lowered. Qt Test calls init() and
 * cleanup() around every data row, so each row gets a new fixture. An answer has to be set before
 * the click that uses it, and a LowerCounter has to exist before the action it measures.
 */
#include "ShellFixture.h"

#include "app/MainWindow.h"
#include "app/Wallpaper.h"

#include <QLabel>
#include <QTest>

using namespace tovaro;

Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// findChild searches all descendants and returns null when no QLabel has this object name, so a
// renamed label only shows up at the click.
QLabel *label(QWidget *window, const char *name)
{
    return window->findChild<QLabel *>(QLatin1String(name));
}

} // namespace

class TestWallpaper : public QObject

{
    Q_OBJECT

private:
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
        // NoButton just fills the column: with answered false it is never passed on, and the
        // backdrop must stay.
        QTest::newRow("Enter: the default answer") << false << QMessageBox::NoButton << true;
    }
    void backdropClickAsks()
    {
        QFETCH(bool, answered);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, staysOn);
        if (answered)
            MessageBox::setNextAnswer(answer);
        LowerCounter lowered(m_shell->intro());
        QTest::mouseClick(label(m_shell->intro(), "picIntro"), Qt::LeftButton, {}, QPoint(300, 200));

        QCOMPARE(MessageBox::asked(), QStringList{QStringLiteral("Remove Wallpaper?")});
        QCOMPARE(App().Config.Wallpaper, staysOn);
        QCOMPARE(m_shell->intro()->isVisible(), staysOn);
        QCOMPARE(lowered.count, 1);
        // Only in memory: the next start reads the stored setting again.
        QVERIFY(m_shell->storedSettings().Wallpaper);
    }

    void backdropIgnoresOtherButtons()
    {
        QTest::mouseClick(label(m_shell->intro(), "picIntro"), Qt::RightButton);
        QVERIFY(MessageBox::asked().isEmpty());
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
        // Visibility is set before the counter exists, so only SendWallpaperBack() can contribute
        // to the expected single lowering.
        m_shell->intro()->setVisible(visible);
        LowerCounter lowered(m_shell->intro());
        SendWallpaperBack();
        QCOMPARE(lowered.count, 1);
        QCOMPARE(m_shell->intro()->isVisible(), visible);
    }
    void restoringTheMainWindowPutsTheBackdropBehind()
    {
        MainWindow main;
        main.show();
        main.showMinimized();
        QVERIFY(!m_shell->intro()->isVisible());
        // Counting starts while minimized, which leaves out the first show; restoring may lower
        // the backdrop more than once.
        LowerCounter lowered(m_shell->intro());
        main.showNormal();
        QVERIFY(m_shell->intro()->isVisible());
        QVERIFY(lowered.count > 0);
    }
};

QTEST_MAIN(TestWallpaper)
#include "test_wallpaper.moc"
