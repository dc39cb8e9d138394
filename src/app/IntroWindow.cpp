#include "app/IntroWindow.h"

#include "ui_frmIntro.h"
#include "widgets/AppContext.h"
#include "widgets/Clicks.h"
#include "widgets/FunctionKeys.h"
#include "widgets/MessageBox.h"
#include "widgets/Wallpaper.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace tovaro {

using namespace Qt::StringLiterals;

IntroWindow::IntroWindow(AppContext &context, int splashMilliseconds)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnBottomHint)
    , m_context(context)
    , m_ui(std::make_unique<Ui::frmIntro>())
{
    m_ui->setupUi(this);
    // A window manager keeps a desktop window beneath all others, also while
    // it has the focus or a question of its own is open. Otherwise openbox
    // lifts a focused window that covers the whole screen above the rest.
    // The type is set on the native window, so that is made first.
    winId();
    setAttribute(Qt::WA_X11NetWmWindowTypeDesktop);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    setGeometry(screen);
    m_ui->picIntro->setGeometry(0, 0, screen.width(), screen.height());
    m_ui->picIntro->setPixmap(splashPicture(m_context.paths().AppDir));
    onLeftClick(m_ui->picIntro, [this] { backdropClicked(); });

    m_tmrIntro.setObjectName(u"tmrIntro"_s);
    m_tmrIntro.setSingleShot(true);
    connect(&m_tmrIntro, &QTimer::timeout, this, &IntroWindow::splashTimeUp);
    m_tmrIntro.start(splashMilliseconds);
}

IntroWindow::~IntroWindow() = default;

bool IntroWindow::hasPicture() const
{
    return !m_ui->picIntro->pixmap().isNull();
}

void IntroWindow::splashTimeUp()
{
    if (!m_context.settings().Wallpaper)
        hide();
}

// A click has brought the backdrop to the front; it goes back in any case.
void IntroWindow::backdropClicked()
{
    if (MessageBox::question(this, u"Question"_s, u"Remove Wallpaper?"_s, QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No)
        == QMessageBox::Yes) {
        m_context.settings().Wallpaper = false;
        hide();
    }
    SendWallpaperBack(m_context);
}

void IntroWindow::keyReleaseEvent(QKeyEvent *event)
{
    QWidget::keyReleaseEvent(event);
    RunFunctionKey(m_context, *event);
}

} // namespace tovaro
