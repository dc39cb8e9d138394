#pragma once

#include <QDateTime>
#include <QString>

namespace tovaro {

// Dates and times are stored as ISO-8601 text "YYYY-MM-DD HH:MM:SS".
QString dateTimeToDb(const QDateTime &value);
// The stored form of the machine's clock now.
QString nowForDb();

// Currency is stored as an exact integer count of ten-thousandths.
constexpr qint64 CurrencyScale = 10000;
constexpr qint64 currencyFromUnits(qint64 units)
{
    return units * CurrencyScale;
}

} // namespace tovaro
