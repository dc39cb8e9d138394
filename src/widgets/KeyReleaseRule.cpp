#include "widgets/KeyReleaseRule.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace tovaro {

KeyReleaseRule::KeyReleaseRule(QObject *parent)
    : QObject(parent)
{
}

QWidget *KeyReleaseRule::owningWindow(QWidget *widget)
{
    QWidget *window = widget->window();
    while (window->windowType() == Qt::Popup && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

// The physical key where the platform names it: with Shift let go first,
// the release of the key that pressed "!" reports "1".
quint64 KeyReleaseRule::keyOf(const QKeyEvent &event)
{
    if (event.nativeScanCode() != 0)
        return (quint64(1) << 32) | event.nativeScanCode();
    return quint32(event.key());
}

void KeyReleaseRule::pressed(QWidget *receiver, const QKeyEvent &event)
{
    Press &press = m_presses[keyOf(event)];
    // A held key's repeats belong to the window its first press went to,
    // though the window may have closed on that press.
    if (event.isAutoRepeat() && press.serial != 0)
        return;
    press.window = owningWindow(receiver);
    press.serial = ++m_serial;
}

bool KeyReleaseRule::releaseBelongsTo(QWidget *receiver, const QKeyEvent &event)
{
    const quint64 key = keyOf(event);
    const auto found = m_presses.constFind(key);
    QWidget *window = owningWindow(receiver);
    const bool ours = found != m_presses.constEnd() ? found->window == window : m_composedIn == window;
    if (!event.isAutoRepeat() && found != m_presses.constEnd()) {
        // Forgotten once the release has gone through every widget it
        // propagates to, unless the key was pressed again meanwhile.
        const quint64 serial = found->serial;
        QTimer::singleShot(0, this, [this, key, serial] {
            const auto press = m_presses.constFind(key);
            if (press != m_presses.constEnd() && press->serial == serial)
                m_presses.erase(press);
        });
    }
    return ours;
}

bool KeyReleaseRule::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    // A key that works a shortcut, an access key for instance, is never
    // delivered as a press; the focus widget is asked about it first.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        if (watched->isWidgetType())
            pressed(static_cast<QWidget *>(watched), *static_cast<QKeyEvent *>(event));
        break;
    case QEvent::InputMethod:
        if (watched->isWidgetType() && !static_cast<QInputMethodEvent *>(event)->commitString().isEmpty())
            m_composedIn = owningWindow(static_cast<QWidget *>(watched));
        break;
    case QEvent::WindowDeactivate:
        if (watched == m_composedIn)
            m_composedIn.clear();
        break;
    case QEvent::KeyRelease:
        if (watched->isWidgetType()
            && !releaseBelongsTo(static_cast<QWidget *>(watched), *static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tovaro
