#pragma once

#include <QLoggingCategory>

// One category per subsystem of the window-free core. Warnings and above are
// printed; the rest is off unless QT_LOGGING_RULES turns it on, for example
// QT_LOGGING_RULES="tovaro.*.info=true". No line carries record contents
// beyond what a message shown to the user says already.
namespace tovaro {

Q_DECLARE_LOGGING_CATEGORY(lcData)      // tovaro.data: queries, settings, the upgrade
Q_DECLARE_LOGGING_CATEGORY(lcFiles)     // tovaro.files: start-up checks, repair, backups, compaction
Q_DECLARE_LOGGING_CATEGORY(lcRecords)   // tovaro.records
Q_DECLARE_LOGGING_CATEGORY(lcRelations) // tovaro.relations
Q_DECLARE_LOGGING_CATEGORY(lcBrowse)    // tovaro.browse
Q_DECLARE_LOGGING_CATEGORY(lcPrint)     // tovaro.print
Q_DECLARE_LOGGING_CATEGORY(lcTiming)    // tovaro.timing: durations, info lines (data/Timing.h)

} // namespace tovaro
