#include "print/PrintSpooler.h"

#include <QFile>

#include <cups/cups.h>

#include <cstdlib>
#include <memory>

namespace tovaro {

namespace {

struct FreeDest
{
    void operator()(cups_dest_t *dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, FreeDest>;

// No one can answer a password prompt on a terminal the program does not
// have: a printer that wants a password refuses the job instead.
const char *noPassword(const char *, http_t *, const char *, const char *, void *)
{
    return nullptr;
}

// Reads CUPS_SERVER and client.conf afresh, so that a spooler set up while the
// program runs is the one that gets the next job.
void connectAfresh()
{
    cupsSetServer(nullptr);
    cupsSetPasswordCB2(noPassword, nullptr);
}

QSizeF paperOf(cups_dest_t *dest)
{
    cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info)
        return {};
    cups_size_t size{};
    const bool known = cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size);
    cupsFreeDestInfo(info);
    if (!known || size.width <= 0 || size.length <= 0)
        return {};
    return QSizeF(size.width / 100.0, size.length / 100.0); // hundredths of millimetres
}

QString lastError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

} // namespace

std::optional<PrintSpooler::Printer> PrintSpooler::defaultPrinter()
{
    connectAfresh();
    const Dest dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
    if (!dest)
        return std::nullopt;
    Printer printer;
    printer.name = QString::fromUtf8(dest->name);
    if (dest->instance)
        printer.name += u'/' + QString::fromUtf8(dest->instance);
    printer.paperMillimetres = paperOf(dest.get());
    const char *state = cupsGetOption("printer-state", dest->num_options, dest->options);
    printer.stopped = state && std::atoi(state) == IPP_PSTATE_STOPPED;
    return printer;
}

PrintSpooler::Submission PrintSpooler::submitPdf(const QString &printer, const QString &pdfPath, const QString &title)
{
    connectAfresh();
    const QByteArray name = printer.section(u'/', 0, 0).toUtf8();
    const QByteArray instance = printer.section(u'/', 1).toUtf8();
    const Dest dest(
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), instance.isEmpty() ? nullptr : instance.constData()));
    if (!dest)
        return {0, lastError()};

    // As lp does: the options saved for the destination (two-sided, the
    // paper) go with the job.
    cups_option_t *options = nullptr;
    int count = 0;
    for (int i = 0; i < dest->num_options; ++i)
        count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &options);
    count = cupsAddOption("document-format", CUPS_FORMAT_PDF, count, &options);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, dest->name, QFile::encodeName(pdfPath).constData(),
                                   title.toUtf8().constData(), count, options);
    const ipp_status_t status = cupsLastError();
    cupsFreeOptions(count, options);
    if (job > 0 && status < IPP_STATUS_REDIRECTION_OTHER_SITE)
        return {job, {}};
    return {0, lastError()};
}

} // namespace tovaro
