#include "app/AboutBox.h"

#include "ui_frmAbout.h"
#include "widgets/AppContext.h"
#include "widgets/Clicks.h"
#include "widgets/FormFont.h"
#include "widgets/FunctionKeys.h"
#include "widgets/Twips.h"
#include "widgets/Wallpaper.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>

namespace tovaro {

using namespace Qt::StringLiterals;

const QString AboutBox::WallpaperOffText = u"Click here for wallpaper --------->"_s;
const QString AboutBox::WallpaperOnText = u"Remove wallpaper here ------>"_s;

namespace {
QPointer<AboutBox> openBox;
}

AboutBox::AboutBox(AppContext &context, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_context(context)
    , m_ui(std::make_unique<Ui::frmAbout>())
{
    m_ui->setupUi(this);
    setFixedSize(TwipsToPixels(QSize(5475, 4665)));
    place();
    m_ui->pciIcon->setPixmap(QIcon(u":/icons/Tovaro.png"_s).pixmap(TwipsToPixels(QSize(495, 495))));
    m_ui->picTovaro->setPixmap(splashPicture(m_context.paths().AppDir));
    m_ui->lblProgramName->setText(u"Tovaro 32  Version 1.6"_s);
    // Fitted to the longer of the two texts the label can show.
    m_ui->lblWallPaper->setText(WallpaperOffText);
    FitFormFont(this);
    if (m_context.settings().Wallpaper)
        m_ui->lblWallPaper->setText(WallpaperOnText);
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    onLeftClick(m_ui->picTovaro, [this] { pictureClicked(); });
}

AboutBox::~AboutBox() = default;

void AboutBox::showModal(AppContext &context)
{
    // A second box from F2 pressed in the first would stack modal loops
    // without end; the open one is enough.
    if (openBox) {
        openBox->raise();
        openBox->activateWindow();
        return;
    }
    // The window manager gives the focus back to the box's parent, the main
    // window; the user goes on where they pressed F2.
    const QPointer<QWidget> before = QApplication::activeWindow();
    AboutBox box(context, context.mainWindow());
    openBox = &box;
    box.exec();
    if (before && before != context.intro() && before->isVisible() && !before->isMinimized())
        before->activateWindow();
}

// Centred across the screen, a third of the way down.
void AboutBox::place()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move(screen.x() + (screen.width() - width()) / 2, screen.y() + (screen.height() - height()) / 3);
}

void AboutBox::pictureClicked()
{
    Settings &config = m_context.settings();
    QWidget *intro = m_context.intro();
    if (config.Wallpaper) {
        config.Wallpaper = false;
        if (intro)
            intro->hide();
        m_ui->lblWallPaper->setText(WallpaperOffText);
    } else {
        config.Wallpaper = true;
        accept();
        if (intro)
            intro->show();
        SendWallpaperBack(m_context);
    }
}

void AboutBox::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    SendWallpaperBack(m_context);
}

void AboutBox::keyReleaseEvent(QKeyEvent *event)
{
    QDialog::keyReleaseEvent(event);
    RunFunctionKey(m_context, *event);
}

} // namespace tovaro
