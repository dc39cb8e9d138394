/*
 * Shows a small notice that places itself, closes on a timer and deletes itself on closing. The
 * constructor lays the window out and starts the timer; a plain notice lets it run, while a busy
 * notice stops it until closeAfter starts it again. A pointer from showNotice or showBusy is
 * therefore good only until the notice closes. A caller about to block the thread relies on
 * paintNow, which runs the event loop itself until the window is exposed.
 */
#include "widgets/PopUp.h"

#include "ui_frmPopUp.h"
#include "widgets/AppContext.h"
#include "widgets/FunctionKeys.h"
#include "widgets/NoticePlacement.h"
#include "widgets/Twips.h"
#include "widgets/WindowFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace tovaro {

using namespace Qt::StringLiterals;

PopUp::PopUp(const AppContext &context)
    // A title bar for its caption, and no buttons asked for (openbox draws
    // its own close button on every title bar all the same).
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_context(context)
    , m_ui(std::make_unique<Ui::frmPopUp>())
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The keyboard stays with the window the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_tmrPopUp.setObjectName(u"tmrPopUp"_s);
    m_tmrPopUp.setSingleShot(true);
    connect(&m_tmrPopUp, &QTimer::timeout, this, &QWidget::close);
    place();
    // The second counts from construction, not from show; setBusyText stops the timer again for a
    // busy notice.
    m_tmrPopUp.start(NoticeMilliseconds);
}

// Defaulted here because the unique_ptr needs the complete Ui::frmPopUp to delete it, and the
// header only declares that class.
PopUp::~PopUp() = default;

void PopUp::place()
{
    const WindowRegistry &windows = m_context.registry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // CurrentRecord is asked only while a window is registered; a null result leads to the centred
    // start-up layout.
    const QWidget *current = windows.WindowCount() > 0 ? windows.window(windows.CurrentRecord().Slot) : nullptr;

    std::optional<QPoint> anchor;
    QSize size = NoticeSize;
    int frameHeight = 645;
    int labelHeight = 375;
    if (current) {
        anchor = PixelsToTwips(current->pos());
    } else {
        size = StartupNoticeSize;
        frameHeight = 1005;
        labelHeight = 600;
    }
    m_ui->fraPopUp->setGeometry(TwipsToPixels(QRect(120, 0, 4245, frameHeight)));
    m_ui->lblPopUp->setGeometry(TwipsToPixels(QRect(240, 240, 3855, labelHeight)));
    setFixedSize(TwipsToPixels(size));
    // The fixed size must be set first, since size() is read here and the frame margins are added
    // to it.
    const QSize outer = PixelsToTwips(this->size().grownBy(windowFrameMargins(this)));
    move(screen.topLeft() + TwipsToPixels(NoticePosition(PixelsToTwips(screen.size()), anchor, outer)));
}

PopUp *PopUp::showNotice(const AppContext &context, const QString &message)
{
    auto *popUp = new PopUp(context);
    popUp->setMessage(message);
    popUp->show();
    return popUp;
}

PopUp *PopUp::showBusy(const AppContext &context, const QString &firstLine, Paint paint)
{
    auto *popUp = new PopUp(context);
    popUp->setBusyText(firstLine);
    if (paint == Paint::Now)
        popUp->paintNow();
    else
        popUp->show();
    return popUp;
}

void PopUp::setBusy(const QString &firstLine)
{
    setBusyText(firstLine);
    paintNow();
}

void PopUp::setBusyText(const QString &firstLine)
{
    // Left running, the timer from the constructor would close and delete the notice in the middle
    // of the work.
    m_tmrPopUp.stop();
    setWindowTitle(u"Busy - Please Wait"_s);
    setMessage(firstLine + u'\n' + u"DO NOT INTERRUPT!"_s);
}

void PopUp::paintNow()
{
    // A window manager maps a new window, and the X server exposes it, some
    // time after show(); until then nothing painted reaches the screen.
    constexpr int ExposeWaitMilliseconds = 2000;
    // Does no harm on a notice already visible, so setBusy can come here again with a new text.
    show();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // Handles the map and expose events the loop is waiting for; without it isExposed could
        // not change. After two seconds the loop gives up, so a window that is never exposed
        // cannot hold up the caller for good.
        QCoreApplication::processEvents();
        if ((windowHandle() && windowHandle()->isExposed()) || waited.elapsed() >= ExposeWaitMilliseconds)
            break;
        QThread::msleep(5);
    }
    // Paints at once instead of queueing an update: a notice exposed earlier gets no new expose
    // event for a changed text.
    repaint();
    QCoreApplication::processEvents();
}

QString PopUp::message() const
{
    return m_ui->lblPopUp->text();
}

void PopUp::setMessage(const QString &text)
{
    m_ui->lblPopUp->setText(text);
}

void PopUp::closeAfter(int milliseconds)
{
    // Starting a timer that is already running restarts it, so the interval counts from the latest
    // call.
    m_tmrPopUp.start(milliseconds);
}

void PopUp::keyReleaseEvent(QKeyEvent *event)
{
    QDialog::keyReleaseEvent(event);
    RunFunctionKey(m_context, *event);
}

} // namespace tovaro
