/*
 * Checks that runOnWorkerThread runs its callable on another thread while the calling thread goes
 * on handling events, and returns only when the work is over. The work blocks on an atomic flag
 * that only the calling thread's events can set, so a call that stopped those events would fail
 * the test. Locals are captured by reference and checked after the call returns.
 */
#include "data/DbError.h"
#include "data/WorkerThread.h"

#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

// The work waits for what only this thread's event loop can bring about;
// should it never come, the work gives up and the test fails on the flag.
void WaitFor(const std::atomic<bool> &flag)
{
    // 2000 rounds of 5 ms end the wait after about ten seconds.
    for (int i = 0; i < 2000 && !flag; ++i)
        QThread::msleep(5);
}

} // namespace

class TestWorkerThread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void workRunsElsewhereWhileEventsGoOn_data()
    {
        QTest::addColumn<bool>("toldToQuit");
        QTest::newRow("while the program runs") << false;
        // The exit works on the file after the main window has been closed.
        QTest::newRow("after the application was told to quit") << true;
    }
    void workRunsElsewhereWhileEventsGoOn()
    {
        QFETCH(bool, toldToQuit);
        // Comes before the work starts, so the timer below must still fire in a thread already
        // told to quit.
        if (toldToQuit)
            QCoreApplication::exit(0);
        std::atomic<bool> timerFired = false;
        // Cannot fire on this line: it needs the event handling that goes on inside
        // runOnWorkerThread.
        QTimer::singleShot(0, this, [&timerFired] { timerFired = true; });
        QThread *ranOn = nullptr;
        int result = 0;
        runOnWorkerThread([&] {
            ranOn = QThread::currentThread();
            WaitFor(timerFired);
            result = 42;
        });
        QVERIFY(timerFired);
        QVERIFY(ranOn && ranOn != QThread::currentThread());
        QCOMPARE(result, 42);
    }

    void slowWorkIsToldOnceWhileItRuns_data()
    {
        QTest::addColumn<int>("slowAfter");
        QTest::addColumn<bool>("waitsForIt");
        QTest::addColumn<int>("told");
        // With 0 the work holds on until the callback has run, so one call is certain. With 60000
        // it returns at once, long before the callback is due.
        QTest::newRow("slow work") << 0 << true << 1;
        QTest::newRow("work done long before") << 60000 << false << 0;
        QTest::newRow("no time given") << -1 << false << 0;
    }
    void slowWorkIsToldOnceWhileItRuns()
    {
        QFETCH(int, slowAfter);
        QFETCH(bool, waitsForIt);
        QFETCH(int, told);
        std::atomic<int> calls = 0;
        std::atomic<bool> workRan = false;
        std::atomic<bool> toldWhileRunning = false;
        runOnWorkerThread(
            [&] {
                workRan = true;
                if (waitsForIt)
                    WaitFor(toldWhileRunning);
            },
            slowAfter,
            [&] {
                ++calls;
                toldWhileRunning = true;
                // QVERIFY leaves only this lambda when it fails, so the flag is set first to
                // release the waiting work.
                QVERIFY(QThread::currentThread() == thread());
            });
        QVERIFY(workRan);
        QCOMPARE(calls.load(), told);
    }

    void whatWorkThrowsComesBack()
    {
        try {
            // The exception must cross threads with its type and all three values intact.
            runOnWorkerThread([] { throw DbError(5, 517, u"database is locked"_s); }, 0, [] {});
            QFAIL("nothing was thrown");
        } catch (const DbError &e) {
            QCOMPARE(e.code(), 5);
            QCOMPARE(e.extendedCode(), 517);
            QCOMPARE(e.message(), u"database is locked"_s);
        }
    }
};

QTEST_GUILESS_MAIN(TestWorkerThread)
#include "test_worker_thread.moc"
