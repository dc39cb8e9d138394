#pragma once

#include "data/Timing.h"

#include <QObject>

class QWidget;

namespace tovaro {

// The arrival of the last key or mouse button event in the program, for the
// timing log: an operation a click or a key started is timed from it.
class InputClock : public QObject
{
public:
    TimingClock::time_point lastInput() const { return m_lastInput; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TimingClock::time_point m_lastInput = TimingClock::now();
};

// Logs the operation once window has next been painted, from started to the
// end of that paint. dirty (window when not given) is marked for repainting,
// so that a paint comes even when the operation changed nothing on screen.
// Nothing is logged while the timing log is off, or when the window closes first.
void logWhenPainted(QWidget *window, const QString &operation, const QString &subject, TimingClock::time_point started,
                    QWidget *dirty = nullptr);

} // namespace tovaro
