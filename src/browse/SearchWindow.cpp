#include "browse/SearchWindow.h"

#include "browse/FileExchange.h"
#include "browse/OpenActions.h"
#include "data/DbError.h"
#include "data/Logging.h"
#include "print/Printing.h"
#include "relations/DragLink.h"
#include "relations/RelationStore.h"
#include "ui_frmSearch.h"
#include "widgets/AppContext.h"
#include "widgets/EngineError.h"
#include "widgets/FunctionKeys.h"
#include "widgets/MessageBox.h"
#include "widgets/PaintTiming.h"
#include "widgets/Twips.h"
#include "widgets/Wallpaper.h"
#include "widgets/WindowFrame.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// A left press on one entry of a selection of several may begin a drag of
// them all. The list itself keeps the selection on such a press and narrows
// it to the entry on a release without a drag, as file managers do; but the
// small moves before the drag begins would select the entries the pointer
// passes over, leaving one entry to drag. They are kept from the list.
// Installed before the drag's own filter, it sees a move after the drag has.
class SelectionKeptForDrag : public QObject
{
public:
    explicit SelectionKeptForDrag(QListView *list)
        : QObject(list)
        , m_list(list)
        , m_viewport(list->viewport())
    {
        m_viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A pointer compare only: the list may be half destroyed.
        if (watched != m_viewport)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_keeping = keepsSelection(*static_cast<QMouseEvent *>(event));
            return false;
        case QEvent::MouseMove:
            if (!(static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton))
                m_keeping = false;
            return m_keeping;
        case QEvent::MouseButtonRelease:
            m_keeping = false;
            return false;
        default:
            return false;
        }
    }

private:
    bool keepsSelection(const QMouseEvent &press) const
    {
        if (press.button() != Qt::LeftButton || press.modifiers() != Qt::NoModifier)
            return false;
        const QModelIndex index = m_list->indexAt(press.position().toPoint());
        QItemSelectionModel *selection = m_list->selectionModel();
        return index.isValid() && selection->isSelected(index) && selection->selectedIndexes().size() > 1;
    }

    QListView *m_list;
    QWidget *m_viewport;
    bool m_keeping = false;
};

constexpr double ListPoints = 7.5;

// The busy cursor while a long fill keeps the window from answering; the
// window system shows it at once, without the event loop.
class BusyCursor
{
public:
    BusyCursor() = default;
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
    ~BusyCursor()
    {
        if (m_shown)
            QApplication::restoreOverrideCursor();
    }

    void show()
    {
        if (!m_shown)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        m_shown = true;
    }
    void hide()
    {
        if (m_shown)
            QApplication::restoreOverrideCursor();
        m_shown = false;
    }

private:
    bool m_shown = false;
};

} // namespace

SearchWindow::SearchWindow(AppContext &context, qint16 slot)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint)
    , m_context(context)
    , m_ui(std::make_unique<Ui::frmSearch>())
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The width fit gives an entry 80 twips (about five pixels) a character;
    // at the form's size the stand-in face draws names wider than that.
    QFont listFont = m_ui->lstSearch->font();
    listFont.setPointSizeF(ListPoints);
    m_ui->lstSearch->setFont(listFont);
    m_ui->lstSearch->setModel(&m_model);
    setFixedSize(size());

    SearchOrigin = m_context.registry().CurrentRecord();
    m_ownRef = WindowRef{u"Search"_s, slot, QString()};
    SearchTrail = {WindowRef{SearchOrigin.Kind, 0, SearchOrigin.RecordID}};

    connect(m_ui->lstSearch, &QListView::doubleClicked, this, &SearchWindow::entryDoubleClicked);
    connect(m_ui->cmdOpen, &QPushButton::clicked, this, &SearchWindow::openRecords);
    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &SearchWindow::addRecord);
    connect(m_ui->cmdDeleteLink, &QPushButton::clicked, this, &SearchWindow::deleteLinks);
    connect(m_ui->cmdDeleteRecord, &QPushButton::clicked, this, &SearchWindow::deleteRecords);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->cmdPrint, &QPushButton::clicked, this, &SearchWindow::printSelection);
    m_ui->cmdClose->setDefault(true);

    new SelectionKeptForDrag(m_ui->lstSearch);
    m_drag = new DragLink(m_context, this, [this] { return selectedRecords(); });
    m_drag->watch(m_ui->lstSearch->viewport());
    // Dropped outside the program the selection becomes files; copied, as a
    // link to them would break when the program ends.
    m_drag->setDataMaker([this] { return new ExportDragData(m_context, this); }, Qt::CopyAction | Qt::LinkAction,
                         Qt::CopyAction);
    new FileDropImport(m_context, this);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this), &QShortcut::activated, this,
            &SearchWindow::exportRecords);
    m_ui->lstSearch->viewport()->installEventFilter(this);
    // Key preview: the window sees every key released in any of its controls.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

