#include "fields/Values.h"

namespace tovaro {

namespace {
const QString DbDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

QString DateTimeToDb(const QDateTime &value)
{
    return value.toString(DbDateTimeFormat);
}

std::optional<QDateTime> DateTimeFromDb(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(value.toString(), DbDateTimeFormat);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString NowForDb()
{
    return DateTimeToDb(QDateTime::currentDateTime());
}

} // namespace tovaro
