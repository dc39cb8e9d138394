/*
 * Ties the notice to the scope of the call that runs the work, so one guard closes it on return
 * and on an exception alike.
 */
#include "widgets/BusyWork.h"

#include "data/WorkerThread.h"
#include "widgets/PopUp.h"

#include <QPointer>
#include <QScopeGuard>

namespace tovaro {

void runWithBusyNotice(const AppContext &context, const QString &firstLine, int noticeAfterMilliseconds,
                       const std::function<void()> &work)
{
    // Still null when work ends before the delay, and null again if the notice is destroyed early.
    QPointer<PopUp> notice;
    const auto closeNotice = qScopeGuard([&notice] {
        if (notice)
            notice->close();
    });
    runOnWorkerThread(work, noticeAfterMilliseconds,
                      [&] { notice = PopUp::showBusy(context, firstLine, PopUp::Paint::WithEventLoop); });
}

} // namespace tovaro
