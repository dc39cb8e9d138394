#pragma once

#include "fields/RecordKind.h"
#include "fields/SearchEntry.h"

#include <QStringList>

namespace tovaro {

class Database;

constexpr int ListPrintoutPointSize = 9;
constexpr int ListRuleWidth = 134;

// One header block or one table row of the list printout. Id 0 gives the
// eight lines of the kind's header block; a record number gives the record's
// row read from its table, or nothing when it is not stored. Engine errors
// are thrown as DbError.
QStringList PrintRecordListLines(Database &db, const RecordRef &record);

// The whole list printout of a Search window's selected entries, given in
// list order: the title line with the caption, then for every entry its row,
// with its kind's header block before it whenever the kind changes from the
// entry before. The ".." entry is never printed; an entry without a record
// (item data 0) prints its kind's header block.
QStringList ListPrintoutLines(Database &db, const QString &caption, const QList<SearchEntry> &selectedInListOrder);

} // namespace tovaro
