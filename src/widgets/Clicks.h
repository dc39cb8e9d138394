#pragma once

#include <functional>

class QWidget;

namespace tovaro {

// Runs action on a click with the left button: pressed and released over
// the same widget.
void onLeftClick(QWidget *widget, std::function<void()> action);

} // namespace tovaro
