/*
 * Turns a left press and its release into one call of a given action, through an event filter that
 * the watched widget owns and that ends with it.
 */
#include "widgets/Clicks.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace tovaro {

namespace {

class ClickFilter : public QObject

{
public:
    ClickFilter(QWidget *widget, std::function<void()> action)
        : QObject(widget)
        , m_widget(widget)
        , m_action(std::move(action))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_widget)
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            // Another button's press clears the flag, so left down, right down, left up is no
            // click. The second press of a double click comes as MouseButtonDblClick and sets
            // nothing, so a double click runs the action once.
            m_pressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto *release = static_cast<QMouseEvent *>(event);
            // The pressed widget also receives a release made outside it, hence the position test.
            const bool click = m_pressed && release->button() == Qt::LeftButton
                               && m_widget->rect().contains(release->position().toPoint());
            m_pressed = false;
            if (click) {
                m_action();
                return true;
            }
        }
        return false;
    }

private:
    QWidget *m_widget;
    std::function<void()> m_action;
    bool m_pressed = false;
};

} // namespace

void onLeftClick(QWidget *widget, std::function<void()> action)
{
    new ClickFilter(widget, std::move(action));
}

} // namespace tovaro
