#include "data/DatabaseLink.h"

#include <QFileInfo>

namespace tovaro {

DatabaseLink resolveDatabaseLink(const DataFiles &files)
{
    const QFileInfo link(files.database());
    if (!link.isSymLink())
        return {DatabaseLink::State::NoLink, files.database(), files};
    // canonicalFilePath follows a chain of links and is empty when its end is missing.
    const QString target = link.canonicalFilePath();
    if (target.isEmpty())
        return {DatabaseLink::State::Dangling, link.symLinkTarget(), files};
    return {DatabaseLink::State::Resolved, target, DataFiles::beside(target)};
}

} // namespace tovaro
