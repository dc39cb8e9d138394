#include "app/MainWindow.h"

#include "app/SetupDialog.h"
#include "browse/FileExchange.h"
#include "ui_frmMain.h"
#include "widgets/AppContext.h"
#include "widgets/FunctionKeys.h"
#include "widgets/Help.h"
#include "widgets/Twips.h"
#include "widgets/Wallpaper.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>

namespace tovaro {

using namespace Qt::StringLiterals;

MainWindow::MainWindow(AppContext &context)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint)
    , m_context(context)
    , m_ui(std::make_unique<Ui::frmMain>())
{
    m_ui->setupUi(this);
    layOut();
    connect(m_ui->cmdHelp, &QPushButton::clicked, this, [this] { openHelp(this); });
    connect(m_ui->cmdSetup, &QPushButton::clicked, this, [this] {
        SetupDialog setup(m_context, this);
        setup.exec();
    });
    // Files dropped from other programs, or chosen after Ctrl+I, are imported.
    new FileDropImport(m_context, this);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this), &QShortcut::activated, this,
            [this] { chooseAndImport(m_context, this); });
    // Every key released in the window, whichever control has the focus.
    installEventFilter(this);
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    // The frames, icons and labels lie on top of their buttons; a press on
    // them is a press on the button underneath.
    const QList<std::pair<QPushButton *, QFrame *>> kinds{{m_ui->cmdPerson, m_ui->fraPerson},
                                                          {m_ui->cmdPlace, m_ui->fraPlace},
                                                          {m_ui->cmdItem, m_ui->fraItem},
                                                          {m_ui->cmdAction, m_ui->fraAction}};
    for (const auto &[button, frame] : kinds) {
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->installEventFilter(this);
        showFocus(button, frame);
    }
    const QList<std::pair<QLabel *, QString>> icons{{m_ui->imaPerson, u"Person"_s},
                                                    {m_ui->imaPlace, u"Place"_s},
                                                    {m_ui->imaItem, u"Item"_s},
                                                    {m_ui->imaAction, u"Action"_s}};
    for (const auto &[icon, kind] : icons)
        icon->setPixmap(QPixmap(u":/icons/%1.png"_s.arg(kind)));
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
        {m_ui->cmdPerson, {30, 30, 675, 705}},      {m_ui->cmdPlace, {720, 30, 675, 705}},
        {m_ui->cmdItem, {30, 750, 675, 705}},       {m_ui->cmdAction, {720, 750, 675, 705}},
        {m_ui->fraPerson, {90, 60, 555, 615}},      {m_ui->fraPlace, {780, 60, 555, 615}},
        {m_ui->fraItem, {90, 780, 555, 615}},       {m_ui->fraAction, {780, 780, 555, 615}},
        {m_ui->cmdSetup, {720, 1500, 675, 285}},    {m_ui->cmdHelp, {30, 1500, 675, 285}},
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
        button->setStyleSheet(u"color: transparent;"_s);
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
        WindowRef current = m_context.registry().CurrentRecord();
        current.RecordID.clear();
        current.Slot = -1;
        m_context.registry().setCurrentRecord(current);
    } else if (event->type() == QEvent::WindowStateChange) {
        windowStateChanged();
    }
    QWidget::changeEvent(event);
}

// The frame covers the middle of its button, where the style draws the
// focus; the frame itself shows it instead.
void MainWindow::showFocus(QPushButton *button, QFrame *frame)
{
    const QString normal = frame->styleSheet();
    const QString focused = normal + u" QFrame#%1 { border: 2px dotted black; }"_s.arg(frame->objectName());
    m_kindFrames.insert(button, {frame, normal, focused});
}

QString MainWindow::kindOf(const QObject *button) const
{
    if (button == m_ui->cmdPerson)
        return u"Person"_s;
    if (button == m_ui->cmdPlace)
        return u"Place"_s;
    if (button == m_ui->cmdItem)
        return u"Item"_s;
    if (button == m_ui->cmdAction)
        return u"Action"_s;
    return {};
}

// Without a mouse: Enter or Space on a kind button acts as a left release,
// Shift with either or the menu key as a release of another button. They act
// on the press, whose Shift is sure: people often let go of Shift first.
bool MainWindow::kindKeyPressed(const QString &kind, const QKeyEvent &press)
{
    const bool shift = press.modifiers() & Qt::ShiftModifier;
    switch (press.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!press.isAutoRepeat())
            kindButtonReleased(kind, shift ? Qt::RightButton : Qt::LeftButton);
        return true;
    case Qt::Key_Menu:
        if (!press.isAutoRepeat())
            kindButtonReleased(kind, Qt::RightButton);
        return true;
    default:
        return false;
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Shortcut && !kindOf(watched).isEmpty()) {
        // A kind button's access key moves the focus to it; it is no click.
        static_cast<QWidget *>(watched)->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (const auto frame = m_kindFrames.constFind(watched); frame != m_kindFrames.constEnd())
            frame->frame->setStyleSheet(event->type() == QEvent::FocusIn ? frame->focused : frame->normal);
    } else if (event->type() == QEvent::KeyPress) {
        const auto *press = static_cast<QKeyEvent *>(event);
        if (const QString kind = kindOf(watched); !kind.isEmpty() && kindKeyPressed(kind, *press))
            return true;
    } else if (event->type() == QEvent::KeyRelease) {
        const auto *release = static_cast<QKeyEvent *>(event);
        // Seen where the key went first; kept there, so that it does not run
        // again in the parents it would propagate to.
        if (RunFunctionKey(m_context, *release))
            return true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (const QString kind = kindOf(watched); !kind.isEmpty())
            kindButtonReleased(kind, static_cast<QMouseEvent *>(event)->button());
    }
    return QWidget::eventFilter(watched, event);
}

// The left button lists the kind's top-level records; any other opens an
// empty record window of the kind.
void MainWindow::kindButtonReleased(const QString &kind, Qt::MouseButton button)
{
    WindowRegistry &registry = m_context.registry();
    WindowRef current = registry.CurrentRecord();
    current.Kind = kind;
    current.RecordID = kind;
    if (button == Qt::LeftButton) {
        current.Kind = u"Search"_s;
    } else {
        current.RecordID.clear();
    }
    registry.setCurrentRecord(current);
    registry.OpenWindow(current);
}

// Minimising the main window minimises every window of the program, and
// restoring it restores them.
void MainWindow::windowStateChanged()
{
    const bool minimised = isMinimized();
    for (QWidget *window : m_context.registry().openWindows())
        window->setWindowState(minimised ? (window->windowState() | Qt::WindowMinimized)
                                         : (window->windowState() & ~Qt::WindowMinimized));
    if (minimised) {
        if (QWidget *intro = m_context.intro())
            intro->hide();
    } else if (m_context.settings().Wallpaper) {
        showWallpaperAsSet(m_context);
    }
}

} // namespace tovaro
