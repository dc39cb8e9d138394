#include "widgets/Wallpaper.h"

#include "widgets/AppContext.h"

namespace tovaro {

void SendWallpaperBack(const AppContext &context)
{
    if (QWidget *intro = context.intro())
        intro->lower();
}

void ShowWallpaperAsSet(const AppContext &context)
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

QPixmap SplashPicture(const QString &appDir)
{
    QPixmap picture(appDir + QStringLiteral("Tovaro.Bmp"));
    if (picture.isNull())
        picture.load(QStringLiteral(":/Tovaro.Bmp"));
    return picture;
}

} // namespace tovaro
