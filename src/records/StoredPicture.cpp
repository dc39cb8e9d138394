/*
 * Resolves a picture name within the picture folder and decodes that file, giving a null image
 * when either step fails.
 */
#include "records/StoredPicture.h"

#include "fields/PictureFiles.h"

#include <QFileInfo>

namespace tovaro {

QImage ReadStoredPicture(const QString &pictureDir, const QString &pictureName)
{
    const std::optional<QString> file = PictureFilePath(pictureDir, pictureName);
    if (!file || !QFileInfo(*file).isFile())
        return {};
    return QImage(*file);
}

} // namespace tovaro
