/*
 * Sets up the four kinds of record window on top of RecordWindow. Each constructor builds its
 * form, lets the base find the controls by name, and then adds the calendar buttons, stamp boxes
 * and double-click action of its kind. The action window also overrides the base's hooks to mark
 * an action that has no completion date yet. createRecordWindow picks the class from the kind's
 * name.
 */
#include "records/KindWindows.h"

#include "ui_frmAction.h"
#include "ui_frmItem.h"
#include "ui_frmPerson.h"
#include "ui_frmPlace.h"
#include "widgets/AppContext.h"

#include <QMouseEvent>

namespace tovaro {

using namespace Qt::StringLiterals;

PersonWindow::PersonWindow(AppContext &context, qint16 slot)
    : RecordWindow(context, RecordKind::Person, slot)
    , m_ui(std::make_unique<Ui::frmPerson>())
{
    // The form must exist before setUpControls looks its controls up by name. That call belongs
    // here and not in the base constructor, where virtual calls such as longestTexts would not yet
    // reach a derived class.
    m_ui->setupUi(this);
    setUpControls(m_ui->tabPerson);
    addCalendarButton(m_ui->cmdDateStarted, m_ui->txtDateOfBirth);
    connect(m_ui->tabPerson, &QTabWidget::tabBarDoubleClicked, this,
            [this] { m_context.registry().OpenSearchWindow(); });
}

// Defined here because unique_ptr needs the complete form class to delete it, and the header only
// declares that class.
PersonWindow::~PersonWindow() = default;

bool PersonWindow::okCloses() const
{
    // Unlike the base rule, this asks for no ticked query box: a person window without changes
    // closes on Ok.
    return !Changed();
}

PlaceWindow::PlaceWindow(AppContext &context, qint16 slot)
    : RecordWindow(context, RecordKind::Place, slot)
    , m_ui(std::make_unique<Ui::frmPlace>())
{
    m_ui->setupUi(this);
    setUpControls(m_ui->tabPlace);
    connect(m_ui->tabPlace, &QTabWidget::tabBarDoubleClicked, this,
            [this] { m_context.registry().OpenSearchWindow(); });
}

PlaceWindow::~PlaceWindow() = default;

ItemWindow::ItemWindow(AppContext &context, qint16 slot)
    : RecordWindow(context, RecordKind::Item, slot)
    , m_ui(std::make_unique<Ui::frmItem>())
{
    m_ui->setupUi(this);
    setUpControls(m_ui->tabItem);
    // The button is called cmdDateStarted on this form too, but it fills txtDate.
    addCalendarButton(m_ui->cmdDateStarted, m_ui->txtDate);
    addStampBox(m_ui->txtDate);
    // On the Picture tab a double-click loads the picture again.
    connect(m_ui->tabItem, &QTabWidget::tabBarDoubleClicked, this, [this] {
        if (m_ui->tabItem->currentIndex() == PictureTab)
            reloadPicture();
    });
}

ItemWindow::~ItemWindow() = default;

ActionWindow::ActionWindow(AppContext &context, qint16 slot)
    : RecordWindow(context, RecordKind::Action, slot)
    , m_ui(std::make_unique<Ui::frmAction>())
{
    m_ui->setupUi(this);
    setUpControls(m_ui->tabAction);
    addCalendarButton(m_ui->cmdDateStarted, m_ui->txtDateStarted);
    addCalendarButton(m_ui->cmdDateCompletedEstimate, m_ui->txtDateCompletedEstimate);
    addCalendarButton(m_ui->cmdDateCompletedActual, m_ui->txtDateCompletedActual);
    addStampBox(m_ui->txtDateStarted);
    addStampBox(m_ui->txtDateCompletedEstimate);
    addStampBox(m_ui->txtDateCompletedActual);
    connect(m_ui->tabAction, &QTabWidget::tabBarDoubleClicked, this,
            [this] { m_context.registry().OpenSearchWindow(); });
}

ActionWindow::~ActionWindow() = default;

void ActionWindow::setActualBackground(const QColor &colour)
{
    // Through the palette: a style sheet would drop the font fitted to the form.
    QPalette palette = m_ui->txtDateCompletedActual->palette();
    palette.setColor(QPalette::Base, colour);
    m_ui->txtDateCompletedActual->setPalette(palette);
}

// ShowRow calls this once the boxes are filled and before it clears m_changed, so the emptiness
// test sees the new row and the marker is no edit.
void ActionWindow::rowShown()
{
    if (m_ui->txtDateCompletedActual->text().isEmpty()) {
        m_ui->txtDateCompletedActual->setText(PendingMarker);
        setActualBackground(QColor(0, 255, 255));
    }
}

void ActionWindow::keyReleasedIn(QLineEdit *box)
{
    if (box == m_ui->txtDateCompletedActual)
        setActualBackground(QColor(255, 255, 255));
}

bool ActionWindow::marksChanged(QLineEdit *box) const
{
    // A typed record number says which row is meant and changes nothing in it.
    return box != m_ui->txtRecordID;
}

// Completing an action stamps its estimate too when it has none.
void ActionWindow::stamped(QLineEdit *box)
{
    if (box == m_ui->txtDateCompletedActual) {
        // An estimate that is already there is kept; only an empty one gets the current time.
        if (m_ui->txtDateCompletedEstimate->text().isEmpty())
            stampNow(m_ui->txtDateCompletedEstimate);
        setActualBackground(QColor(255, 255, 255));
    }
    stampNow(box);
}

QStringList ActionWindow::longestTexts(const FieldSpec &field) const
{
    QStringList texts = RecordWindow::longestTexts(field);
    // The marker is no stored value, so the base does not count it; without it here the font could
    // be fitted too large to show it whole.
    if (field.column == u"DateCompletedActual"_s)
        texts << PendingMarker;
    return texts;
}

bool ActionWindow::isNameClickBox(const QObject *box) const
{
    return box == m_ui->txtName;
}

// A click in the name box counts as a key released in it.
bool ActionWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->txtName && event->type() == QEvent::MouseButtonRelease) {
        // The base handles the click first, and its result is kept so that the extra key handling
        // does not alter what happens to the event. The -1 stands in for a key code, as no key was
        // pressed.
        const bool result = RecordWindow::eventFilter(watched, event);
        handleKeyRelease(-1);
        return result;
    }
    return RecordWindow::eventFilter(watched, event);
}

// The names are compared exactly, case included. The new window has no parent and deletes itself
// when closed, so the caller must not delete it as well or use the pointer after that.
RecordWindow *createRecordWindow(AppContext &context, const QString &kind, qint16 slot)
{
    if (kind == u"Person"_s)
        return new PersonWindow(context, slot);
    if (kind == u"Place"_s)
        return new PlaceWindow(context, slot);
    if (kind == u"Item"_s)
        return new ItemWindow(context, slot);
    if (kind == u"Action"_s)
        return new ActionWindow(context, slot);
    return nullptr;
}

} // namespace tovaro
