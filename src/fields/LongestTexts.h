#pragma once

#include "fields/FieldTable.h"

#include <QLocale>
#include <QStringList>

namespace tovaro {

// The widest texts a field's box is made to show, so that its window can be
// laid out to show them whole: every month's date with a time for a date
// field, a full telephone number with its extension, a number of the most
// digits the box takes. Empty for free text, which the box scrolls.
QStringList longestFieldTexts(const FieldSpec &field, const QLocale &locale = QLocale());

} // namespace tovaro
