/*
 * Turns a laid-out Printout into pages. For a PDF, fitPdfMargins has to run first, because the
 * margins set the area in which PaintPrintout starts its lines and decides when a page is full.
 * Both measure with the same font against the printer's own resolution.
 */
#include "print/PrintoutPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

constexpr qreal TwipsPerInch = 1440;
constexpr qreal PointsPerInch = 72;
constexpr qreal PdfMarginPoints = 18;

} // namespace

QFont printoutFont(int pointSize)
{
    QFont font(u"courier new"_s, pointSize);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

void fitPdfMargins(QPrinter &printer, const Printout &printout)
{
    printer.setPageOrientation(printout.orientation);
    const QFontMetricsF metrics(printoutFont(printout.pointSize), &printer);
    qreal widest = 0;
    for (const QString &line : printout.lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const qreal widestPoints = widest * PointsPerInch / printer.resolution();
    const qreal pageWidth = printer.pageLayout().fullRect(QPageLayout::Point).width();
    // A point to spare, so that rounding never clips the last character.
    const qreal margin = std::clamp((pageWidth - widestPoints) / 2 - 1, 0.0, PdfMarginPoints);
    // On a page 792 points wide, a widest line of 760 points gives (792 - 760) / 2 - 1 = 15
    // points, while one of 700 would give 45 and is held at 18. A line wider than the page gives
    // 0.
    printer.setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Point);
}

bool PaintPrintout(QPrinter &printer, const Printout &printout)
{
    printer.setPageOrientation(printout.orientation);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setFont(printoutFont(printout.pointSize));

    if (!printout.picture.isNull()) {
        // At 1200 dots per inch a twip is 5/6 of a dot, so 7200 twips become 6000 dots.
        const qreal dotsPerTwip = printer.resolution() / TwipsPerInch;
        const QRect &r = printout.pictureTwips;
        painter.drawImage(
            QRectF(r.x() * dotsPerTwip, r.y() * dotsPerTwip, r.width() * dotsPerTwip, r.height() * dotsPerTwip),
            printout.picture);
    }

    const QFontMetricsF metrics(painter.font(), &printer);
    const qreal pageHeight = printer.pageRect(QPrinter::DevicePixel).height();
    bool ok = true;
    qreal top = 0;
    for (const QString &line : printout.lines) {
        // Without the first test, a line taller than the page would leave a blank page before it.
        if (top > 0 && top + metrics.height() > pageHeight) {
            if (!printer.newPage()) {
                ok = false;
                break;
            }
            top = 0;
        }
        if (!line.isEmpty())
            painter.drawText(QPointF(0, top + metrics.ascent()), line);
        top += metrics.lineSpacing();
    }
    // end stands first in the expression, so the job is closed even after a failed newPage.
    ok = painter.end() && ok;
    return ok && printer.printerState() != QPrinter::Error;
}

} // namespace tovaro
