/*
 * Drives record windows through their widgets to check how a picture is chosen, saved, shown,
 * enlarged and deleted, and how the enlarged view itself behaves. Before each test init() builds a
 * new fixture, which holds the application, its database and the scripted dialog answers, and a
 * temporary folder that supplies pictures from outside the picture folder. A typical test inserts
 * a row, opens its window, scripts an answer before the click that asks for it, saves with OK,
 * then compares the files on disk with the Picture column. Several tests use a name or link that
 * leads out of the picture folder and expect it to be refused.
 */
#include "RecordWindowFixture.h"

#include "fields/PictureFiles.h"
#include "records/PictureChooser.h"
#include "records/ResizableWindow.h"
#include "records/StoredPicture.h"
#include "widgets/Twips.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace tovaro;

class TestPictures : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RecordWindowFixture> f;
    // Stands for the places a user picks files from. cleanup() releases only the fixture, so this
    // folder lasts until the next init() replaces it.
    std::unique_ptr<QTemporaryDir> m_elsewhere;

    // Writes a one-colour BMP outside the picture folder and returns its full path. BMP keeps the
    // pixels exactly, so a test can recognise the file later by comparing a single pixel with the
    // colour it asked for.
    QString picture(const QString &name, Qt::GlobalColor colour, QSize size = {8, 6})
    {
        QImage image(size, QImage::Format_RGB888);
        image.fill(colour);
        const QString path = m_elsewhere->filePath(name);
        image.save(path, "BMP");
        return path;
    }
    // A file that cannot be opened gives an empty array, so a deleted file no longer equals the
    // non-empty content read from it earlier.
    static QByteArray bytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Callers append a bare file name to this, so the path must end with a separator.
    QString folder() const { return f->app().paths().PictureDir; }
    // Goes through the window's own button, so the choice takes the same path as a user's. An
    // empty optional plays a cancelled file dialog. The choice alone saves nothing; tests call
    // save() for that.
    void choose(RecordWindow *w, const std::optional<QString> &file)
    {
        auto *tabs = w->findChild<QTabWidget *>();
        tabs->setCurrentIndex(2);
        // The answer has to be in place before the click, because the click handler asks for the
        // file before mouseClick() returns.
        f->dialogs.answerPictureFile(file);
        QTest::mouseClick(w->findChild<QPushButton *>("cmdNewPicture"), Qt::LeftButton);
    }
    void save(RecordWindow *w) { QTest::mouseClick(w->findChild<QPushButton *>("cmdOk"), Qt::LeftButton); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<RecordWindowFixture>();
        m_elsewhere = std::make_unique<QTemporaryDir>();
    }
    void cleanup() { f.reset(); }

    void pictureFilePath_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // relative to the folder; "-" for none
        // The C++ literal holds one backslash, the form in which a chosen name is stored in the
        // Picture column.
        QTest::newRow("chosen name") << "\\dog.bmp" << "dog.bmp";
        QTest::newRow("slash") << "/dog.bmp" << "dog.bmp";
        QTest::newRow("bare name") << "dog.bmp" << "dog.bmp";
        QTest::newRow("doubled separator") << "\\\\dog.bmp" << "dog.bmp";
        QTest::newRow("empty") << "" << "-";
        QTest::newRow("parent folder") << "../dog.bmp" << "-";
        // "a/.." cancels out, so the second ".." climbs one level above the folder. Looking only
        // for a name that begins with ".." would miss this one.
        QTest::newRow("deeper escape") << "a/../../dog.bmp" << "-";
        // Leading separators are dropped, so the name is taken relative to the folder instead of
        // as an absolute path.
        QTest::newRow("leading separators stay inside") << "//etc/passwd" << "etc/passwd";
        // Once the separators are dropped nothing is left to name a file, so the result is the
        // same as for an empty name.
        QTest::newRow("only separators") << "\\\\" << "-";
        // clang-format on
    }
    void pictureFilePath()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // Nothing here creates this folder, so names must be judged correctly even before the
        // folder exists on disk.
        const QString dir = m_elsewhere->path() + "/BMP/";
        const std::optional<QString> path = PictureFilePath(dir, name);
        // Comparing relative to the folder keeps the random temporary path out of the expected
        // values; a refused name becomes "-".
        QCOMPARE(path ? QDir(dir).relativeFilePath(*path) : u"-"_s, expected);
    }

    void aLinkLeadingOutIsRefused()
    {
        const QString dir = m_elsewhere->path() + "/BMP/";
        QDir().mkpath(dir);
        const QString outside = picture("outside.bmp", Qt::red);
        // The link's own path lies inside the folder, so checking the text of the path is not
        // enough: the refusal depends on where the link points.
        QVERIFY(QFile::link(outside, dir + "link.bmp"));
        QVERIFY(!PictureFilePath(dir, "\\link.bmp"));
    }

    void chosenPictureIsWrittenAtSave()
    {
        const QString source = picture("dog.bmp", Qt::blue);
        const QByteArray before = bytes(source);
        RecordWindow *w = f->open("Person");
        f->type(f->box(w, "txtFirstName"), "Rex");
        choose(w, source);
        // Choosing marks the window as changed and leaves the folder in place, but the picture
        // file itself must not appear until the save.
        QVERIFY(w->Changed());
        QVERIFY(QDir(folder()).exists());
        QVERIFY(!QFile::exists(folder() + "dog.bmp"));
        save(w);
        QCOMPARE(f->db().scalar("SELECT Picture FROM Person").toString(), u"\\dog.bmp"_s);
        // A missing or unreadable file would load as a null image, whose pixel colour is invalid,
        // so this line also proves that the file was written.
        QCOMPARE(QImage(folder() + "dog.bmp").pixelColor(2, 2), QColor(Qt::blue));
        QCOMPARE(bytes(source), before);
    }

    void secondChoiceDeletesOnlyTheStoredFile()
    {
        QDir().mkpath(folder());
        QImage(8, 6, QImage::Format_RGB888).save(folder() + "old.bmp", "BMP");
        // The C++ escape leaves a single backslash in the statement, and SQLite takes a backslash
        // in a string literally.
        f->db().exec("INSERT INTO Place (RecordID, Name, Picture, ParentChild) VALUES (1, 'Harbour', '\\old.bmp', 0)");
        RecordWindow *w = f->open("Place", "1");
        choose(w, picture("first.bmp", Qt::red));
        choose(w, picture("second.bmp", Qt::green));
        // The old name is still the stored one after two choices. If the second choice had
        // replaced it with first.bmp, the save would leave old.bmp behind.
        QCOMPARE(w->OldPictureName(), u"\\old.bmp"_s);
        save(w);
        QVERIFY(!QFile::exists(folder() + "old.bmp"));
        // The first choice was replaced before the save, so it must never reach the folder.
        QVERIFY(!QFile::exists(folder() + "first.bmp"));
        QCOMPARE(QImage(folder() + "second.bmp").pixelColor(1, 1), QColor(Qt::green));
        // After the save nothing is left to delete. A name kept here could make a later save
        // delete again.
        QVERIFY(w->OldPictureName().isEmpty());
        QCOMPARE(f->db().scalar("SELECT Picture FROM Place").toString(), u"\\second.bmp"_s);
    }

    void aFirstPictureDeletesNothing()
    {
        QDir().mkpath(folder());
        const QString bystander = folder() + "other.bmp";
        QImage(4, 4, QImage::Format_RGB888).save(bystander, "BMP");
        // Picture is left out of the row, so there is no earlier file to replace. The save must
        // not turn that empty name into a deletion, which the unrelated file in the folder would
        // reveal.
        f->db().exec("INSERT INTO Item (RecordID, Name, ParentChild) VALUES (1, 'Lamp', 0)");
        RecordWindow *w = f->open("Item", "1");
        choose(w, picture("lamp.bmp", Qt::yellow));
        save(w);
        QVERIFY(QFile::exists(bystander));
        QVERIFY(QFile::exists(folder() + "lamp.bmp"));
    }

    void namesLeadingOutAreNeverWrittenOrDeleted()
    {
        const QString outside = m_elsewhere->filePath("victim.bmp");
        QImage(4, 4, QImage::Format_RGB888).save(outside, "BMP");
        // The stored name climbs out of the picture folder to a file that really exists, so an
        // unchecked write or delete would hit it.
        const QString relative = QDir(folder()).relativeFilePath(outside);
        f->db().execute("INSERT INTO Item (RecordID, Name, Picture, ParentChild) VALUES (1, 'Lamp', ?1, 0)",
                        {relative});
        const QByteArray before = bytes(outside);
        RecordWindow *w = f->open("Item", "1");
        w->findChild<QTabWidget *>()->setCurrentIndex(2);
        // First round: a save that changes only the text, with the Picture tab already shown, must
        // leave the outside file alone.
        f->type(f->box(w, "txtName"), "s");
        save(w);
        QCOMPARE(bytes(outside), before);
        // Second round: a new choice makes the outside name the picture being replaced, which is
        // the case where a save would delete the old file.
        choose(w, picture("new.bmp", Qt::red));
        save(w);
        QVERIFY(QFile::exists(outside));
        QCOMPARE(bytes(outside), before);
    }

    // The picture files change only once the row is stored.
    void aRefusedSaveLeavesThePictureFiles()
    {
        QDir().mkpath(folder());
        QImage old(8, 6, QImage::Format_RGB888);
        old.fill(Qt::red);
        old.save(folder() + "old.bmp", "BMP");
        f->db().exec("INSERT INTO Place (RecordID, Name, Picture, ParentChild) VALUES (1, 'Harbour', '\\old.bmp', 0)");
        const QString path = f->app().database()->path();
        RecordWindow *w = f->open("Place", "1");
        choose(w, picture("new.bmp", Qt::green));
        // Reopening the same database file read-only makes the row's update fail while the window
        // and its pending choice stay as they were.
        f->app().setDatabase(std::make_unique<Database>(path, Database::OpenMode::ReadOnly));
        save(w);
        QCOMPARE(f->dialogs.boxes().size(), 1);
        QVERIFY(QFile::exists(folder() + "old.bmp"));
        QVERIFY(!QFile::exists(folder() + "new.bmp"));
        // The old name must outlive the refused save, or the retry below would not know which file
        // to delete.
        QCOMPARE(w->OldPictureName(), u"\\old.bmp"_s);

        // With a writable database again, a second OK in the same window must finish the whole
        // change: new file written, old file deleted, row updated.
        f->app().setDatabase(std::make_unique<Database>(path));
        save(w);
        QVERIFY(!QFile::exists(folder() + "old.bmp"));
        QCOMPARE(QImage(folder() + "new.bmp").pixelColor(1, 1), QColor(Qt::green));
        QCOMPARE(f->db().scalar("SELECT Picture FROM Place").toString(), u"\\new.bmp"_s);
    }

    // Every read of a stored picture passes the check that writing and
    // deleting pass: the Picture tab, the Item's double-click on it, printing.
    void picturesAreReadOnlyFromTheFolder_data()
    {
        QTest::addColumn<bool>("inside");
        QTest::newRow("inside the folder") << true;
        QTest::newRow("leading outside") << false;
    }
    void picturesAreReadOnlyFromTheFolder()
    {
        QFETCH(bool, inside);
        QDir().mkpath(folder());
        const QString outside = picture("outside.bmp", Qt::red);
        // The picture exists at both places in both rows, so a null image in the outside row comes
        // from the refused name and not from a missing file.
        QFile::copy(outside, folder() + "lamp.bmp");
        const QString name = inside ? u"\\lamp.bmp"_s : QDir(folder()).relativeFilePath(outside);
        f->db().execute("INSERT INTO Item (RecordID, Name, Picture, ParentChild) VALUES (1, 'Lamp', ?1, 0)", {name});
        QCOMPARE(ReadStoredPicture(folder(), name).isNull(), !inside);

        RecordWindow *w = f->open("Item", "1");
        auto *tabs = w->findChild<QTabWidget *>("tabItem");
        auto *shown = w->findChild<QLabel *>("picPicture");
        tabs->setCurrentIndex(2);
        QCOMPARE(shown->pixmap().isNull(), !inside);
        // Emptying the label first means the next check sees only what the double-click puts
        // there, not what selecting the tab had already shown.
        shown->clear();
        QTest::mouseDClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(2).center());
        QCOMPARE(shown->pixmap().isNull(), !inside);
    }

    void aLinkLeadingOutReadsNothing()
    {
        QDir().mkpath(folder());
        QVERIFY(QFile::link(picture("outside.bmp", Qt::red), folder() + "link.bmp"));
        QVERIFY(ReadStoredPicture(folder(), "\\link.bmp").isNull());
        // A lone separator names no file, so there is nothing to read even though the folder
        // exists.
        QVERIFY(ReadStoredPicture(folder(), "\\").isNull());
    }

    void cancelOrNoPictureChangesNothing_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("not a picture") << false;
    }
    void cancelOrNoPictureChangesNothing()
    {
        QFETCH(bool, cancel);
        // The extension says bitmap but the content is plain text, so the choice has to be turned
        // down by what the file holds.
        QFile text(m_elsewhere->filePath("notes.bmp"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a bitmap");
        text.close();
        RecordWindow *w = f->open("Person");
        choose(w, cancel ? std::nullopt : std::optional<QString>(text.fileName()));
        QVERIFY(!w->Changed());
        QVERIFY(w->PictureName().isEmpty());
        QVERIFY(w->OldPictureName().isEmpty());
    }

    void enlargedDescription_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void enlargedDescription()
    {
        QFETCH(bool, ok);
        f->db().exec("INSERT INTO Place (RecordID, Name, Description, ParentChild) VALUES (1, 'Harbour', 'Old', 0)");
        RecordWindow *w = f->open("Place", "1");
        f->dialogs.answerEnlarged(ok ? std::optional<QString>(u"New text"_s) : std::nullopt);
        auto *description = w->findChild<QPlainTextEdit *>("txtDescription");
        // The double-click goes to the viewport because that child widget, not the text edit
        // around it, receives the mouse events of a scroll area.
        QTest::mouseDClick(description->viewport(), Qt::LeftButton);
        const QList<Asked> shown = f->dialogs.asked(Asked::Kind::Enlarged);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().title, u"Harbour (Resizable Description)"_s);
        QCOMPARE(shown.first().text, u"Old"_s);
        QVERIFY(shown.first().description);
        QCOMPARE(description->toPlainText(), ok ? u"New text"_s : u"Old"_s);
        // Only OK may mark the window as changed; Cancel must leave both the text and the flag
        // untouched.
        QCOMPARE(w->Changed(), ok);
    }

    void enlargedPicture()
    {
        f->db().exec("INSERT INTO Person (RecordID, FirstName, LastName, ParentChild) VALUES (1, 'Ann', 'Lee', 0)");
        RecordWindow *w = f->open("Person", "1");
        choose(w, picture("ann.bmp", Qt::red));
        // choose() has set the flag, so it is cleared here to let the last check see the effect of
        // enlarging alone.
        w->setChanged(false);
        // A null string is still an answer, unlike std::nullopt, so this plays OK in a view that
        // has no text to give back.
        f->dialogs.answerEnlarged(QString());
        QTest::mouseDClick(w->findChild<QLabel *>("picPicture"), Qt::LeftButton);
        const QList<Asked> shown = f->dialogs.asked(Asked::Kind::Enlarged);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().title, u"Ann Lee (Resizable Picture)"_s);
        QVERIFY(!shown.first().description);
        QCOMPARE(shown.first().pictureSize, QSize(8, 6));
        QVERIFY(!w->Changed());
    }

    void enlargedWindowShowsWhatItWasMadeFor()
    {
        QPixmap pixmap(8, 6);
        pixmap.fill(Qt::red);
        // A pixmap is passed in Description mode too, so the hidden label below shows that the
        // mode decides what is visible, not the content.
        ResizableWindow description(f->app(), ResizableWindow::Mode::Description, "Harbour", "Old", pixmap);
        QCOMPARE(description.windowTitle(), u"Harbour (Resizable Description)"_s);
        auto *memo = description.findChild<QPlainTextEdit *>("txtMemo");
        // The window is never shown, so isVisible() would be false for every child. isVisibleTo()
        // tells whether the child would appear if its window did.
        QVERIFY(memo->isVisibleTo(&description));
        QVERIFY(!description.findChild<QLabel *>("picPicture")->isVisibleTo(&description));
        QCOMPARE(memo->toPlainText(), u"Old"_s);
        memo->setPlainText("New text");
        QCOMPARE(description.memo(), u"New text"_s);

        ResizableWindow picture(f->app(), ResizableWindow::Mode::Picture, "Ann Lee", QString(), pixmap);
        QCOMPARE(picture.windowTitle(), u"Ann Lee (Resizable Picture)"_s);
        QVERIFY(picture.findChild<QLabel *>("picPicture")->isVisibleTo(&picture));
        QVERIFY(!picture.findChild<QPlainTextEdit *>("txtMemo")->isVisibleTo(&picture));
        QCOMPARE(picture.findChild<QLabel *>("picPicture")->pixmap().size(), QSize(8, 6));
    }

    // The view shown on the screen gives back what was typed there.
    void theShownViewEditsTheDescription()
    {
        f->db().exec("INSERT INTO Place (RecordID, Name, Description, ParentChild) VALUES (1, 'Harbour', 'Old', 0)");
        RecordWindow *w = f->open("Place", "1");
        // Without the scripted dialogs the double-click opens the real window. They are put back
        // below, before the results are checked.
        installDialogs(nullptr);
        QString seen;
        QTimer answer;
        // The double-click does not return until the modal view closes, so the view has to be
        // operated from a timer running in its event loop. The timer keeps firing until the active
        // modal window is the expected one.
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *view = qobject_cast<ResizableWindow *>(QApplication::activeModalWidget());
            if (!view)
                return;
            // Stopped before the click, so the view is answered once only.
            answer.stop();
            seen = view->windowTitle();
            auto *memo = view->findChild<QPlainTextEdit *>("txtMemo");
            memo->setPlainText(memo->toPlainText() + " and new");
            QTest::mouseClick(view->findChild<QPushButton *>("cmdOk"), Qt::LeftButton);
        });
        answer.start(10);
        QTest::mouseDClick(w->findChild<QPlainTextEdit *>("txtDescription")->viewport(), Qt::LeftButton);
        installDialogs(&f->dialogs);
        QCOMPARE(seen, u"Harbour (Resizable Description)"_s);
        QCOMPARE(w->findChild<QPlainTextEdit *>("txtDescription")->toPlainText(), u"Old and new"_s);
        QVERIFY(w->Changed());
    }

    // Only OK, Cancel and a double-click end it; the window manager's close
    // request, or a close() from anywhere, leaves it open.
    void aCloseRequestIsRefused()
    {
        ResizableWindow window(f->app(), ResizableWindow::Mode::Description, "Harbour", "text", QPixmap());
        window.show();
        QTRY_VERIFY(window.isVisible());
        QVERIFY(!window.close());
        QCloseEvent request;
        QCoreApplication::sendEvent(&window, &request);
        // A QCloseEvent starts out accepted, so finding it not accepted proves that the window
        // turned it down.
        QVERIFY(!request.isAccepted());
        QVERIFY(window.isVisible());
        QCOMPARE(window.result(), 0);
        QTest::mouseClick(window.findChild<QPushButton *>("cmdOk"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }

    void tinySizesStayPositive()
    {
        ResizableWindow window(f->app(), ResizableWindow::Mode::Description, "Harbour", "text", QPixmap());
        // Without this the layout's minimum size would keep the window from becoming as small as
        // the test needs.
        window.setMinimumSize(0, 0);
        window.resize(TwipsToPixels(QSize(150, 300)));
        window.show();
        QTRY_VERIFY(window.isVisible());
        // Showing a window can change its size, so the small size is asked for again and the
        // pending events are handled before measuring.
        window.resize(TwipsToPixels(QSize(150, 300)));
        QCoreApplication::processEvents();
        auto *memo = window.findChild<QPlainTextEdit *>("txtMemo");
        QVERIFY(memo->width() >= 0);
        // At the requested height of 300 twips, 300 - 900 is -600, and the memo gets the absolute
        // value, 600 twips, converted to pixels. The window's real height is used because the
        // window system may grant another size than the one asked for.
        QCOMPARE(memo->height(), TwipsToPixels(std::abs(PixelsToTwips(window.height()) - 900)));
    }
};

QTEST_MAIN(TestPictures)
#include "test_pictures.moc"
