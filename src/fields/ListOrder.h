#pragma once

#include "fields/SearchEntry.h"

#include <QList>
#include <QStringList>

namespace tovaro {

// The order of a sorted list or combo box: alphabetical in the default
// locale without regard to case (by code point after case folding in the C
// locale); texts that compare equal keep the order they came in.
void sortListTexts(QStringList &texts);

// As sortListTexts, with every ".." entry first.
void sortSearchEntries(QList<SearchEntry> &entries);

} // namespace tovaro
