/*
 * Joins the batches of several files into one and builds a Person's full name from its name
 * columns.
 */
#include "exchange/ExchangeBatch.h"

#include <QStringList>

namespace tovaro {

using namespace Qt::StringLiterals;

void ExchangeBatch::append(ExchangeBatch other)
{
    // Taken before the other records move in: with 3 records already here, a link from 0 to 1
    // becomes one from 3 to 4, while a to of -1 stays.
    const int offset = int(records.size());
    for (ExchangeLink &link : other.links) {
        link.from += offset;
        if (link.to >= 0)
            link.to += offset;
    }
    records.append(std::move(other.records));
    links.append(std::move(other.links));
    skipped.append(std::move(other.skipped));
    notes.append(std::move(other.notes));
}

QString personFullName(const QMap<QString, QVariant> &values)
{
    QStringList parts;
    for (const QString &column : {u"FirstName"_s, u"MiddleName"_s, u"LastName"_s}) {
        const QString part = values.value(column).toString().trimmed();
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(u' ');
}

} // namespace tovaro
