/*
 * Carries a print request from a window to its end: read the lines, deliver the job, tell the
 * user. Both entry points fill a PrintJob, stop with a message when the database read fails, and
 * otherwise pass the job to deliver and its result to report. deliver tries the printer first and
 * falls back to a new PDF file in a folder. Both ways paint through paintPdf, so the printer
 * receives a PDF as well. The Delivery records how far the job came, and report turns it into a
 * notice or a message box.
 */
#include "print/Printing.h"

#include "data/DbError.h"
#include "data/Logging.h"
#include "fields/TextFunctions.h"
#include "print/ListPrintout.h"
#include "print/PrintSpooler.h"
#include "print/PrintoutPainter.h"
#include "print/RecordPrintout.h"
#include "widgets/AppContext.h"
#include "widgets/EngineError.h"
#include "widgets/MessageBox.h"
#include "widgets/PopUp.h"
#include "widgets/UserDialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryFile>

namespace tovaro {

namespace {

using namespace Qt::StringLiterals;

struct PrintJob
{
    Printout printout;
    QString fileBaseName; // "Person 12", before the time stamp
    QString what;         // "Record" or "Records", for the notices
};

enum class Outcome { Printed, Saved, Failed };

// Starts as a failure, so an early return of deliver only has to add path and reason.
// printerFailed stays false when there was no printer at all, which changes the wording in report.
struct Delivery
{
    Outcome outcome = Outcome::Failed;
    bool printerFailed = false;
    QString printerAnswer; // why the printer did not take the job
    QString path;          // the PDF file, or what could not be made
    QString reason;        // why it failed
};

// The result must end in a slash, because reservePdfFile appends the file name directly; appDir
// has to bring its own.
QString printoutFolder(const std::optional<PrintDestination> &destination, const QString &appDir)
{
    if (destination && !destination->pdfFolder.isEmpty())
        return QDir::cleanPath(destination->pdfFolder) + u'/';
    return appDir + u"Printouts/"_s;
}

// Reserves a new file, so an earlier printout is never overwritten.
std::optional<QString> reservePdfFile(const QString &folder, const QString &baseName)
{
    // For the base name "Records" this tries "Records.pdf", then "Records (2).pdf" and so on up to
    // 9999.
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? baseName + u".pdf"_s : u"%1 (%2).pdf"_s.arg(baseName).arg(n);
        QFile file(folder + name);
        // NewOnly makes the check and the creation one step, so two running programs cannot
        // reserve the same name. The empty file stays behind as the reservation.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
        // The open failed although the name is free, so the folder itself takes no new file and
        // further numbers would fail too.
        if (!file.exists())
            return std::nullopt;
    }
    return std::nullopt;
}

// paper: the printer's, in millimetres; empty keeps the default.
bool paintPdf(const QString &path, const PrintJob &job, const QSizeF &paper = {})
{
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(path);
    pdf.setCreator(u"Tovaro"_s);
    pdf.setDocName(job.fileBaseName);
    if (!paper.isEmpty())
        pdf.setPageSize(QPageSize(paper, QPageSize::Millimeter));
    // Comes after the page size, since the margins depend on the page's width.
    fitPdfMargins(pdf, job.printout);
    // The size is read only after PaintPrintout has ended the job. An empty file counts as a
    // failure, because a reserved or temporary file exists before anything is painted.
    return PaintPrintout(pdf, job.printout) && QFileInfo(path).size() > 0;
}

enum class PrinterAnswer { NoPrinter, Accepted, Refused };

// Qt's print engine does not tell whether the spooler took the job, so the
// printout goes to the spooler as a PDF file, and only a job that it numbered
// counts as printed. A stopped printer would hold the job unseen: refused.
PrinterAnswer tryPrinter(const PrintJob &job, const std::optional<PrintDestination> &destination, QString &refusal)
{
    // A given destination replaces the spooler altogether: an empty printerFile acts as no
    // printer, and otherwise that file plays the printer.
    if (destination) {
        if (destination->printerFile.isEmpty())
            return PrinterAnswer::NoPrinter;
        if (paintPdf(destination->printerFile, job))
            return PrinterAnswer::Accepted;
        refusal = u"The file could not be written."_s;
        return PrinterAnswer::Refused;
    }
    const std::optional<PrintSpooler::Printer> printer = PrintSpooler::defaultPrinter();
    if (!printer)
        return PrinterAnswer::NoPrinter;
    if (printer->stopped) {
        refusal = u"The printer %1 is stopped."_s.arg(printer->name);
        return PrinterAnswer::Refused;
    }
    QTemporaryFile pdf(QDir::tempPath() + u"/tovaro-XXXXXX.pdf"_s);
    if (!pdf.open()) {
        refusal = u"No temporary file could be made for the job."_s;
        return PrinterAnswer::Refused;
    }
    // Closed so that the PDF can be written to it by name. The file itself stays until pdf goes
    // out of scope, which is after the spooler has been handed the job.
    pdf.close();
    if (!paintPdf(pdf.fileName(), job, printer->paperMillimetres)) {
        refusal = u"The job could not be written to a temporary file."_s;
        return PrinterAnswer::Refused;
    }
    const PrintSpooler::Submission submission =
        PrintSpooler::submitPdf(printer->name, pdf.fileName(), job.fileBaseName);
    if (submission.job > 0)
        return PrinterAnswer::Accepted;
    refusal = submission.refusal;
    return PrinterAnswer::Refused;
}

Delivery deliver(const PrintJob &job, const QString &appDir)
{
    Delivery result;
    const std::optional<PrintDestination> destination = dialogs().printDestination();
    switch (tryPrinter(job, destination, result.printerAnswer)) {
    case PrinterAnswer::Accepted:
        result.outcome = Outcome::Printed;
        return result;
    case PrinterAnswer::Refused:
        result.printerFailed = true;
        break;
    case PrinterAnswer::NoPrinter:
        break;
    }
    // Reached both without a printer and after a refused job.
    const QString folder = printoutFolder(destination, appDir);
    if (!QDir().mkpath(folder)) {
        result.path = QDir::toNativeSeparators(folder);
        result.reason = u"The folder could not be made."_s;
        return result;
    }
    // The time has no colons, since some file systems refuse them in names.
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HHmmss"_s);
    const std::optional<QString> path = reservePdfFile(folder, job.fileBaseName + u' ' + stamp);
    if (!path) {
        result.path = QDir::toNativeSeparators(folder);
        result.reason = u"No new file could be made in this folder."_s;
        return result;
    }
    result.path = QDir::toNativeSeparators(*path);
    if (!paintPdf(*path, job)) {
        // Takes back the reservation, which would otherwise remain as an empty or partly written
        // file.
        QFile::remove(*path);
        result.reason = u"The file could not be written."_s;
        return result;
    }
    result.outcome = Outcome::Saved;
    return result;
}

// "Person 12"; only texts the program checked go into a file name.
QString recordFileBaseName(const std::optional<RecordKind> &kind, const std::optional<qint32> &id)
{
    // Either part may be missing: no kind with number 12 gives "Record 12", a kind without a
    // number just its name.
    const QString name = kind ? kindName(*kind) : u"Record"_s;
    return id ? name + u' ' + QString::number(*id) : name;
}

// The folder as the user finds it from the start directory. The notice has
// room for one short line, so it names the folder, not the file.
QString shownFolder(const QString &startDir, const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString appDir = QDir::cleanPath(startDir);
    // The added slash keeps a sibling such as "/a/app2" from matching "/a/app". For
    // "/a/app/Printouts" the text from position 7 on is "Printouts". An empty start directory
    // would make every path from the root match, hence the first test.
    if (!startDir.isEmpty() && folder.startsWith(appDir + u'/'))
        return QDir::toNativeSeparators(folder.mid(appDir.size() + 1));
    return QDir::toNativeSeparators(folder);
}

void report(const AppContext &context, const PrintJob &job, const Delivery &delivery)
{
    switch (delivery.outcome) {
    case Outcome::Printed:
        PopUp::showNotice(context, job.what + u" Printed Successfully"_s);
        return;
    case Outcome::Saved:
        PopUp::showNotice(context, (delivery.printerFailed ? u"Printer Failed:"_s : job.what) + u" Saved in "_s
                                       + shownFolder(context.paths().AppDir, delivery.path));
        return;
    case Outcome::Failed:
        break;
    }
    const QString start = delivery.printerFailed ? u"The printer did not take the job, and the printout"_s
                                                 : u"There is no printer, and the printout"_s;
    QString text =
        start + u" could not be saved as a PDF file either.\n\n"_s + delivery.path + u"\n"_s + delivery.reason;
    if (!delivery.printerAnswer.isEmpty())
        text += u"\n\nThe printer: "_s + delivery.printerAnswer;
    qCWarning(lcPrint).noquote() << u"Print %1: %2"_s.arg(job.what, text);
    MessageBox::critical(QApplication::activeWindow(), u"Print "_s + job.what, text);
}

void reportReadError(const QString &what, const DbError &error)
{
    showEngineError(lcPrint(), QApplication::activeWindow(), u"Print "_s + what,
                    u"Nothing was printed: the %1 could not be read."_s.arg(what.toLower()), error);
}

} // namespace

