#include "fields/ListOrder.h"

#include "fields/InParts.h"

#include <QCollator>
#include <QHashFunctions>
#include <QLocale>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

namespace tovaro {

namespace {

// Texts that all begin alike, like the entries of a kind view, are ordered by
// what follows the shared beginning, and keys of the rest are quicker to make
// and to compare. The cut falls just after a blank, which no contraction of
// a collation spans, so the order stays the same.
template<typename TextAt>
qsizetype sharedBeginning(qsizetype count, TextAt textAt)
{
    if (count < 2)
        return 0;
    const QStringView first = textAt(0);
    qsizetype length = first.size();
    for (qsizetype i = 1; i < count && length > 0; ++i) {
        const QStringView other = textAt(i);
        const qsizetype most = std::min(length, other.size());
        qsizetype same = 0;
        while (same < most && first[same] == other[same])
            ++same;
        length = same;
    }
    const qsizetype blank = first.first(length).lastIndexOf(u' ');
    return blank < 0 ? 0 : blank + 1;
}

// The order of indexes 0 to count - 1 that sorts their texts. Sort keys are
// made once per text: comparing through the collator for every pair costs
// several times as much on a list of a hundred thousand entries.
template<typename TextAt>
std::vector<qsizetype> sortedOrder(qsizetype count, TextAt textAt)
{
    std::vector<qsizetype> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), qsizetype(0));
    const qsizetype cut = sharedBeginning(count, textAt);

    const QLocale locale;
    // Qt's collator compares by code point in the C locale, and its sort
    // keys there ignore the case setting, so fold the case ourselves.
    if (locale.language() == QLocale::C) {
        std::vector<QString> keys;
        keys.reserve(order.size());
        for (qsizetype i = 0; i < count; ++i)
            keys.push_back(textAt(i).sliced(cut).toCaseFolded());
        std::stable_sort(order.begin(), order.end(),
                         [&keys](qsizetype a, qsizetype b) { return keys[std::size_t(a)] < keys[std::size_t(b)]; });
        return order;
    }

    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(order.size());
    for (qsizetype i = 0; i < count; ++i)
        keys.push_back(collator.sortKey(cut ? textAt(i).sliced(cut) : textAt(i)));
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        return keys[std::size_t(a)].compare(keys[std::size_t(b)]) < 0;
    });
    return order;
}

bool isAsciiText(QStringView text)
{
    char16_t bits = 0;
    for (const QChar c : text)
        bits |= c.unicode();
    return bits < 0x80;
}

// The C locale's order of all texts, in one piece of memory: each text case
// folded, every unit big-endian, so that memcmp orders as QString's
// operator< on the folded texts. An ASCII text folds as QString::toCaseFolded
// folds it, without making a copy first.
class FoldedTexts
{
public:
    struct Key
    {
        quint64 prefix; // the first four units, for comparisons that read no text
        const unsigned char *text;
        quint32 bytes;
        quint32 arrival;

        bool operator<(const Key &other) const
        {
            if (prefix != other.prefix)
                return prefix < other.prefix;
            if (text == other.text && bytes == other.bytes) // one text met twice
                return arrival < other.arrival;
            const int c = std::memcmp(text, other.text, std::min(bytes, other.bytes));
            if (c != 0)
                return c < 0;
            return bytes != other.bytes ? bytes < other.bytes : arrival < other.arrival;
        }
    };

    // Room for the texts from begin to end, made on the calling thread: the
    // memory then goes back to where the next sort takes it from.
    template<typename TextAt>
    FoldedTexts(qsizetype begin, qsizetype end, qsizetype cut, TextAt textAt)
        : m_begin(begin)
        , m_end(end)
        , m_cut(cut)
    {
        std::size_t total = 0;
        for (qsizetype i = begin; i < end; ++i)
            total += std::size_t(textAt(i).size() - cut) * 2;
        m_bytes.reserve(total);
        m_keys.reserve(std::size_t(end - begin));
        m_offsets.reserve(std::size_t(end - begin));
        std::size_t slotCount = 1;
        while (slotCount < std::size_t(end - begin) * 2)
            slotCount *= 2;
        m_seen.resize(slotCount);
    }

