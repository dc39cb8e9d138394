/*
 * Checks the notice placement arithmetic and the twips-to-pixels conversion against tables of
 * fixed numbers. Qt Test calls each `_data` slot first to fill a table, then runs the slot of the
 * same name once per row. The names and types given to QFETCH must therefore match the columns
 * added in the `_data` slot. Positions and sizes are in twips, 15 to a pixel.
 */
#include "widgets/NoticePlacement.h"
#include "widgets/Twips.h"

#include <QTest>

using namespace tovaro;

class TestNoticePlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void position_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("hasWindow");
        QTest::addColumn<QPoint>("window");
        QTest::addColumn<QPoint>("expected");

        const QSize screen(19200, 14400);
        // With a window, the expected point is 430 left of it and 1300 below its top, then held
        // within the screen: 300 - 430 = -130 becomes 0.
        QTest::newRow("window at left 300") << screen << true << QPoint(300, 0) << QPoint(0, 1300);
        QTest::newRow("window at 2000, 1000") << screen << true << QPoint(2000, 1000) << QPoint(1570, 2300);
        QTest::newRow("left edge exactly 430") << screen << true << QPoint(430, 0) << QPoint(0, 1300);
        QTest::newRow("left edge 431") << screen << true << QPoint(431, 0) << QPoint(1, 1300);
        QTest::newRow("past the right edge") << screen << true << QPoint(19000, 0) << QPoint(19200 - 4455, 1300);
        // 13500 + 1300 = 14800 would start below the screen, so y stops at 14400 - 690 = 13710.
        QTest::newRow("past the bottom edge") << screen << true << QPoint(2000, 13500) << QPoint(1570, 14400 - 690);
        // Centring takes 1425 as the height, not the 690 used at the bottom edge. Integer division
        // drops the half: 14745 / 2 gives 7372.
        QTest::newRow("start-up, centred")
            << screen << false << QPoint() << QPoint((19200 - 4455) / 2, (14400 - 1425) / 2);
        QTest::newRow("start-up, odd sizes")
            << QSize(15361, 11521) << false << QPoint() << QPoint((15361 - 4455) / 2, (11521 - 1425) / 2);
    }
    void position()
    {
        QFETCH(QSize, screen);
        QFETCH(bool, hasWindow);
        QFETCH(QPoint, window);
        QFETCH(QPoint, expected);
        // An empty optional selects centring, so the QPoint() in the start-up rows is never passed
        // on.
        const std::optional<QPoint> anchor = hasWindow ? std::optional<QPoint>(window) : std::nullopt;
        QCOMPARE(NoticePosition(screen, anchor), expected);
    }

    // The edges hold the whole notice, the frame the window manager draws
    // around it included.
    void framedNoticeStaysOnScreen_data()
    {
        QTest::addColumn<QPoint>("window");
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<QPoint>("expected");
        // The frame adds 15 on each side and 315 in height, making 4485 by 1005.
        const QSize framed(4455 + 2 * 15, 690 + 20 * 15 + 15);
        QTest::newRow("bottom-right corner")
            << QPoint(19000, 14000) << framed << QPoint(19200 - framed.width(), 14400 - framed.height());
        QTest::newRow("right edge only") << QPoint(19000, 0) << framed << QPoint(19200 - framed.width(), 1300);
        QTest::newRow("inside, the frame changes nothing") << QPoint(2000, 1000) << framed << QPoint(1570, 2300);
        QTest::newRow("no frame") << QPoint(19000, 14000) << NoticeSize << QPoint(19200 - 4455, 14400 - 690);
    }
    void framedNoticeStaysOnScreen()
    {
        QFETCH(QPoint, window);
        QFETCH(QSize, outer);
        QFETCH(QPoint, expected);
        const QSize screen(19200, 14400);
        const QPoint at = NoticePosition(screen, window, outer);
        QCOMPARE(at, expected);
        // The intersection equals the notice's own rectangle only when no part lies off screen.
        QVERIFY(QRect(at, outer).intersected(QRect(QPoint(0, 0), screen)) == QRect(at, outer));
    }

    void twipsConversion_data()
    {
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("pixels");
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("one pixel") << 15 << 1;
        // 22 / 15 is about 1.47 and 23 / 15 about 1.53, so these two rows straddle the rounding
        // point.
        QTest::newRow("rounds down below half") << 22 << 1;
        QTest::newRow("rounds up from half") << 23 << 2;
        QTest::newRow("main window width") << 1425 << 95;
        QTest::newRow("negative") << -300 << -20;
    }
    void twipsConversion()
    {
        QFETCH(int, twips);
        QFETCH(int, pixels);
        QCOMPARE(TwipsToPixels(twips), pixels);
    }
};

// The guiless main creates a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestNoticePlacement)
#include "test_notice_placement.moc"