void printRecordWindow(const AppContext &context, const WindowRef &ownRef, const QImage &picture)
{
    const std::optional<RecordKind> kind = recordKindFromName(ownRef.Kind);
    const std::optional<qint32> id = recordNumberFromText(ownRef.RecordID);
    PrintJob job{{QPageLayout::Portrait, RecordPrintoutPointSize, {}, {}, RecordPictureRect},
                 recordFileBaseName(kind, id),
                 u"Record"_s};
    job.printout.picture = picture;
    try {
        // When the kind or the number could not be read from ownRef, the lines stay empty and the
        // job still goes out, with at most the picture on its page.
        if (kind && id)
            job.printout.lines = RecordPrintoutLines(*context.database(), RecordRef{*kind, *id});
    } catch (const DbError &e) {
        reportReadError(job.what, e);
        return;
    }
    report(context, job, deliver(job, context.paths().AppDir));
}

void printSearchSelection(const AppContext &context, const QString &caption,
                          const QList<SearchEntry> &selectedInListOrder)
{
    PrintJob job{{QPageLayout::Landscape, ListPrintoutPointSize, {}, {}, {}}, u"Records"_s, u"Records"_s};
    try {
        // The whole list is read before delivery begins, so an engine error at the last entry
        // still leaves nothing printed.
        job.printout.lines = ListPrintoutLines(*context.database(), caption, selectedInListOrder);
    } catch (const DbError &e) {
        reportReadError(job.what, e);
        return;
    }
    report(context, job, deliver(job, context.paths().AppDir));
}

} // namespace tovaro
