#pragma once

#include <QPoint>
#include <QSize>

#include <optional>

namespace tovaro {

// The notice window's sizes in twips: one line beside a window, or two lines
// centred on the screen while the program starts.
inline constexpr QSize NoticeSize{4455, 690};
inline constexpr QSize StartupNoticeSize{4455, 1425};

// Where the notice goes, in twips. With the top-left corner of the window the
// user works in, the notice sits below and a little left of it, held off the
// right and bottom edges by its outer size, the window manager's frame
// included; without one, the start-up notice is centred on the screen.
QPoint NoticePosition(QSize screen, std::optional<QPoint> currentWindow, QSize outerSize = NoticeSize);

} // namespace tovaro
