#pragma once

#include "app/CommandLine.h"

#include <QTextStream>

namespace tovaro {

// Runs --import or --export on the database in the command's folder, without
// a window: takes the folder's lock, opens the file as a start of the program
// does (putting back a file an interrupted exit left, making a new database
// for an import when there is none, upgrading an older one), and prints the
// report on out, every other word on err. Gives the exit status.
int runExchangeCommand(const CommandLine &command, QTextStream &out, QTextStream &err);

} // namespace tovaro
