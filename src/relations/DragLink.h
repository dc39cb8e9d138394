#pragma once

#include "fields/RecordKind.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

namespace tovaro {

using namespace Qt::StringLiterals;

class AppContext;

// Dragging the active window's record, or the selection of a Search window,
// onto a record window. A left press arms the drag, a move past the drag
// distance starts it. The drag's data names the window it came from and,
// for a Search window, the selected records, so that the drop target needs
// nothing else.
class DragLink : public QObject
{
    Q_OBJECT

public:
    static inline const QString MimeType = u"application/x-tovaro-record"_s;
    // The selected records, a line each: "Person 12\nPlace 3".
    static inline const QString RecordsMimeType = u"application/x-tovaro-records"_s;

    // A window's records to drag: a Search window gives its selection; a
    // record window gives none, its own record is the source.
    using DraggedRecords = std::function<QList<WindowRef>()>;

    // The controls whose left press may start a drag of the window.
    DragLink(AppContext &context, QWidget *window, DraggedRecords records = {});
    void watch(QWidget *control);

    // Drags carry what make gives, filled in as any drag's data, offered
    // with actions and proposing defaultAction: a Search window's selection
    // is also files for the programs it is dropped on.
    using DataMaker = std::function<QMimeData *()>;
    void setDataMaker(DataMaker make, Qt::DropActions actions, Qt::DropAction defaultAction);

    // A left press: arms a drag unless the focus is in a text box or a query
    // box, or the window shows no stored record.
    static bool DragMouseDown(const AppContext &context, Qt::MouseButton button);
    // A release that ended no drag: the right button opens a Search window
    // for the current record.
    static void DragMouseUp(AppContext &context, Qt::MouseButton button);

    // What a drag of the current record carries.
    QMimeData *dragData() const;

    // Fills into, or a new object when none is given.
    static QMimeData *mimeDataFor(const WindowRef &source, const QList<WindowRef> &records = {},
                                  QMimeData *into = nullptr);
    static std::optional<WindowRef> sourceOf(const QMimeData *data);
    // Nothing when the data names none or a line is no record.
    static QList<WindowRef> recordsOf(const QMimeData *data);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppContext &m_context;
    QWidget *m_window;
    DraggedRecords m_records;
    DataMaker m_makeData;
    Qt::DropActions m_actions = Qt::LinkAction;
    Qt::DropAction m_defaultAction = Qt::IgnoreAction;
    QPointer<QWidget> m_armed;
    QPoint m_pressPos;
};

} // namespace tovaro
