/*
 * Builds the masked text from left to right, padding the number's places but not the extension's.
 */
#include "fields/PhoneMask.h"

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {
constexpr int ExtensionPlaces = 24;
}

QString applyPhoneMask(const QString &digits)
{
    if (digits.isEmpty())
        return {};
    auto place = [&digits](int index) { return index < digits.size() ? digits.at(index) : QChar(u' '); };
    QString text;
    text += u'(';
    for (int i = 0; i < 3; ++i)
        text += place(i);
    text += u")-"_s;
    for (int i = 3; i < 6; ++i)
        text += place(i);
    text += u'-';
    for (int i = 6; i < 10; ++i)
        text += place(i);
    text += u" x"_s;
    // With ten digits or fewer this adds nothing, so the text ends in the x; digits past
    // ExtensionPlaces are dropped.
    text += digits.mid(10, ExtensionPlaces);
    return text;
}

} // namespace tovaro
