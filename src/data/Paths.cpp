/*
 * Derives the program's folders from a start directory, and tests a file by opening it.
 */
#include "data/Paths.h"

#include <QDir>
#include <QFile>

namespace tovaro {

using namespace Qt::StringLiterals;

AppPaths AppPaths::fromStartDirectory(const QString &startDir)
{
    AppPaths paths;
    paths.AppDir = QDir::cleanPath(QDir(startDir).absolutePath()) + u'/';
    // cleanPath leaves the root as "/", so the separator added above would make it "//".
    if (paths.AppDir == u"//"_s)
        paths.AppDir = u"/"_s;
    paths.DataDir = paths.AppDir;
    paths.PictureDir = paths.AppDir + u"BMP/"_s;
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
