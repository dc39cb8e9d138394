#pragma once

#include "fields/Tables.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovaro {

// What the beginning of a shown date or number tells of the stored value, so
// that an index can find the few rows that may show it. Every stored value in
// the stored form whose shown text (shownText) begins with the prefix, folding
// case, lies within what these give; not every value within does. nullopt:
// the prefix narrows nothing.

// The typed text up to its first wildcard: what every match begins with.
QString literalBeginning(const QString &typed);

struct IntegerRange
{
    qint64 low;
    qint64 high; // included
};

// For an Integer, Long or Currency column, the stored integers. An empty list:
// no integer shows such a beginning.
std::optional<QList<IntegerRange>> shownIntegerRanges(const QString &prefix, ColumnType type,
                                                      const QLocale &locale = QLocale());

// Stored dates of one of the months and days, in a year whose four digits
// begin with yearDigits (any year when it is empty).
struct DateCandidates
{
    QString yearDigits;
    QStringList monthDays; // "MM-dd"
};

// For a DateTime column, in the stored form "yyyy-MM-dd". An empty list: no
// date shows such a beginning.
std::optional<QList<DateCandidates>> shownDateCandidates(const QString &prefix, const QLocale &locale = QLocale());

} // namespace tovaro
