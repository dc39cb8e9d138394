#include "widgets/Wallpaper.h"

#include "app/AppState.h"

namespace tovaro {

void SendWallpaperBack()
{
    if (QWidget *intro = App().Intro)
        intro->lower();
}

void ShowWallpaperAsSet()
{
    QWidget *intro = App().Intro;
    if (!intro)
        return;
    if (App().Config.Wallpaper) {
        intro->show();
        SendWallpaperBack();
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
