#include "ShellFixture.h"
#include "app/MainWindow.h"
#include "app/WindowFactory.h"
#include "browse/FileExchange.h"
#include "browse/SearchWindow.h"
#include "relations/DragLink.h"

#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

// The smallest import the tests use: one vCard 3.0 with one person, its lines ended by CRLF as the
// format requires.
const QByteArray OneCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Mbeki;Thandi;;;\r\nFN:Thandi Mbeki\r\nEND:VCARD\r\n";

// Gives the path back so that a file can be written and named in one expression. A failed or short
// write ends the whole run, since the checks after it would mean nothing.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The files handed to other programs so far, by their paths.
QStringList handedOver(AppContext &context)
{
    QStringList files;
    const QString folder = context.handOverFolder();
    // Looks exactly one level down: a file counts when it lies in a subfolder of the hand-over
    // folder, not in the folder itself. A folder that does not exist yet gives an empty list.
    for (const QFileInfo &sub : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo &file : QDir(sub.filePath()).entryInfoList(QDir::Files))
            files << file.filePath();
    return files;
}

// Sends a drag of data from another program over the window and drops it;
// true when the window took the drop.
bool dropOn(QWidget *window, QMimeData *data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    // The events go straight to the window, without a drag session, so everything has been
    // answered when this returns. The caller keeps the data and must hold it until then.
    const QPoint at = window->rect().center();
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    if (enter.isAccepted() != move.isAccepted())
        qWarning("the enter and the move were answered otherwise");
    QDropEvent drop(QPointF(at), actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    if (drop.isAccepted() && drop.dropAction() == Qt::MoveAction)
        qWarning("a move would have the other program delete the files");
    // The drop is sent even after a refused enter, but a refused enter still makes the answer
    // false, so true means that both were accepted.
    return enter.isAccepted() && drop.isAccepted();
}

// The paths are not checked; a drag may name a file that does not exist. The caller owns the
// result.
std::unique_ptr<QMimeData> fileDrag(const QStringList &paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

} // namespace

// The fixture sits behind a pointer because Qt Test uses one test object for all rows, while
// init() and cleanup() run around each row. That way no record or dialog carries over from one row
// to the next.
class TestFileExchange : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ShellFixture> f;

    SearchWindow *openKindSearch(const QString &kind)
    {
        WindowRegistry &registry = f->app().registry();
        registry.setCurrentRecord(WindowRef{u"Search"_s, -1, kind});
        // The cast is unchecked and relies on the factory building a SearchWindow for a reference
        // of kind "Search". The kind to be listed travels in the place where other references
        // carry a record id.
        auto *w = static_cast<SearchWindow *>(registry.OpenWindow(registry.CurrentRecord()));
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w))
            qWarning("window not active");
        return w;
    }

    // The import's report, once the drop's deferred import has run.
    QString reportShown()
    {
        // After a timeout the report is an empty string, which then fails the caller's check on
        // its text. The first message is taken, so a test that has already shown one must clear
        // the dialogs before it calls this.
        if (!QTest::qWaitFor([this] { return !f->dialogs.asked(Asked::Kind::Message).isEmpty(); }))
            return {};
        return f->dialogs.asked(Asked::Kind::Message).first().text;
    }

