#include "fields/ListOrder.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cstring>
#include <numeric>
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
        std::size_t offset;
        quint32 bytes;
        quint32 arrival;
    };

    template<typename TextAt>
    FoldedTexts(qsizetype count, qsizetype cut, TextAt textAt)
    {
        std::size_t total = 0;
        for (qsizetype i = 0; i < count; ++i)
            total += std::size_t(textAt(i).size() - cut) * 2;
        m_bytes.reserve(total);
        m_keys.reserve(std::size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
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
            m_keys.push_back(Key{prefix, offset, bytes, quint32(i)});
        }
    }

    // Equal texts keep the order they came in, as in a stable sort.
    std::vector<quint32> order()
    {
        std::sort(m_keys.begin(), m_keys.end(), [this](const Key &a, const Key &b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            const int c = std::memcmp(m_bytes.data() + a.offset, m_bytes.data() + b.offset, std::min(a.bytes, b.bytes));
            if (c != 0)
                return c < 0;
            return a.bytes != b.bytes ? a.bytes < b.bytes : a.arrival < b.arrival;
        });
        std::vector<quint32> sorted;
        sorted.reserve(m_keys.size());
        for (const Key &key : m_keys)
            sorted.push_back(key.arrival);
        return sorted;
    }

private:
    std::vector<unsigned char> m_bytes;
    std::vector<Key> m_keys;
};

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
        order = FoldedTexts(count, keys->cut, textAt).order();
    } else {
        // Keys made with another cut or for another locale order otherwise.
        if (old && (old->locale != keys->locale || old->cut != keys->cut || old->collated.empty()))
            old.reset();
        reuseOrMakeKeys(count, textAt, old.get(), *keys);
        old.reset();
        order.resize(std::size_t(count));
        std::iota(order.begin(), order.end(), quint32(0));
        std::sort(order.begin(), order.end(), [&keys](quint32 a, quint32 b) {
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
    QCollator collator(keys.locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    keys.collated.reserve(std::size_t(count));
    const qsizetype oldCount = old ? qsizetype(old->position.size()) : 0;
    auto same = [&](qsizetype i, qsizetype k) { return k < oldCount && i < count && old->text(k) == textAt(i); };
    // A refill after a change brings the rows in the order they came last
    // time, but for the few records written, added or removed.
    qsizetype j = 0;
    for (qsizetype i = 0; i < count; ++i) {
        qsizetype reuse = -1;
        if (same(i, j)) {
            reuse = j++;
        } else if (same(i, j + 1)) {
            reuse = j + 1;
            j += 2;
        } else if (same(i + 1, j + 1)) {
            ++j; // written in place
        }
        if (reuse >= 0) {
            keys.collated.push_back(old->collated[std::size_t(reuse)]);
        } else {
            keys.collated.push_back(collator.sortKey(QStringView(textAt(i)).sliced(keys.cut).toString()));
            ++m_keysMade;
        }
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
