#pragma once

#include <QString>

#include <chrono>

namespace tovaro {

// The timing log: one info line of tovaro.timing per operation a person
// waits for, in the fixed form
//   tovaro.timing: <operation> <subject> <milliseconds> ms
// where operation and subject are single words (a kind, a box's name, never
// a record's contents), so that bench/measure.sh can read it.
using TimingClock = std::chrono::steady_clock;

bool timingEnabled();
void logTiming(const QString &operation, const QString &subject, TimingClock::time_point started);

// Logs the time from its making to its end.
class TimedScope
{
public:
    TimedScope(QString operation, QString subject);
    ~TimedScope();
    TimedScope(const TimedScope &) = delete;
    TimedScope &operator=(const TimedScope &) = delete;

private:
    QString m_operation;
    QString m_subject;
    TimingClock::time_point m_started;
};

} // namespace tovaro
