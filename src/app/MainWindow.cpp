#include "app/MainWindow.h"

#include "app/AppState.h"
#include "app/FunctionKeys.h"
#include "app/Help.h"
#include "app/SetupDialog.h"
#include "app/Twips.h"
#include "app/Wallpaper.h"
#include "ui_frmMain.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tovaro {

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint)
    , m_ui(std::make_unique<Ui::frmMain>())
{
    m_ui->setupUi(this);
    layOut();
    connect(m_ui->cmdHelp, &QPushButton::clicked, this, [this] { OpenHelp(this); });
    connect(m_ui->cmdSetup, &QPushButton::clicked, this, [this] {
        SetupDialog setup(this);
        setup.exec();
    });
    // Every key released in the window, whichever control has the focus.
    installEventFilter(this);
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    // The frames, icons and labels lie on top of their buttons; a press on
    // them is a press on the button underneath.
    const QList<std::pair<QPushButton *, QWidget *>> kinds{
        {m_ui->cmdPerson, m_ui->fraPerson}, {m_ui->cmdPlace, m_ui->fraPlace},
        {m_ui->cmdItem, m_ui->fraItem}, {m_ui->cmdAction, m_ui->fraAction}};
    for (const auto &[button, frame] : kinds) {
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->installEventFilter(this);
    }
    const QList<std::pair<QLabel *, QString>> icons{{m_ui->imaPerson, QStringLiteral("Person")},
                                                     {m_ui->imaPlace, QStringLiteral("Place")},
                                                     {m_ui->imaItem, QStringLiteral("Item")},
                                                     {m_ui->imaAction, QStringLiteral("Action")}};
    for (const auto &[icon, kind] : icons)
        icon->setPixmap(QPixmap(QStringLiteral(":/icons/%1.png").arg(kind)));
}

MainWindow::~MainWindow() = default;

void MainWindow::layOut()
{
    struct Place
    {
        QWidget *widget;
        QRect twips;
    };
    const Place places[] = {
        {m_ui->cmdPerson, {30, 30, 675, 705}},   {m_ui->cmdPlace, {720, 30, 675, 705}},
        {m_ui->cmdItem, {30, 750, 675, 705}},    {m_ui->cmdAction, {720, 750, 675, 705}},
        {m_ui->fraPerson, {90, 60, 555, 615}},   {m_ui->fraPlace, {780, 60, 555, 615}},
        {m_ui->fraItem, {90, 780, 555, 615}},    {m_ui->fraAction, {780, 780, 555, 615}},
        {m_ui->cmdSetup, {720, 1500, 675, 285}}, {m_ui->cmdHelp, {30, 1500, 675, 285}},
        {m_ui->txtRelation, {1470, 60, 1635, 375}},
    };
    for (const Place &p : places)
        p.widget->setGeometry(TwipsToPixels(p.twips));
    // Inside each frame: the icon above, its label below.
    for (QLabel *icon : {m_ui->imaPerson, m_ui->imaPlace, m_ui->imaItem, m_ui->imaAction})
        icon->setGeometry(TwipsToPixels(QRect(37, 0, 480, 480)));
    for (QLabel *label : {m_ui->lblPerson, m_ui->lblPlace, m_ui->lblItem, m_ui->lblAction})
        label->setGeometry(TwipsToPixels(QRect(15, 450, 525, 165)));
    // The captions only carry the access keys; the frames show the kinds.
    for (QPushButton *button : {m_ui->cmdPerson, m_ui->cmdPlace, m_ui->cmdItem, m_ui->cmdAction})
        button->setStyleSheet(QStringLiteral("color: transparent;"));
    m_ui->txtRelation->hide();
    setFixedSize(TwipsToPixels(QSize(1425, 1785)));
    move(TwipsToPixels(QPoint(30, 315)));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    Q_EMIT exitRequested();
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        App().Registry.CurrentRecord.RecordID.clear();
        App().Registry.CurrentRecord.Slot = -1;
    } else if (event->type() == QEvent::WindowStateChange) {
        windowStateChanged();
    }
    QWidget::changeEvent(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease) {
        // Seen where the key went first; kept there, so that it does not run
        // again in the parents it would propagate to.
        if (RunFunctionKey(*static_cast<QKeyEvent *>(event)))
            return true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto *release = static_cast<QMouseEvent *>(event);
        if (watched == m_ui->cmdPerson)
            kindButtonReleased(QStringLiteral("Person"), release->button());
        else if (watched == m_ui->cmdPlace)
            kindButtonReleased(QStringLiteral("Place"), release->button());
        else if (watched == m_ui->cmdItem)
            kindButtonReleased(QStringLiteral("Item"), release->button());
        else if (watched == m_ui->cmdAction)
            kindButtonReleased(QStringLiteral("Action"), release->button());
    }
    return QWidget::eventFilter(watched, event);
}

// The left button lists the kind's top-level records; any other opens an
// empty record window of the kind.
void MainWindow::kindButtonReleased(const QString &kind, Qt::MouseButton button)
{
    WindowRegistry &registry = App().Registry;
    registry.CurrentRecord.Kind = kind;
    registry.CurrentRecord.RecordID = kind;
    if (button == Qt::LeftButton) {
        registry.CurrentRecord.Kind = QStringLiteral("Search");
    } else {
        registry.CurrentRecord.RecordID.clear();
    }
    registry.OpenWindow(registry.CurrentRecord);
}

// Minimising the main window minimises every window of the program, and
// restoring it restores them.
void MainWindow::windowStateChanged()
{
    const bool minimised = isMinimized();
    for (QWidget *window : App().Registry.openWindows())
        window->setWindowState(minimised ? (window->windowState() | Qt::WindowMinimized)
                                         : (window->windowState() & ~Qt::WindowMinimized));
    if (minimised) {
        if (QWidget *intro = App().Intro)
            intro->hide();
    } else if (App().Config.Wallpaper) {
        ShowWallpaperAsSet();
    }
}

} // namespace tovaro
