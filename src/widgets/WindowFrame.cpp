/*
 * Measures a window's frame through its native handle and, until that gives an answer, borrows the
 * margins of another top-level window, which fit only if both are framed alike.
 */
#include "widgets/WindowFrame.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace tovaro {

namespace {

bool unframed(const QWidget *window)
{
    const Qt::WindowFlags flags = window->windowFlags();
    // A customized window without the title hint counts as unframed, even if it asks for other
    // decorations.
    return (flags & Qt::FramelessWindowHint) || window->windowType() == Qt::SplashScreen
           || ((flags & Qt::CustomizeWindowHint) && !(flags & Qt::WindowTitleHint));
}

QMargins framedMargins(const QWidget *window)
{
    if (!window->isVisible() || !window->windowHandle() || unframed(window))
        return {};
    return window->windowHandle()->frameMargins();
}

} // namespace

QMargins windowFrameMargins(const QWidget *window)
{
    if (unframed(window))
        return {};
    const QMargins own = framedMargins(window);
    // Null margins here mean the window is hidden, has no native handle or is not framed yet.
    if (!own.isNull())
        return own;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (const QWidget *other : windows) {
        if (other == window)
            continue;
        const QMargins margins = framedMargins(other);
        if (!margins.isNull())
            return margins;
    }
    return {};
}

} // namespace tovaro
