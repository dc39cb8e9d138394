/*
 * Runs what all record windows share: showing a row, searching by ticked boxes, saving, deleting
 * and picking dates. A derived class builds its form and calls setUpControls, which finds the
 * controls by name and fills m_fields; showing, clearing, saving and searching then walk that
 * list. m_changed tells whether the user has edited the shown row, and m_tickedCount how many
 * query boxes are ticked. The shown record's number is kept in txtRecordID, in m_ownRef and in the
 * registry's current record, and setCurrentRecordId updates the last two together.
 */
#include "records/RecordWindow.h"

#include "data/DbError.h"
#include "data/Logging.h"
#include "fields/FieldText.h"
#include "fields/LongestTexts.h"
#include "fields/TextFunctions.h"
#include "records/RecordWriter.h"
#include "relations/RelationStore.h"
#include "widgets/AppContext.h"
#include "widgets/Caption.h"
#include "widgets/EngineError.h"
#include "widgets/FieldEditors.h"
#include "widgets/FormFont.h"
#include "widgets/Help.h"
#include "widgets/MessageBox.h"
#include "widgets/PopUp.h"
#include "widgets/TextStart.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

namespace tovaro {

using namespace Qt::StringLiterals;

// The window has no parent and deletes itself on closing. No control can be touched here, because
// the derived class has yet to build its form.
RecordWindow::RecordWindow(AppContext &context, RecordKind kind, qint16 slot)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint)
    , m_context(context)
    , m_kind(kind)
    , m_ownRef{kindName(kind), slot, QString()}
{
    setAttribute(Qt::WA_DeleteOnClose);
}

RecordWindow::~RecordWindow() = default;

QLineEdit *RecordWindow::box(const QString &name) const
{
    // Searches children at any depth and gives nullptr when the form has no such box, so optional
    // boxes must be tested.
    return findChild<QLineEdit *>(name);
}

// The result points into m_fields and holds only as long as that list is not altered; nullptr
// means that the widget is no field box.
const RecordWindow::FieldControls *RecordWindow::controlsOf(const QObject *widget) const
{
    for (const FieldControls &field : m_fields)
        if (field.box == widget)
            return &field;
    return nullptr;
}

