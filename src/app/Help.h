#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tovaro {

// Shows the program's help in a window of its own, which a person always
// sees; from there the page can also be opened in the desktop's browser.
// A second call brings the open help window to the front.
void OpenHelp(QWidget *parent = nullptr);

// The help page, written out from the program's resources; empty on failure.
QString HelpPagePath();

// Test seam: called with the page's path when help is opened; when it gives
// true, no window is shown. An empty one restores the help window.
void SetHelpLauncher(std::function<bool(const QString &pagePath)> launcher);

} // namespace tovaro
