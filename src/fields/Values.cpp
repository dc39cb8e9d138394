#include "fields/Values.h"

namespace tovaro {

namespace {
const QString DbDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

QString DateTimeToDb(const QDateTime &value)
{
    return value.toString(DbDateTimeFormat);
}

QString NowForDb()
{
    return DateTimeToDb(QDateTime::currentDateTime());
}

} // namespace tovaro
