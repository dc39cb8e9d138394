#pragma once

#include <QLoggingCategory>

namespace tovaro {

// tovaro.ui: the windows and the shell, beside the core's categories in
// data/Logging.h.
Q_DECLARE_LOGGING_CATEGORY(lcUi)

} // namespace tovaro
