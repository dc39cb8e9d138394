/*
 * Gives each category declared in the header its one definition; the QtWarningMsg threshold is
 * what keeps info and debug output off by default.
 */
#include "data/Logging.h"

namespace tovaro {

Q_LOGGING_CATEGORY(lcData, "tovaro.data", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFiles, "tovaro.files", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRecords, "tovaro.records", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRelations, "tovaro.relations", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBrowse, "tovaro.browse", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPrint, "tovaro.print", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTiming, "tovaro.timing", QtWarningMsg)

} // namespace tovaro
