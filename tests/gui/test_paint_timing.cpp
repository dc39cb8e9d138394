/*
 * Checks that logWhenPainted writes its line only after the marked widget has painted, and nothing
 * while its logging category is not switched on. A message handler stores each timing line with
 * the paint count at that moment, which proves the order of the two.
 */
#include "widgets/PaintTiming.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

using namespace tovaro;

namespace {

// Never reset between tests, so each compares it with a value taken beforehand.
int s_paints = 0;

struct Logged
{
    QString text;
    int paintsBefore;
};
QList<Logged> s_logged;

// Messages of other categories are not kept, so they cannot upset the counts.
void keepTiming(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (QByteArrayView(context.category) == "tovaro.timing")
        s_logged << Logged{text, s_paints};
}

class CountedPaints : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { ++s_paints; }
};

} // namespace

class PaintTimingTest : public QObject
{
    Q_OBJECT

    QtMessageHandler m_previous = nullptr;

private Q_SLOTS:
    void init()
    {
        s_logged.clear();
        m_previous = qInstallMessageHandler(&keepTiming);
    }
    void cleanup()
    {
        qInstallMessageHandler(m_previous);
        // Clears the rule that a test may have set, so the next one starts without it.
        QLoggingCategory::setFilterRules(QString());
    }

    // The line comes once the widget marked has been painted, in the fixed form.
    void logsAfterThePaint()
    {
        QLoggingCategory::setFilterRules(u"tovaro.timing.info=true"_s);
        QWidget window;
        auto *box = new CountedPaints(&window);
        box->setGeometry(10, 10, 50, 20);
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Waits out the first paint, so it is not taken for the one being timed.
        QTRY_VERIFY(s_paints > 0);
        const int before = s_paints;
        logWhenPainted(box, u"lookup"_s, u"Item.txtCost"_s, TimingClock::now(), box);
        QTRY_COMPARE(s_logged.size(), 1);
        QVERIFY2(s_logged.first().paintsBefore > before, "logged before the box was painted");
        static const QRegularExpression form(u"^lookup Item\\.txtCost \\d+\\.\\d\\d ms$"_s);
        QVERIFY2(form.match(s_logged.first().text).hasMatch(), qPrintable(s_logged.first().text));
        // Leaves time for an unwanted second line to turn up.
        QTest::qWait(50);
        QCOMPARE(s_logged.size(), 1);
    }

    void silentWhenOff()
    {
        QWidget window;
        auto *box = new CountedPaints(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int before = s_paints;
        logWhenPainted(&window, u"list"_s, u"Person"_s, TimingClock::now(), box);
        // Asks for a paint, so the silence cannot come from nothing having been painted.
        window.update();
        QTRY_VERIFY(s_paints > before);
        QTest::qWait(50);
        QVERIFY(s_logged.isEmpty());
    }
};

QTEST_MAIN(PaintTimingTest)
#include "test_paint_timing.moc"
