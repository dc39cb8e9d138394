#pragma once

#include <QString>

namespace tovaro {

// The folders the program works in, each with a trailing separator.
struct AppPaths
{
    QString AppDir;     // the start directory
    QString DataDir;    // the database files; the start directory
    QString PictureDir; // the record pictures

    static AppPaths fromStartDirectory(const QString &startDir);
};

// True when the file can be opened for reading; a file that exists but
// cannot be read counts as missing.
bool FileExists(const QString &path);

} // namespace tovaro
