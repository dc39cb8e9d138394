#pragma once

#include "fields/RecordKind.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tovaro {

using namespace Qt::StringLiterals;

class Database;

// The relation dialog's special choices; never stored as they stand.
inline const QString ChildChoice = u"..Child (Special).."_s;
inline const QString EmployeeChoice = u"..Employee (Special).."_s;

// Characters a stored relation may hold.
inline constexpr int MaxRelationLength = 50;

// The dialog's choices for a drop of a sourceKind record (nullopt: of a
// Search window's entries) onto a targetKind record: the child choice for the
// same kind or a Search source, the employee choice for a Person or Search
// source onto a Person, and the relations already stored between the two
// kinds (all four kinds for a Search source); sorted as the combo box sorts.
// Left out of the stored relations: Null and empty ones, and those ending with
// their own row's IDFrom or IDTo number (child and employee relations, bare
// numbers).
QStringList FillRelationChoices(Database &db, std::optional<RecordKind> sourceKind, RecordKind targetKind);

// The stored text for a choice: the special choices become "Parent - " or
// "Boss - " followed by the target's number; any other text is unchanged.
QString TranslateRelation(const QString &choice, qint32 targetId);

// True when relation fits the Relation column, counted as the engine counts.
bool RelationFits(const QString &relation);

// The drop test: its target window shows a stored record (targetRecordIdText,
// the text of its txtRecordID box, is not empty), it is not the source record
// (nullopt: a Search window's entries), and the target record exists.
bool CanLink(Database &db, const std::optional<RecordRef> &source, const RecordRef &target,
             const QString &targetRecordIdText);

} // namespace tovaro
