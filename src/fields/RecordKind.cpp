#include "fields/RecordKind.h"

#include "fields/TextFunctions.h"

namespace tovaro {

using namespace Qt::StringLiterals;

const QList<RecordKind> &AllRecordKinds()
{
    static const QList<RecordKind> kinds{RecordKind::Person, RecordKind::Place, RecordKind::Item, RecordKind::Action};
    return kinds;
}

QString KindName(RecordKind kind)
{
    return RecordKinds().at(static_cast<qsizetype>(kind));
}

std::optional<RecordKind> RecordKindFromName(const QString &name)
{
    const qsizetype index = RecordKinds().indexOf(name);
    if (index < 0)
        return std::nullopt;
    return AllRecordKinds().at(index);
}

QString LinkTableName(RecordKind kindA, RecordKind kindB)
{
    return kindB < kindA ? KindName(kindB) + u'_' + KindName(kindA) : KindName(kindA) + u'_' + KindName(kindB);
}

std::optional<RecordRef> ParseRecordRef(const QString &kindText, const QString &idText)
{
    const std::optional<RecordKind> kind = RecordKindFromName(kindText);
    const std::optional<qint32> id = RecordNumberFromText(idText);
    if (!kind || !id)
        return std::nullopt;
    return RecordRef{*kind, *id};
}

std::optional<RecordRef> ParseRecordRef(const WindowRef &ref)
{
    return ParseRecordRef(ref.Kind, ref.RecordID);
}

const QStringList &RecordKinds()
{
    static const QStringList kinds{u"Person"_s, u"Place"_s, u"Item"_s,
                                   u"Action"_s};
    return kinds;
}

bool IsRecordKind(const QString &kind)
{
    return RecordKinds().contains(kind);
}

int KindOrder(const QString &kind)
{
    return static_cast<int>(RecordKinds().indexOf(kind));
}

QString LinkTableName(const QString &kindA, const QString &kindB)
{
    return KindOrder(kindB) < KindOrder(kindA) ? kindB + u'_' + kindA : kindA + u'_' + kindB;
}

const QStringList &LinkTables()
{
    static const QStringList tables = [] {
        QStringList names;
        const QStringList &kinds = RecordKinds();
        for (qsizetype a = 0; a < kinds.size(); ++a)
            for (qsizetype b = a; b < kinds.size(); ++b)
                names << kinds[a] + u'_' + kinds[b];
        return names;
    }();
    return tables;
}

} // namespace tovaro
