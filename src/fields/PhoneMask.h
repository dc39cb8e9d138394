#pragma once

#include <QString>

namespace tovaro {

// Lays the telephone mask "(@@@)-@@@-@@@@ x&&&..." over a run of digits:
// ten places for the number, shown blank when no digit fills them, then the
// extension. A box left with no digit at all shows nothing.
QString applyPhoneMask(const QString &digits);

} // namespace tovaro
