/*
 * Defines the lcUi category; without logging rules it prints warnings and above.
 */
#include "widgets/Logging.h"

namespace tovaro {

Q_LOGGING_CATEGORY(lcUi, "tovaro.ui", QtWarningMsg)

} // namespace tovaro
