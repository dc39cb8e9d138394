// What the windows show of their texts: every text whole in the room its
// control gives it, with the fonts the program uses and the longest content
// people put there; and the beginning of a text in a box not typed in.

#include "RecordWindowFixture.h"
#include "ShellFixture.h"

#include "app/AboutBox.h"
#include "app/MainWindow.h"
#include "app/SetupDialog.h"
#include "fields/FieldText.h"
#include "records/ResizableWindow.h"
#include "relations/RelationChoices.h"
#include "relations/RelationDialog.h"
#include "widgets/Appearance.h"
#include "widgets/Help.h"
#include "widgets/PopUp.h"

#include <QAbstractItemDelegate>
#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

using namespace tovaro;

namespace {

// Formats one line of the failure report. The control is found again by object names, and the two
// numbers are widths in pixels: a text 120 wide in a room of 100 ends in "needs 120 px, has 100".
QString describe(const QWidget *form, const QWidget *control, const QString &text, int needed, int room)
{
    return u"%1/%2 \"%3\": needs %4 px, has %5"_s.arg(form->objectName(), control->objectName(), text)
        .arg(needed)
        .arg(room);
}

// The width a line edit has for its text before it starts to scroll.
int lineEditRoom(const QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    // initFrom fills in the general widget state but not the frame width, so it is set by hand. A
    // box without a frame gets 0, and its text gains that room.
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    // Text margins are set on the widget itself and are not part of the style's rectangle, so they
    // come off separately. Contents 100 px wide with no margins leave 100 - 4 - 1 = 95 for the
    // text.
    const QMargins margins = edit->textMargins();
    // A line edit keeps two pixels free on each side, and one for the cursor.
    return contents.width() - margins.left() - margins.right() - 2 * 2 - 1;
}

// The text is passed in rather than read from the box, so that checkComboBox can also measure
// entries that are not selected. A text exactly as wide as its room passes. Problems are appended
// and not asserted, so one run reports them together.
void checkLineText(const QWidget *form, const QLineEdit *edit, const QString &text, QStringList &problems)
{
    const int needed = edit->fontMetrics().horizontalAdvance(text);
    const int room = lineEditRoom(edit);
    if (needed > room)
        problems << describe(form, edit, text, needed, room);
}

// A label is measured in one of two ways. A wrapped one can fail in width or height and is
// reported with both; an unwrapped one is judged by its width alone.
void checkLabel(const QWidget *form, const QLabel *label, QStringList &problems)
{
    // Without a text, or with a picture in its place, there is nothing to measure.
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return;
    const QRect room = label->contentsRect();
    const QFontMetrics metrics = label->fontMetrics();
    if (label->wordWrap()) {
        // The height of 100000 lets the wrapped text run down freely, so the height it really
        // needs comes back. The width is checked as well, because a single word longer than the
        // line cannot be broken and sticks out. In a room of 200 x 30, three lines of 14 px need
        // 42 and are reported.
        const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, label->text());
        if (needed.width() > room.width() || needed.height() > room.height())
            problems << u"%1/%2 \"%3\": needs %4x%5 px, has %6x%7"_s
                            .arg(form->objectName(), label->objectName(), label->text())
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(room.width())
                            .arg(room.height());
        // Going on would measure the wrapped text as if it stood on one line.
        return;
    }
    // A blank past the edge of a label aligned left shows nothing.
    QString text = label->text();
    // The alignment also carries a vertical flag, hence the bit test. In a centred or
    // right-aligned label the trailing blanks still count, since there they push the visible text
    // aside.
    if (label->alignment() & Qt::AlignLeft)
        while (text.endsWith(u' '))
            text.chop(1);
    // With flags of 0 a line break in the text is still honoured, so a label of several lines is
    // as wide as its longest one.
    const QSize needed = metrics.size(0, text);
    if (needed.width() > room.width())
        problems << describe(form, label, label->text(), needed.width(), room.width());
}

// Push buttons, check boxes and radio buttons are checked. Other kinds, such as tool buttons,
// leave at the last branch without a report.
void checkButton(const QWidget *form, const QAbstractButton *button, QStringList &problems)
{
    if (button->text().isEmpty())
        return;
    QStyleOptionButton option;
    option.initFrom(button);
    // The part of the widget left for the text depends on the kind: check boxes and radio buttons
    // give up some of their width to the indicator, so asking for the push button's rectangle
    // would overstate their room.
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(button))
        contents = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<const QPushButton *>(button))
        return;
    const int room = button->style()->subElementRect(contents, &option, button).width();
    // The mnemonic flag takes the marking ampersand out of the width: "&Save" is measured as
    // "Save".
    const int needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
    if (needed > room)
        problems << describe(form, button, button->text(), needed, room);
}

