#include "app/Help.h"

#include "ui_frmHelp.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

namespace tovaro {

namespace {

const QString HelpResource = QStringLiteral(":/help/Tovaro.html");

std::function<bool(const QString &)> &launcher()
{
    static std::function<bool(const QString &)> open = [](const QString &path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return open;
}

void showHelpWindow(QWidget *parent)
{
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
    if (path.isEmpty() || !launcher()(path))
        showHelpWindow(parent);
}

void SetHelpLauncher(std::function<bool(const QString &)> open)
{
    launcher() = std::move(open);
}

} // namespace tovaro
