#include "fields/RecordKind.h"

namespace tovaro {

const QStringList &RecordKinds()
{
    static const QStringList kinds{QStringLiteral("Person"), QStringLiteral("Place"), QStringLiteral("Item"),
                                   QStringLiteral("Action")};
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
