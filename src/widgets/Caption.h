#pragma once

#include <QString>

class QWidget;

namespace tovaro {

// Sets a window's caption. An empty caption stays empty on screen too, where
// Qt would put the application's name in its place.
void SetCaption(QWidget *window, const QString &caption);

} // namespace tovaro
