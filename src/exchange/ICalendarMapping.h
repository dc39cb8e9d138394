#pragma once

#include "exchange/ExchangeBatch.h"

#include <QByteArray>
#include <QDateTime>

namespace tovaro {

// The actions the VTODOs of an .ics file's bytes describe, with their parent
// actions (RELATED-TO) and contacts (CONTACT) as links.
ExchangeBatch batchFromICalendar(const QByteArray &bytes, const QString &fileName);

// One VCALENDAR holding a VTODO for each listed Action of the batch; stamp is
// the time of the export (DTSTAMP).
QByteArray icalendarFromBatch(const ExchangeBatch &batch, const QDateTime &stamp);

} // namespace tovaro
