#include "fields/Values.h"

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {
const QString DbDateTimeFormat = u"yyyy-MM-dd HH:mm:ss"_s;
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