private Q_SLOTS:
    void init()
    {
        // The factory has to be set before a window is opened through the registry, and it needs
        // the fixture's context to exist.
        f = std::make_unique<ShellFixture>();
        useWindowFactory(f->app());
    }
    void cleanup()
    {
        // Windows go first, while the context and its database still exist; the registry is then
        // emptied, and the fixture ends last.
        for (QWidget *w : f->app().registry().openWindows())
            delete w;
        f->app().registry().reset();
        f.reset();
    }

    // Files from the file manager onto the main window or a Search window are
    // imported; the drop is taken as a copy, never a move.
    void filesDroppedFromOutsideAreImported_data()
    {
        QTest::addColumn<bool>("onMain");
        QTest::newRow("main window") << true;
        QTest::newRow("Search window") << false;
    }
    void filesDroppedFromOutsideAreImported()
    {
        QFETCH(bool, onMain);
        const QString card = writeFile(f->file(u"people.vcf"_s), OneCard);
        const QString text = writeFile(f->file(u"notes.txt"_s), "no card");
        // Declared outside the branch so that the main window lives to the end of the test; target
        // only points at a window and owns nothing.
        std::unique_ptr<MainWindow> main;
        QWidget *target = nullptr;
        if (onMain) {
            main = std::make_unique<MainWindow>(f->app());
            main->show();
            target = main.get();
        } else {
            target = openKindSearch(u"Person"_s);
        }
        // A drag with nothing but a text file is refused, yet the same text file beside a card is
        // no obstacle: one importable file is enough.
        std::unique_ptr<QMimeData> nothingToRead = fileDrag({text});
        QVERIFY(!dropOn(target, nothingToRead.get()));
        std::unique_ptr<QMimeData> data = fileDrag({text, card});
        // Not while an import or export holds the database.
        f->app().setDatabaseBusy(true);
        QVERIFY(!dropOn(target, data.get()));
        f->app().setDatabaseBusy(false);
        // The same data that was refused a moment ago is taken now, so the busy flag alone made
        // the difference.
        QVERIFY(dropOn(target, data.get()));
        const QString report = reportShown();
        QVERIFY2(report.contains(u"imported"_s), qPrintable(report));
        QCOMPARE(f->dialogs.asked(Asked::Kind::Message).first().icon, QMessageBox::Information);
        // The report is the only dialog: the import asked no question on the way.
        QCOMPARE(f->dialogs.asked().size(), 1);
    }

    // What the program drags itself links records and never imports: a
    // record window's drag, and a Search window's selection, which carries
    // files for other programs as well.
    void theProgramsOwnDragsAreNoImport()
    {
        MainWindow main(f->app());
        main.show();
        SearchWindow *search = openKindSearch(u"Person"_s);
        const QString card = writeFile(f->file(u"people.vcf"_s), OneCard);

        std::unique_ptr<QMimeData> record(DragLink::mimeDataFor(WindowRef{u"Person"_s, 1, u"1"_s}));
        // The card on its own would be imported, as the drop test shows. Added to a record drag,
        // it proves that the records in the data decide, not the lack of a file.
        record->setUrls({QUrl::fromLocalFile(card)});
        QVERIFY(!dropOn(&main, record.get(), Qt::LinkAction | Qt::CopyAction));
        QVERIFY(!dropOn(search, record.get(), Qt::LinkAction | Qt::CopyAction));

        search->findChild<QListView *>(u"lstSearch"_s)->selectAll();
        // The test calls dragData() itself, so no real drag runs, and it owns the result.
        std::unique_ptr<QMimeData> selection(search->findChild<DragLink *>()->dragData());
        QVERIFY(selection->hasUrls());
        QVERIFY(!dropOn(&main, selection.get(), Qt::LinkAction | Qt::CopyAction));
        QVERIFY(!dropOn(search, selection.get(), Qt::LinkAction | Qt::CopyAction));

        // Over a record window's text boxes the selection is still a drag of
        // records, which the window takes, not a text for the box.
        QWidget *place = f->app().registry().OpenWindow(WindowRef{u"Place"_s, 0, u"1"_s});
        place->show();
        auto *description = place->findChild<QPlainTextEdit *>(u"txtDescription"_s);
        // Drag events for a QPlainTextEdit arrive at its viewport, those for a QLineEdit at the
        // box itself, so each is sent where Qt would deliver it.
        for (QWidget *box : {static_cast<QWidget *>(description->viewport()),
                             static_cast<QWidget *>(place->findChild<QLineEdit *>(u"txtName"_s))}) {
            QDragEnterEvent enter(box->rect().center(), Qt::LinkAction | Qt::CopyAction, selection.get(),
                                  Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
            QVERIFY(enter.isAccepted());
        }
        // An accepted enter must not have put text in the box.
        QCOMPARE(description->toPlainText(), QString());

        // A dropped import starts late, so an import begun by mistake needs a moment to show
        // itself before the absence of dialogs proves anything.
        QTest::qWait(50);
        QVERIFY(f->dialogs.asked().isEmpty());
        // hasUrls() was asked above and the selection was dragged over four widgets, and still no
        // file may have been written.
        QCOMPARE(handedOver(f->app()), QStringList());
    }

    // A Search window's drag writes its files only when a program asks for
    // the file list, once, into the run's own folder; the program's own
    // windows read the records without a file written.
    void aSelectionIsExportedOnlyWhenItsFilesAreAsked_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("name");
        QTest::newRow("one person") << u"Person"_s << u".vcf"_s << u"Marten Okonkwo-Hale"_s;
        QTest::newRow("actions") << u"Action"_s << u".ics"_s << u"Personal Tasks"_s;
        QTest::newRow("items") << u"Item"_s << u".csv"_s << u"Computer"_s;
    }
    void aSelectionIsExportedOnlyWhenItsFilesAreAsked()
    {
        QFETCH(QString, kind);
        QFETCH(QString, suffix);
        QFETCH(QString, name);
        SearchWindow *search = openKindSearch(kind);
        search->findChild<QListView *>(u"lstSearch"_s)->selectAll();
        // The seeded database gives one record for each kind used here, so one file is expected
        // below.
        QCOMPARE(search->selectedRecordRefs().size(), 1);
        std::unique_ptr<QMimeData> data(search->findChild<DragLink *>()->dragData());

        QVERIFY(data->hasFormat(DragLink::MimeType));
        QVERIFY(data->formats().contains(u"text/uri-list"_s));
        QCOMPARE(DragLink::recordsOf(data.get()), search->selectedRecords());
        QVERIFY(DragLink::sourceOf(data.get()));
        // What text boxes and other widgets ask of a drag over them.
        (void)data->hasText();
        (void)data->text();
        (void)data->hasHtml();
        (void)data->hasImage();
        // The data announces a file list but gives an empty one: urls() alone must not start the
        // export, because widgets under the drag may ask for it.
        QVERIFY(data->hasUrls());
        QCOMPARE(data->urls(), QList<QUrl>());
        QCOMPARE(handedOver(f->app()), QStringList());

        // As the window system asks for another program.
        const QByteArray uriList = data->data(u"text/uri-list"_s);
        // Fetching the raw list on the line above wrote the file; from then on urls() gives its
        // address as well.
        const QList<QUrl> urls = data->urls();
        QCOMPARE(urls.size(), 1);
        QVERIFY(urls.first().isLocalFile());
        QCOMPARE(QFileInfo(urls.first().toLocalFile()).fileName(), name + suffix);
        QVERIFY(urls.first().toLocalFile().startsWith(f->app().handOverFolder() + u'/'));
        QCOMPARE(handedOver(f->app()), QStringList({urls.first().toLocalFile()}));
        // The raw list ends its line with a line break, hence the trim, and its address is
        // encoded: "Personal Tasks.ics" reads "Personal%20Tasks.ics" there.
        QCOMPARE(uriList.trimmed(), urls.first().toEncoded());
        // A target may ask more than once. The second answer has to be the same bytes, with no
        // second export behind it.
        QCOMPARE(data->data(u"text/uri-list"_s), uriList);
        QCOMPARE(handedOver(f->app()).size(), 1);

        // The files outlive the drag.
        data.reset();
        // The receiving program may read the file after the drop has ended, so the file must not
        // go with the drag data.
        QVERIFY(QFileInfo::exists(urls.first().toLocalFile()));
    }

    // Ctrl+E offers the format and a name by the selection, or by the whole
    // list when nothing is selected, and writes the file chosen.
    void ctrlEExportsThroughTheSaveDialog_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("selectFirst");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<int>("filter");
        // The filter the user picks, where -1 keeps the one the dialog offered. In the vCard 4.0
        // row the dialog offers 0 and the answer picks 1, so the written version differs from the
        // one offered.
        QTest::addColumn<int>("chosenFilter");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("the whole list of persons")
            << u"Person"_s << false << u"Marten Okonkwo-Hale.vcf"_s << 0 << -1 << QByteArray("VERSION:3.0");
        QTest::newRow("vCard 4.0 chosen")
            << u"Person"_s << false << u"Marten Okonkwo-Hale.vcf"_s << 0 << 1 << QByteArray("VERSION:4.0");
        QTest::newRow("a selected action")
            << u"Action"_s << true << u"Personal Tasks.ics"_s << 2 << -1 << QByteArray("SUMMARY:Personal Tasks");
    }
    void ctrlEExportsThroughTheSaveDialog()
    {
        QFETCH(QString, kind);
        QFETCH(bool, selectFirst);
        QFETCH(QString, suggested);
        QFETCH(int, filter);
        QFETCH(int, chosenFilter);
        QFETCH(QByteArray, written);
        SearchWindow *search = openKindSearch(kind);
        auto *list = search->findChild<QListView *>(u"lstSearch"_s);
        if (selectFirst) {
            for (int row = 0; row < list->model()->rowCount(); ++row)
                if (list->model()->index(row, 0).data(Qt::UserRole).toInt() != 0)
                    list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
        }
        // Given without a suffix on purpose: the export has to add it, so "out" becomes "out.vcf"
        // for persons and "out.ics" for actions.
        const QString chosen = f->file(u"out"_s);
        f->dialogs.answerExportFile(chosen, chosenFilter);
        QTest::keyClick(list, Qt::Key_E, Qt::ControlModifier);
        QTRY_COMPARE(f->dialogs.asked(Asked::Kind::ExportFile).size(), 1);
        const Asked asked = f->dialogs.asked(Asked::Kind::ExportFile).first();
        // Only the file name is compared, since the suggestion may come with a folder.
        QCOMPARE(QFileInfo(asked.defaultText).fileName(), suggested);
        QCOMPARE(asked.choices, exportFilters());
        QCOMPARE(asked.selectedFilter, filter);
        const QString file = chosen + QFileInfo(suggested).suffix().prepend(u'.');
        QTRY_VERIFY(QFileInfo::exists(file));
        QCOMPARE(f->dialogs.asked(Asked::Kind::Message).size(), 1);
        // The message shows the path in the platform's own form, with backslashes on Windows, so
        // the expected path is converted too.
        QVERIFY(f->dialogs.asked(Asked::Kind::Message).first().text.contains(QDir::toNativeSeparators(file)));
        QFile exported(file);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QVERIFY2(exported.readAll().contains(written), written.constData());
    }

    void ctrlEOnAnEmptyListSaysSo()
    {
        SearchWindow *search = openKindSearch(u"Person"_s);
        f->db().exec(u"DELETE FROM Person"_s);
        // The rows were deleted behind the window's back, so its list has to be read again. No
        // export answer is queued: if the save dialog were asked for, the test would fail.
        search->FillSearchList();
        QTest::keyClick(search->findChild<QListView *>(u"lstSearch"_s), Qt::Key_E, Qt::ControlModifier);
        QTRY_COMPARE(f->dialogs.boxes(), QStringList{u"There are no records to export."_s});
    }

    // Ctrl+I asks for the files; Cancel imports nothing.
    void ctrlIImportsTheChosenFiles()
    {
        MainWindow main(f->app());
        main.show();
        main.activateWindow();
        // A shortcut fires only in the active window, so the key press has to wait for that.
        QVERIFY(QTest::qWaitForWindowActive(&main));
        // An empty list is the scripted form of Cancel, and the import then gets no files.
        f->dialogs.answerImportFiles({});
        QTest::keyClick(&main, Qt::Key_I, Qt::ControlModifier);
        QTRY_COMPARE(f->dialogs.asked().size(), 1);
        QCOMPARE(f->dialogs.asked().first().kind, Asked::Kind::ImportFiles);
        QCOMPARE(f->dialogs.asked().first().choices, importFilters());

        const QString card = writeFile(f->file(u"people.vcf"_s), OneCard);
        f->dialogs.answerImportFiles({card});
        QTest::keyClick(&main, Qt::Key_I, Qt::ControlModifier);
        // The cancelled try left no message, so the first one found belongs to this import.
        const QString report = reportShown();
        QVERIFY2(report.contains(u"imported"_s), qPrintable(report));

        // A file the import cannot read at all: its message, in a box.
        f->dialogs.clear();
        // The dialogs were just cleared, so the count of messages below starts from zero and
        // cannot be met by the earlier report.
        f->dialogs.answerImportFiles({f->file(u"gone.vcf"_s)});
        QTest::keyClick(&main, Qt::Key_I, Qt::ControlModifier);
        QTRY_COMPARE(f->dialogs.asked(Asked::Kind::Message).size(), 1);
        QCOMPARE(f->dialogs.asked(Asked::Kind::Message).first().icon, QMessageBox::Warning);
        QVERIFY(f->dialogs.asked(Asked::Kind::Message).first().text.contains(u"gone.vcf"_s));
    }

    // Work that takes long shows a modal progress dialog; its Cancel makes
    // the progress answer false, and the work ends.
    void cancelInTheProgressDialogStopsTheWork()
    {
        MainWindow main(f->app());
        main.show();
        QString label;
        bool modal = false;
        bool busy = false;
        QTimer cancel;
        // runWithProgress does not return while the work goes on, so the dialog can only be
        // reached from a timer. It fires every 20 ms and does nothing until a progress dialog is
        // the active modal window.
        connect(&cancel, &QTimer::timeout, this, [&] {
            if (auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget())) {
                // What the dialog looks like is noted here and checked after the work has ended,
                // when the dialog itself is gone.
                label = dialog->labelText();
                modal = dialog->isModal();
                busy = f->app().databaseBusy();
                // No second import while one runs: Ctrl+I asks nothing.
                chooseAndImport(f->app(), &main);
                QPushButton *button = dialog->findChild<QPushButton *>();
                // The button is looked up without a name, so its text makes sure that the right
                // one gets the click.
                QCOMPARE(button->text(), u"Cancel"_s);
                QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        cancel.start(20);
        bool cancelled = false;
        qint64 steps = 0;
        try {
            runWithProgress(f->app(), &main, u"Importing people.vcf"_s, [&](ExchangeProgress &progress) {
                // One million steps of at least 1 ms each would take over 16 minutes, so in
                // practice only Cancel ends this loop.
                while (progress.advance(steps, 1000000)) {
                    ++steps;
                    QThread::msleep(1);
                }
                // The work itself reports the cancel, by an exception with the cancelled flag set;
                // runWithProgress has to pass it on unchanged.
                throw ExchangeError(u"Cancelled"_s, true);
            });
        } catch (const ExchangeError &e) {
            cancelled = e.cancelled();
        }
        QVERIFY(cancelled);
        QCOMPARE(label, u"Importing people.vcf"_s);
        QVERIFY(modal);
        QVERIFY(busy);
        // Also covers the chooseAndImport() call made during the work: with the database busy it
        // must return without asking for files.
        QVERIFY(f->dialogs.asked().isEmpty());
        // The exception must not leave the database marked as busy, or every later import would be
        // refused.
        QVERIFY(!f->app().databaseBusy());
        QVERIFY(!QApplication::activeModalWidget());

        // Short work shows nothing and gives what it threw.
        label.clear();
        // The timer is still running, so a progress dialog that came up here could fill label
        // again.
        QVERIFY_THROWS_EXCEPTION(ExchangeError, runWithProgress(f->app(), &main, u"x"_s, [](ExchangeProgress &) {
                                     throw ExchangeError(u"Cannot read x.vcf"_s);
                                 }));
        QVERIFY(label.isEmpty());
    }
};

// Widgets need a QApplication, which this macro creates. The moc file is included below it because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestFileExchange)
#include "test_file_exchange.moc"
