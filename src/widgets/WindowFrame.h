#pragma once

#include <QMargins>

class QWidget;

namespace tovaro {

// The title bar and borders the window manager puts around the program's
// windows, in pixels: the window's own once it is framed, else those of
// another framed window of the program; none while no window is framed, and
// none for a window that asks for no frame at all.
QMargins windowFrameMargins(const QWidget *window);

} // namespace tovaro
