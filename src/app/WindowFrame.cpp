/*
 * Measures the window manager's frame around a window, and borrows the measure from another
 * top-level window when the window itself has none to report.
 */
#include "app/WindowFrame.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace tovaro {

namespace {

QMargins framedMargins(const QWidget *window)
{
    if (!window->isVisible() || !window->windowHandle() || (window->windowFlags() & Qt::FramelessWindowHint))
        return {};
    return window->windowHandle()->frameMargins();
}

} // namespace

QMargins WindowFrameMargins(const QWidget *window)
{
    const QMargins own = framedMargins(window);
    // Margins that are all zero count as unknown, which starts the search among the other windows.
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