// Asks the style where it puts the title of a group box and compares the title's width with the
// part of that place inside the frame.
void checkFrame(const QWidget *form, const QGroupBox *frame, QStringList &problems)
{
    if (frame->title().isEmpty())
        return;
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    // The title and the parts to be laid out are not filled in by initFrom, and the style needs
    // them to place the label.
    option.text = frame->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
    const int needed = frame->fontMetrics().size(Qt::TextShowMnemonic, frame->title()).width();
    // The label rectangle may reach past the frame, where nothing of it is seen, so the smaller
    // width counts. A label 110 wide starting at 8 in a frame of 100 has min(110, 92) = 92 px.
    const int room = std::min(label.width(), frame->width() - label.left());
    if (needed > room)
        problems << describe(form, frame, frame->title(), needed, room);
}

void checkTabs(const QWidget *form, const QTabBar *tabs, QStringList &problems)
{
    for (int i = 0; i < tabs->count(); ++i) {
        // A tab needs its text plus the horizontal padding that the style puts around it, so the
        // bare text width would be too little.
        const int needed = tabs->fontMetrics().size(Qt::TextShowMnemonic, tabs->tabText(i)).width()
                           + tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
        const int room = tabs->tabRect(i).width();
        // The second condition catches a tab that is wide enough but runs out of the bar: 60 px
        // from position 150 end at 209 in a bar of 200. Its report can then show a need smaller
        // than the room.
        if (needed > room || tabs->tabRect(i).right() > tabs->width())
            problems << describe(form, tabs, tabs->tabText(i), needed, room);
    }
}

// Every entry of a list, header and cell of a calendar, as its delegate
// would lay it out, within the room it is drawn in.
void checkItems(const QWidget *form, const QAbstractItemView *view, QStringList &problems)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    // Null for a plain list. This decides below whether the room is that of the column or of the
    // whole viewport, which leaves out a visible scroll bar.
    const auto *table = qobject_cast<const QTableView *>(view);
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            QStyleOptionViewItem option;
            option.font = view->font();
            // An item may bring a font of its own, for instance a bold one, and is then measured
            // in that instead of the view's.
            const QVariant font = index.data(Qt::FontRole);
            if (font.isValid())
                option.font = font.value<QFont>();
            // The metrics are a separate member and do not follow the font, so they are set after
            // the font is final.
            option.fontMetrics = QFontMetrics(option.font);
            const int needed = option.fontMetrics.horizontalAdvance(text);
            // The item's text is drawn inset by the focus frame's margin on each side.
            const int inset = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
            // A table's grid line takes a pixel of every cell.
            const int room =
                (table ? table->columnWidth(column) - (table->showGrid() ? 1 : 0) : view->viewport()->width()) - inset;
            // With an inset of 6, a column of 40 px with a grid has 40 - 1 - 6 = 33 px for its
            // text, and a list with a viewport of 200 px has 194.
            if (needed > room)
                problems << describe(form, view, text, needed, room);
        }
    }
}

// Measures the entries against the combo's own line edit, since choosing any of them puts its text
// there. A combo box that cannot be edited has no line edit and is passed over.
void checkComboBox(const QWidget *form, const QComboBox *combo, QStringList &problems)
{
    if (!combo->lineEdit())
        return;
    for (int i = 0; i < combo->count(); ++i)
        checkLineText(form, combo->lineEdit(), combo->itemText(i), problems);
}

// Walks every control of a window that a person can come to see.
QStringList textsThatDoNotFit(QWidget *form)
{
    // The search goes through all descendants, not just direct children. The first cast that
    // succeeds decides which check a control gets, and kinds not named here are ignored.
    QStringList problems;
    for (QWidget *control : form->findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<QLabel *>(control))
            checkLabel(form, label, problems);
        else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            // The line edit inside a combo box is left to checkComboBox, which tries all its
            // entries and not just the current one.
            if (!qobject_cast<QComboBox *>(edit->parentWidget()) && !edit->text().isEmpty())
                checkLineText(form, edit, edit->text(), problems);
        } else if (auto *button = qobject_cast<QAbstractButton *>(control))
            checkButton(form, button, problems);
        else if (auto *frame = qobject_cast<QGroupBox *>(control))
            checkFrame(form, frame, problems);
        else if (auto *tabs = qobject_cast<QTabBar *>(control))
            checkTabs(form, tabs, problems);
        else if (auto *view = qobject_cast<QAbstractItemView *>(control)) {
            // A header is an item view too but is not measured as one. A view hidden within the
            // form, such as that of a calendar not yet opened, has no final layout, so its widths
            // would mean nothing.
            if (!qobject_cast<QHeaderView *>(view) && view->isVisibleTo(form))
                checkItems(form, view, problems);
        } else if (auto *combo = qobject_cast<QComboBox *>(control))
            checkComboBox(form, combo, problems);
    }
    return problems;
}

