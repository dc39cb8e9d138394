#include "app/Help.h"

#include "app/AppState.h"

#include "ui_frmHelp.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace tovaro {

namespace {

const QString HelpResource = QStringLiteral(":/help/Tovaro.html");

void showHelpWindow(QWidget *parent);

// xdg-open starts even where it then finds nothing to show the page with;
// its exit code tells, and the program's own window takes over. Without
// xdg-open the desktop services are asked directly.
bool openInDesktopViewer(const QString &path)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    // Not owned by any window: without a desktop of its own, xdg-open waits
    // for the browser it started, and must not be stopped when Tovaro ends.
    auto *process = new QProcess;
    QObject::connect(process, &QProcess::finished, process, [process](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            showHelpWindow(nullptr);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        showHelpWindow(nullptr);
        process->deleteLater();
    });
    process->start(opener, {path});
    return true;
}

std::function<bool(const QString &)> &launcher()
{
    static std::function<bool(const QString &)> open;
    return open;
}

void showHelpWindow(QWidget *parent)
{
    LoadResources();
    auto *window = new QDialog(parent);
    Ui::frmHelp ui;
    ui.setupUi(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QFile page(HelpResource);
    if (page.open(QIODevice::ReadOnly))
        ui.txtHelp->setHtml(QString::fromUtf8(page.readAll()));
    QObject::connect(ui.cmdClose, &QDialogButtonBox::rejected, window, &QDialog::close);
    window->show();
}

} // namespace

QString HelpPagePath()
{
    LoadResources();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/help");
    if (!QDir().mkpath(folder))
        return {};
    const QString path = folder + QStringLiteral("/Tovaro.html");
    QFile source(HelpResource);
    QFile target(path);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    if (target.write(source.readAll()) < 0)
        return {};
    return path;
}

void OpenHelp(QWidget *parent)
{
    const QString path = HelpPagePath();
    const bool opened = !path.isEmpty() && (launcher() ? launcher()(path) : openInDesktopViewer(path));
    if (!opened)
        showHelpWindow(parent);
}

void SetHelpLauncher(std::function<bool(const QString &)> open)
{
    launcher() = std::move(open);
}

} // namespace tovaro
