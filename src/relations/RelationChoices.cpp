#include "relations/RelationChoices.h"

#include "fields/ListOrder.h"
#include "fields/SearchEntry.h"
#include "data/Database.h"
#include "data/RecordServices.h"
#include "fields/TextFunctions.h"

#include <QSet>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

const QString SearchKind = u"Search"_s;

// Both numbers are tested on their own, so that one number's length never
// decides how much of the relation the other is compared with.
bool endsWithOwnNumber(const QString &relation, const QVariant &idFrom, const QVariant &idTo)
{
    for (const QVariant &id : { idFrom, idTo }) {
        if (id.isNull())
            continue;
        if (relation.endsWith(id.toString()))
            return true;
    }
    return false;
}

void addKnownRelations(
    Database &db, const QString &kindA, const QString &kindB, QStringList &choices, QSet<QString> &held)
{
    if (!IsRecordKind(kindA) || !IsRecordKind(kindB))
        return;
    Statement rows
        = db.prepare(u"SELECT IDFrom, IDTo, Relation FROM %1 ORDER BY Relation"_s.arg(LinkTableName(kindA, kindB)));
    while (rows.next()) {
        const QVariant relation = rows.value(2);
        if (relation.isNull())
            continue;
        const QString text = relation.toString();
        if (text.isEmpty() || held.contains(text) || endsWithOwnNumber(text, rows.value(0), rows.value(1)))
            continue;
        held.insert(text);
        choices.append(text);
    }
}

bool sameNumber(const QString &a, const QString &b)
{
    const std::optional<qint32> first = RecordNumberFromText(a);
    const std::optional<qint32> second = RecordNumberFromText(b);
    if (first && second)
        return *first == *second;
    return a == b;
}

} // namespace

QStringList FillRelationChoices(Database &db, const QString &sourceKind, const QString &targetKind)
{
    QStringList choices;
    const bool fromSearch = sourceKind == SearchKind;
    if ((!fromSearch && !IsRecordKind(sourceKind)) || !IsRecordKind(targetKind))
        return choices;
    if (sourceKind == targetKind || fromSearch)
        choices << ChildChoice;
    if ((sourceKind == u"Person" || fromSearch) && targetKind == u"Person")
        choices << EmployeeChoice;

    QSet<QString> held(choices.cbegin(), choices.cend());
    if (fromSearch) {
        // The dragged entries may be of any kind.
        for (const QString &kind : RecordKinds())
            addKnownRelations(db, kind, targetKind, choices, held);
    } else {
        addKnownRelations(db, sourceKind, targetKind, choices, held);
    }
    SortListTexts(choices);
    return choices;
}

void AddKnownRelations(Database &db, const QString &kindA, const QString &kindB, QStringList &choices)
{
    QSet<QString> held(choices.cbegin(), choices.cend());
    addKnownRelations(db, kindA, kindB, choices, held);
}

QString TranslateRelation(const QString &choice, const QString &targetRecordId)
{
    if (choice == ChildChoice)
        return u"Parent - "_s + targetRecordId;
    if (choice == EmployeeChoice)
        return u"Boss - "_s + targetRecordId;
    return choice;
}

bool RelationFits(const QString &relation)
{
    return CharacterCount(relation) <= MaxRelationLength;
}

bool CanLink(Database &db, const WindowRef &source, const WindowRef &target, const QString &targetRecordIdText)
{
    if (target.Kind == SearchKind || targetRecordIdText.isEmpty())
        return false;
    if (source.Kind == target.Kind && sameNumber(source.RecordID, target.RecordID))
        return false;
    return RecordExists(db, target.Kind, target.RecordID);
}

} // namespace tovaro