// To be called once, from the derived constructor, after the form is built. The member pointers
// stay null for optional controls a form lacks, such as the calendar.
void RecordWindow::setUpControls(QTabWidget *tabs)
{
    m_tabs = tabs;
    m_txtRecordID = box(u"txtRecordID"_s);
    m_chkRecordID = findChild<QCheckBox *>(u"chkRecordID"_s);
    m_txtDescription = findChild<QPlainTextEdit *>(u"txtDescription"_s);
    m_picPicture = findChild<QLabel *>(u"picPicture"_s);
    m_cmdDelete = findChild<QPushButton *>(u"cmdDelete"_s);
    m_cmdNewPicture = findChild<QPushButton *>(u"cmdNewPicture"_s);
    m_fraCalendar = findChild<QFrame *>(u"fraCalendar"_s);
    m_calendar = findChild<QCalendarWidget *>(u"Calendar"_s);

    setWindowTitle(kind());
    setFixedSize(size());
    m_tabs->setCurrentIndex(0);
    m_cmdNewPicture->hide();
    // Only actions show their record number. In the other windows the box is hidden but still
    // filled, because saving, deleting and refreshing read the number from it.
    if (kind() != u"Action"_s) {
        for (QWidget *w :
             std::initializer_list<QWidget *>{m_txtRecordID, m_chkRecordID, findChild<QLabel *>(u"lblRecordID"_s)})
            if (w)
                w->hide();
    }
    new DigitFilter(m_txtRecordID);

    for (const FieldSpec &field : kindFields(kind()).fields) {
        QLineEdit *text = box(field.box);
        auto *query = findChild<QCheckBox *>(field.check);
        // A field lacking its box or its query box is passed over, and is then neither shown nor
        // saved.
        if (!text || !query)
            continue;
        // Keeps a pointer to the field's definition, so the field table must outlive the window.
        m_fields << FieldControls{&field, text, query};
        new TextStartInView(text);
        // The record number gets its digit filter and its query box connection outside the loop.
        // Connecting it here as well would count each click on its query box twice.
        if (text == m_txtRecordID)
            continue;
        if (field.maxLength > 0)
            text->setMaxLength(field.maxLength);
        if (field.digitsOnly)
            new DigitFilter(text);
        connect(query, &QCheckBox::clicked, this, [this, query, text] { ToggleQueryField(query, text); });
    }
    connect(m_chkRecordID, &QCheckBox::clicked, this, [this] { ToggleQueryField(m_chkRecordID, m_txtRecordID); });

    for (const auto &[spinnerName, boxName] : {std::pair{"vsbPriority", "txtPriority"},
                                               {"vsbWarrantyDuration", "txtWarrantyDuration"},
                                               {"vsbCost", "txtCost"}}) {
        auto *spinner = findChild<QScrollBar *>(QLatin1String(spinnerName));
        // Not every form has every spinner. One that is there needs its text box too, since the
        // coupling connects to it straight away.
        if (!spinner)
            continue;
        auto *coupling = new SpinnerCoupling(spinner, box(QLatin1String(boxName)));
        connect(coupling, &SpinnerCoupling::moved, this, [this] { m_changed = true; });
    }

    if (m_calendar) {
        m_calendar->setSelectedDate(QDate::currentDate());
        new CalendarHeaderFit(m_calendar);
        m_fraCalendar->hide();
        m_fraCalendar->installEventFilter(this);
        // clicked reports a mouse click and activated the Enter key or a double-click, so days can
        // be picked with either device.
        connect(m_calendar, &QCalendarWidget::clicked, this, &RecordWindow::dayPicked);
        connect(m_calendar, &QCalendarWidget::activated, this, &RecordWindow::dayPicked);
    }

    connect(findChild<QPushButton *>(u"cmdOk"_s), &QPushButton::clicked, this, &RecordWindow::okClicked);
    connect(findChild<QPushButton *>(u"cmdCancel"_s), &QPushButton::clicked, this, &QWidget::close);
    connect(m_cmdDelete, &QPushButton::clicked, this, &RecordWindow::deleteClicked);
    connect(m_cmdNewPicture, &QPushButton::clicked, this, &RecordWindow::newPictureClicked);
    connect(findChild<QPushButton *>(u"cmdPrint"_s), &QPushButton::clicked, this, &RecordWindow::printRecord);
    connect(findChild<QPushButton *>(u"cmdHelp"_s), &QPushButton::clicked, this, [this] { openHelp(this); });
    // tabBarClicked also reports a click on the tab already open, and currentChanged a move by
    // keyboard or by code. A click on another tab raises both, so tabClicked must bear being
    // called twice.
    connect(m_tabs, &QTabWidget::tabBarClicked, this, &RecordWindow::tabClicked);
    connect(m_tabs, &QTabWidget::currentChanged, this, &RecordWindow::tabClicked);

    // Key preview: the window sees every key released in any of its controls.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
    setUpDragAndDrop();

    // longestTexts is virtual, so a derived class can add texts that only its window shows, and
    // the font is fitted to those too.
    QList<BoxTexts> longest;
    for (const FieldControls &field : std::as_const(m_fields))
        longest << BoxTexts{field.box, longestTexts(*field.def)};
    FitFormFont(this, longest);
}

QStringList RecordWindow::longestTexts(const FieldSpec &field) const
{
    return longestFieldTexts(field);
}

// The window's background, its labels, text boxes, query boxes and tab
// control start a drag of the shown record; the whole window but a few
// controls takes drops.
void RecordWindow::addCalendarButton(QPushButton *button, QLineEdit *target)
{
    connect(button, &QPushButton::clicked, this, [this, target] { showCalendar(target); });
}

void RecordWindow::addStampBox(QLineEdit *box)
{
    m_stampBoxes << box;
}

QString RecordWindow::caption() const
{
    if (kind() == u"Person"_s)
        return box(u"txtFirstName"_s)->text() + u' ' + box(u"txtLastName"_s)->text();
    return box(u"txtName"_s)->text();
}

void RecordWindow::setCurrentRecordId(const QString &recordId)
{
    // Updates this window's own reference and then the registry's current record, of which only
    // the number changes.
    m_ownRef.RecordID = recordId;
    WindowRef current = m_context.registry().CurrentRecord();
    current.RecordID = recordId;
    m_context.registry().setCurrentRecord(current);
}

// Fills the window from a row. The caption is made from the boxes and so comes after them, and
// m_changed is cleared only after rowShown, so that nothing set on the way counts as an edit.
void RecordWindow::ShowRow(const RecordRow &row)
{
    for (const FieldControls &field : std::as_const(m_fields))
        if (field.box != m_txtRecordID)
            field.box->setText(shownFieldText(kind(), *field.def, row.value(field.def->column)));
    m_txtDescription->setPlainText(row.value(u"Description"_s).toString());
    resetPicture();
    m_pictureName = row.value(u"Picture"_s).toString();
    const QString recordId = row.value(u"RecordID"_s).toString();
    m_txtRecordID->setText(recordId);
    setCurrentRecordId(recordId);
    SetCaption(this, caption());
    rowShown();
    m_changed = false;
    // The picture is loaded here only if its tab is in view.
    if (m_tabs->currentIndex() == PictureTab)
        loadPicture();
}

