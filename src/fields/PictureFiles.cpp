/*
 * Joins a stored picture name to the picture folder and checks the result twice, first as cleaned
 * text, then as the real path with links followed.
 */
#include "fields/PictureFiles.h"

#include <QDir>
#include <QFileInfo>

namespace tovaro {

std::optional<QString> PictureFilePath(const QString &pictureDir, const QString &pictureName)
{
    QString name = pictureName;
    while (name.startsWith(u'\\') || name.startsWith(u'/'))
        name.remove(0, 1);
    if (name.isEmpty() || pictureDir.isEmpty())
        return std::nullopt;
    const QString dir = QDir::cleanPath(QDir(pictureDir).absolutePath());
    const QString path = QDir::cleanPath(dir + u'/' + name);
    // The slash after dir keeps a neighbour out: /pics2/a.bmp begins with /pics but not with
    // /pics/.
    if (!path.startsWith(dir + u'/'))
        return std::nullopt;
    // A link may lead out of the folder even when the name does not.
    const QFileInfo target(path);
    // exists() is false for a link whose target is gone, so isSymLink() brings it in here, where
    // its empty canonical path refuses it.
    if (target.exists() || target.isSymLink()) {
        const QString realDir = QFileInfo(dir).canonicalFilePath();
        const QString realPath = target.canonicalFilePath();
        if (realDir.isEmpty() || realPath.isEmpty() || !realPath.startsWith(realDir + u'/'))
            return std::nullopt;
    }
    return path;
}

QString pictureNameFor(const QString &chosenFile)
{
    return u'\\' + QFileInfo(chosenFile).fileName();
}

} // namespace tovaro
