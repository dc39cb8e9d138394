#pragma once

#include "fields/Tables.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>

namespace tovaro {

// A CSV field read for a column of that type, in the column's stored form;
// nullopt when the text holds no such value. Texts stand as they are (their
// length is the caller's); dates read as "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd
// HH:mm", "yyyy-MM-dd" and the ISO forms with "T", fractions of a second, "Z"
// or an offset (turned into local time); whole numbers in the column's range;
// amounts with a decimal point, or with a decimal comma when decimalComma.
std::optional<QVariant> csvStoredValue(const QString &text, ColumnType type, bool decimalComma);

// The text a stored value is written as; empty for Null.
QString csvFieldText(const QVariant &stored, ColumnType type);

// An amount in ten-thousandths as the shortest exact decimal: "12.5", "-0.0001", "3".
QString csvCurrencyText(qint64 tenThousandths);

// The first `characters` characters as the database engine counts them
// (code points): a letter beyond the Basic Multilingual Plane is never split.
QString leftCharacters(const QString &text, qsizetype characters);

} // namespace tovaro
