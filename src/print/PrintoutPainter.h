#pragma once

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QRect>
#include <QStringList>

class QPrinter;

namespace tovaro {

// A laid-out printout as it goes to the printer.
struct Printout
{
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    int pointSize = 12;
    QStringList lines;
    QImage picture; // drawn on the first page unless null
    QRect pictureTwips;
};

// "courier new" at the size; where it is missing, another fixed-pitch font,
// since every line is laid out by character count.
QFont printoutFont(int pointSize);

// Margins for a PDF page: a quarter inch, narrower when the printout's widest
// line would not fit between them. The page size stays the printer's.
void fitPdfMargins(QPrinter &printer, const Printout &printout);

// Runs the whole job: sets the orientation, draws the picture, then the lines
// from the top left of the printable area, starting a new page whenever one
// is full, and ends the job. False when the job could not start or the
// printer reports an error.
bool PaintPrintout(QPrinter &printer, const Printout &printout);

} // namespace tovaro
