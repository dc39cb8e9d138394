#include "relations/RelationDialog.h"

#include "relations/RelationChoices.h"
#include "ui_frmRelation.h"
#include "widgets/FunctionKeys.h"
#include "widgets/MessageBox.h"
#include "widgets/Twips.h"
#include "widgets/Wallpaper.h"

#include <QKeyEvent>

namespace tovaro {

using namespace Qt::StringLiterals;

RelationDialog::RelationDialog(const AppContext &context, const QStringList &choices, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_context(context)
    , m_ui(std::make_unique<Ui::frmRelation>())
{
    m_ui->setupUi(this);
    // Stored is what was typed or picked: no inline completion of a known relation.
    m_ui->cboRelation->setCompleter(nullptr);
    setFixedSize(TwipsToPixels(QSize(2685, 1560)));
    m_ui->cboRelation->addItems(choices);
    m_ui->cboRelation->setCurrentIndex(-1);
    m_ui->cboRelation->setEditText(QString());
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &RelationDialog::okClicked);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

RelationDialog::~RelationDialog() = default;

void RelationDialog::okClicked()
{
    const QString text = m_ui->cboRelation->currentText();
    // The relation is stored in at most 50 characters; what was typed stays
    // in the box to be shortened.
    if (!RelationFits(text)) {
        MessageBox::information(this, windowTitle(),
                                u"A relation can be at most 50 characters long. Please shorten it."_s);
        return;
    }
    m_relation = text;
    accept();
}

// Neither button is the default or the cancel button: Enter and Esc leave
// the dialog open.
void RelationDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void RelationDialog::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat())
        RunFunctionKey(m_context, event->key(), event->modifiers());
    QDialog::keyReleaseEvent(event);
}

void RelationDialog::resizeEvent(QResizeEvent *event)
{
    SendWallpaperBack(m_context);
    QDialog::resizeEvent(event);
}

} // namespace tovaro
