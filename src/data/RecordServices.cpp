/*
 * Answers whether a record exists by selecting its RecordID from the table named after its kind.
 */
#include "data/RecordServices.h"

#include "data/Database.h"

namespace tovaro {

using namespace Qt::StringLiterals;

bool RecordExists(Database &db, const RecordRef &record)
{
    return db.scalar(u"SELECT RecordID FROM %1 WHERE RecordID = ?1 LIMIT 1"_s.arg(kindName(record.kind)), {record.id})
        .isValid();
}

} // namespace tovaro
