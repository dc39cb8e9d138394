#pragma once

#include <QString>
#include <QStringList>

namespace tovaro {

// Widths count characters as the database does: code points, so that a
// letter beyond the Basic Multilingual Plane is never cut in half.

// The text broken into lines of at most width characters, each ended by a
// line feed; the empty text stays empty. A line ends at the first line feed
// within reach (which is dropped), else at the last space within reach (also
// dropped); a word longer than width is cut after width characters. A line
// feed or carriage return that is the text's last character stays in the last
// line. A width below 1 counts as 1.
QString WrapText(const QString &text, qint16 width);

// Exactly width characters: the first take characters of text (never more
// than width), then spaces. A negative take or width counts as 0.
QString PadRight(const QString &text, qint16 take, qint16 width);

// The lines one print statement puts on the page: every line feed starts a
// new line, the statement ends its last one, and carriage returns print
// nothing. The empty text is one empty line.
QStringList printedLines(const QString &text);

} // namespace tovaro
