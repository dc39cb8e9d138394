#pragma once

#include "browse/SearchEntries.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tovaro {

class Database;

// The instant limitHours hours before now, to the second, in the stored form.
QString openActionThreshold(qint16 limitHours, const QDateTime &now);

// Both replace entries with "..", then one entry "Action - **" + Name + " - "
// + RecordID per open action (no DateCompletedActual) whose DateStarted is
// strictly later (Before) or strictly earlier (After) than the threshold; an
// action without a start is in neither. False when the query failed: entries
// then hold only "..".
bool ListBoxFromOpenActionsBeforeLimit(Database &db, qint16 limitHours, const QDateTime &now,
                                       QList<SearchEntry> &entries);
bool ListBoxFromOpenActionsAfterLimit(Database &db, qint16 limitHours, const QDateTime &now,
                                      QList<SearchEntry> &entries);

} // namespace tovaro
