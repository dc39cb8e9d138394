#pragma once

#include <QString>

#include <optional>

namespace tovaro {

// The name stamped into LastReadBy and LastWriteBy: upper case, at most 50
// characters, empty when the system names no user.
QString CurrentUserName();

// The value of a record number held as text: ASCII digits only, no sign, no
// blanks, within the range of the RecordID column. Anything else is no number.
std::optional<qint32> recordNumberFromText(const QString &text);

// Removes leading and trailing spaces (U+0020 only).
QString trimSpaces(const QString &text);

// Tidies a name typed all in one case: "JOHN SMITH" -> "John Smith". Text in
// mixed case is only trimmed. Each character keeps to one character, so a
// name that fits its column when typed still fits when stored.
QString ProperCase(const QString &text);

// Upper and lower case character by character (Unicode's simple case
// mapping): "aß" stays two characters ("Aß"), "İ" lowers to "i". The
// number of characters, as the engine counts them, never changes.
QString simpleUpper(const QString &text);
QString simpleLower(const QString &text);

// The ASCII digits 0 to 9 of text, in order.
QString DigitsOnly(const QString &text);

} // namespace tovaro