    // Folds and sorts the texts, on any thread.
    template<typename TextAt>
    void sort(TextAt textAt)
    {
        const qsizetype begin = m_begin;
        const qsizetype end = m_end;
        const qsizetype cut = m_cut;
        std::vector<std::size_t> &offsets = m_offsets;
        // A text met before is kept once: equal texts then compare without
        // reading them, which in a list of few names is most of the sort.
        std::vector<quint32> &seen = m_seen; // a key's index + 1
        const std::size_t slotCount = seen.size();
        for (qsizetype i = begin; i < end; ++i) {
            const QStringView after = QStringView(textAt(i)).sliced(cut);
            const std::size_t offset = m_bytes.size();
            if (isAsciiText(after)) {
                for (const QChar c : after) {
                    const char16_t unit = c.unicode();
                    m_bytes.push_back(0);
                    m_bytes.push_back(static_cast<unsigned char>(unit >= u'A' && unit <= u'Z' ? unit + 32 : unit));
                }
            } else {
                for (const QChar c : after.toString().toCaseFolded()) {
                    m_bytes.push_back(static_cast<unsigned char>(c.unicode() >> 8));
                    m_bytes.push_back(static_cast<unsigned char>(c.unicode() & 0xff));
                }
            }
            const auto bytes = quint32(m_bytes.size() - offset);
            quint64 prefix = 0;
            for (quint32 b = 0; b < 8; ++b)
                prefix = prefix << 8 | (b < bytes ? m_bytes[offset + b] : 0);
            std::size_t textOffset = offset;
            const unsigned char *const folded = m_bytes.data() + offset;
            for (std::size_t slot = qHashBits(folded, bytes) & (slotCount - 1);; slot = (slot + 1) & (slotCount - 1)) {
                if (seen[slot] == 0) {
                    seen[slot] = quint32(m_keys.size() + 1);
                    break;
                }
                const Key &earlier = m_keys[seen[slot] - 1];
                const std::size_t earlierOffset = offsets[seen[slot] - 1];
                if (earlier.bytes == bytes && std::memcmp(m_bytes.data() + earlierOffset, folded, bytes) == 0) {
                    textOffset = earlierOffset;
                    m_bytes.resize(offset);
                    break;
                }
            }
            m_keys.push_back(Key{prefix, nullptr, bytes, quint32(i)});
            offsets.push_back(textOffset);
        }
        // Only now, as a fold that is longer than its text moves the bytes.
        for (std::size_t k = 0; k < m_keys.size(); ++k)
            m_keys[k].text = m_bytes.data() + offsets[k];
        std::vector<std::size_t>().swap(m_offsets);
        std::vector<quint32>().swap(m_seen);
        // Equal texts keep the order they came in, as in a stable sort.
        std::sort(m_keys.begin(), m_keys.end());
    }

    const std::vector<Key> &keys() const { return m_keys; }

private:
    qsizetype m_begin;
    qsizetype m_end;
    qsizetype m_cut;
    std::vector<unsigned char> m_bytes;
    std::vector<Key> m_keys;
    std::vector<std::size_t> m_offsets;
    std::vector<quint32> m_seen;
};

// The keys from begin to end of each sorted part, merged into order from at.
using KeyRange = std::pair<const FoldedTexts::Key *, const FoldedTexts::Key *>;
void mergeInto(std::vector<KeyRange> heads, quint32 *at)
{
    std::erase_if(heads, [](const KeyRange &range) { return range.first == range.second; });
    while (!heads.empty()) {
        std::size_t least = 0;
        for (std::size_t h = 1; h < heads.size(); ++h)
            if (*heads[h].first < *heads[least].first)
                least = h;
        *at++ = heads[least].first->arrival;
        if (++heads[least].first == heads[least].second)
            heads.erase(heads.begin() + std::ptrdiff_t(least));
    }
}

// Shorter lists are sorted on one thread: starting threads would cost more.
constexpr qsizetype PartedSort = 20000;

// The indexes 0 to count - 1 in the order less gives. A long list is sorted
// in parts on threads of their own, and the sorted parts merged two by two;
// less orders every two indexes apart, so the order is that of one sort.
template<typename Less>
std::vector<quint32> sortedIndexes(qsizetype count, Less less)
{
    std::vector<quint32> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), quint32(0));
    const int parts = count <= PartedSort ? 1 : workParts();
    std::vector<std::ptrdiff_t> bounds;
    for (int part = 0; part <= parts; ++part)
        bounds.push_back(std::ptrdiff_t(count * part / parts));
    runInParts(parts, [&](int part) {
        std::sort(order.begin() + bounds[std::size_t(part)], order.begin() + bounds[std::size_t(part) + 1], less);
    });
    std::vector<quint32> merged(order.size());
    while (bounds.size() > 2) {
        const std::size_t runs = bounds.size() - 1;
        const std::size_t pairs = (runs + 1) / 2;
        runInParts(int(pairs), [&](int pair) {
            const std::size_t k = std::size_t(pair) * 2;
            const std::ptrdiff_t first = bounds[k], middle = bounds[std::min(k + 1, runs)],
                                 last = bounds[std::min(k + 2, runs)];
            std::merge(order.begin() + first, order.begin() + middle, order.begin() + middle, order.begin() + last,
                       merged.begin() + first, less);
        });
        order.swap(merged);
        std::vector<std::ptrdiff_t> next;
        for (std::size_t k = 0; k < runs; k += 2)
            next.push_back(bounds[k]);
        next.push_back(bounds.back());
        bounds = std::move(next);
    }
    return order;
}

