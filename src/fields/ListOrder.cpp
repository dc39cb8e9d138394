#include "fields/ListOrder.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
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

} // namespace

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
    QList<SearchEntry> sorted;
    sorted.reserve(entries.size());
    std::vector<qsizetype> rest;
    rest.reserve(std::size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).text == UpEntryText)
            sorted.append(std::move(entries[i]));
        else
            rest.push_back(i);
    }
    const std::vector<qsizetype> order = sortedOrder(
        qsizetype(rest.size()), [&](qsizetype i) -> const QString & { return entries.at(rest[std::size_t(i)]).text; });
    for (const qsizetype i : order)
        sorted.append(std::move(entries[rest[std::size_t(i)]]));
    entries = std::move(sorted);
}

} // namespace tovaro
