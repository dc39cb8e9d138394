#pragma once

#include <QPixmap>
#include <QString>

namespace tovaro {

class AppContext;

// Puts the backdrop behind every window of the program, whether or not it
// is showing. Every window calls this when it is resized, which includes
// its first showing.
void SendWallpaperBack(const AppContext &context);

// The backdrop as the Wallpaper setting wants it now: shown behind the
// other windows when on, hidden when off.
void showWallpaperAsSet(const AppContext &context);

// The splash, wallpaper and about-box picture: a Tovaro.Bmp of the user's
// own in the start directory, else the one the program ships with.
QPixmap splashPicture(const QString &appDir);

} // namespace tovaro
