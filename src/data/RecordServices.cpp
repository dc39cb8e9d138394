#include "data/RecordServices.h"

#include "data/Database.h"
#include "fields/RecordKind.h"
#include "fields/TextFunctions.h"

namespace tovaro {

bool RecordExists(Database &db, const QString &kind, const QString &recordId)
{
    const std::optional<qint32> id = RecordNumberFromText(recordId);
    if (!IsRecordKind(kind) || !id)
        return false;
    return db.scalar(QStringLiteral("SELECT RecordID FROM %1 WHERE RecordID = ?1 LIMIT 1").arg(kind), {*id}).isValid();
}

} // namespace tovaro
