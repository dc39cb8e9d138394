/*
 * Brings records in from files and writes them out, for dialogs, drops and drags. Each route makes
 * sure that a database is open and not busy, collects its inputs on the calling thread, and hands
 * the work to runWithProgress, which runs it on a worker thread while events are still processed.
 * Errors of the worker are thrown again in the caller, which reports them; a cancelled run ends
 * without a message. Files dropped on a window are imported after the drop has ended, and a
 * dragged selection is written to files only when its URL list is asked for as bytes.
 */
#include "browse/FileExchange.h"

#include "browse/ExportChoice.h"
#include "browse/SearchEntries.h"
#include "data/Database.h"
#include "data/DbError.h"
#include "data/Logging.h"
#include "relations/DragLink.h"
#include "widgets/AppContext.h"
#include "widgets/BusyWork.h"
#include "widgets/EngineError.h"
#include "widgets/MessageBox.h"
#include "widgets/Twips.h"
#include "widgets/UserDialogs.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <exception>
#include <memory>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

const QString Title = u"Tovaro"_s;
const QString UriList = u"text/uri-list"_s;

// Written by the worker, read by the progress dialog.
class SharedProgress final : public ExchangeProgress
{
public:
    // Called by the work on its own thread. Returning false asks it to stop, so a cancel takes
    // effect at the next call and not at the click itself.
    bool advance(qint64 done, qint64 total) override
    {
        m_done = done;
        m_total = total;
        return !m_cancelled;
    }

    // Each value is atomic, but the two are not set as a pair: the dialog may read a new m_done
    // beside an old m_total, and so clamps the result.
    std::atomic<qint64> m_done = 0;
    std::atomic<qint64> m_total = 0;
    std::atomic<bool> m_cancelled = false;
};

// The name of the one record of an export, for its file; empty for several.
QString singleRecordName(Database &db, const QList<RecordRef> &records)
{
    if (records.size() != 1)
        return {};
    try {
        const std::optional<QString> caption = recordViewCaption(db, records.first());
        // The name is cut out of the caption: "Relations to (Ann Lee)" gives "Ann Lee". A caption
        // of another form gives no name, and the file is then named after the kind.
        const QString prefix = u"Relations to ("_s;
        if (caption && caption->startsWith(prefix) && caption->endsWith(u')'))
            return caption->mid(prefix.size()).chopped(1);
    } catch (const DbError &e) {
        // The name only improves the suggestion, so a failed read is logged and the export goes
        // on.
        qCInfo(lcBrowse).noquote() << u"The name of an exported record could not be read: %1"_s.arg(e.message());
    }
    return {};
}

QString exportLabel(const QList<RecordRef> &records)
{
    return records.size() == 1 ? u"Exporting 1 record"_s : u"Exporting %1 records"_s.arg(records.size());
}

ExportFilter filterOf(ExchangeFormat format)
{
    switch (format) {
    case ExchangeFormat::VCard:
        // Version 3.0 is the filter preselected for vCard; 4.0 is used only when the user picks
        // it.
        return ExportFilter::VCard3;
    case ExchangeFormat::ICalendar:
        return ExportFilter::ICalendar;
    case ExchangeFormat::Csv:
        break;
    }
    return ExportFilter::Csv;
}

// The way back from filterOf, except that both vCard versions fall into one format, as they share
// a suffix.
ExchangeFormat formatOf(ExportFilter filter)
{
    switch (filter) {
    case ExportFilter::VCard3:
    case ExportFilter::VCard4:
        return ExchangeFormat::VCard;
    case ExportFilter::ICalendar:
        return ExchangeFormat::ICalendar;
    case ExportFilter::Csv:
        break;
    }
    return ExchangeFormat::Csv;
}

// Copying or linking leaves the dropped files where they are; a move would
// have the other program delete them.
Qt::DropAction readingAction(Qt::DropActions possible)
{
    // Copy is preferred to link. When only a move is offered the result is IgnoreAction, which the
    // drop filter treats as a refusal.
    if (possible & Qt::CopyAction)
        return Qt::CopyAction;
    if (possible & Qt::LinkAction)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// A box shown from inside a drag would hold the drag's loop and the program
// that asked for the files: it waits for the drag to end.
void tellAfterDrag(const QString &text)
{
    QTimer::singleShot(0, qApp, [text] { MessageBox::warning(nullptr, Title, text); });
}

} // namespace

QStringList importFilters()
{
    return {u"vCard, iCalendar and CSV files (*.vcf *.vcard *.ics *.ical *.csv)"_s, u"vCard (*.vcf *.vcard)"_s,
            u"iCalendar (*.ics *.ical)"_s, u"CSV (*.csv)"_s, u"All files (*)"_s};
}

