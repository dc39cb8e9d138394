#pragma once

#include "data/DatabaseFiles.h"
#include "data/Upgrade.h"

#include <QString>

namespace tovaro {

// What an upgrade had to change in rows of the old file: one line per table,
// in the order the steps met them.
QString upgradeFixesText(const UpgradeFixes &fixes);

// What the start did for a missing Tovaro.Mdb: "Tovaro.Bak has been put back".
QString recoveryText(Recovery recovery);

} // namespace tovaro
