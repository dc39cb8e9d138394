#pragma once

#include <QSizeF>
#include <QString>

#include <optional>

namespace tovaro {

// The system's print spooler, CUPS. Only this class speaks to it, so that no
// other file needs its headers.
class PrintSpooler
{
public:
    struct Printer
    {
        QString name;
        QSizeF paperMillimetres; // the printer's default paper; empty when it does not say
        bool stopped = false;    // takes jobs, but holds them until someone starts it
    };

    // The destination a print dialog would offer first: the user's choice
    // (LPDEST, PRINTER, lpoptions) or the spooler's default. None without a
    // spooler, without a default or when the default no longer exists.
    static std::optional<Printer> defaultPrinter();

    struct Submission
    {
        int job = 0;     // the spooler's job number; 0 when it did not take the job
        QString refusal; // the spooler's reason when it did not
    };

    // Hands a PDF file to the spooler; the file may be removed once this returns.
    static Submission submitPdf(const QString &printer, const QString &pdfPath, const QString &title);
};

} // namespace tovaro
