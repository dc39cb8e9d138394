#pragma once

#include <QPoint>
#include <QSize>

namespace tovaro {

// Where the registry puts a new window, in twips. Every position is held off
// the right and bottom screen edges; a window larger than the screen gets a
// negative position.

// Record windows cascade 300 twips a slot from the left edge 1480.
QPoint RecordWindowPosition(int slot, QSize window, QSize screen);
// A Search window for a record sits 300 twips right of and below that
// record's window.
QPoint SearchWindowPosition(QPoint recordWindow, QSize window, QSize screen);
// A Search window for a whole kind always opens at the same place.
inline constexpr QPoint KindSearchWindowPosition{1500, 0};

} // namespace tovaro
