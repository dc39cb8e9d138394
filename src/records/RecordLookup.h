#pragma once

#include "fields/RecordKind.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace tovaro {

class Database;

// One ticked query box: its column must begin with the typed text. A typed *
// stands for any run of characters, a typed ? for one character.
struct LookupCondition
{
    QString column;
    QString typed;
};

using RecordRow = QHash<QString, QVariant>; // column name -> stored value

// Finds the first row of kind's table matching every condition (the column
// begins with the typed text, folding case; date and number columns are
// matched by the text a box shows for them) and, when recordId is set,
// RecordID equal to it. When recordId is set the found row's read is stamped
// (LastRead, LastReadBy); a failure of the stamp is ignored. Any failure, an
// unknown column and a call without any condition end as nothing found.
std::optional<RecordRow> LookupRecord(Database &db, RecordKind kind, const QList<LookupCondition> &conditions,
                                      std::optional<qint32> recordId);

// The statement LookupRecord runs, with its parameters; nullopt when the
// lookup can find nothing without asking the engine.
struct LookupQuery
{
    QString sql;
    QVariantList params;
};
std::optional<LookupQuery> buildLookupQuery(RecordKind kind, const QList<LookupCondition> &conditions,
                                            std::optional<qint32> recordId);

} // namespace tovaro
