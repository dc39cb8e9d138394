#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace tovaro {

// Shows the program's help through the installed dialogs.
void openHelp(QWidget *parent = nullptr);

// The help in a window of its own, which a person always sees; from there
// the page can also be opened in the desktop's browser. A second call
// brings the open help window to the front.
void showHelpWindow(QWidget *parent = nullptr);

// The help page, written out from the program's resources; empty on failure.
QString helpPagePath();

// F1 opens the help from every window and dialog of the program, as the
// Help buttons do. Installed on the application.
class HelpKey : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace tovaro
