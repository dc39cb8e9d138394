#pragma once

#include "data/DatabaseFiles.h"

#include <QString>

namespace tovaro {

// Tovaro.Mdb may be a symbolic link to a file kept elsewhere, on a synced
// drive for example. Everything that replaces the file then works beside the
// file the link names, so that the link stays and keeps naming the data.
struct DatabaseLink
{
    enum class State {
        NoLink,   // a plain file, or no file at all
        Resolved, // files works on the file the link names
        Dangling, // the link names nothing; target is what it names
    };
    State state = State::NoLink;
    QString target;
    DataFiles files;
};

DatabaseLink resolveDatabaseLink(const DataFiles &files);

} // namespace tovaro
