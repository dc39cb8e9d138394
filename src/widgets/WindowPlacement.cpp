/*
 * Computes window positions in twips, doing the arithmetic in 64 bits and narrowing to int only
 * after the limits are applied.
 */
#include "widgets/WindowPlacement.h"

#include <algorithm>

namespace tovaro {

namespace {

// 64-bit so that no slot number can overflow the cascade.
QPoint clamped(qint64 left, qint64 top, QSize window, QSize screen)
{
    // This is only an upper limit: a window 12000 wide on a screen of 15000 gets a left of at most
    // 3000.
    left = std::min<qint64>(left, screen.width() - window.width());
    top = std::min<qint64>(top, screen.height() - window.height());
    return {static_cast<int>(left), static_cast<int>(top)};
}

} // namespace

QPoint RecordWindowPosition(int slot, QSize window, QSize screen)
{
    return clamped(qint64(slot) * 300 + 1480, qint64(slot) * 300, window, screen);
}

QPoint SearchWindowPosition(QPoint recordWindow, QSize window, QSize screen)
{
    return clamped(qint64(recordWindow.x()) + 300, qint64(recordWindow.y()) + 300, window, screen);
}

} // namespace tovaro
