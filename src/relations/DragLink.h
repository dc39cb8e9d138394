#pragma once

#include "fields/RecordKind.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <optional>

class QMimeData;
class QWidget;

namespace tovaro {

class AppContext;

// Dragging the active window's record, or the selection of a Search window,
// onto a record window. A left press arms the drag, a move past the drag
// distance starts it, and the drop target reads the dragged record from the
// drag's data.
class DragLink : public QObject
{
    Q_OBJECT

public:
    static inline const QString MimeType = QStringLiteral("application/x-tovaro-record");

    // The controls whose left press may start a drag of the window.
    DragLink(AppContext &context, QWidget *window);
    void watch(QWidget *control);

    // A left press: arms a drag unless the focus is in a text box or a query
    // box, or the window shows no stored record.
    static bool DragMouseDown(const AppContext &context, Qt::MouseButton button);
    // A release that ended no drag: the right button opens a Search window
    // for the current record.
    static void DragMouseUp(AppContext &context, Qt::MouseButton button);

    static QMimeData *mimeDataFor(const WindowRef &source);
    static std::optional<WindowRef> sourceOf(const QMimeData *data);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppContext &m_context;
    QWidget *m_window;
    QPointer<QWidget> m_armed;
    QPoint m_pressPos;
};

} // namespace tovaro
