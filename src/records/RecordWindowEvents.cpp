/*
 * Turns a record window's Qt events into actions on its record. setUpDragAndDrop fills
 * m_outsideDrag, which acceptsDropAt consults for drag events and mouse releases alike.
 * eventFilter sees input before the watched control does: it consumes keys meant for a box behind
 * the calendar, routes key releases through handleKeyRelease, and sorts double-clicks into
 * stamping, enlarging or searching. What it and the controls let through can still reach the
 * window's own mouse handlers. An accepted drop only queues DropOnto, which runs once control is
 * back in the event loop.
 */
#include "records/RecordWindow.h"

#include "fields/PhoneMask.h"
#include "fields/TextFunctions.h"
#include "relations/DragLink.h"
#include "relations/DropLink.h"
#include "widgets/AppContext.h"
#include "widgets/FunctionKeys.h"
#include "widgets/PaintTiming.h"
#include "widgets/Wallpaper.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

// The record window's keys, mouse, drags and drops.

namespace tovaro {

using namespace Qt::StringLiterals;

// Runs after the form's controls exist: m_tabs is dereferenced unchecked, and findChildren picks
// up only the children present at this moment. Which role a control gets depends on the prefix of
// its object name, so renaming a control in the form can change its drag behaviour.
void RecordWindow::setUpDragAndDrop()
{
    setAcceptDrops(true);
    auto *drag = new DragLink(m_context, this);
    drag->watch(this);
    drag->watch(m_tabs);
    drag->watch(m_tabs->tabBar());
    // A click on the tab strip takes the focus, so that the strip can be dragged.
    m_tabs->tabBar()->setFocusPolicy(Qt::StrongFocus);
    for (QWidget *child : findChildren<QWidget *>()) {
        const QString name = child->objectName();
        if (name.startsWith(u"lbl"_s) || name.startsWith(u"chk"_s)
            || (name.startsWith(u"txt"_s) && !isNameClickBox(child))) {
            drag->watch(child);
        }
        // Suppresses the line edit's built-in context menu on a right click.
        if (qobject_cast<QLineEdit *>(child))
            child->setContextMenuPolicy(Qt::NoContextMenu);
        if (name == u"cmdNewPicture"_s || name == u"cmdHelp"_s || name == u"cmdPrint"_s || name.startsWith(u"cmdDate"_s)
            || name.startsWith(u"vsb"_s) || name.startsWith(u"fra"_s) || name == u"Calendar"_s) {
            m_outsideDrag << child;
        }
    }
    // A plain text edit receives its mouse events on the viewport, so watching the edit alone
    // would miss them.
    if (m_txtDescription)
        drag->watch(m_txtDescription->viewport());
}

bool RecordWindow::acceptsDropAt(const QPoint &pos) const
{
    // childAt gives the innermost widget, so the walk up the parents also refuses a label or
    // button nested in a listed frame. Over the bare form childAt is null, the loop is skipped and
    // the drop is accepted.
    for (QWidget *w = childAt(pos); w && w != this; w = w->parentWidget())
        if (m_outsideDrag.contains(w))
            return false;
    return true;
}

void RecordWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (DragLink::sourceOf(event->mimeData()) && acceptsDropAt(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void RecordWindow::dragMoveEvent(QDragMoveEvent *event)
{
    // The test is repeated on each move because the answer depends on what lies under the pointer,
    // not just on the window entered.
    if (DragLink::sourceOf(event->mimeData()) && acceptsDropAt(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void RecordWindow::dropEvent(QDropEvent *event)
{
    const std::optional<WindowRef> source = DragLink::sourceOf(event->mimeData());
    if (!source)
        return;
    event->acceptProposedAction();
    // The relation dialog waits for the user; it must not run inside the
    // drag's own event loop.
    const WindowRef target = m_ownRef;
    // Source, target and selection are copied now, since the event and its mime data need not
    // outlive this handler. Passing this as the timer's context drops the call if the window is
    // destroyed first.
    const QList<WindowRef> selection = DragLink::recordsOf(event->mimeData());
    QTimer::singleShot(0, this,
                       [this, source = *source, target, selection] { DropOnto(m_context, source, target, selection); });
}

void RecordWindow::changeEvent(QEvent *event)
{
    // The event comes on losing activation as well as on gaining it; isActiveWindow keeps only the
    // gain, so the window just left does not register itself again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_context.registry().setCurrentRecord(m_ownRef);
    QWidget::changeEvent(event);
}

bool RecordWindow::opensSearchOnDoubleClick(const QObject *control) const
{
    const QString name = control->objectName();
    if (name.startsWith(u"lbl"_s))
        return true;
    return qobject_cast<const QLineEdit *>(control) && !isNameClickBox(control);
}

// Picks the controls whose releases eventFilter must report itself, because they do not pass them
// on to mouseReleaseEvent.
bool RecordWindow::releasesDrag(const QObject *control) const
{
    return (qobject_cast<const QLineEdit *>(control) && !isNameClickBox(control))
           || (m_txtDescription && control == m_txtDescription->viewport());
}

void RecordWindow::resizeEvent(QResizeEvent *event)
{
    SendWallpaperBack(m_context);
    QWidget::resizeEvent(event);
}

// Text boxes keep every mouse release to themselves; what other controls do
// not take reaches the window.
void RecordWindow::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget *under = childAt(event->position().toPoint());
    // Push buttons and everything acceptsDropAt refuses do not end a drag. A null widget, meaning
    // bare form, counts as inside.
    const bool outside = qobject_cast<QPushButton *>(under) || (under && !acceptsDropAt(event->position().toPoint()));
    if (!outside)
        DragLink::DragMouseUp(m_context, event->button());
    QWidget::mouseReleaseEvent(event);
}

void RecordWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Reached only by double-clicks that eventFilter did not consume, so a label or text box
    // handled there does not open the search a second time.
    m_context.registry().OpenSearchWindow();
    QWidget::mouseDoubleClickEvent(event);
}

void RecordWindow::handleKeyRelease(int key, Qt::KeyboardModifiers modifiers)
{
    // The window's own handling comes first, so a function key acts on text that is already masked
    // or looked up. An early return in handleOwnKey does not hold back RunFunctionKey.
    handleOwnKey(key);
    RunFunctionKey(m_context, key, modifiers);
}

void RecordWindow::handleOwnKey(int key)
{
    QWidget *focus = QApplication::focusWidget();
    switch (key) {
    case Qt::Key_Escape:
        // Esc dismisses the calendar, not the record.
        if (calendarShown())
            hideCalendar();
        else
            ClearWindow();
        return;
    // These keys leave before the field steps below, so releasing them neither marks the record
    // changed nor starts a lookup.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_End:
    case Qt::Key_NumLock:
        return;
    case Qt::Key_Print:
        printRecord();
        return;
    default:
        break;
    }
    // With no focus widget, or with the focus in another window, neither branch applies and the
    // key changes nothing here.
    if (auto *text = qobject_cast<QLineEdit *>(focus); text && text->window() == this) {
        if (marksChanged(text))
            m_changed = true;
        const FieldControls *field = controlsOf(text);
        // Reducing the text to digits first keeps separators from the previous pass out of the new
        // mask. The mask precedes keyReleasedIn and the lookup, so both see the masked text.
        if (field && field->def->phone)
            text->setText(applyPhoneMask(DigitsOnly(text->text())));
        keyReleasedIn(text);
        if (field && field->def->lookup && field->query->isChecked()) {
            text->setText(LookupRecord(text->text()));
            logWhenPainted(this, u"lookup"_s, kind() + u'.' + text->objectName(), m_context.inputClock().lastInput(),
                           text);
        }
        // The caret ends behind the last character with nothing selected, so the next typed
        // character extends the text instead of replacing part of it.
        text->setCursorPosition(int(text->text().size()));
        text->deselect();
    } else if (qobject_cast<QPlainTextEdit *>(focus) && focus->window() == this) {
        // The caret stays where the user put it: in a text of several lines
        // moving it to the end would make editing anywhere else impossible.
        m_changed = true;
    }
}

bool RecordWindow::hiddenByCalendar(const QObject *control) const
{
    const auto *widget = qobject_cast<const QWidget *>(control);
    if (!widget || !calendarShown() || widget == m_fraCalendar || m_fraCalendar->isAncestorOf(widget)
        || !isAncestorOf(widget))
        return false;
    // Partial cover is enough: an 80 by 20 box at (100, 100) is hidden by a frame whose corner is
    // at (170, 110). The frame's geometry is relative to its parent, so the comparison relies on
    // that parent being this window.
    const QRect place(widget->mapTo(this, QPoint(0, 0)), widget->size());
    return place.intersects(m_fraCalendar->geometry());
}

// While the calendar is shown, Tab goes round its own controls only.
bool RecordWindow::focusNextPrevChild(bool next)
{
    if (!calendarShown())
        return QWidget::focusNextPrevChild(next);
    QWidget *start = QApplication::focusWidget();
    if (!start || !m_fraCalendar->isAncestorOf(start)) {
        m_calendar->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // The focus chain is a ring, so the walk ends back at the start when no other calendar control
    // qualifies, and the focus stays put. Widgets with a focus proxy are skipped because they
    // would hand the focus elsewhere.
    for (QWidget *w = start;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start)
            break;
        if (m_fraCalendar->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            break;
        }
    }
    return true;
}

bool RecordWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
        // A key must not edit a box the user cannot see.
        if (hiddenByCalendar(watched)) {
            // The key itself is swallowed, not forwarded; only the following ones go to the
            // calendar. InputMethod is covered too, since composed text arrives without an
            // ordinary key press.
            m_calendar->setFocus(Qt::OtherFocusReason);
            return true;
        }
        break;
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only the widget the key went to, not the parents it propagates to.
        const QObject *target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
        // Auto-repeat releases are skipped, so a held key is handled once, when it is let go. The
        // event is not consumed and still reaches the control.
        if (watched == target && !key->isAutoRepeat())
            handleKeyRelease(key->key(), key->modifiers());
        break;
    }
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        auto *text = qobject_cast<QLineEdit *>(watched);
        // Switching to another window or opening a popup does not count as leaving the field, so
        // the text is not refreshed in mid-edit.
        if (text && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && controlsOf(text))
            RefreshField(text);
        break;
    }
    case QEvent::MouseButtonDblClick:
        // Stamp boxes must be tested before opensSearchOnDoubleClick, which accepts line edits in
        // general and would open the search instead.
        if (auto *text = qobject_cast<QLineEdit *>(watched); text && m_stampBoxes.contains(text)) {
            stamped(text);
            return true;
        }
        if (m_txtDescription && watched == m_txtDescription->viewport()) {
            enlarge(true);
            return true;
        }
        if (watched == m_picPicture) {
            enlarge(false);
            return true;
        }
        if (opensSearchOnDoubleClick(watched)) {
            m_context.registry().OpenSearchWindow();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (releasesDrag(watched))
            DragLink::DragMouseUp(m_context, static_cast<QMouseEvent *>(event)->button());
        break;
    case QEvent::MouseButtonPress:
        // Only a press on the frame's own surface closes the calendar; one on a control inside it
        // has a different watched object.
        if (watched == m_fraCalendar) {
            hideCalendar();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tovaro
