#pragma once

#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace tovaro {

// Asks for a bitmap and loads it into the image. True when a picture was
// chosen and loaded; pictureName then holds its new name. The chosen file is
// neither copied nor changed; it is written into the picture folder when the
// record is saved.
bool ChoosePicture(QString &pictureName, QLabel *picture, const QString &pictureDir, QWidget *parent);

// Test seam: the next file dialog is not shown and gives this file, or
// nothing for Cancel.
void SetNextPictureFile(std::optional<QString> file);

} // namespace tovaro
