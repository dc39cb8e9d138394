/*
 * Turns date-times into the text form the database stores, to the second and without time zone
 * conversion.
 */
#include "fields/Values.h"

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {
const QString DbDateTimeFormat = u"yyyy-MM-dd HH:mm:ss"_s;
}

QString dateTimeToDb(const QDateTime &value)
{
    return value.toString(DbDateTimeFormat);
}

QString nowForDb()
{
    return dateTimeToDb(QDateTime::currentDateTime());
}

} // namespace tovaro