SearchWindow::~SearchWindow() = default;

QList<SearchEntry> SearchWindow::selectedEntries() const
{
    QList<SearchEntry> entries;
    QModelIndexList rows = m_ui->lstSearch->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &index : rows)
        entries << m_model.entry(index.row());
    return entries;
}

QList<WindowRef> SearchWindow::selectedRecords() const
{
    QList<WindowRef> records;
    for (const SearchEntry &entry : selectedEntries())
        if (entry.itemData != 0)
            records << EntryRef(entry);
    return records;
}

QList<RecordRef> SearchWindow::selectedRecordRefs() const
{
    QList<RecordRef> records;
    for (const SearchEntry &entry : selectedEntries())
        if (const std::optional<RecordRef> record = entryRecord(entry); record && record->id != 0)
            records << *record;
    return records;
}

// The selection, or every record of the list when nothing is selected.
void SearchWindow::exportRecords()
{
    QList<RecordRef> records = selectedRecordRefs();
    if (records.isEmpty())
        for (const SearchEntry &entry : m_model.entries())
            if (const std::optional<RecordRef> record = entryRecord(entry); record && record->id != 0)
                records << *record;
    chooseAndExport(m_context, this, records);
}

void SearchWindow::showEntries(QList<SearchEntry> entries)
{
    m_filled.reset();
    m_longest = longestEntry(entries);
    m_model.setEntries(std::move(entries));
    fitWidth();
}

void SearchWindow::fitWidth()
{
    const int left = PixelsToTwips(pos()).x();
    const int screenWidth = PixelsToTwips(QGuiApplication::primaryScreen()->geometry().size()).width();
    // Near the screen's right edge the list is cut to the space the window,
    // with its frame, leaves for it there.
    const QMargins frame = windowFrameMargins(this);
    const int besideList = SearchWindowExtraWidth + PixelsToTwips(frame.left() + frame.right());
    const int listWidth = searchListWidth(m_longest, left, screenWidth - besideList);
    m_ui->lstSearch->resize(TwipsToPixels(listWidth), m_ui->lstSearch->height());
    setFixedWidth(TwipsToPixels(listWidth + SearchWindowExtraWidth));
}

void SearchWindow::FillSearchList()
{
    // An import or export holds the database: the next activation fills
    // the list.
    if (m_context.databaseBusy())
        return;
    Database &db = *m_context.database();
    const bool firstNameSort = m_context.settings().FirstNameSort;
    const WindowRef view = currentView();
    QList<SearchEntry> entries{upEntry()};
    std::optional<SearchListStamp> filled;
    BusyCursor busy;
    try {
        // Read before the rows: a write in between brings one refill more, never one less.
        const SearchListStamp stamp{view, firstNameSort, QLocale(), db.changeStamp()};
        if (m_filled == stamp) {
            // Nothing the list shows has changed, but the window may have moved.
            fitWidth();
            return;
        }
        m_model.prepareRefill();
        if (!view.RecordID.isEmpty()) {
            if (const std::optional<RecordRef> viewed = parseRecordRef(view)) {
                ListAllRelated(db, *viewed, firstNameSort, entries);
                if (const std::optional<QString> caption = recordViewCaption(db, *viewed))
                    setWindowTitle(*caption);
            }
            if (entries.size() == 1) {
                // A record without relations: show the record itself instead.
                m_context.registry().OpenWindow(view);
                close();
                return;
            }
        } else {
            if (const std::optional<RecordKind> kind = recordKindFromName(view.Kind)) {
                if (isLargeKindView(db, *kind))
                    busy.show();
                // ".." sorts first wherever it is added.
                QList<SearchEntry> rows = kindViewEntries(db, *kind, firstNameSort);
                rows.append(upEntry());
                entries = std::move(rows);
            }
            setWindowTitle(KindViewCaption(view.Kind));
        }
        filled = stamp;
    } catch (const DbError &e) {
        busy.hide();
        showEngineError(lcBrowse(), this, windowTitle(), u"The list could not be read."_s, e);
    }
    showEntries(std::move(entries));
    m_filled = filled;
}

// The timing log names a view by its kind, never by its record.
QString SearchWindow::timedView() const
{
    return currentView().RecordID.isEmpty() ? currentView().Kind : currentView().Kind + u"-record"_s;
}

void SearchWindow::resizeEvent(QResizeEvent *event)
{
    SendWallpaperBack(m_context);
    QWidget::resizeEvent(event);
}

void SearchWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // The first fill of a new window is timed from the click that opened it.
        const TimingClock::time_point started = m_timedOnce ? TimingClock::now() : m_context.inputClock().lastInput();
        FillSearchList();
        if (isVisible())
            m_context.registry().setCurrentRecord(m_ownRef);
        logWhenPainted(this, m_timedOnce ? u"activate"_s : u"list"_s, timedView(), started,
                       m_ui->lstSearch->viewport());
        m_timedOnce = true;
    }
    QWidget::changeEvent(event);
}