// The checks read real sizes, and these are settled only once the window has been laid out and
// exposed. The result is false when the wait runs out, so callers put it in a QVERIFY.
bool shown(QWidget *window)
{
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

// The calendar as its button shows it, on the month with the longest name.
void showCalendar(QWidget *window, const QString &button)
{
    // A simulated click opens the calendar the way the user does, through the button's own
    // handler.
    QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
    auto *calendar = window->findChild<QCalendarWidget *>(u"Calendar"_s);
    QVERIFY(calendar && calendar->isVisible());
    // A fixed page makes the result independent of the day on which the test runs.
    calendar->setCurrentPage(2026, 9);
    // Lets the calendar lay out the new page before its widths are read.
    QCoreApplication::processEvents();
}

// A phone number with its extension, as long as the mask makes it for the
// phone boxes of 22 characters.
const QString LongPhone = u"(802)-555-0147 x123456"_s;

} // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase first and
// recordWindows once for each row of its _data slot. The tests share no members: each builds its
// own fixture, and with it its own database and windows.
class TestWindowTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void recordWindows_data();
    void recordWindows();
    void searchWindow();
    void shellWindows();
    void dialogs();
    void boxesShowTheBeginningOfTheirText();
};

void TestWindowTexts::initTestCase()
{
    useProgramAppearance();
}

// Two empty values steer the test: no calendar button means that no calendar is opened, and no
// content means that a stored record is opened instead of a blank form.
void TestWindowTexts::recordWindows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("calendarButton");
    // Box name and text, alternating; "stamp" and "date" stand for the
    // longest date texts of the locale.
    QTest::addColumn<QStringList>("content");

    const QStringList item{"txtDate", "stamp", "txtWarrantyDuration", "1200", "txtCost", "123456.78"};
    const QStringList action{"txtRecordID",
                             "123456",
                             "txtPriority",
                             "9999",
                             "txtDateStarted",
                             "stamp",
                             "txtDateCompletedEstimate",
                             "stamp",
                             "txtDateCompletedActual",
                             "stamp"};
    QTest::newRow("Person") << u"Person"_s << u"C"_s << u"cmdDateStarted"_s
                            << QStringList{"txtFirstName", "Wilhelmina-Jose", "txtMiddleName",  "Maximilianus",
                                           "txtLastName",  "Okonkwo-Hallema", "txtDateOfBirth", "date",
                                           "txtPhone1",    LongPhone,         "txtPhone2",      LongPhone};
    QTest::newRow("Place") << u"Place"_s << u"C"_s << QString()
                           << QStringList{"txtState",       "WV",      "txtZipCode",     "0599912345",
                                          "txtVoiceNumber", LongPhone, "txtFaxNumber",   LongPhone,
                                          "txtDataNumber",  LongPhone, "txtOtherNumber", LongPhone};
    // Date formats and names of months differ in width from locale to locale, so the two kinds
    // with date stamps run in all nine: 18 rows here, 21 in all.
    for (const char *locale : {"C", "en_US", "de_DE", "ja_JP", "fr_FR", "es_ES", "it_IT", "ru_RU", "pt_BR"}) {
        QTest::addRow("Item %s", locale) << u"Item"_s << QString::fromLatin1(locale) << u"cmdDateStarted"_s << item;
        QTest::addRow("Action %s", locale)
            << u"Action"_s << QString::fromLatin1(locale) << u"cmdDateCompletedActual"_s << action;
    }
    // A stored open action shows the pending marker on its own background.
    QTest::newRow("Action pending") << u"Action"_s << u"C"_s << QString() << QStringList{};
}

