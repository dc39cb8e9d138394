#pragma once

#include "fields/RecordKind.h"

#include <QString>
#include <QStringList>

namespace tovaro {

class Database;

// The relation dialog's special choices; never stored as they stand.
inline const QString ChildChoice = QStringLiteral("..Child (Special)..");
inline const QString EmployeeChoice = QStringLiteral("..Employee (Special)..");

// Characters a stored relation may hold.
inline constexpr int MaxRelationLength = 50;

// The dialog's choices for a drop of a sourceKind record (or of a "Search"
// window's entries) onto a targetKind record: the child choice for the same
// kind or a Search source, the employee choice for a Person or Search source
// onto a Person, and the relations already stored between the two kinds (all
// four kinds for a Search source); sorted as the combo box sorts. An unknown
// kind gives no choices.
QStringList FillRelationChoices(Database &db, const QString &sourceKind, const QString &targetKind);

// Appends, in the order of their text, the relations stored between kindA and
// kindB that choices does not hold yet. Left out: Null and empty relations,
// and those ending with their own row's IDFrom or IDTo number (child and
// employee relations, bare numbers). Unknown kinds add nothing.
void AddKnownRelations(Database &db, const QString &kindA, const QString &kindB, QStringList &choices);

// The stored text for a choice: the special choices become "Parent - " or
// "Boss - " followed by the target's number; any other text is unchanged.
QString TranslateRelation(const QString &choice, const QString &targetRecordId);

// True when relation fits the Relation column, counted as the engine counts.
bool RelationFits(const QString &relation);

// The drop test: target is no Search window, its window shows a stored record
// (targetRecordIdText, the text of its txtRecordID box, is not empty), it is
// not the source record, and the target record exists.
bool CanLink(Database &db, const WindowRef &source, const WindowRef &target, const QString &targetRecordIdText);

} // namespace tovaro
