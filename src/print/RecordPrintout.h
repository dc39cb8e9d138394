#pragma once

#include "fields/RecordKind.h"

#include <QRect>
#include <QStringList>

namespace tovaro {

class Database;

// Where a record's picture is stretched on the page, in twips from the top
// left of the printable area: beside the header's lower rule and the field
// lines, above the description.
constexpr QRect RecordPictureRect{7200, 1300, 4320, 3240};

constexpr int RecordPrintoutPointSize = 12;
constexpr int RecordRuleWidth = 80;
constexpr qint16 DescriptionWidth = 80;

// The text of a record's printout, line by line, read from its row (not from
// any window): the header, one labelled line per field, the gap that puts the
// description heading on line 18, the wrapped description and the closing
// rule. No lines when the record is not stored. Engine errors are thrown as
// DbError.
QStringList RecordPrintoutLines(Database &db, const RecordRef &record);

} // namespace tovaro
