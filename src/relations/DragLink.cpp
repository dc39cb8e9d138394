#include "relations/DragLink.h"

#include "widgets/AppContext.h"

#include <QApplication>
#include <QCheckBox>
#include <QDataStream>
#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>

namespace tovaro {

DragLink::DragLink(AppContext &context, QWidget *window)
    : QObject(window)
    , m_context(context)
    , m_window(window)
{
}

void DragLink::watch(QWidget *control)
{
    control->installEventFilter(this);
}

bool DragLink::DragMouseDown(const AppContext &context, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QCheckBox *>(focus))
        return false;
    const WindowRef &current = context.registry().CurrentRecord();
    return current.Kind == QLatin1String("Search") || !current.RecordID.isEmpty();
}

void DragLink::DragMouseUp(AppContext &context, Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        context.registry().OpenSearchWindow();
}

QMimeData *DragLink::mimeDataFor(const WindowRef &source)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << source.Kind << source.Slot << source.RecordID;
    auto *data = new QMimeData;
    data->setData(MimeType, bytes);
    return data;
}

std::optional<WindowRef> DragLink::sourceOf(const QMimeData *data)
{
    if (!data || !data->hasFormat(MimeType))
        return std::nullopt;
    QDataStream in(data->data(MimeType));
    WindowRef source;
    in >> source.Kind >> source.Slot >> source.RecordID;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return source;
}

bool DragLink::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        m_armed = DragMouseDown(m_context, press->button()) ? qobject_cast<QWidget *>(watched) : nullptr;
        m_pressPos = press->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        if (!m_armed || watched != m_armed || !(move->buttons() & Qt::LeftButton))
            break;
        if ((move->globalPosition().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            break;
        m_armed = nullptr;
        auto *drag = new QDrag(m_window);
        drag->setMimeData(mimeDataFor(m_context.registry().CurrentRecord()));
        drag->exec(Qt::LinkAction);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_armed = nullptr;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tovaro