void TestWindowTexts::recordWindows()
{
    QFETCH(QString, kind);
    QFETCH(QString, locale);
    QFETCH(QString, calendarButton);
    QFETCH(QStringList, content);
    // A default-constructed QLocale is the current default, which the guard puts back. The guard
    // also runs when a QVERIFY leaves early, so one failing row does not change the locale of the
    // next.
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    // The texts are made after the locale is switched, so they can follow it. Day, month, hour,
    // minute and second all have two digits, so none of them shortens the text.
    const QString stamp = dateTimeText(QDateTime(QDate(2026, 12, 28), QTime(12, 55, 58)));
    const QString date = dateText(QDate(2026, 12, 28));

    RecordWindowFixture fixture;
    fixture.db().exec(u"INSERT INTO Action (Name, ParentChild) VALUES ('Renew the policy', 0)"_s);
    // An empty content opens the record with key 1, the action inserted above. Otherwise the form
    // opens without a record, and its boxes are filled below.
    QWidget *window = fixture.open(kind, content.isEmpty() ? u"1"_s : QString());
    // The completion box as a stamp or a typed key leaves it, on white.
    if (kind == u"Action"_s && !content.isEmpty())
        QTest::mouseDClick(RecordWindowFixture::box(window, u"txtDateCompletedActual"_s), Qt::LeftButton);
    // Goes through the list in pairs. The bound i + 1 keeps the read of the text inside the list,
    // and a last name without a text would be skipped.
    for (qsizetype i = 0; i + 1 < content.size(); i += 2) {
        QLineEdit *box = RecordWindowFixture::box(window, content.at(i));
        QVERIFY2(box, qPrintable(content.at(i)));
        const QString &text = content.at(i + 1);
        box->setText(text == u"stamp"_s ? stamp : text == u"date"_s ? date : text);
    }
    // The calendar has to be open before the walk below, or its cells would be passed over as
    // hidden.
    if (!calendarButton.isEmpty())
        showCalendar(window, calendarButton);
    QStringList problems = textsThatDoNotFit(window);
    // The fit is made for the form's font; a box drawn in another would not show it.
    for (const QLineEdit *edit : window->findChildren<QLineEdit *>())
        if (edit->fontInfo().pointSizeF() != window->fontInfo().pointSizeF())
            problems << u"%1/%2 is drawn in %3 pt, the form in %4 pt"_s.arg(window->objectName(), edit->objectName())
                            .arg(edit->fontInfo().pointSizeF())
                            .arg(window->fontInfo().pointSizeF());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

// The width fit gives every entry 80 twips a character; the list's font must
// draw a name in that room, with the scroll bar of a long list beside it.
void TestWindowTexts::searchWindow()
{
    RecordWindowFixture fixture;
    const QStringList places{
        "Riverside Community Centre Hall B",
        "Okonkwo-Hale Family Holiday Cottage",
        "Greenwich Village Public Library Branch",
        "St. Bartholomew's Hospital Outpatients",
        "Millbrook Municipal Swimming Pool",
        "Jacksonville Wholesale Market Building",
        "Workshop",
        "Grandmother's House On Maple Street",
    };
    // An apostrophe is doubled to stand inside an SQL string: "St. Bartholomew's" goes in as "St.
    // Bartholomew''s". replace changes the string it is called on, hence the copy of the constant
    // name.
    for (const QString &name : places)
        fixture.db().exec(
            u"INSERT INTO Place (Name, ParentChild) VALUES ('%1', 0)"_s.arg(QString(name).replace(u'\'', u"''"_s)));
    // Thirty more rows, 38 in all, make the list long enough to need its scroll bar.
    for (int i = 0; i < 30; ++i)
        fixture.db().exec(u"INSERT INTO Place (Name, ParentChild) VALUES ('Shed %1', 0)"_s.arg(i));
    QWidget *window = fixture.openKindSearch(u"Place"_s);
    QCoreApplication::processEvents();
    auto *list = window->findChild<QListView *>(u"lstSearch"_s);
    // Without the bar the viewport would be wider, and names could fit here that do not fit in a
    // long list.
    QVERIFY(list->verticalScrollBar()->isVisible());
    const QStringList problems = textsThatDoNotFit(window);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestWindowTexts::shellWindows()
{
    ShellFixture fixture;
    MainWindow main(fixture.app());
    QVERIFY(shown(&main));
    QStringList problems = textsThatDoNotFit(&main);

    // The setting is changed before the box is built, and each pass builds a new one, so both
    // appearances are measured.
    for (const bool wallpaper : {false, true}) {
        fixture.app().settings().Wallpaper = wallpaper;
        AboutBox about(fixture.app());
        QVERIFY(shown(&about));
        problems << textsThatDoNotFit(&about);
    }

    SetupDialog setup(fixture.app());
    QVERIFY(shown(&setup));
    problems << textsThatDoNotFit(&setup);

    for (const QString &message : {u"Record Updated Successfully"_s, u"Relation Successfully Established"_s,
                                   u"Records Printed Successfully"_s, u"Database Creation Successful"_s}) {
        PopUp *notice = PopUp::showNotice(fixture.app(), message);
        QVERIFY(QTest::qWaitForWindowExposed(notice));
        problems << textsThatDoNotFit(notice);
        // The test deletes the pop-up itself, so no notice is left standing while the next is
        // measured.
        delete notice;
    }
    PopUp *busy = PopUp::showBusy(fixture.app(), u"Upgrading Database Structure"_s);
    QVERIFY(QTest::qWaitForWindowExposed(busy));
    problems << textsThatDoNotFit(busy);
    delete busy;

    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestWindowTexts::dialogs()
{
    RecordWindowFixture fixture;
    RelationDialog relation(fixture.app(), {ChildChoice, EmployeeChoice, u"Home"_s, u"Neighbour"_s});
    QVERIFY(shown(&relation));
    QStringList problems = textsThatDoNotFit(&relation);

    // Both modes run with the same name and description and an empty picture, so just the layout
    // of the mode differs.
    for (const auto mode : {ResizableWindow::Mode::Description, ResizableWindow::Mode::Picture}) {
        ResizableWindow enlarged(fixture.app(), mode, u"Marten Okonkwo-Hale"_s, u"A description"_s, QPixmap());
        QVERIFY(shown(&enlarged));
        problems << textsThatDoNotFit(&enlarged);
    }

    showHelpWindow();
    // showHelpWindow hands nothing back, so the window is looked up by its object name among the
    // top-level windows.
    QWidget *help = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"frmHelp"_s)
            help = w;
    // The pointer is tested first; a window that was not found fails here instead of being used.
    QVERIFY(help && QTest::qWaitForWindowExposed(help));
    problems << textsThatDoNotFit(help);
    delete help;

    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestWindowTexts::boxesShowTheBeginningOfTheirText()
{
    RecordWindowFixture fixture;
    const QString street = u"27 Larkspur Lane Behind The Old Railway Yard"_s;
    fixture.db().exec(u"INSERT INTO Place (Name, Street, ParentChild) VALUES ('Home', '%1', 0)"_s.arg(street));
    QWidget *place = fixture.open(u"Place"_s, u"1"_s);
    QLineEdit *txtStreet = RecordWindowFixture::box(place, u"txtStreet"_s);
    // Precondition for the rest: the text is wider than the whole box. If it fitted, beginning and
    // end would show together and the caret would prove nothing.
    QVERIFY(txtStreet->fontMetrics().horizontalAdvance(street) > txtStreet->width());
    QCOMPARE(txtStreet->text(), street);
    // A line edit scrolls to keep its caret in view, so a caret at 0 means that the beginning
    // shows.
    QCOMPARE(txtStreet->cursorPosition(), 0);

    // Typed at its end, the box shows the end while the user types there.
    txtStreet->setFocus(Qt::MouseFocusReason);
    // The argument false moves the caret without selecting, so the typed text is appended and
    // replaces nothing.
    txtStreet->end(false);
    QTest::keyClicks(txtStreet, u" West"_s);
    // The street has 44 characters and " West" adds five, so the caret stands at 49.
    QCOMPARE(txtStreet->cursorPosition(), street.size() + 5);

    // Another window taking the focus for a while leaves the caret in place.
    QWidget *other = fixture.open(u"Person"_s);
    // Makes sure that the focus really went to the other window; otherwise the next comparison
    // would test nothing.
    QVERIFY(other->isActiveWindow());
    QCOMPARE(txtStreet->cursorPosition(), street.size() + 5);
    place->activateWindow();
    // Activation is carried out by the window system some time after the request, so the test
    // waits for it before looking at the caret.
    QVERIFY(QTest::qWaitForWindowActive(place));
    QCOMPARE(txtStreet->cursorPosition(), street.size() + 5);

    // Moving on scrolls the box left back to its start.
    QTest::keyClick(txtStreet, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != txtStreet);
    QCOMPARE(txtStreet->cursorPosition(), 0);

    // A ticked query box hands the focus to its box, typed on at its end.
    RecordWindowFixture::tick(place, u"chkStreet"_s);
    QCOMPARE(QApplication::focusWidget(), txtStreet);
    // Compared with the text as it now stands in the box, whatever its length.
    QCOMPARE(txtStreet->cursorPosition(), txtStreet->text().size());
}

// Widgets need a QApplication, which this main function creates. The moc output is included below
// because the class is declared in this source file.
QTEST_MAIN(TestWindowTexts)
#include "test_window_texts.moc"
