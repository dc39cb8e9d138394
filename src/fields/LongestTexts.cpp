#include "fields/LongestTexts.h"

#include "fields/FieldText.h"
#include "fields/PhoneMask.h"

#include <QDateTime>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {
// Ten digits of the number and the six of an extension fill the 22
// characters the phone columns hold (Phone 1 takes a longer extension).
constexpr int PhoneDigits = 16;
// A record number is a 32-bit counter.
constexpr int RecordIdDigits = 10;
} // namespace

QStringList longestFieldTexts(const FieldSpec &field, const QLocale &locale)
{
    if (field.saveAs == SaveAs::Date) {
        // Two-digit days and hours; the month names differ in width.
        QStringList stamps;
        for (int month = 1; month <= 12; ++month)
            stamps << dateTimeText(QDateTime(QDate(2026, month, 28), QTime(12, 55, 58)), locale);
        return stamps;
    }
    if (field.phone)
        return {applyPhoneMask(QString(PhoneDigits, u'8'))};
    if (field.column == u"RecordID"_s)
        return {QString(RecordIdDigits, u'8')};
    if (field.maxLength <= 0)
        return {};
    if (field.digitsOnly || field.saveAs == SaveAs::Int16 || field.saveAs == SaveAs::Currency)
        return {QString(field.maxLength, u'8')};
    if (field.saveAs == SaveAs::UpperCase)
        return {QString(field.maxLength, u'W')};
    return {};
}

} // namespace tovaro
