#include "widgets/Help.h"

#include "widgets/Logging.h"
#include "widgets/MessageBox.h"
#include "widgets/Resources.h"
#include "widgets/UserDialogs.h"

#include "ui_frmHelp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

const QString HelpResource = u":/help/Tovaro.html"_s;

// Never waits for the browser: where the desktop's default is a console
// program, xdg-open starts it without a terminal and does not return.
void openInBrowser(QWidget *window)
{
    const QString path = helpPagePath();
    bool started = false;
    if (!path.isEmpty()) {
        const QString opener = QStandardPaths::findExecutable(u"xdg-open"_s);
        started = opener.isEmpty() ? QDesktopServices::openUrl(QUrl::fromLocalFile(path))
                                   : QProcess::startDetached(opener, {path});
    }
    if (!started) {
        qCWarning(lcUi).noquote() << u"No browser could be started for %1"_s.arg(path);
        MessageBox::warning(window, u"Tovaro Help"_s, u"No browser could be started to show the help page."_s);
    }
}

QDialog *createHelpWindow()
{
    loadResources();
    auto *window = new QDialog(nullptr);
    Ui::frmHelp ui;
    ui.setupUi(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QFile page(HelpResource);
    if (page.open(QIODevice::ReadOnly))
        ui.txtHelp->setHtml(QString::fromUtf8(page.readAll()));
    QObject::connect(ui.cmdClose, &QDialogButtonBox::rejected, window, &QDialog::close);
    QObject::connect(ui.cmdBrowser, &QPushButton::clicked, window, [window] { openInBrowser(window); });
    return window;
}

} // namespace

QString helpPagePath()
{
    loadResources();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/help"_s;
    if (!QDir().mkpath(folder))
        return {};
    const QString path = folder + u"/Tovaro.html"_s;
    QFile source(HelpResource);
    QFile target(path);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    if (target.write(source.readAll()) < 0)
        return {};
    return path;
}

void openHelp(QWidget *parent)
{
    dialogs().showHelp(parent);
}

void showHelpWindow(QWidget *)
{
    // Of its own, so that it stays when the window it was opened from closes.
    static QPointer<QDialog> window;
    if (!window)
        window = createHelpWindow();
    // Opened from a modal dialog, the help must be modal too, or the dialog
    // would block it from every key and click, its close button included.
    const QWidget *modal = QApplication::activeModalWidget();
    const Qt::WindowModality modality = modal && modal != window ? Qt::ApplicationModal : Qt::NonModal;
    if (window->windowModality() != modality && !(window->isVisible() && modality == Qt::NonModal)) {
        window->hide();
        window->setWindowModality(modality);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

bool HelpKey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto *press = static_cast<QKeyEvent *>(event);
        if (press->key() == Qt::Key_F1) {
            if (!press->isAutoRepeat())
                openHelp(static_cast<QWidget *>(watched)->window());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tovaro
