/*
 * Computes the notice's top-left corner in twips, without touching a window.
 */
#include "widgets/NoticePlacement.h"

#include <algorithm>

namespace tovaro {

QPoint NoticePosition(QSize screen, std::optional<QPoint> currentWindow, QSize outerSize)
{
    if (!currentWindow) {
        return {(screen.width() - StartupNoticeSize.width()) / 2, (screen.height() - StartupNoticeSize.height()) / 2};
    }
    // A window at (3000, 3000) gives x 3400 and y 3300, so the notice goes to (2570, 4300) unless
    // an edge holds it back.
    const int x = currentWindow->x() + 400;
    const int y = currentWindow->y() + 300;
    const int left = x < 830 ? 0 : std::min(x - 830, screen.width() - outerSize.width());
    int top = y + 1000;
    if (top + outerSize.height() > screen.height())
        top = screen.height() - outerSize.height();
    return {left, top};
}

} // namespace tovaro
