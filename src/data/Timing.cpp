/*
 * Writes durations to the timing log, from a start time given to logTiming or one kept by a
 * TimedScope, whose destructor calls it.
 */
#include "data/Timing.h"

#include "data/Logging.h"

namespace tovaro {

using namespace Qt::StringLiterals;

bool timingEnabled()
{
    return lcTiming().isInfoEnabled();
}

void logTiming(const QString &operation, const QString &subject, TimingClock::time_point started)
{
    if (!timingEnabled())
        return;
    const std::chrono::duration<double, std::milli> elapsed = TimingClock::now() - started;
    // noquote keeps Qt from putting quotation marks round the string, which would break the fixed
    // form.
    qCInfo(lcTiming).noquote() << u"%1 %2 %3 ms"_s.arg(operation, subject).arg(elapsed.count(), 0, 'f', 2);
}

TimedScope::TimedScope(QString operation, QString subject)
    : m_operation(std::move(operation))
    , m_subject(std::move(subject))
    , m_started(TimingClock::now())
{
}

TimedScope::~TimedScope()
{
    logTiming(m_operation, m_subject, m_started);
}

} // namespace tovaro
