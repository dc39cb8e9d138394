#include "app/IntroWindow.h"

#include "app/AppState.h"
#include "ui_frmIntro.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace tovaro {

IntroWindow::IntroWindow(const QString &appDir, int splashMilliseconds)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool)
    , m_ui(std::make_unique<Ui::frmIntro>())
{
    m_ui->setupUi(this);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    setGeometry(screen);
    m_ui->picIntro->setGeometry(0, 0, screen.width(), screen.height());
    loadPicture(appDir);

    m_tmrIntro.setObjectName(QStringLiteral("tmrIntro"));
    m_tmrIntro.setSingleShot(true);
    connect(&m_tmrIntro, &QTimer::timeout, this, &IntroWindow::splashTimeUp);
    m_tmrIntro.start(splashMilliseconds);
}

IntroWindow::~IntroWindow() = default;

bool IntroWindow::hasPicture() const
{
    return !m_ui->picIntro->pixmap().isNull();
}

// A Tovaro.Bmp of the user's own in the start directory replaces the one
// that ships with the program.
void IntroWindow::loadPicture(const QString &appDir)
{
    QPixmap picture(appDir + QStringLiteral("Tovaro.Bmp"));
    if (picture.isNull())
        picture.load(QStringLiteral(":/Tovaro.Bmp"));
    m_ui->picIntro->setPixmap(picture);
}

void IntroWindow::splashTimeUp()
{
    if (!App().Config.Wallpaper)
        hide();
}

} // namespace tovaro
