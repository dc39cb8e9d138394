/*
 * Turns the cards of one file into a batch of records and links. The cards are converted in
 * parallel, then added one after another in card order, which fills lookups by UID, name and
 * address. Links are made in a second pass, when the records of the cards are in, so that a card
 * can point to a later one. Addresses that match no place card become place records during that
 * pass.
 */
#include "exchange/VCardMapping.h"

#include "exchange/VCardCard.h"
#include "exchange/VCardFields.h"
#include "fields/InParts.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace tovaro {

using namespace Qt::StringLiterals;
using namespace vcardfields;

namespace {

// The map runs in key order, so equal values give equal text.
QString valuesKey(const QMap<QString, QVariant> &values)
{
    QStringList parts;
    for (auto it = values.begin(); it != values.end(); ++it)
        parts << it.key() + u'=' + it.value().toString();
    return parts.join(QChar(0x1f));
}

// A link seen from both of its cards is one link.
QString linkKey(const ExchangeLink &link)
{
    // Plain links sort their ends, so 3 to 1 and 1 to 3 both begin with "1-3"; the relation is
    // part of the key, so two relations between the same records are two links. Typed links keep
    // their direction, as in "3>1". A link without a target is told apart by UID and name.
    const QChar unit(0x1f);
    const QString type = QString::number(int(link.type));
    if (link.to < 0)
        return QString::number(link.from) + unit + link.toUid + unit + link.toName + unit + type + unit + link.relation;
    if (link.type == ExchangeLink::Type::Plain)
        return QString::number(std::min(link.from, link.to)) + u'-' + QString::number(std::max(link.from, link.to))
               + unit + link.relation;
    return QString::number(link.from) + u'>' + QString::number(link.to) + unit + type;
}

// Writes into the caller's batch, which has to outlive it. addCards is for one call, since
// m_indexes is not cleared and has to match that call's reads.
class BatchBuilder
{
public:
    BatchBuilder(ExchangeBatch &batch, const QString &fileName)
        : m_batch(batch)
        , m_fileName(fileName)
    {
    }

    void addCards(const QList<VCard> &cards)
    {
        // Each card is read on its own, many at once.
        constexpr qsizetype CardsPerPart = 1024;
        // Sized beforehand so that each part writes to elements of its own without a lock.
        std::vector<CardRead> made(static_cast<std::size_t>(cards.size()));
        runOverItems(cards.size(), partsOf(cards.size(), CardsPerPart), [&](int, qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i)
                made[std::size_t(i)] = readCard(cards.at(i));
        });
        QList<CardRead> reads;
        for (qsizetype c = 0; c < cards.size(); ++c) {
            const VCard &card = cards.at(c);
            CardRead read = std::move(made[std::size_t(c)]);
            for (const QString &note : read.notes)
                m_batch.notes << m_fileName + u": "_s + note;
            if (read.empty) {
                m_batch.skipped << u"%1: line %2: a card with no name and no field"_s.arg(m_fileName).arg(card.line);
                continue;
            }
            const int index = int(m_batch.records.size());
            read.record.file = m_fileName;
            m_batch.records << read.record;
            // A repeated UID points to the last card that has it, while a repeated name stays with
            // the first.
            if (!read.record.uid.isEmpty())
                m_byUid.insert(read.record.uid, index);
            for (const QString &name : read.names)
                if (!m_byName.contains(name))
                    m_byName.insert(name, index);
            if (read.record.kind == RecordKind::Place && !read.address.isEmpty())
                if (const QString key = read.address.join(QChar(0x1f)); !m_locations.contains(key))
                    m_locations.insert(key, index);
            // Grows together with m_indexes; skipped cards are in neither, so position i means the
            // same card in both.
            reads << std::move(read);
            m_indexes << index;
        }
        for (qsizetype i = 0; i < reads.size(); ++i) {
            const int from = m_indexes[i];
            for (const CardAddress &address : reads[i].addresses)
                addLink(from, placeOf(address), ExchangeLink::Type::Plain, false, address.relation, address.line);
            for (const CardRelated &related : reads[i].related)
                addRelated(from, related);
        }
    }

private:
    // A place card with the same address wins; otherwise a place made earlier with the same values
    // is used again, and only then is a new one added.
    int placeOf(const CardAddress &address)
    {
        if (const auto it = m_locations.constFind(address.parts.join(QChar(0x1f))); it != m_locations.cend())
            return it.value();
        ExchangeRecord place;
        place.kind = RecordKind::Place;
        place.values = placeFromAddress(address.parts);
        place.listed = false;
        place.file = m_fileName;
        place.line = address.line;
        const QString key = valuesKey(place.values);
        if (const auto it = m_addressPlaces.constFind(key); it != m_addressPlaces.cend())
            return it.value();
        const int index = int(m_batch.records.size());
        m_batch.records << place;
        m_addressPlaces.insert(key, index);
        return index;
    }