QStringList exportFilters()
{
    // The order must match the values of ExportFilter: chooseAndExport passes such a value as the
    // index of the preselected filter and casts the chosen index back.
    return {u"vCard 3.0 (*.vcf)"_s, u"vCard 4.0 (*.vcf)"_s, u"iCalendar (*.ics)"_s, u"CSV (*.csv)"_s};
}

// Returns only when work has ended, and processes events meanwhile. At first it just waits with
// user input held back, so that short work shows no dialog; after BusyNoticeMilliseconds a modal
// dialog shows the progress and offers Cancel. The work runs on another thread and must not touch
// widgets. It may capture the caller's locals by reference, since they outlive the thread.
void runWithProgress(AppContext &context, QWidget *parent, const QString &label,
                     const std::function<void(ExchangeProgress &)> &work)
{
    // Set before any event is processed: the loops below can deliver another request, and the
    // other entry points test this flag to turn it away.
    context.setDatabaseBusy(true);
    // Clears the flag on every way out, also when the worker's exception is thrown again at the
    // end.
    const auto free = qScopeGuard([&context] { context.setDatabaseBusy(false); });
    SharedProgress progress;
    // Fetched here because the same call inside the worker would ask for the dispatcher of that
    // thread.
    QAbstractEventDispatcher *const events = QAbstractEventDispatcher::instance();
    std::atomic<bool> done = false;
    std::exception_ptr thrown;
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work(progress);
        } catch (...) {
            // An exception that left the thread's function would end the program. It is kept and
            // thrown again on the caller's thread after wait(), so it needs no lock.
            thrown = std::current_exception();
        }
        done = true;
        // The waiting loop may be asleep in WaitForMoreEvents, where the changed flag alone would
        // not wake it.
        if (events)
            events->wakeUp();
    }));
    worker->start();

    QTimer shortWait;
    shortWait.setSingleShot(true);
    // The timer also wakes the loop below when the time is up; without it the loop could sleep on
    // until some other event came.
    shortWait.start(BusyNoticeMilliseconds);
    // Excluded input is held back, not thrown away: Qt delivers it once events are processed
    // without that flag. Without a dispatcher both loops are skipped and wait() does all the
    // waiting.
    while (events && !done && shortWait.isActive())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);

    if (events && !done) {
        // A range from 0 to 0 shows a busy bar until the total is known.
        QProgressDialog dialog(label, u"Cancel"_s, 0, 0, parent);
        dialog.setWindowTitle(Title);
        dialog.setMinimumWidth(TwipsToPixels(5000));
        // Nothing else the user does may reach the database meanwhile.
        dialog.setWindowModality(Qt::ApplicationModal);
        // By default the dialog would reset and hide itself on reaching its maximum, though the
        // work may still be finishing.
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        // The delay has already passed in the loop above.
        dialog.setMinimumDuration(0);
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&progress] { progress.m_cancelled = true; });
        QObject::connect(&dialog, &QDialog::rejected, &dialog, [&progress] { progress.m_cancelled = true; });
        QTimer update;
        QObject::connect(&update, &QTimer::timeout, &dialog, [&] {
            if (dialog.wasCanceled())
                progress.m_cancelled = true;
            const qint64 total = progress.m_total;
            // Until a total is known the busy bar stays, and the division below is never by zero.
            if (total <= 0 || progress.m_cancelled)
                return;
            constexpr int Steps = 1000;
            dialog.setMaximum(Steps);
            // Scaled to 1000 steps because the dialog counts in int while the work counts in 64
            // bits: 250 of 2000 gives step 125.
            dialog.setValue(int(std::clamp<qint64>(progress.m_done * Steps / total, 0, Steps)));
        });
        update.start(50);
        dialog.show();
        // Cancel hides the dialog; what the user does then waits, as in the
        // first half second, until work has seen it.
        while (!done)
            QCoreApplication::processEvents(
                (dialog.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents)
                | QEventLoop::WaitForMoreEvents);
    }
    // The flag is set shortly before the thread's function returns. The thread uses locals of this
    // function, and a QThread must not be destroyed while it runs, so its real end is awaited.
    worker->wait();
    if (thrown)
        std::rethrow_exception(thrown);
}

