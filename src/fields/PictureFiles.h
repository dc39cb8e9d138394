#pragma once

#include <QString>

#include <optional>

namespace tovaro {

// The file a stored picture name stands for inside the picture folder. Names
// are kept as the user's picture choice made them ("\dog.bmp"); a leading
// separator of either kind is dropped and the two are joined with one. A name
// that would lead outside the folder (through "..", an absolute path or a
// link) gives nothing: such a file is never written or deleted.
std::optional<QString> PictureFilePath(const QString &pictureDir, const QString &pictureName);

// The name stored for a picture chosen from a file: a separator and the
// file's name.
QString pictureNameFor(const QString &chosenFile);

} // namespace tovaro
