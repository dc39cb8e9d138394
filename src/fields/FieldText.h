#pragma once

#include "fields/FieldTable.h"
#include "fields/Tables.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <optional>

namespace tovaro {

// What a box shows for a stored value: empty for Null, texts as stored,
// numbers as plain decimal, currency as a plain decimal of its units, dates
// in the locale's short form with the time when it is not midnight.
QString shownText(const QVariant &stored, ColumnType type, const QLocale &locale = QLocale());

// As shownText for one field of kind; a field saved in upper case shows so.
QString shownFieldText(const QString &kind, const FieldSpec &field, const QVariant &stored,
                       const QLocale &locale = QLocale());

// What a typed text stores in the field's column. nullopt: the text does not
// convert (empty, no date, out of range) and the column keeps its value.
// Dates are read in the locale's order of day, month and year, with one or
// two digits for days and months, digits of any script and a two-digit year
// as centuryOfTwoDigitYear places it.
std::optional<QVariant> storedValue(const QString &text, SaveAs saveAs, const QLocale &locale = QLocale());

// A typed text read for its column. A blank box, and the Action's pending
// marker in a date box, store nothing and are no fault; any other text that
// does not convert is unreadable: the user typed a value the save would lose.
struct TypedValue
{
    std::optional<QVariant> value;
    bool unreadable = false;
};
TypedValue readTyped(const QString &text, SaveAs saveAs, const QLocale &locale = QLocale());

// "Pending Completion", with or without blanks around it.
bool isPendingMarker(const QString &text);

// The year a two-digit year stands for: the one within the 80 years before
// and the 19 after thisYear.
int centuryOfTwoDigitYear(int twoDigitYear, int thisYear);

// The locale's short date format with the year always in four digits: a
// two-digit year shown and read back would move 2005 to 1905.
QString shortDateFormat(const QLocale &locale = QLocale());
// The locale's time format with hours, minutes and seconds and no time zone.
QString timeWithSecondsFormat(const QLocale &locale = QLocale());

// A date as the calendar puts it into a box.
QString dateText(const QDate &date, const QLocale &locale = QLocale());
// A date with its time, as the double-click stamp puts it into a box.
QString dateTimeText(const QDateTime &value, const QLocale &locale = QLocale());

} // namespace tovaro