void importWithReport(AppContext &context, QWidget *parent, const QStringList &files)
{
    // Nothing to do, no database or a run in progress: the request is dropped without a message.
    if (files.isEmpty() || !context.database() || context.databaseBusy())
        return;
    Database &db = *context.database();
    // Copied before the worker starts, so that the work does not have to reach into context.
    const QString pictureDir = context.paths().PictureDir;
    const QString label = files.size() == 1 ? u"Importing %1"_s.arg(QFileInfo(files.first()).fileName())
                                            : u"Importing %1 files"_s.arg(files.size());
    try {
        ImportReport report;
        // The worker fills report; reading it afterwards needs no lock, because the thread has
        // ended when this call returns.
        runWithProgress(context, parent, label,
                        [&](ExchangeProgress &progress) { report = importFiles(db, files, pictureDir, &progress); });
        QString text = report.text();
        if (!report.notes.isEmpty())
            text += u"\n\n"_s + report.notes.join(u'\n');
        MessageBox::information(parent, Title, text);
    } catch (const ExchangeError &e) {
        // A cancel arrives as an ExchangeError too, but the user asked for it and is not told.
        if (!e.cancelled())
            MessageBox::warning(parent, Title, e.message());
    } catch (const DbError &e) {
        showEngineError(lcBrowse(), parent, Title, u"The files could not be imported."_s, e);
    }
}

void chooseAndImport(AppContext &context, QWidget *parent)
{
    // Tested before the file dialog opens, so that the user does not choose in vain;
    // importWithReport tests again, as the state may change while the dialog is open.
    if (context.databaseBusy())
        return;
    importWithReport(context, parent, dialogs().chooseImportFiles(parent, importFilters()));
}

void chooseAndExport(AppContext &context, QWidget *parent, const QList<RecordRef> &records)
{
    if (!context.database() || context.databaseBusy())
        return;
    if (records.isEmpty()) {
        MessageBox::information(parent, Title, u"There are no records to export."_s);
        return;
    }
    Database &db = *context.database();
    const ExchangeFormat format = exportFormatFor(records);
    const QString suggested =
        QDir(QDir::homePath()).filePath(suggestedExportName(records, format, singleRecordName(db, records)));
    const std::optional<ChosenFile> chosen =
        dialogs().chooseExportFile(parent, suggested, exportFilters(), int(filterOf(format)));
    if (!chosen || chosen->file.isEmpty())
        return;
    // Keeps the index within the filters before it is cast: -1 becomes 0, and a number past CSV
    // becomes CSV.
    const auto filter = ExportFilter(std::clamp(chosen->filter, 0, int(ExportFilter::Csv)));
    // With the iCalendar filter, "plans" becomes "plans.ics"; a name that already ends in a known
    // suffix is kept.
    const QString file = exportFileName(chosen->file, formatOf(filter));
    ExportOptions options;
    options.vcardVersion = filter == ExportFilter::VCard4 ? VCardVersion::V4 : VCardVersion::V3;
    const QString pictureDir = context.paths().PictureDir;
    try {
        ExportReport report;
        runWithProgress(context, parent, exportLabel(records), [&](ExchangeProgress &progress) {
            report = exportRecords(db, records, file, pictureDir, options, &progress);
        });
        // An export can report more than one file, so each path is listed.
        QStringList written;
        for (const QString &path : report.files)
            written << QDir::toNativeSeparators(path);
        MessageBox::information(parent, Title, report.text() + u"\n\n"_s + written.join(u'\n'));
    } catch (const ExchangeError &e) {
        if (!e.cancelled())
            MessageBox::warning(parent, Title, e.message());
    } catch (const DbError &e) {
        showEngineError(lcBrowse(), parent, Title, u"The records could not be exported."_s, e);
    }
}

QStringList filesToImport(const QDropEvent &event)
{
    // Checked before anything asks for the files: a Search window's drag
    // would write them.
    const QMimeData *data = event.mimeData();
    // A source that is not null means the drag began in this program. hasFormat and hasUrls look
    // only at the offered formats, while urls() fetches the data itself.
    if (event.source() || !data || data->hasFormat(DragLink::MimeType) || data->hasFormat(DragLink::RecordsMimeType)
        || !data->hasUrls())
        return {};
    return importableFiles(data->urls());
}

