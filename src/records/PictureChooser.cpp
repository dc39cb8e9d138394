/*
 * Loads a picture the user picks into a label and hands back its new name; a cancelled dialog or
 * an unreadable image returns before the label or the name is touched.
 */
#include "records/PictureChooser.h"

#include "fields/PictureFiles.h"
#include "widgets/UserDialogs.h"

#include <QDir>
#include <QLabel>
#include <QPixmap>

namespace tovaro {

bool ChoosePicture(QString &pictureName, QLabel *picture, const QString &pictureDir, QWidget *parent)
{
    const QString file = dialogs().choosePictureFile(parent).value_or(QString());
    if (file.isEmpty())
        return false;
    const QPixmap chosen(file);
    if (chosen.isNull())
        return false;
    picture->setPixmap(chosen);
    pictureName = pictureNameFor(file);
    QDir().mkpath(pictureDir);
    return true;
}

} // namespace tovaro
