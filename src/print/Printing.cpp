#include "print/Printing.h"

#include "app/AppState.h"
#include "app/MessageBox.h"
#include "app/PopUp.h"
#include "data/DbError.h"
#include "data/RecordServices.h"
#include "print/ListPrintout.h"
#include "print/PrintoutPainter.h"
#include "print/RecordPrintout.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>

namespace tovaro {

namespace {

using namespace Qt::StringLiterals;

std::optional<PrintDestination> testDestination;

struct PrintJob {
    Printout printout;
    QString fileBaseName; // "Person 12", before the time stamp
    QString what; // "Record" or "Records", for the notices
};

enum class Outcome { Printed, Saved, Failed };

struct Delivery {
    Outcome outcome = Outcome::Failed;
    bool printerFailed = false;
    QString path; // the PDF file, or what could not be made
    QString reason; // why it failed
};

QString printoutFolder()
{
    if (testDestination && !testDestination->pdfFolder.isEmpty())
        return QDir::cleanPath(testDestination->pdfFolder) + u'/';
    return App().Paths.AppDir + u"Printouts/"_s;
}

// Reserves a new file, so an earlier printout is never overwritten.
std::optional<QString> reservePdfFile(const QString &folder, const QString &baseName)
{
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? baseName + u".pdf"_s : u"%1 (%2).pdf"_s.arg(baseName).arg(n);
        QFile file(folder + name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
        if (!file.exists())
            return std::nullopt;
    }
    return std::nullopt;
}

bool paintPdf(const QString &path, const PrintJob &job)
{
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(path);
    pdf.setCreator(QStringLiteral("Tovaro"));
    pdf.setDocName(job.fileBaseName);
    FitPdfMargins(pdf, job.printout);
    return PaintPrintout(pdf, job.printout) && QFileInfo(path).size() > 0;
}

// The default printer, or its stand-in in a test; false when there is none
// or the job failed.
bool tryPrinter(const PrintJob &job, bool &printerFailed)
{
    if (testDestination) {
        if (testDestination->printerFile.isEmpty())
            return false;
        printerFailed = !paintPdf(testDestination->printerFile, job);
        return !printerFailed;
    }
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return false;
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(job.fileBaseName);
    printerFailed = !PaintPrintout(printer, job.printout);
    return !printerFailed;
}

Delivery deliver(const PrintJob &job)
{
    Delivery result;
    if (tryPrinter(job, result.printerFailed)) {
        result.outcome = Outcome::Printed;
        return result;
    }
    const QString folder = printoutFolder();
    if (!QDir().mkpath(folder)) {
        result.path = QDir::toNativeSeparators(folder);
        result.reason = u"The folder could not be made."_s;
        return result;
    }
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HHmmss"_s);
    const std::optional<QString> path = reservePdfFile(folder, job.fileBaseName + u' ' + stamp);
    if (!path) {
        result.path = QDir::toNativeSeparators(folder);
        result.reason = u"No new file could be made in this folder."_s;
        return result;
    }
    result.path = QDir::toNativeSeparators(*path);
    if (!paintPdf(*path, job)) {
        QFile::remove(*path);
        result.reason = u"The file could not be written."_s;
        return result;
    }
    result.outcome = Outcome::Saved;
    return result;
}

// "Person 12"; only texts the program checked go into a file name.
QString recordFileBaseName(const WindowRef &ref)
{
    const QString kind = IsRecordKind(ref.Kind) ? ref.Kind : u"Record"_s;
    const std::optional<qint32> id = RecordNumberFromText(ref.RecordID);
    return id ? kind + u' ' + QString::number(*id) : kind;
}

// The folder as the user finds it from the start directory. The notice has
// room for one short line, so it names the folder, not the file.
QString shownFolder(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString appDir = QDir::cleanPath(App().Paths.AppDir);
    if (!App().Paths.AppDir.isEmpty() && folder.startsWith(appDir + u'/'))
        return QDir::toNativeSeparators(folder.mid(appDir.size() + 1));
    return QDir::toNativeSeparators(folder);
}

void report(const PrintJob &job, const Delivery &delivery)
{
    switch (delivery.outcome) {
    case Outcome::Printed:
        PopUp::showNotice(job.what + u" Printed Successfully"_s);
        return;
    case Outcome::Saved:
        PopUp::showNotice(
            (delivery.printerFailed ? u"Printer Failed:"_s : job.what) + u" Saved in "_s + shownFolder(delivery.path));
        return;
    case Outcome::Failed:
        break;
    }
    const QString start = delivery.printerFailed ? u"The printer did not take the job, and the printout"_s
                                                 : u"There is no printer, and the printout"_s;
    MessageBox::critical(QApplication::activeWindow(), u"Print "_s + job.what,
        start + u" could not be saved as a PDF file either.\n\n"_s + delivery.path + u"\n"_s + delivery.reason);
}

void reportReadError(const QString &what, const DbError &error)
{
    MessageBox::critical(QApplication::activeWindow(), u"Print "_s + what,
        u"Nothing was printed: the %1 could not be read.\n\n%2"_s.arg(what.toLower(), error.message()));
}

} // namespace

void PrintRecordWindow(const WindowRef &ownRef, const QImage &picture)
{
    PrintJob job { { QPageLayout::Portrait, RecordPrintoutPointSize, {}, {}, RecordPictureRect },
        recordFileBaseName(ownRef), u"Record"_s };
    job.printout.picture = picture;
    try {
        job.printout.lines = RecordPrintoutLines(*App().Db, ownRef);
    } catch (const DbError &e) {
        reportReadError(job.what, e);
        return;
    }
    report(job, deliver(job));
}

void PrintSearchSelection(const QString &caption, const QList<SearchEntry> &selectedInListOrder)
{
    PrintJob job { { QPageLayout::Landscape, ListPrintoutPointSize, {}, {}, {} }, u"Records"_s, u"Records"_s };
    try {
        job.printout.lines = ListPrintoutLines(*App().Db, caption, selectedInListOrder);
    } catch (const DbError &e) {
        reportReadError(job.what, e);
        return;
    }
    report(job, deliver(job));
}

void SetPrintDestinationForTesting(std::optional<PrintDestination> destination)
{
    testDestination = std::move(destination);
}

} // namespace tovaro
