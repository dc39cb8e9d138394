#include "app/MainWindow.h"

#include "app/AppState.h"
#include "app/Help.h"
#include "app/Twips.h"
#include "ui_frmMain.h"

#include <QCloseEvent>

namespace tovaro {

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint)
    , m_ui(std::make_unique<Ui::frmMain>())
{
    m_ui->setupUi(this);
    layOut();
    connect(m_ui->cmdHelp, &QPushButton::clicked, this, [this] { OpenHelp(this); });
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
        icon->setGeometry(TwipsToPixels(QRect(37, 30, 480, 480)));
    for (QLabel *label : {m_ui->lblPerson, m_ui->lblPlace, m_ui->lblItem, m_ui->lblAction})
        label->setGeometry(TwipsToPixels(QRect(15, 525, 525, 165)));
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
    }
    QWidget::changeEvent(event);
}

} // namespace tovaro