// The order FoldedTexts gives all count texts. A long list is sorted in parts
// on threads of their own, and merged there too: each thread merges the keys
// of every part between two splitters. Every two keys differ, so the order
// is the same.
template<typename TextAt>
std::vector<quint32> foldedOrder(qsizetype count, qsizetype cut, TextAt textAt)
{
    const int parts = count <= PartedSort ? 1 : workParts();
    std::vector<std::unique_ptr<FoldedTexts>> sorted;
    for (int part = 0; part < parts; ++part)
        sorted.push_back(std::make_unique<FoldedTexts>(count * part / parts, count * (part + 1) / parts, cut, textAt));
    runInParts(parts, [&](int part) { sorted[std::size_t(part)]->sort(textAt); });

    // Splitters from evenly spaced keys of every part.
    constexpr std::size_t Samples = 64;
    std::vector<FoldedTexts::Key> samples;
    for (const std::unique_ptr<FoldedTexts> &part : sorted)
        for (std::size_t i = 0; i < Samples && !part->keys().empty(); ++i)
            samples.push_back(part->keys()[i * part->keys().size() / Samples]);
    std::sort(samples.begin(), samples.end());
    // bounds[t][p]: where the keys of part p for thread t begin.
    std::vector<std::vector<const FoldedTexts::Key *>> bounds(std::size_t(parts + 1));
    for (int t = 0; t <= parts; ++t) {
        for (const std::unique_ptr<FoldedTexts> &part : sorted) {
            const FoldedTexts::Key *first = part->keys().data();
            const FoldedTexts::Key *last = first + part->keys().size();
            if (t == 0 || t == parts || samples.empty())
                bounds[std::size_t(t)].push_back(t == 0 ? first : last);
            else
                bounds[std::size_t(t)].push_back(
                    std::lower_bound(first, last, samples[std::size_t(t) * samples.size() / std::size_t(parts)]));
        }
    }

    std::vector<quint32> order(static_cast<std::size_t>(count));
    std::vector<std::size_t> starts(std::size_t(parts), 0);
    for (int t = 1; t < parts; ++t) {
        starts[std::size_t(t)] = starts[std::size_t(t - 1)];
        for (int p = 0; p < parts; ++p)
            starts[std::size_t(t)] +=
                std::size_t(bounds[std::size_t(t)][std::size_t(p)] - bounds[std::size_t(t - 1)][std::size_t(p)]);
    }
    runInParts(parts, [&](int t) {
        std::vector<KeyRange> heads;
        for (int p = 0; p < parts; ++p)
            heads.emplace_back(bounds[std::size_t(t)][std::size_t(p)], bounds[std::size_t(t + 1)][std::size_t(p)]);
        mergeInto(std::move(heads), order.data() + starts[std::size_t(t)]);
    });
    return order;
}

} // namespace

struct SearchEntryOrder::Keys
{
    QLocale locale;
    qsizetype cut = 0;
    // The last sorted list, shared with the caller's, and for each entry
    // after the ".." ones, in the order they came: where it went and its key.
    QList<SearchEntry> sorted;
    std::vector<quint32> position;
    std::vector<QCollatorSortKey> collated; // empty in the C locale, whose keys cost little to make

    const QString &text(qsizetype arrival) const { return sorted.at(position[std::size_t(arrival)]).text; }
};

SearchEntryOrder::SearchEntryOrder() = default;
SearchEntryOrder::~SearchEntryOrder() = default;

bool SearchEntryOrder::reusesKeys() const
{
    return QLocale().language() != QLocale::C;
}

void SearchEntryOrder::clear()
{
    m_keys.reset();
    m_keysMade = 0;
}

