/*
 * Prints records and search lists into PDF files and reads them back with poppler's command-line
 * tools to check text, layout, font, picture and page count. init() gives each test a new fixture
 * and output folder and scripts a destination without a printer; a test that wants a printed page
 * calls toPrinter() before it prints. Results are judged by the pop-ups still visible, the message
 * boxes the fixture recorded, and the files found at the printer's path or in the Printouts
 * folder. Tests that need poppler to read a page are skipped when its tools are missing.
 */
#include "RecordWindowFixture.h"

#include "print/ListPrintout.h"
#include "print/Printing.h"
#include "print/PrintoutPainter.h"
#include "print/RecordPrintout.h"
#include "records/StoredPicture.h"
#include "widgets/PopUp.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

// Runs one of poppler's tools; a null text when it is not installed.
QString run(const QString &program, const QStringList &arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return {};
    QProcess process;
    process.start(program, arguments);
    // A tool that fails or runs past a minute gives an empty text that is not null, which keeps it
    // apart from a missing tool. After a timeout the QProcess destructor kills the tool.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return u""_s;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The lines pdftotext reads back, blanks folded: it guesses the spaces from
// the glyphs' places and drops empty lines, so the columns themselves are
// checked through the words' boxes.
QStringList pdfLines(const QString &pdf)
{
    QStringList lines;
    // The "-" sends the text to standard output. pdftotext marks page breaks with form feeds; they
    // are removed so that the lines of all pages form one plain list.
    for (const QString &line : run(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s}).split(u'\n'))
        if (const QString text = QString(line).remove(u'\f').simplified(); !text.isEmpty())
            lines << text;
    return lines;
}

// One word as pdftotext -bbox reports it. The text is taken from the HTML as it stands, so a
// character such as & stays in its escaped form.
struct Word
{
    QString text;
    QRectF box; // points, from the page's top left
};

QList<Word> pdfWords(const QString &pdf)
{
    // Captures the four edges and then the text. For example, xMin 72, yMin 40, xMax 101 and yMax
    // 52 give a box at (72, 40) that is 29 points wide and 12 high.
    static const QRegularExpression word(
        uR"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"_s);
    QList<Word> words;
    const QString html = run(u"pdftotext"_s, {u"-bbox"_s, pdf, u"-"_s});
    for (const QRegularExpressionMatch &m : word.globalMatch(html)) {
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        words << Word{m.captured(5), QRectF(topLeft, bottomRight)};
    }
    return words;
}

// Finds the first word that equals the text exactly, so "Name" does not find "Name:". Where a word
// occurs more than once, the order of pdftotext's output decides which box is returned.
std::optional<QRectF> boxOf(const QList<Word> &words, const QString &text)
{
    for (const Word &w : words)
        if (w.text == text)
            return w.box;
    return std::nullopt;
}

// "612 x 792" from pdfinfo's "Page size:" line.
QSizeF pageSize(const QString &pdf)
{
    static const QRegularExpression size(uR"(Page size:\s+([\d.]+) x ([\d.]+))"_s);
    const QRegularExpressionMatch m = size.match(run(u"pdfinfo"_s, {pdf}));
    // Without a match the size is invalid, -1 by -1, and so passes neither the portrait nor the
    // landscape check.
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

int pageCount(const QString &pdf)
{
    static const QRegularExpression pages(uR"(Pages:\s+(\d+))"_s);
    // Gives 0 when pdfinfo has failed or prints no page count, because an empty capture converts
    // to 0.
    return pages.match(run(u"pdfinfo"_s, {pdf})).captured(1).toInt();
}

// Every printed line that holds text appears on the pages, in order.
bool linesInOrder(const QStringList &printed, const QStringList &onPage, QString &missing)
{
    // This position only moves forward. Printed lines A, B are found in A, X, B, since extra lines
    // on the page are skipped, but not in B, A: A matches at the second place and B is then
    // reported missing.
    qsizetype at = 0;
    for (const QString &line : printed) {
        // pdfLines() has folded the blanks on the page, so the expected line needs the same
        // folding before the two can be equal.
        const QString text = line.simplified();
        if (text.isEmpty())
            continue;
        while (at < onPage.size() && onPage.at(at) != text)
            ++at;
        if (at == onPage.size()) {
            missing = text;
            return false;
        }
        // Stepping past the match means that a line printed twice must also appear twice on the
        // page.
        ++at;
    }
    return true;
}

// Collects the messages of the pop-ups on screen at this moment, so tests call it straight after
// printing. Hidden pop-ups are left out.
QStringList notices()
{
    QStringList texts;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *popUp = qobject_cast<PopUp *>(w); popUp && popUp->isVisible())
            texts << popUp->message();
    return texts;
}

