#include "widgets/TextStart.h"

#include <QFocusEvent>
#include <QLineEdit>

namespace tovaro {

TextStartInView::TextStartInView(QLineEdit *box)
    : QObject(box)
    , m_box(box)
{
    connect(box, &QLineEdit::textChanged, this, &TextStartInView::textChanged);
    box->installEventFilter(this);
}

void TextStartInView::textChanged()
{
    if (!m_box->hasFocus())
        m_box->setCursorPosition(0);
}

bool TextStartInView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_box)
        return false;
    if (event->type() == QEvent::FocusOut) {
        // Leaving the window for a moment, or opening a menu, is no leaving
        // of the box: the caret stays where the user was typing.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_box->setCursorPosition(0);
    } else if (event->type() == QEvent::FocusIn) {
        // A click puts the caret where it lands and Tab selects the text; a
        // box the window hands the focus to (a ticked query box does) is
        // typed on at its end.
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::OtherFocusReason)
            m_box->end(false);
    }
    return false;
}

} // namespace tovaro
