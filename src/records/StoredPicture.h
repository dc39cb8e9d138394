#pragma once

#include <QImage>
#include <QString>

namespace tovaro {

// The picture stored under a record's picture name. Every read of a record's
// picture goes through here, so that it passes the same check as writing and
// deleting (PictureFilePath): a name leading outside the picture folder reads
// nothing. Null also for an empty name and a missing or unreadable file.
QImage ReadStoredPicture(const QString &pictureDir, const QString &pictureName);

} // namespace tovaro
