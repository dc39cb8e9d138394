#include "browse/ListOrder.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <vector>

namespace tovaro {

namespace {

// The order of indexes into texts that sorts them. Sort keys are made once
// per text: comparing through the collator for every pair costs several
// times as much on a list of a hundred thousand entries.
template<typename TextAt> std::vector<qsizetype> sortedOrder(qsizetype count, TextAt textAt)
{
    std::vector<qsizetype> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), qsizetype(0));

    const QLocale locale;
    // Qt's collator compares by code point in the C locale, and its sort
    // keys there ignore the case setting, so fold the case ourselves.
    if (locale.language() == QLocale::C) {
        std::vector<QString> keys;
        keys.reserve(order.size());
        for (qsizetype i = 0; i < count; ++i)
            keys.push_back(textAt(i).toCaseFolded());
        std::stable_sort(order.begin(), order.end(),
            [&keys](qsizetype a, qsizetype b) { return keys[std::size_t(a)] < keys[std::size_t(b)]; });
        return order;
    }

    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(order.size());
    for (qsizetype i = 0; i < count; ++i)
        keys.push_back(collator.sortKey(textAt(i)));
    std::stable_sort(order.begin(), order.end(),
        [&keys](qsizetype a, qsizetype b) { return keys[std::size_t(a)].compare(keys[std::size_t(b)]) < 0; });
    return order;
}

} // namespace

void SortListTexts(QStringList &texts)
{
    const std::vector<qsizetype> order
        = sortedOrder(texts.size(), [&texts](qsizetype i) -> const QString & { return texts.at(i); });
    QStringList sorted;
    sorted.reserve(texts.size());
    for (const qsizetype i : order)
        sorted.append(std::move(texts[i]));
    texts = std::move(sorted);
}

void SortSearchEntries(QList<SearchEntry> &entries)
{
    QList<SearchEntry> sorted;
    QList<SearchEntry> rest;
    rest.reserve(entries.size());
    for (SearchEntry &entry : entries) {
        if (entry.text == UpEntryText)
            sorted.append(std::move(entry));
        else
            rest.append(std::move(entry));
    }
    const std::vector<qsizetype> order
        = sortedOrder(rest.size(), [&rest](qsizetype i) -> const QString & { return rest.at(i).text; });
    sorted.reserve(entries.size());
    for (const qsizetype i : order)
        sorted.append(std::move(rest[i]));
    entries = std::move(sorted);
}

} // namespace tovaro