void SearchEntryOrder::sort(QList<SearchEntry> &entries)
{
    std::vector<quint32> rest;
    rest.reserve(std::size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.at(i).text != UpEntryText)
            rest.push_back(quint32(i));
    const qsizetype count = qsizetype(rest.size());
    auto textAt = [&](qsizetype i) -> const QString & { return entries.at(rest[std::size_t(i)]).text; };

    auto keys = std::make_unique<Keys>();
    keys->cut = sharedBeginning(count, textAt);
    std::unique_ptr<Keys> old = std::move(m_keys);
    std::vector<quint32> order;
    if (keys->locale.language() == QLocale::C) {
        old.reset();
        order = foldedOrder(count, keys->cut, textAt);
    } else {
        // Keys made with another cut or for another locale order otherwise.
        if (old && (old->locale != keys->locale || old->cut != keys->cut || old->collated.empty()))
            old.reset();
        reuseOrMakeKeys(count, textAt, old.get(), *keys);
        old.reset();
        order = sortedIndexes(count, [&keys](quint32 a, quint32 b) {
            const int c = keys->collated[a].compare(keys->collated[b]);
            return c != 0 ? c < 0 : a < b;
        });
    }
    old.reset();

    // Where each entry goes, ".." ones first; then moved there in place, as a
    // second list of a million entries would double their memory.
    std::vector<quint32> source;
    source.reserve(std::size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.at(i).text == UpEntryText)
            source.push_back(quint32(i));
    keys->position.resize(std::size_t(count));
    for (const quint32 i : order) {
        keys->position[i] = quint32(source.size());
        source.push_back(rest[i]);
    }
    std::vector<quint32>().swap(rest);
    std::vector<quint32>().swap(order);
    std::vector<bool> placed(source.size());
    for (std::size_t start = 0; start < source.size(); ++start) {
        if (placed[start])
            continue;
        // Follows one cycle of the permutation, filling each place from its source.
        SearchEntry held = std::move(entries[qsizetype(start)]);
        std::size_t at = start;
        while (source[at] != start) {
            entries[qsizetype(at)] = std::move(entries[qsizetype(source[at])]);
            placed[at] = true;
            at = source[at];
        }
        entries[qsizetype(at)] = std::move(held);
        placed[at] = true;
    }
    keys->sorted = entries;
    m_keys = std::move(keys);
}

template<typename TextAt>
void SearchEntryOrder::reuseOrMakeKeys(qsizetype count, TextAt textAt, const Keys *old, Keys &keys)
{
    const qsizetype oldCount = old ? qsizetype(old->position.size()) : 0;
    auto same = [&](qsizetype i, qsizetype k) { return k < oldCount && i < count && old->text(k) == textAt(i); };
    // A refill after a change brings the rows in the order they came last
    // time, but for the few records written, added or removed.
    std::vector<qsizetype> reused(std::size_t(count), -1);
    std::vector<qsizetype> fresh;
    qsizetype j = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (same(i, j)) {
            reused[std::size_t(i)] = j++;
        } else if (same(i, j + 1)) {
            reused[std::size_t(i)] = j + 1;
            j += 2;
        } else {
            if (same(i + 1, j + 1))
                ++j; // written in place
            fresh.push_back(i);
        }
    }

    // Making a collation key is most of a first fill's sort: a long list's
    // keys are made in parts, each part with a collator of its own.
    const qsizetype freshCount = qsizetype(fresh.size());
    const int parts = freshCount <= PartedSort ? 1 : workParts();
    std::vector<std::vector<QCollatorSortKey>> made(static_cast<std::size_t>(parts));
    runInParts(parts, [&](int part) {
        QCollator collator(keys.locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        const qsizetype first = freshCount * part / parts, last = freshCount * (part + 1) / parts;
        std::vector<QCollatorSortKey> &out = made[std::size_t(part)];
        out.reserve(std::size_t(last - first));
        for (qsizetype k = first; k < last; ++k)
            out.push_back(collator.sortKey(QStringView(textAt(fresh[std::size_t(k)])).sliced(keys.cut).toString()));
    });
    m_keysMade += freshCount;

    keys.collated.reserve(std::size_t(count));
    std::size_t part = 0, inPart = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (reused[std::size_t(i)] >= 0) {
            keys.collated.push_back(old->collated[std::size_t(reused[std::size_t(i)])]);
            continue;
        }
        while (inPart == made[part].size()) {
            std::vector<QCollatorSortKey>().swap(made[part]);
            ++part;
            inPart = 0;
        }
        keys.collated.push_back(std::move(made[part][inPart++]));
    }
}

void sortListTexts(QStringList &texts)
{
    const std::vector<qsizetype> order =
        sortedOrder(texts.size(), [&texts](qsizetype i) -> const QString & { return texts.at(i); });
    QStringList sorted;
    sorted.reserve(texts.size());
    for (const qsizetype i : order)
        sorted.append(std::move(texts[i]));
    texts = std::move(sorted);
}

void sortSearchEntries(QList<SearchEntry> &entries)
{
    SearchEntryOrder().sort(entries);
}

} // namespace tovaro