void SearchWindow::entryDoubleClicked()
{
    const TimingClock::time_point clicked = m_context.inputClock().lastInput();
    const QModelIndex current = m_ui->lstSearch->currentIndex();
    if (!current.isValid())
        return;
    const SearchEntry entry = m_model.entry(current.row());
    Database &db = *m_context.database();
    if (entry.text == UpEntryText) {
        if (SearchTrail.size() > 1)
            SearchTrail.removeLast();
        FillSearchList();
    } else if (entry.text == OpenActionsHeading) {
        showEntries({upEntry(), SearchEntry{WithinLimitEntryText, 0}, SearchEntry{BeyondLimitEntryText, 0}});
    } else if (entry.text == WithinLimitEntryText || entry.text == BeyondLimitEntryText) {
        const bool within = entry.text == WithinLimitEntryText;
        QList<SearchEntry> entries;
        const qint16 limit = m_context.settings().OpenActionLimitHours;
        const QDateTime now = QDateTime::currentDateTime();
        const bool listed = within ? ListBoxFromOpenActionsBeforeLimit(db, limit, now, entries)
                                   : ListBoxFromOpenActionsAfterLimit(db, limit, now, entries);
        showEntries(entries);
        if (!listed) {
            MessageBox::warning(this, u"Tovaro Error"_s,
                                within ? u"Error Calling ListBoxFromOpenActionsBeforeLimit Function"_s
                                       : u"Error Calling ListBoxFromOpenActionsAfterLimit Function"_s);
        }
    } else {
        const WindowRef next = EntryRef(entry);
        SearchTrail << WindowRef{next.Kind, 0, next.RecordID};
        FillSearchList();
    }
    logWhenPainted(this, u"list"_s, timedView(), clicked, m_ui->lstSearch->viewport());
}

void SearchWindow::openRecords()
{
    const QList<SearchEntry> selected = selectedEntries();
    for (const SearchEntry &entry : selected)
        if (entry.itemData != 0)
            m_context.registry().OpenWindow(EntryRef(entry));
    const QModelIndex current = m_ui->lstSearch->currentIndex();
    const bool focusOnRecord = current.isValid() && m_model.entry(current.row()).itemData != 0;
    if (selected.size() >= 2 || focusOnRecord)
        close();
}

void SearchWindow::printSelection()
{
    printSearchSelection(m_context, windowTitle(), selectedEntries());
}

void SearchWindow::addRecord()
{
    m_context.registry().OpenWindow(WindowRef{currentView().Kind, 0, QString()});
    close();
}

void SearchWindow::deleteRecords()
{
    if (!ConfirmDeleteRecord(this))
        return;
    try {
        for (const SearchEntry &entry : selectedEntries())
            if (const std::optional<RecordRef> record = entryRecord(entry); record && record->id != 0)
                DeleteRecord(*m_context.database(), *record, m_context.paths().PictureDir);
    } catch (const DbError &e) {
        showEngineError(lcBrowse(), this, windowTitle(), u"The records could not be deleted."_s, e);
    }
    FillSearchList();
}

void SearchWindow::deleteLinks()
{
    if (!ConfirmDeleteLink(this))
        return;
    // In a kind view there is no record to unlink from.
    const std::optional<RecordRef> viewed = parseRecordRef(currentView());
    try {
        for (const SearchEntry &entry : selectedEntries())
            if (const std::optional<RecordRef> record = entryRecord(entry); viewed && record && record->id != 0)
                DeleteLink(*m_context.database(), *viewed, *record);
    } catch (const DbError &e) {
        showEngineError(lcBrowse(), this, windowTitle(), u"The links could not be deleted."_s, e);
    }
    FillSearchList();
}

// The right button brings a Search window back beside the window it came from.
void SearchWindow::listReleased(Qt::MouseButton button)
{
    if (button == Qt::RightButton && SearchOrigin.Slot != -1) {
        if (QWidget *origin = m_context.registry().window(SearchOrigin.Slot))
            move(origin->pos() + TwipsToPixels(QPoint(300, 300)));
        return;
    }
    DragLink::DragMouseUp(m_context, button);
}

bool SearchWindow::keyReleased(int key)
{
    switch (key) {
    case Qt::Key_Insert:
        addRecord();
        return true;
    case Qt::Key_Delete:
        deleteLinks();
        return true;
    case Qt::Key_Print:
        printSelection();
        return true;
    default:
        return false;
    }
}

bool SearchWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QObject *target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
        if (watched == target && !key->isAutoRepeat()) {
            keyReleased(key->key());
            RunFunctionKey(m_context, key->key(), key->modifiers());
        }
    } else if (event->type() == QEvent::MouseButtonRelease && watched == m_ui->lstSearch->viewport()) {
        listReleased(static_cast<QMouseEvent *>(event)->button());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tovaro
