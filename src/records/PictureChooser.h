#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tovaro {

// Asks for a bitmap and loads it into the image. True when a picture was
// chosen and loaded; pictureName then holds its new name. The chosen file is
// neither copied nor changed; it is written into the picture folder when the
// record is saved.
bool ChoosePicture(QString &pictureName, QLabel *picture, const QString &pictureDir, QWidget *parent);

} // namespace tovaro
