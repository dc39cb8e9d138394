#include "records/RecordWindow.h"

#include "fields/PictureFiles.h"
#include "print/Printing.h"
#include "records/PictureChooser.h"
#include "records/ResizableWindow.h"
#include "records/StoredPicture.h"
#include "widgets/AppContext.h"
#include "widgets/UserDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

// The record window's picture and its enlarged views.

namespace tovaro {

using namespace Qt::StringLiterals;

void RecordWindow::resetPicture()
{
    OldPictureName.clear();
    PictureLoaded = false;
    m_picPicture->clear();
}

void RecordWindow::tabClicked(int index)
{
    const bool picture = index == PictureTab;
    m_cmdDelete->setVisible(!picture);
    m_cmdNewPicture->setVisible(picture);
    if (picture && !PictureLoaded)
        loadPicture();
}

void RecordWindow::loadPicture()
{
    if (kind() == u"Person"_s && PictureName.startsWith(u"BMP\\"_s))
        PictureName.remove(0, 4);
    reloadPicture();
    PictureLoaded = true;
}

void RecordWindow::reloadPicture()
{
    const QImage picture = ReadStoredPicture(m_context.paths().PictureDir, PictureName);
    if (!picture.isNull())
        m_picPicture->setPixmap(QPixmap::fromImage(picture));
}

// The stored row is printed, not the boxes, with the picture the window shows.
void RecordWindow::printRecord()
{
    printRecordWindow(m_context, m_ownRef, ReadStoredPicture(m_context.paths().PictureDir, PictureName));
}

void RecordWindow::newPictureClicked()
{
    const QString previous = PictureName;
    if (!ChoosePicture(PictureName, m_picPicture, m_context.paths().PictureDir, this))
        return;
    Changed = true;
    PictureLoaded = true;
    // A second choice before the save keeps the first replaced name: that is
    // the file stored under the record, the intermediate one never was.
    if (OldPictureName.isEmpty())
        OldPictureName = previous;
}

// The replaced picture's file goes, the shown picture is written as a bitmap
// under the record's picture name. Nothing outside the picture folder is
// touched, and failures to write are ignored.
void RecordWindow::writePictureFiles()
{
    const QString &folder = m_context.paths().PictureDir;
    if (!OldPictureName.isEmpty()) {
        if (const std::optional<QString> old = PictureFilePath(folder, OldPictureName); old && QFileInfo(*old).isFile())
            QFile::remove(*old);
    }
    OldPictureName.clear();
    if (PictureName.isEmpty() || !PictureLoaded || m_picPicture->pixmap().isNull())
        return;
    if (const std::optional<QString> file = PictureFilePath(folder, PictureName)) {
        QDir().mkpath(folder);
        m_picPicture->pixmap().save(*file, "BMP");
    }
}

void RecordWindow::enlarge(bool description)
{
    const auto mode = description ? ResizableWindow::Mode::Description : ResizableWindow::Mode::Picture;
    EnlargedView view{description,
                      ResizableWindow::title(mode, caption()),
                      m_txtDescription->toPlainText(),
                      m_picPicture->pixmap(),
                      {}};
    view.show = [&]() -> std::optional<QString> {
        ResizableWindow window(m_context, mode, caption(), view.text, view.picture, this);
        if (!window.run())
            return std::nullopt;
        return window.memo();
    };
    const std::optional<QString> edited = dialogs().editEnlarged(view);
    if (edited && description) {
        m_txtDescription->setPlainText(*edited);
        Changed = true;
    }
}

} // namespace tovaro
