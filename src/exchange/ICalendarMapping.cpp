#include "exchange/ICalendarMapping.h"

namespace tovaro {

ExchangeBatch batchFromICalendar(const QByteArray &bytes, const QString &fileName)
{
    (void)bytes;
    (void)fileName;
    return {};
}

QByteArray icalendarFromBatch(const ExchangeBatch &batch, const QDateTime &stamp)
{
    (void)batch;
    (void)stamp;
    return {};
}

} // namespace tovaro
