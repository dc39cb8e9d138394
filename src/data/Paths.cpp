#include "data/Paths.h"

#include <QDir>
#include <QFile>

namespace tovaro {

AppPaths AppPaths::FromStartDirectory(const QString &startDir)
{
    AppPaths paths;
    paths.AppDir = QDir::cleanPath(QDir(startDir).absolutePath()) + u'/';
    if (paths.AppDir == QStringLiteral("//"))
        paths.AppDir = QStringLiteral("/");
    paths.DataDir = paths.AppDir;
    paths.PictureDir = paths.AppDir + QStringLiteral("BMP/");
    return paths;
}

bool FileExists(const QString &path)
{
    QString name = path;
    if (name.endsWith(u'/'))
        name.chop(1);
    QFile file(name);
    return file.open(QIODevice::ReadOnly);
}

} // namespace tovaro