// The window is the QObject parent and deletes this object, so a caller can create it with new and
// keep no pointer.
FileDropImport::FileDropImport(AppContext &context, QWidget *window)
    : QObject(window)
    , m_context(context)
    , m_window(window)
{
    // Without this Qt sends the window no drag or drop events for the filter to see.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

bool FileDropImport::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const Qt::DropAction action = readingAction(drag->possibleActions());
        if (action != Qt::IgnoreAction && !m_context.databaseBusy() && !filesToImport(*drag).isEmpty()) {
            // Replaces the proposed action, which may be a move, by the copy or link chosen above.
            drag->setDropAction(action);
            drag->accept();
        } else {
            drag->ignore();
        }
        // Handled even when refused, so that the window's own drag handlers do not run as well.
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const Qt::DropAction action = readingAction(drop->possibleActions());
        // Tested afresh, since the database may have become busy after the last move event. An
        // empty list stands for every reason to refuse.
        const QStringList files = action == Qt::IgnoreAction || m_context.databaseBusy() ? QStringList()
                                                                                         : filesToImport(*drop);
        if (files.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(action);
        drop->accept();
        // The other program waits for the drop to end; the import's dialogs
        // come after it.
        QTimer::singleShot(0, m_window, [this, files] { importWithReport(m_context, m_window, files); });
        return true;
    }
    default:
        return false;
    }
}

ExportDragData::ExportDragData(AppContext &context, QWidget *window)
    : m_context(context)
    , m_window(window)
{
}

// Offers a URL list as soon as the drag carries records, though no file exists yet; otherwise
// another program would not know that it can ask for files.
QStringList ExportDragData::formats() const
{
    QStringList formats = QMimeData::formats();
    // Asks the base class directly, past the override below, so that listing the formats cannot
    // start an export.
    if (!QMimeData::retrieveData(DragLink::RecordsMimeType, QMetaType(QMetaType::QByteArray)).toByteArray().isEmpty()
        && !formats.contains(UriList))
        formats << UriList;
    return formats;
}

QVariant ExportDragData::retrieveData(const QString &mimeType, QMetaType type) const
{
    // Another program asks through the window system, for the bytes. The
    // program's own widgets ask for the list (text() falls back on it, and a
    // text box under a drag asks for that): the records are their business.
    if (mimeType == UriList && type.id() == QMetaType::QByteArray)
        const_cast<ExportDragData *>(this)->exportOnce();
    // After an export the base class holds the URLs that exportOnce set, and returns them here;
    // without one it has no list to give.
    return QMimeData::retrieveData(mimeType, type);
}

// Writes the dragged records to files at most once per drag. Returning early for a busy database
// or an empty selection leaves m_tried unset, so a later request can still try. Once the guard
// below exists, every outcome counts as the one attempt, failure included.
void ExportDragData::exportOnce()
{
    // Asked again while the export runs (its progress dialog runs the event
    // loop), or after it failed: no files.
    if (m_tried || m_exporting || !m_context.database() || m_context.databaseBusy())
        return;
    QList<RecordRef> records;
    // References that do not parse or have the id 0 are left out; the others are still exported.
    for (const WindowRef &ref : DragLink::recordsOf(this))
        if (const std::optional<RecordRef> record = parseRecordRef(ref); record && record->id != 0)
            records << *record;
    if (records.isEmpty())
        return;
    m_exporting = true;
    const auto over = qScopeGuard([this] {
        m_exporting = false;
        m_tried = true;
    });
    const QString handOver = m_context.handOverFolder();
    if (handOver.isEmpty())
        return;
    // A folder per drag: a file handed over earlier may still be copied.
    QTemporaryDir folder(handOver + u"/XXXXXX"_s);
    // The other program reads the files after this function has returned, when the QTemporaryDir
    // object is already gone; the folder must outlast it.
    folder.setAutoRemove(false);
    if (!folder.isValid())
        return;
    Database &db = *m_context.database();
    const ExchangeFormat format = exportFormatFor(records);
    const QString file = folder.filePath(suggestedExportName(records, format, singleRecordName(db, records)));
    const QString pictureDir = m_context.paths().PictureDir;
    try {
        ExportReport report;
        runWithProgress(m_context, m_window, exportLabel(records), [&](ExchangeProgress &progress) {
            report = exportRecords(db, records, file, pictureDir, {}, &progress);
        });
        QList<QUrl> urls;
        for (const QString &path : report.files)
            urls << QUrl::fromLocalFile(path);
        // Stored in the base class under the URL list's type, where retrieveData finds them. After
        // an error nothing is set and the drag yields no files.
        setUrls(urls);
    } catch (const ExchangeError &e) {
        if (!e.cancelled())
            tellAfterDrag(e.message());
    } catch (const DbError &e) {
        // Logged at once, while the message box waits until the drag is over.
        qCWarning(lcBrowse).noquote() << u"A dragged selection could not be exported: %1"_s.arg(e.message());
        tellAfterDrag(u"The records could not be exported.\n\n"_s + e.message());
    }
}

} // namespace tovaro
