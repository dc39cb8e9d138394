#include "data/Upgrade.h"

#include "data/Database.h"
#include "data/DbError.h"

namespace tovaro {

std::optional<QString> ReadDatabaseVersion(Database &db)
{
    try {
        const QVariant version = db.scalar(QStringLiteral("SELECT Version FROM Initialization LIMIT 1"));
        if (version.isNull())
            return std::nullopt;
        return version.toString();
    } catch (const DbError &) {
        return std::nullopt;
    }
}

} // namespace tovaro
