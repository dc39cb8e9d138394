#pragma once

class QWidget;

namespace tovaro {

// The forms are laid out for a narrow face that the desktop may not have;
// its stand-in can be wider. Takes the form's font down in half points,
// to no less than 6, until the texts of its labels, option buttons, check
// boxes and frames show whole in their places.
void FitFormFont(QWidget *form);

} // namespace tovaro
