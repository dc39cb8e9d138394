#pragma once

#include <QList>
#include <QStringList>

class QLineEdit;
class QWidget;

namespace tovaro {

// A box and the widest texts it is made to show.
struct BoxTexts
{
    QLineEdit *box;
    QStringList texts;
};

// The forms are laid out for a narrow face that the desktop may not have;
// its stand-in can be wider. Takes the form's font down in half points,
// to no less than 6, until the texts of its labels, buttons, option buttons,
// check boxes and frames show whole in their places, and so do the texts
// given for its boxes.
void FitFormFont(QWidget *form, const QList<BoxTexts> &boxes = {});

// The width a box has for its text before the text starts to scroll.
int boxTextRoom(const QLineEdit *box);

} // namespace tovaro
