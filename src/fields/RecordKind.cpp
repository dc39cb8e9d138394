/*
 * Converts record kinds between enum value, name and position, and builds link table names from
 * pairs of them. Enum values index recordKinds() and positions found there index allRecordKinds(),
 * so the enum and both lists must keep one order. Parsing a reference looks its kind up in the
 * same list.
 */
#include "fields/RecordKind.h"

#include "fields/TextFunctions.h"

namespace tovaro {

using namespace Qt::StringLiterals;

const QList<RecordKind> &allRecordKinds()
{
    static const QList<RecordKind> kinds{RecordKind::Person, RecordKind::Place, RecordKind::Item, RecordKind::Action};
    return kinds;
}

QString kindName(RecordKind kind)
{
    return recordKinds().at(static_cast<qsizetype>(kind));
}

std::optional<RecordKind> recordKindFromName(const QString &name)
{
    const qsizetype index = recordKinds().indexOf(name);
    if (index < 0)
        return std::nullopt;
    return allRecordKinds().at(index);
}

QString linkTableName(RecordKind kindA, RecordKind kindB)
{
    // Person and Item give Person_Item whichever of them is passed first.
    return kindB < kindA ? kindName(kindB) + u'_' + kindName(kindA) : kindName(kindA) + u'_' + kindName(kindB);
}

std::optional<RecordRef> parseRecordRef(const QString &kindText, const QString &idText)
{
    const std::optional<RecordKind> kind = recordKindFromName(kindText);
    const std::optional<qint32> id = recordNumberFromText(idText);
    if (!kind || !id)
        return std::nullopt;
    return RecordRef{*kind, *id};
}

std::optional<RecordRef> parseRecordRef(const WindowRef &ref)
{
    return parseRecordRef(ref.Kind, ref.RecordID);
}

const QStringList &recordKinds()
{
    static const QStringList kinds{u"Person"_s, u"Place"_s, u"Item"_s, u"Action"_s};
    return kinds;
}

bool isRecordKind(const QString &kind)
{
    return recordKinds().contains(kind);
}

int kindOrder(const QString &kind)
{
    return static_cast<int>(recordKinds().indexOf(kind));
}

QString linkTableName(const QString &kindA, const QString &kindB)
{
    // A text that names no kind has order -1 and so goes before a known one: Place and Search give
    // Search_Place.
    return kindOrder(kindB) < kindOrder(kindA) ? kindB + u'_' + kindA : kindA + u'_' + kindB;
}

const QStringList &linkTables()
{
    static const QStringList tables = [] {
        QStringList names;
        const QStringList &kinds = recordKinds();
        // b starts at a, so a kind is also paired with itself and no pair comes twice in reverse:
        // 4 + 3 + 2 + 1 names, from Person_Person to Action_Action.
        for (qsizetype a = 0; a < kinds.size(); ++a)
            for (qsizetype b = a; b < kinds.size(); ++b)
                names << kinds[a] + u'_' + kinds[b];
        return names;
    }();
    return tables;
}

} // namespace tovaro
