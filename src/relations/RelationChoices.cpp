/*
 * Builds the list offered for a drop and turns the pick into the text to store. The held set keeps
 * a text to one entry across the link tables read, and the final sort replaces the order in which
 * the texts were found. CanLink tests the drop itself, RelationFits the length of a relation.
 */
#include "relations/RelationChoices.h"

#include "data/Database.h"
#include "data/RecordServices.h"
#include "fields/ListOrder.h"
#include "fields/SearchEntry.h"

#include <QSet>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// Both numbers are tested on their own, so that one number's length never
// decides how much of the relation the other is compared with.
bool endsWithOwnNumber(const QString &relation, const QVariant &idFrom, const QVariant &idTo)
{
    for (const QVariant &id : {idFrom, idTo}) {
        if (id.isNull())
            continue;
        // For a row from 12 to 30, "Parent - 12" is caught by the first number and "Boss - 30" by
        // the second.
        if (relation.endsWith(id.toString()))
            return true;
    }
    return false;
}

void addKnownRelations(Database &db, RecordKind kindA, RecordKind kindB, QStringList &choices, QSet<QString> &held)
{
    Statement rows =
        db.prepare(u"SELECT IDFrom, IDTo, Relation FROM %1 ORDER BY Relation"_s.arg(linkTableName(kindA, kindB)));
    while (rows.next()) {
        const QVariant relation = rows.value(2);
        if (relation.isNull())
            continue;
        const QString text = relation.toString();
        // A text rejected for its own row's number isn't put into held, so the same text can still
        // enter from a row with other numbers.
        if (text.isEmpty() || held.contains(text) || endsWithOwnNumber(text, rows.value(0), rows.value(1)))
            continue;
        held.insert(text);
        choices.append(text);
    }
}

} // namespace

QStringList FillRelationChoices(Database &db, std::optional<RecordKind> sourceKind, RecordKind targetKind)
{
    QStringList choices;
    const bool fromSearch = !sourceKind;
    if (sourceKind == targetKind || fromSearch)
        choices << ChildChoice;
    if ((sourceKind == RecordKind::Person || fromSearch) && targetKind == RecordKind::Person)
        choices << EmployeeChoice;

    // Starting with the special choices keeps a stored text equal to one of them from being listed
    // twice.
    QSet<QString> held(choices.cbegin(), choices.cend());
    if (fromSearch) {
        // The dragged entries may be of any kind.
        for (const RecordKind kind : allRecordKinds())
            addKnownRelations(db, kind, targetKind, choices, held);
    } else {
        addKnownRelations(db, *sourceKind, targetKind, choices, held);
    }
    sortListTexts(choices);
    return choices;
}

QString TranslateRelation(const QString &choice, qint32 targetId)
{
    // This must stay the same text as childRelation in RelationStore.cpp, because the ParentChild
    // counters are kept by comparing with it.
    if (choice == ChildChoice)
        return u"Parent - "_s + QString::number(targetId);
    if (choice == EmployeeChoice)
        return u"Boss - "_s + QString::number(targetId);
    return choice;
}

bool RelationFits(const QString &relation)
{
    return characterCount(relation) <= MaxRelationLength;
}

bool CanLink(Database &db, const std::optional<RecordRef> &source, const RecordRef &target,
             const QString &targetRecordIdText)
{
    if (targetRecordIdText.isEmpty() || source == target)
        return false;
    return RecordExists(db, target);
}

} // namespace tovaro
