#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tovaro {

// Opens the program's help page in the desktop's viewer for HTML, or in a
// window of the program's own when no viewer can be started.
void OpenHelp(QWidget *parent = nullptr);

// The help page, written out from the program's resources; empty on failure.
QString HelpPagePath();

// Test seam: called with the page's path instead of the desktop's viewer.
// The launcher gives false when it could not start a viewer; an empty one
// goes back to the desktop's viewer.
void SetHelpLauncher(std::function<bool(const QString &pagePath)> launcher);

} // namespace tovaro
