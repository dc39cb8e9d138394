/*
 * Stacks, shows or hides the backdrop window if there is one, and loads its picture.
 */
#include "widgets/Wallpaper.h"

#include "widgets/AppContext.h"

namespace tovaro {

using namespace Qt::StringLiterals;

void SendWallpaperBack(const AppContext &context)
{
    if (QWidget *intro = context.intro())
        intro->lower();
}

void showWallpaperAsSet(const AppContext &context)
{
    QWidget *intro = context.intro();
    if (!intro)
        return;
    if (context.settings().Wallpaper) {
        intro->show();
        SendWallpaperBack(context);
    } else {
        intro->hide();
    }
}

QPixmap splashPicture(const QString &appDir)
{
    QPixmap picture(appDir + u"Tovaro.Bmp"_s);
    // The picture is also null when the file exists but cannot be decoded, so that case falls back
    // too.
    if (picture.isNull())
        picture.load(u":/Tovaro.Bmp"_s);
    return picture;
}

} // namespace tovaro
