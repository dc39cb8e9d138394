#include "records/PictureChooser.h"

#include "fields/PictureFiles.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPixmap>

namespace tovaro {

namespace {
std::optional<std::optional<QString>> nextFile;
}

void SetNextPictureFile(std::optional<QString> file)
{
    nextFile = std::move(file);
}

bool ChoosePicture(QString &pictureName, QLabel *picture, const QString &pictureDir, QWidget *parent)
{
    QString file;
    if (nextFile) {
        file = nextFile->value_or(QString());
        nextFile.reset();
    } else {
        QFileDialog dialog(parent, QStringLiteral("Open Picture"), QString(), QStringLiteral("Pictures (*.Bmp)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        // dog.bmp and DOG.BMP are bitmaps as much as dog.Bmp.
        dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
        dialog.setDefaultSuffix(QStringLiteral("Bmp"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().first();
    }
    if (file.isEmpty())
        return false;
    const QPixmap chosen(file);
    if (chosen.isNull())
        return false;
    picture->setPixmap(chosen);
    pictureName = PictureNameFor(file);
    QDir().mkpath(pictureDir);
    return true;
}

} // namespace tovaro