// A folder that does not exist gives an empty list, so tests can use this whether or not a PDF was
// ever saved.
QStringList pdfFiles(const QString &folder)
{
    return QDir(folder).entryList({u"*.pdf"_s}, QDir::Files, QDir::Name);
}

} // namespace

class TestPrintoutPdf : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RecordWindowFixture> f;
    std::unique_ptr<QTemporaryDir> m_out;

    // Callers append "Printouts" directly, so the path must end with a separator.
    QString appDir() const { return f->app().paths().AppDir; }
    // Plays the printer: a job counts as printed when it ends up in this file.
    QString printerFile() const { return m_out->filePath(u"printer.pdf"_s); }
    // A path no one can write, root included: its parent is a regular file.
    QString unwritable(const QString &name) const { return m_out->filePath(u"plain-file/"_s + name); }

    // The second value, the folder for saved PDFs, stays empty; the destination test then expects
    // them in Printouts below the application folder.
    void toPrinter() { f->dialogs.printTo(PrintDestination{printerFile(), {}}); }
    void toNoPrinter() { f->dialogs.printTo(PrintDestination{}); }

    // The description holds a carriage return and line feed, so printing has to cope with a stored
    // line break.
    void addAnnLee()
    {
        f->db().execute(u"INSERT INTO Person (RecordID, FirstName, LastName, JobTitle, Phone1, Description) "
                        "VALUES (1, 'Ann', 'Lee', 'Engineer', '(555) 123-4567', ?1)"_s,
                        {u"Likes long walks.\r\nSecond line."_s});
    }

    // Asks for all four tools even if a test uses only one, so once this has passed an empty text
    // from run() does not mean that a tool is absent.
    static bool havePoppler()
    {
        for (const QString &tool : {u"pdftotext"_s, u"pdfinfo"_s, u"pdffonts"_s, u"pdftoppm"_s})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                return false;
        return true;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<RecordWindowFixture>();
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
        // Creates the regular file that unwritable() uses as a parent folder.
        QFile plain(m_out->filePath(u"plain-file"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        // A fixed locale keeps the printouts from varying with the settings of the machine;
        // cleanup() sets the C locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        // Whatever a test forgets, nothing reaches a real printer.
        toNoPrinter();
    }

    void cleanup()
    {
        // The application goes first, so nothing of it is still running when the output folder is
        // deleted.
        f.reset();
        m_out.reset();
        QLocale::setDefault(QLocale::c());
    }

    void recordReachesThePage()
    {
        if (!havePoppler())
            QSKIP("poppler-utils is not installed");
        addAnnLee();
        toPrinter();
        printRecordWindow(f->app(), WindowRef{u"Person"_s, 0, u"1"_s}, QImage());
        QCOMPARE(notices(), QStringList{u"Record Printed Successfully"_s});

        const QStringList onPage = pdfLines(printerFile());
        QString missing;
        // On failure the message gives the first line not found, followed by everything that was
        // read from the page.
        QVERIFY2(linesInOrder(RecordPrintoutLines(f->db(), RecordRef{RecordKind::Person, 1}), onPage, missing),
                 qPrintable(missing + u"\n---\n"_s + onPage.join(u'\n')));
        // The rule must come back as one unbroken run of 80 characters, because it is the ruler
        // for the measurements below.
        QVERIFY(onPage.contains(QString(80, u'_')));
        const QSizeF page = pageSize(printerFile());
        QVERIFY2(page.width() < page.height(), "portrait");

        // Laid out by character count in a fixed-pitch font: the name starts
        // 14 cells right of its label, the kind 35 cells in, and the
        // description heading is 12 lines below the name.
        const QList<Word> words = pdfWords(printerFile());
        // Each word is looked up by its first occurrence. Any word that is missing ends the test
        // at the check below, before the boxes are used.
        const auto rule = boxOf(words, QString(80, u'_')), kind = boxOf(words, u"Person"_s);
        const auto label = boxOf(words, u"Name:"_s), first = boxOf(words, u"Ann"_s), job = boxOf(words, u"Job"_s);
        const auto heading = boxOf(words, u"Description:"_s);
        QVERIFY(rule && kind && label && first && job && heading);
        // The rule spans 80 cells, so its width gives the width of one. In a 12-point font whose
        // characters are 0.6 em wide a cell is 7.2 points and the rule 576, well within the limits
        // checked next.
        const qreal cell = rule->width() / 80;
        QVERIFY2(cell > 6.5 && cell < 8, qPrintable(QString::number(cell)));
        // With cells of 7.2 points, 14 of them put the name 100.8 points right of its label. Half
        // a point of tolerance covers rounding but not a shift by a whole cell.
        QVERIFY(qAbs(first->left() - label->left() - 14 * cell) < 0.5);
        QVERIFY(qAbs(kind->left() - rule->left() - 35 * cell) < 0.5);
        // "Job" opens the line below "Name:", so the distance between their tops is one line step.
        // Measuring it on the page keeps the test independent of the font's line height.
        const qreal lineStep = job->top() - label->top();
        QVERIFY(qAbs(heading->top() - label->top() - 12 * lineStep) < 0.5);
    }

    void listReachesThePage()
    {
        if (!havePoppler())
            QSKIP("poppler-utils is not installed");
        addAnnLee();
        f->db().execute(u"INSERT INTO Place (RecordID, Name, City) VALUES (2, 'Home', 'Leeds')"_s);
        toPrinter();
        // The same selection goes to the printing call and to ListPrintoutLines(), so the expected
        // lines always describe the entries that were printed.
        const QList<SearchEntry> selected{upEntry(), {u"Person - Lee Ann"_s, 1}, {u"Place - Home"_s, 2}};
        printSearchSelection(f->app(), u"Relations to (Ann Lee)"_s, selected);
        QCOMPARE(notices(), QStringList{u"Records Printed Successfully"_s});

        const QStringList onPage = pdfLines(printerFile());
        QString missing;
        QVERIFY2(linesInOrder(ListPrintoutLines(f->db(), u"Relations to (Ann Lee)"_s, selected), onPage, missing),
                 qPrintable(missing + u"\n---\n"_s + onPage.join(u'\n')));
        // The widest line, 136 characters, is not clipped at the right.
        QVERIFY(onPage.contains(QString(134, u'_')));
        const QSizeF page = pageSize(printerFile());
        QVERIFY2(page.width() > page.height(), "landscape");

        // "Tracking #" ends where a six-digit number ends, on the page too.
        f->db().execute(u"INSERT INTO Action (RecordID, Name) VALUES (123456, 'Call')"_s);
        // A second print to the same path; the words below are read from its result.
        printSearchSelection(f->app(), u"Actions"_s, {{u"Action - Call"_s, 123456}});
        const QList<Word> words = pdfWords(printerFile());
        // pdftotext splits "Tracking #" at the blank, so the sign is a word of its own whose right
        // edge can be compared with that of the number.
        const auto hash = boxOf(words, u"#"_s), number = boxOf(words, u"123456"_s);
        QVERIFY(hash && number);
        QVERIFY(qAbs(hash->right() - number->right()) < 0.5);
    }

    void fixedPitchFont_data()
    {
        QTest::addColumn<bool>("list");
        QTest::newRow("record") << false;
        QTest::newRow("list") << true;
    }

    void fixedPitchFont()
    {
        QFETCH(bool, list);
        if (!havePoppler())
            QSKIP("poppler-utils is not installed");
        // QFontInfo describes the font the system really picked, which can differ from the one
        // that was asked for.
        const QFontInfo chosen(printoutFont(12));
        QVERIFY(chosen.fixedPitch());
        // With another font installed in its place the PDF would name that one, so the check below
        // would say nothing about the printing.
        if (chosen.family() != u"Liberation Mono")
            QSKIP("Liberation Mono is not installed");
        addAnnLee();
        toPrinter();
        if (list)
            printSearchSelection(f->app(), u"Persons"_s, {{u"Person - Lee Ann"_s, 1}});
        else
            printRecordWindow(f->app(), WindowRef{u"Person"_s, 0, u"1"_s}, QImage());
        const QString fonts = run(u"pdffonts"_s, {printerFile()});
        // An embedded subset is listed with a tag before its name, as in ABCDEF+LiberationMono,
        // hence a search within the text and not an exact comparison.
        QVERIFY2(fonts.contains(u"LiberationMono"_s), qPrintable(fonts));
    }

    void unsavedEditsAreNotPrinted()
    {
        if (!havePoppler())
            QSKIP("poppler-utils is not installed");
        addAnnLee();
        RecordWindow *w = f->open(u"Person"_s, u"1"_s);
        QLineEdit *job = f->box(w, u"txtJobTitle"_s);
        QCOMPARE(job->text(), u"Engineer"_s);
        // Changes the text box only. Nothing saves the window, so the row keeps "Engineer", and
        // that is what must be printed.
        job->setText(u"Astronaut"_s);
        toPrinter();
        printRecordWindow(f->app(), w->ownRef(), ReadStoredPicture(f->app().paths().PictureDir, w->PictureName()));

        const QString text = pdfLines(printerFile()).join(u'\n');
        QVERIFY(text.contains(u"Job Title: Engineer"_s));
        QVERIFY(!text.contains(u"Astronaut"_s));
    }

    void picture_data()
    {
        QTest::addColumn<bool>("pictureFile");
        QTest::newRow("picture in its rectangle") << true;
        QTest::newRow("missing picture file") << false;
    }

    void picture()
    {
        QFETCH(bool, pictureFile);
        if (!havePoppler())
            QSKIP("poppler-utils is not installed");
        addAnnLee();
        QVERIFY(QDir().mkpath(f->app().paths().PictureDir));
        const QString picturePath = f->app().paths().PictureDir + u"ann.bmp"_s;
        if (pictureFile) {
            QImage red(40, 30, QImage::Format_RGB32);
            red.fill(Qt::red);
            // The picture is 40 by 30 pixels, but the size checked on the page is that of the
            // picture rectangle.
            QVERIFY(red.save(picturePath));
        }
        toPrinter();
        // In the second row no file exists under this name. The job must still succeed and print
        // the text, only without a picture.
        printRecordWindow(f->app(), WindowRef{u"Person"_s, 0, u"1"_s},
                          ReadStoredPicture(f->app().paths().PictureDir, u"\\ann.bmp"_s));
        QCOMPARE(notices(), QStringList{u"Record Printed Successfully"_s});
        QVERIFY(pdfLines(printerFile()).contains(u"Name: Ann Lee"_s));

        // At 72 dots per inch a pixel is a point, 20 twips.
        const QString prefix = m_out->filePath(u"page"_s);
        // With -singlefile the tool renders one page and adds no page number, so the result is
        // exactly the prefix followed by ".png".
        run(u"pdftoppm"_s, {u"-r"_s, u"72"_s, u"-png"_s, u"-singlefile"_s, printerFile(), prefix});
        const QImage page(prefix + u".png"_s);
        QVERIFY(!page.isNull());
        // Accepts near-red as well, because rendering can shift the colour slightly from pure 255,
        // 0, 0.
        const auto isRed = [&](int x, int y) {
            const QColor c = page.pixelColor(x, y);
            return c.red() > 200 && c.green() < 60 && c.blue() < 60;
        };
        // Starts as a null rectangle and grows to the bounding box of all red pixels. For example,
        // red at (10, 10) and (12, 11) gives a box at (10, 10) that is 3 wide and 2 high.
        QRect found;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (isRed(x, y))
                    found |= QRect(x, y, 1, 1);
        if (!pictureFile) {
            QVERIFY(found.isNull());
            return;
        }
        // 20 twips make a point and the page has one pixel per point, so 1440 twips become 72
        // pixels. The division drops fractions, which is one reason for the tolerance of a pixel
        // below.
        const QRect expected(RecordPictureRect.x() / 20, RecordPictureRect.y() / 20, RecordPictureRect.width() / 20,
                             RecordPictureRect.height() / 20);
        QVERIFY2(qAbs(found.width() - expected.width()) <= 1 && qAbs(found.height() - expected.height()) <= 1,
                 qPrintable(u"%1 x %2"_s.arg(found.width()).arg(found.height())));
        // Placed from the printable area's corner: the same margin on the left and at the top.
        const QPoint margin = found.topLeft() - expected.topLeft();
        QVERIFY2(qAbs(margin.x() - margin.y()) <= 1 && margin.x() >= 0 && margin.x() <= 19,
                 qPrintable(u"at %1, %2"_s.arg(found.x()).arg(found.y())));
        // Three pixels past the right edge clears the blended pixels that isRed() may have left
        // out, so plain paper is expected there.
        const QColor outside = page.pixelColor(found.right() + 3, found.center().y());
        QCOMPARE(outside, QColor(Qt::white));
        // Scattered red spots could produce the same bounding box; a red centre shows that the
        // rectangle is filled.
        QVERIFY(isRed(found.center().x(), found.center().y()));
    }

    // A description longer than a page runs on to the next one.
    void longPrintoutFillsPages()
    {
        if (!havePoppler())
            QSKIP("poppler-utils is not installed");
        QStringList description;
        // At 12 points a line, a page 792 points high holds at most 66 lines, so 120 lines need a
        // second page. The numbers make each line unique, so a line lost or moved at the page
        // break is noticed.
        for (int i = 1; i <= 120; ++i)
            description << u"Line %1 of the description"_s.arg(i);
        f->db().execute(u"INSERT INTO Item (RecordID, Name, Description) VALUES (3, 'Drill', ?1)"_s,
                        {description.join(u'\n')});
        toPrinter();
        printRecordWindow(f->app(), WindowRef{u"Item"_s, 0, u"3"_s}, QImage());
        QVERIFY(pageCount(printerFile()) >= 2);
        const QStringList onPage = pdfLines(printerFile());
        QString missing;
        QVERIFY2(linesInOrder(RecordPrintoutLines(f->db(), RecordRef{RecordKind::Item, 3}), onPage, missing),
                 qPrintable(missing));
    }

    void destination_data()
    {
        // clang-format off
        QTest::addColumn<bool>("list");
        QTest::addColumn<QString>("printer"); // "works", "none" or "fails"
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<QString>("notice"); // empty: none
        QTest::addColumn<QString>("message"); // the start of the message box; empty: none

        QTest::newRow("printer") << false << u"works"_s << true << u"Record Printed Successfully"_s << QString();
        QTest::newRow("no printer") << false << u"none"_s << true << u"Record Saved in Printouts"_s << QString();
        QTest::newRow("printer fails") << false << u"fails"_s << true << u"Printer Failed: Saved in Printouts"_s
                                       << QString();
        // With nowhere to put the printout there is no pop-up. The message box takes its place,
        // and its opening words tell a missing printer from one that failed.
        QTest::newRow("no printer, folder not writable")
            << false << u"none"_s << false << QString() << u"There is no printer, and the printout could not"_s;
        QTest::newRow("printer fails, folder not writable")
            << false << u"fails"_s << false << QString() << u"The printer did not take the job, and the printout"_s;
        QTest::newRow("list, printer") << true << u"works"_s << true << u"Records Printed Successfully"_s << QString();
        QTest::newRow("list, no printer") << true << u"none"_s << true << u"Records Saved in Printouts"_s << QString();
        QTest::newRow("list, printer fails")
            << true << u"fails"_s << true << u"Printer Failed: Saved in Printouts"_s << QString();
        // clang-format on
    }

    void destination()
    {
        QFETCH(bool, list);
        QFETCH(QString, printer);
        QFETCH(bool, folderWritable);
        QFETCH(QString, notice);
        QFETCH(QString, message);
        if (!havePoppler())
            QSKIP("poppler-utils is not installed");
        addAnnLee();

        // Left as it is, this means no printer and the usual Printouts folder; the branches below
        // change only what the row asks for.
        PrintDestination destination;
        if (printer == u"works")
            destination.printerFile = printerFile();
        else if (printer == u"fails")
            destination.printerFile = unwritable(u"printer.pdf"_s);
        if (!folderWritable)
            destination.pdfFolder = unwritable(u"Printouts"_s);
        f->dialogs.printTo(destination);

        if (list)
            printSearchSelection(f->app(), u"Persons"_s, {{u"Person - Lee Ann"_s, 1}});
        else
            printRecordWindow(f->app(), WindowRef{u"Person"_s, 0, u"1"_s}, QImage());

        // Compares the whole list, so a second pop-up next to the expected one also fails the
        // test.
        QCOMPARE(notices(), notice.isEmpty() ? QStringList() : QStringList{notice});
        const QStringList asked = f->dialogs.boxes();
        if (message.isEmpty()) {
            QCOMPARE(asked, QStringList());
        } else {
            QCOMPARE(asked.size(), 1);
            QVERIFY2(asked.first().startsWith(message), qPrintable(asked.first()));
            // The message must name the folder that could not be written, in the platform's own
            // path notation.
            QVERIFY2(asked.first().contains(QDir::toNativeSeparators(unwritable(u"Printouts"_s))),
                     qPrintable(asked.first()));
        }

        const QString printouts = appDir() + u"Printouts"_s;
        const QStringList saved = pdfFiles(printouts);
        // The notice tells whether a PDF is due. After a successful print, or when the folder
        // could not be written, none may be left in Printouts.
        if (!notice.contains(u"Saved"_s)) {
            QVERIFY(saved.isEmpty());
            return;
        }
        QCOMPARE(saved.size(), 1);
        // The name begins with the record's type and number, or with "Records" for a list,
        // followed by a date and six digits. The anchors at both ends allow nothing else around
        // them.
        const QRegularExpression name(list ? u"^Records \\d{4}-\\d\\d-\\d\\d \\d{6}\\.pdf$"_s
                                           : u"^Person 1 \\d{4}-\\d\\d-\\d\\d \\d{6}\\.pdf$"_s);
        QVERIFY2(name.match(saved.first()).hasMatch(), qPrintable(saved.first()));
        // Finding the file is not enough: its text is read back to show that the saved PDF holds
        // the printout.
        const QString text = pdfLines(printouts + u'/' + saved.first()).join(u'\n');
        QVERIFY(text.contains(list ? u"Records of type Person"_s : u"Name: Ann Lee"_s));
    }

    void earlierPrintoutsAreKept()
    {
        if (!havePoppler())
            QSKIP("poppler-utils is not installed");
        addAnnLee();
        toNoPrinter();
        // Prints that follow each other this closely could ask for the same file name, so each one
        // must end up in a file of its own.
        for (int i = 0; i < 3; ++i)
            printRecordWindow(f->app(), WindowRef{u"Person"_s, 0, u"1"_s}, QImage());
        const QStringList saved = pdfFiles(appDir() + u"Printouts"_s);
        QCOMPARE(saved.size(), 3);
        for (const QString &name : saved)
            QVERIFY(pdfLines(appDir() + u"Printouts/"_s + name).contains(u"Name: Ann Lee"_s));
    }

    // No stored row: the job still ends and succeeds, with an empty page.
    void recordNotStored()
    {
        if (!havePoppler())
            QSKIP("poppler-utils is not installed");
        toPrinter();
        // The empty number is that of a window whose record has no row yet.
        printRecordWindow(f->app(), WindowRef{u"Person"_s, 0, QString()}, QImage());
        QCOMPARE(notices(), QStringList{u"Record Printed Successfully"_s});
        QCOMPARE(pageCount(printerFile()), 1);
        // Together with the page count this shows one page without any text, not a PDF that failed
        // to be written.
        QCOMPARE(pdfLines(printerFile()).join(QString()).trimmed(), QString());
    }

    // Poppler is not needed here, because the test expects that there is no PDF to read.
    void readErrorPrintsNothing()
    {
        toPrinter();
        // Dropping the table makes the read itself fail, unlike a row that is merely absent.
        // Foreign keys are switched off first so that references to the table cannot block the
        // drop.
        f->db().exec(u"PRAGMA foreign_keys = OFF; DROP TABLE Person"_s);
        printRecordWindow(f->app(), WindowRef{u"Person"_s, 0, u"1"_s}, QImage());
        QCOMPARE(notices(), QStringList());
        QCOMPARE(f->dialogs.boxes().size(), 1);
        QVERIFY(f->dialogs.boxes().first().startsWith(u"Nothing was printed: the record could not be read.\n\n"_s));
        // The failed read must stop the job before the printer is touched, so not even an empty
        // file may exist.
        QVERIFY(!QFile::exists(printerFile()));
    }
};

// Supplies main() with a QApplication, which the windows and pop-ups need. The generated moc code
// is included after it because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(TestPrintoutPdf)
#include "test_printout_pdf.moc"
