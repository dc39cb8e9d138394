#include "records/ResizableWindow.h"

#include "ui_frmResizable.h"
#include "widgets/FunctionKeys.h"
#include "widgets/Twips.h"
#include "widgets/Wallpaper.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScreen>

#include <cstdlib>

namespace tovaro {

using namespace Qt::StringLiterals;

ResizableWindow::ResizableWindow(const AppContext &context, Mode mode, const QString &recordName,
                                 const QString &description, const QPixmap &picture, QWidget *parent)
    // No close button and no system menu asked for: the window is left
    // through OK, Cancel or a double-click. A window manager that draws a
    // close button all the same gets its close request refused.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_context(context)
    , m_ui(std::make_unique<Ui::frmResizable>())
{
    m_ui->setupUi(this);
    setWindowTitle(title(mode, recordName));
    if (mode == Mode::Description) {
        m_ui->txtMemo->setPlainText(description);
        m_ui->txtMemo->show();
    } else {
        m_ui->picPicture->setPixmap(picture);
        m_ui->picPicture->show();
    }
    m_ui->txtMemo->viewport()->installEventFilter(this);
    m_ui->picPicture->installEventFilter(this);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    const QSize screen = PixelsToTwips(QGuiApplication::primaryScreen()->geometry().size());
    setGeometry(TwipsToPixels(
        QRect(screen.width() / 6, screen.height() / 6, int(screen.width() / 1.5), int(screen.height() / 1.5))));
}

ResizableWindow::~ResizableWindow() = default;

QString ResizableWindow::title(Mode mode, const QString &recordName)
{
    return recordName + (mode == Mode::Description ? u" (Resizable Description)"_s : u" (Resizable Picture)"_s);
}

bool ResizableWindow::run()
{
    return exec() == QDialog::Accepted;
}

QString ResizableWindow::memo() const
{
    return m_ui->txtMemo->toPlainText();
}

// Absolute differences, so that a very small window never gets a negative size.
void ResizableWindow::resizeEvent(QResizeEvent *event)
{
    const QSize size = PixelsToTwips(event->size());
    const QSize inner(std::abs(size.width() - 250), std::abs(size.height() - 900));
    m_ui->txtMemo->resize(TwipsToPixels(inner));
    m_ui->picPicture->resize(TwipsToPixels(inner));
    const int top = TwipsToPixels(std::abs(size.height() - 750));
    m_ui->cmdOk->move(m_ui->cmdOk->x(), top);
    m_ui->cmdCancel->move(m_ui->cmdCancel->x(), top);
    SendWallpaperBack(m_context);
    QDialog::resizeEvent(event);
}

bool ResizableWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// OK, Cancel and a double-click hide the window; a close request, from the
// window manager for instance, is refused.
void ResizableWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

// Left only through OK, Cancel or a double-click: Esc does not close it.
void ResizableWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ResizableWindow::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat())
        RunFunctionKey(m_context, event->key(), event->modifiers());
    QDialog::keyReleaseEvent(event);
}

} // namespace tovaro
