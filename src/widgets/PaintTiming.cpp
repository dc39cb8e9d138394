#include "widgets/PaintTiming.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace tovaro {

namespace {

// A widget window paints on an update request to the window widget, or on an
// expose of its native window. Event filters run before the event; the filter
// hands the event on itself and logs once it has been handled, that is painted
// and flushed to the screen.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *window, QString operation, QString subject, TimingClock::time_point started)
        : QObject(window)
        , m_window(window)
        , m_native(window->windowHandle())
        , m_operation(std::move(operation))
        , m_subject(std::move(subject))
        , m_started(started)
    {
        window->installEventFilter(this);
        if (m_native)
            m_native->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool paints = (watched == m_window && event->type() == QEvent::UpdateRequest)
                            || (watched == m_native && event->type() == QEvent::Expose);
        if (!paints || m_done)
            return false;
        m_done = true;
        m_window->removeEventFilter(this);
        if (m_native)
            m_native->removeEventFilter(this);
        const QPointer<PaintWatch> alive(this);
        QCoreApplication::sendEvent(watched, event);
        if (!alive)
            return true;
        logTiming(m_operation, m_subject, m_started);
        deleteLater();
        return true;
    }

private:
    QWidget *m_window;
    QPointer<QWindow> m_native;
    QString m_operation;
    QString m_subject;
    TimingClock::time_point m_started;
    bool m_done = false;
};

} // namespace

bool InputClock::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Every key and button reaches the native window before its widgets.
        if (watched->isWindowType())
            m_lastInput = TimingClock::now();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void logWhenPainted(QWidget *window, const QString &operation, const QString &subject, TimingClock::time_point started,
                    QWidget *dirty)
{
    if (!timingEnabled() || !window)
        return;
    window = window->window();
    new PaintWatch(window, operation, subject, started);
    (dirty ? dirty : window)->update();
}

} // namespace tovaro