void RecordWindow::ClearWindow()
{
    for (const FieldControls &field : std::as_const(m_fields))
        field.box->clear();
    m_txtDescription->clear();
    // The number box is in m_fields only when the form has its query box as well, so it is cleared
    // here in any case.
    m_txtRecordID->clear();
    setCurrentRecordId(QString());
    setWindowTitle(kind());
    resetPicture();
    m_pictureName.clear();
}

namespace {

QString unreadableLine(const FieldSpec &field, const QString &text)
{
    const QString what = field.saveAs == SaveAs::Date    ? u"a date"_s
                         : field.saveAs == SaveAs::Int16 ? u"a whole number from -32768 to 32767"_s
                                                         : u"an amount"_s;
    // The three-value arg fills all places in one pass, so a %1 typed by the user is shown as it
    // is and not replaced.
    return u"%1: \"%2\" is not %3"_s.arg(field.label, text, what);
}

} // namespace

// A window's picture always belongs to the row it shows: a save must never
// write one row's picture under another row's name. The picture files change
// only once the row is stored, so a refused save leaves them as they were.
bool RecordWindow::SaveRecord()
{
    Database &db = *m_context.database();
    QHash<QString, QVariant> values;
    QStringList unreadable;
    for (const FieldControls &field : std::as_const(m_fields)) {
        // Three outcomes: a value is stored, unreadable text is listed for the message, and if it
        // is neither the column is left out without a word. Columns left out are not passed to
        // saveRecordRow.
        const TypedValue typed = readTyped(field.box->text(), field.def->saveAs);
        if (typed.value)
            values.insert(field.def->column, *typed.value);
        else if (typed.unreadable)
            unreadable << unreadableLine(*field.def, field.box->text());
    }
    values.insert(u"Description"_s, m_txtDescription->toPlainText());
    values.insert(u"Picture"_s, m_pictureName);

    SavedRecord saved;
    try {
        saved = saveRecordRow(db, recordKind(), recordNumberFromText(m_txtRecordID->text()), values);
    } catch (const DbError &e) {
        showEngineError(lcRecords(), this, kind(), u"The record could not be saved."_s, e);
        return false;
    }
    writePictureFiles();
    // A new or different number must reach the box and the registry, or the next save or delete
    // would work with the old one.
    if (saved.added || saved.recordId != m_txtRecordID->text()) {
        m_txtRecordID->setText(saved.recordId);
        setCurrentRecordId(saved.recordId);
        SetCaption(this, caption());
    }
    if (!unreadable.isEmpty()) {
        // What the user typed stays in its box, to be corrected and saved again.
        const QString text = unreadable.size() == 1
                                 ? u"This field could not be read and was not saved:\n\n%1\n\nThe other fields were "
                                   u"saved. Correct it and press Ok again."_s
                                 : u"These fields could not be read and were not saved:\n\n%1\n\nThe other fields were "
                                   u"saved. Correct them and press Ok again."_s;
        MessageBox::warning(this, kind(), text.arg(unreadable.join(u'\n')));
        // False does not mean that nothing was written: the readable fields are stored by now.
        return false;
    }
    PopUp::showNotice(m_context, u"Record Updated Successfully"_s);
    return true;
}

void RecordWindow::RefreshField(QLineEdit *text)
{
    // When the focus has gone to a query box the text may be what the user wants to search for, so
    // it is not overwritten.
    if (qobject_cast<QCheckBox *>(QApplication::focusWidget()))
        return;
    // Without a record there is nothing to read, and once something is edited the stored value
    // must not replace it.
    if (m_txtRecordID->text().isEmpty() || m_changed)
        return;
    const std::optional<qint32> id = recordNumberFromText(m_txtRecordID->text());
    if (!id)
        return;
    const FieldControls *field = controlsOf(text);
    // For the number box, or a box that is no field, the read serves only for its stamp: RecordID
    // is read and its value is not shown.
    const QString column = field && text != m_txtRecordID ? field->def->column : u"RecordID"_s;
    try {
        const std::optional<QVariant> stored =
            readFieldAndStamp(*m_context.database(), RecordRef{recordKind(), *id}, column);
        if (!stored || !field || text == m_txtRecordID)
            return;
        text->setText(shownFieldText(kind(), *field->def, *stored));
    } catch (const DbError &e) {
        showEngineError(lcRecords(), this, kind(), u"The field could not be read back."_s, e);
    }
}

