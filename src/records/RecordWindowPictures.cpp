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
    m_oldPictureName.clear();
    m_pictureLoaded = false;
    m_picPicture->clear();
}

void RecordWindow::tabClicked(int index)
{
    const bool picture = index == PictureTab;
    m_cmdDelete->setVisible(!picture);
    m_cmdNewPicture->setVisible(picture);
    if (picture && !m_pictureLoaded)
        loadPicture();
}

void RecordWindow::loadPicture()
{
    if (kind() == u"Person"_s && m_pictureName.startsWith(u"BMP\\"_s))
        m_pictureName.remove(0, 4);
    reloadPicture();
    m_pictureLoaded = true;
}

void RecordWindow::reloadPicture()
{
    const QImage picture = ReadStoredPicture(m_context.paths().PictureDir, m_pictureName);
    if (!picture.isNull())
        m_picPicture->setPixmap(QPixmap::fromImage(picture));
}

// The stored row is printed, not the boxes, with the picture the window shows.
void RecordWindow::printRecord()
{
    printRecordWindow(m_context, m_ownRef, ReadStoredPicture(m_context.paths().PictureDir, m_pictureName));
}

void RecordWindow::newPictureClicked()
{
    const QString previous = m_pictureName;
    if (!ChoosePicture(m_pictureName, m_picPicture, m_context.paths().PictureDir, this))
        return;
    m_changed = true;
    m_pictureLoaded = true;
    // A second choice before the save keeps the first replaced name: that is
    // the file stored under the record, the intermediate one never was.
    if (m_oldPictureName.isEmpty())
        m_oldPictureName = previous;
}

// The replaced picture's file goes, the shown picture is written as a bitmap
// under the record's picture name. Nothing outside the picture folder is
// touched, and failures to write are ignored.
void RecordWindow::writePictureFiles()
{
    const QString &folder = m_context.paths().PictureDir;
    if (!m_oldPictureName.isEmpty()) {
        if (const std::optional<QString> old = PictureFilePath(folder, m_oldPictureName);
            old && QFileInfo(*old).isFile())
            QFile::remove(*old);
    }
    m_oldPictureName.clear();
    if (m_pictureName.isEmpty() || !m_pictureLoaded || m_picPicture->pixmap().isNull())
        return;
    if (const std::optional<QString> file = PictureFilePath(folder, m_pictureName)) {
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
        m_changed = true;
    }
}

} // namespace tovaro
