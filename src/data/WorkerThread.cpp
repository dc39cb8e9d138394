/*
 * Runs a function on a new thread while the calling thread keeps processing events, then joins
 * that thread and rethrows what the function threw. The worker sets the shared flag done as its
 * last change, and the loop tests it between events.
 */
#include "data/WorkerThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>
#include <memory>

namespace tovaro {

void runOnWorkerThread(const std::function<void()> &work, int slowAfterMilliseconds,
                       const std::function<void()> &whenSlow)
{
    QAbstractEventDispatcher *const events = QAbstractEventDispatcher::instance();
    std::atomic<bool> done = false;
    std::exception_ptr thrown;
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
        done = true;
        // The loop may be asleep, waiting for events, when done is set; without this wake-up it
        // would sleep on until some other event came.
        if (events)
            events->wakeUp();
    }));
    QTimer slow;
    slow.setSingleShot(true);
    if (whenSlow && slowAfterMilliseconds >= 0) {
        QObject::connect(&slow, &QTimer::timeout, &slow, [&] {
            if (!done)
                whenSlow();
        });
        slow.start(slowAfterMilliseconds);
    }
    worker->start();
    // Not a QEventLoop: once the application has been told to quit, a new
    // one returns at once.
    while (events && !done)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    worker->wait();
    if (thrown)
        std::rethrow_exception(thrown);
}

} // namespace tovaro