// Runs after the box has changed its state, so a checked box means it was just ticked. The count
// never falls below 0.
void RecordWindow::ToggleQueryField(QCheckBox *query, QLineEdit *text)
{
    if (query->isChecked())
        ++m_tickedCount;
    else if (m_tickedCount > 0)
        --m_tickedCount;
    // The lookup fills or clears every field box, this one included, and then the typed text is
    // put back. With "Sm" typed, the other boxes show the row found for Smith while this one says
    // "Sm" again.
    if (query->isChecked() && !text->text().isEmpty())
        text->setText(LookupRecord(text->text()));
    if (text->isVisible())
        text->setFocus();
}

QString RecordWindow::LookupRecord(const QString &typed)
{
    if (m_tickedCount <= 0)
        return typed;
    QList<LookupCondition> conditions;
    // Conditions come from all ticked boxes, not just the one clicked, so each further tick
    // narrows the search.
    for (const FieldControls &field : std::as_const(m_fields))
        if (field.def->lookup && field.box != m_txtRecordID && field.query->isChecked())
            conditions << LookupCondition{field.def->column, field.box->text()};
    // A ticked record number that is no number finds nothing.
    std::optional<qint32> recordId;
    if (m_chkRecordID->isChecked())
        recordId = recordNumberFromText(m_txtRecordID->text());
    // Passing a missing number on would drop that condition and search by the others alone. The
    // namespace is spelled out because the member function of the same name hides the free one.
    const std::optional<RecordRow> row =
        m_chkRecordID->isChecked() && !recordId
            ? std::nullopt
            : tovaro::LookupRecord(*m_context.database(), recordKind(), conditions, recordId);
    if (row)
        ShowRow(*row);
    else
        ClearWindow();
    return typed;
}

// Ok has two roles: it closes a window that was only used for searching and otherwise saves the
// record.
void RecordWindow::okClicked()
{
    if (okCloses())
        close();
    else
        SaveRecord();
}

bool RecordWindow::okCloses() const
{
    return m_tickedCount > 0 && !m_changed;
}

void RecordWindow::deleteClicked()
{
    if (m_txtRecordID->text().isEmpty())
        return;
    if (!ConfirmDeleteRecord(this))
        return;
    // Taken from m_ownRef and not from the number box, so the record deleted is the one last shown
    // or saved, even if another number has been typed since.
    const std::optional<RecordRef> record = parseRecordRef(m_ownRef);
    try {
        // If nothing was deleted the window keeps its contents.
        if (!record || !DeleteRecord(*m_context.database(), *record, m_context.paths().PictureDir))
            return;
    } catch (const DbError &e) {
        showEngineError(lcRecords(), this, kind(), u"The record could not be deleted."_s, e);
        return;
    }
    m_txtRecordID->clear();
    setCurrentRecordId(QString());
    ClearWindow();
}

void RecordWindow::showCalendar(QLineEdit *target)
{
    m_calendarTarget = target;
    QWidget *focus = QApplication::focusWidget();
    // A focus inside the calendar is not remembered, so pressing a second date button while it is
    // open keeps the control the user came from.
    if (focus && focus->window() == this && !m_fraCalendar->isAncestorOf(focus))
        m_focusBeforeCalendar = focus;
    m_fraCalendar->move(TwipsToPixels(QPoint(60, 60)));
    m_fraCalendar->show();
    m_fraCalendar->raise();
    fitCalendarHeader(m_calendar);
    m_calendar->setFocus(Qt::OtherFocusReason);
}

bool RecordWindow::calendarShown() const
{
    // The frame is null on a form without a calendar, and then this is false.
    return m_fraCalendar && m_fraCalendar->isVisible();
}

void RecordWindow::hideCalendar()
{
    // The focus goes back before the frame hides, or Qt would hand it to
    // whatever control follows the calendar in the tab order.
    QWidget *back = m_focusBeforeCalendar ? m_focusBeforeCalendar.data() : m_calendarTarget;
    // A control that is hidden or disabled by now cannot take the focus.
    if (back && back->isVisible() && back->isEnabled())
        back->setFocus(Qt::OtherFocusReason);
    m_focusBeforeCalendar = nullptr;
    m_fraCalendar->hide();
}

void RecordWindow::dayPicked(const QDate &date)
{
    // Hiding first returns the focus; m_calendarTarget survives that and still names the box to
    // fill.
    hideCalendar();
    if (!m_calendarTarget)
        return;
    m_calendarTarget->setText(dateText(date));
    // Setting text from code raises no textEdited, so the change is noted by hand, as in stampNow.
    m_changed = true;
}

void RecordWindow::stampNow(QLineEdit *text)
{
    text->setText(dateTimeText(QDateTime::currentDateTime()));
    m_changed = true;
}

// Text boxes keep every mouse release to themselves; what other controls do
// not take reaches the window.
} // namespace tovaro
