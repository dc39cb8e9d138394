/*
 * Turns mouse gestures on watched controls into drags and packs what they carry. A left press arms
 * the filter, a move of at least the start distance builds the data through dragData and runs the
 * drag, and a release disarms it. mimeDataFor writes two formats, the source window in binary and
 * the selected records as text lines. sourceOf and recordsOf read them back on the drop side, so
 * writer and readers must change together.
 */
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

using namespace Qt::StringLiterals;

DragLink::DragLink(AppContext &context, QWidget *window, DraggedRecords records)
    : QObject(window)
    , m_context(context)
    , m_window(window)
    , m_records(std::move(records))
{
}

void DragLink::watch(QWidget *control)
{
    control->installEventFilter(this);
}

void DragLink::setDataMaker(DataMaker make, Qt::DropActions actions, Qt::DropAction defaultAction)
{
    m_makeData = std::move(make);
    m_actions = actions;
    m_defaultAction = defaultAction;
}

bool DragLink::DragMouseDown(const AppContext &context, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QCheckBox *>(focus))
        return false;
    const WindowRef &current = context.registry().CurrentRecord();
    // A Search window may be dragged without a record of its own; a window of another kind needs a
    // RecordID.
    return current.Kind == u"Search"_s || !current.RecordID.isEmpty();
}

void DragLink::DragMouseUp(AppContext &context, Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        context.registry().OpenSearchWindow();
}

QMimeData *DragLink::dragData() const
{
    return mimeDataFor(m_context.registry().CurrentRecord(), m_records ? m_records() : QList<WindowRef>(),
                       m_makeData ? m_makeData() : nullptr);
}

QMimeData *DragLink::mimeDataFor(const WindowRef &source, const QList<WindowRef> &records, QMimeData *into)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The order Kind, Slot, RecordID is the format itself: sourceOf reads the three fields back in
    // the same order.
    out << source.Kind << source.Slot << source.RecordID;
    QMimeData *data = into ? into : new QMimeData;
    data->setData(MimeType, bytes);
    QStringList lines;
    for (const WindowRef &record : records)
        lines << record.Kind + u' ' + record.RecordID;
    data->setData(RecordsMimeType, lines.join(u'\n').toUtf8());
    return data;
}

QList<WindowRef> DragLink::recordsOf(const QMimeData *data)
{
    if (!data || !data->hasFormat(RecordsMimeType))
        return {};
    QList<WindowRef> records;
    const QString text = QString::fromUtf8(data->data(RecordsMimeType));
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u' ');
        bool number = false;
        if (parts.size() == 2)
            parts.at(1).toLongLong(&number);
        // One bad line discards the whole list and not just itself: "Person 12\nPlace x" gives
        // nothing, not Person 12. A second space in a line makes three parts and fails too.
        if (!number || !isRecordKind(parts.at(0)))
            return {};
        // The text carries no slot, so 0 is filled in; only the kind and the number come from the
        // drag.
        records << WindowRef{parts.at(0), 0, parts.at(1)};
    }
    return records;
}

std::optional<WindowRef> DragLink::sourceOf(const QMimeData *data)
{
    if (!data || !data->hasFormat(MimeType))
        return std::nullopt;
    QDataStream in(data->data(MimeType));
    WindowRef source;
    in >> source.Kind >> source.Slot >> source.RecordID;
    // Data cut short puts the stream into an error state, so a half-read source is not returned.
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
        // Disarmed before exec, which returns only when the drag is over, so that another drag
        // needs a new press.
        m_armed = nullptr;
        auto *drag = new QDrag(m_window);
        drag->setMimeData(dragData());
        drag->exec(m_actions, m_defaultAction);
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
