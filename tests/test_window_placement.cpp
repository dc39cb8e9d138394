/*
 * Checks the placement arithmetic for record and search windows using plain sizes and points, so
 * no window is created and a main without a GUI is enough. Each data row gives the inputs and the
 * top-left corner expected for them.
 */
#include "widgets/WindowPlacement.h"

#include <QTest>

using namespace tovaro;

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordWindows_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("expected");
        const QSize screen(19200, 14400);
        // Each slot moves 300 right and down from (1480, 0), so slot 10 gives 1480 + 3000 = 4480
        // and 3000.
        QTest::newRow("slot 0") << 0 << screen << QPoint(1480, 0);
        QTest::newRow("slot 1") << 1 << screen << QPoint(1780, 300);
        QTest::newRow("slot 10") << 10 << screen << QPoint(4480, 3000);
        // Right edge first: the window keeps moving down until it meets the bottom.
        QTest::newRow("both edges reached") << 55 << screen << QPoint(19200 - 3675, 14400 - 4035);
        // The axes are limited separately: x would be 7480 but stops at 2325, while y = 6000 is
        // still below its limit of 10365.
        QTest::newRow("right edge, still moving down") << 20 << QSize(6000, 14400) << QPoint(6000 - 3675, 6000);
        QTest::newRow("highest slot") << 32767 << screen << QPoint(19200 - 3675, 14400 - 4035);
        // The far edge wins over zero, so an oversized window gets the negative position (-675,
        // -1035).
        QTest::newRow("larger than the screen") << 0 << QSize(3000, 3000) << QPoint(3000 - 3675, 3000 - 4035);
    }
    void recordWindows()
    {
        QFETCH(int, slot);
        QFETCH(QSize, screen);
        QFETCH(QPoint, expected);
        QCOMPARE(RecordWindowPosition(slot, QSize(3675, 4035), screen), expected);
    }

    void searchWindows_data()
    {
        QTest::addColumn<QPoint>("record");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("beside its record") << QPoint(1480, 0) << QPoint(1780, 300);
        // The usual offset of 300 would give (18300, 13300), past the limits of 14200 and 10400.
        QTest::newRow("bottom-right corner") << QPoint(18000, 13000) << QPoint(19200 - 5000, 14400 - 4000);
    }
    void searchWindows()
    {
        QFETCH(QPoint, record);
        QFETCH(QPoint, expected);
        QCOMPARE(SearchWindowPosition(record, QSize(5000, 4000), QSize(19200, 14400)), expected);
    }
};

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "test_window_placement.moc"
