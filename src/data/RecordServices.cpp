#include "data/RecordServices.h"

#include "data/Database.h"

namespace tovaro {

bool RecordExists(Database &db, const RecordRef &record)
{
    return db
        .scalar(QStringLiteral("SELECT RecordID FROM %1 WHERE RecordID = ?1 LIMIT 1").arg(KindName(record.kind)),
                {record.id})
        .isValid();
}

} // namespace tovaro