    void addRelated(int from, const CardRelated &related)
    {
        int to = -1;
        // A value with a colon is taken as a URI and not looked up as a name; other text is tried
        // as a UID, as a name and then as a UID in its raw form.
        const bool uri = !related.byName && related.value.contains(u':');
        if (!related.byName)
            to = m_byUid.value(bareUid(related.value), -1);
        if (to < 0 && !uri)
            to = m_byName.value(related.value, -1);
        if (to < 0 && !related.byName && !uri)
            to = m_byUid.value(related.value, -1);
        if (to == from)
            return;
        ExchangeLink::Type type = related.type;
        // Typed links to a record found here need both ends of one kind; otherwise the link
        // becomes plain and takes the relation text.
        if (type != ExchangeLink::Type::Plain && to >= 0 && m_batch.records[from].kind != m_batch.records[to].kind) {
            type = ExchangeLink::Type::Plain;
        }
        if (to >= 0) {
            addLink(from, to, type, related.reversed, related.relation, related.line);
            return;
        }
        ExchangeLink link;
        link.from = from;
        link.type = type;
        link.relation = fitColumn(related.relation, 50);
        if (uri)
            link.toUid = bareUid(related.value);
        else
            link.toName = related.value;
        link.file = m_fileName;
        link.line = related.line;
        if (related.reversed) {
            // "the named one is my child": the link belongs to the named
            // record, which is not in the file; keep it from this card.
            link.relation = type == ExchangeLink::Type::Child ? u"Child"_s : u"Employee"_s;
            link.type = ExchangeLink::Type::Plain;
        }
        append(link);
    }

    // A reversed link swaps its ends: from 2 to 5 is stored as 5 to 2. The relation text is kept
    // for plain links only.
    void addLink(int from, int to, ExchangeLink::Type type, bool reversed, const QString &relation, int line)
    {
        ExchangeLink link;
        link.from = reversed ? to : from;
        link.to = reversed ? from : to;
        link.type = type;
        if (type == ExchangeLink::Type::Plain)
            link.relation = fitColumn(relation, 50);
        link.file = m_fileName;
        link.line = line;
        append(link);
    }

    void append(ExchangeLink link)
    {
        // A person's link to a place is the same link from either end.
        if (link.to >= 0 && m_batch.records[link.from].kind > m_batch.records[link.to].kind)
            std::swap(link.from, link.to);
        // Made after the swap, so that both ends give the same key. The first link of a key stays,
        // with its file and line.
        const QString key = linkKey(link);
        if (m_links.contains(key))
            return;
        m_links.insert(key);
        m_batch.links << link;
    }

    ExchangeBatch &m_batch;
    QString m_fileName;
    QList<int> m_indexes;
    QHash<QString, int> m_byUid;
    QHash<QString, int> m_byName;
    QHash<QString, int> m_locations;
    // Keyed by the values of the place, where m_locations is keyed by the address parts.
    QHash<QString, int> m_addressPlaces;
    QSet<QString> m_links;
};

} // namespace

ExchangeBatch batchFromVCards(const VCardReadResult &read, const QString &fileName)
{
    ExchangeBatch batch;
    // The reader's entries go in before those addCards adds.
    for (const QString &entry : read.skipped)
        batch.skipped << fileName + u": "_s + entry;
    for (const QString &entry : read.notes)
        batch.notes << fileName + u": "_s + entry;
    BatchBuilder(batch, fileName).addCards(read.cards);
    return batch;
}

} // namespace tovaro
