#pragma once

#include "fields/SearchEntry.h"

#include <QList>
#include <QLocale>
#include <QStringList>

#include <memory>

namespace tovaro {

// The order of a sorted list or combo box: alphabetical in the default
// locale without regard to case (by code point after case folding in the C
// locale); texts that compare equal keep the order they came in.
void sortListTexts(QStringList &texts);

// As sortListTexts, with every ".." entry first.
void sortSearchEntries(QList<SearchEntry> &entries);

// Sorts as sortSearchEntries, and keeps the keys it made for the next sort:
// a list refilled after a change makes keys only for texts that are new.
class SearchEntryOrder
{
public:
    SearchEntryOrder();
    ~SearchEntryOrder();
    SearchEntryOrder(const SearchEntryOrder &) = delete;
    SearchEntryOrder &operator=(const SearchEntryOrder &) = delete;

    void sort(QList<SearchEntry> &entries);
    // Collation keys made since the last clear, which a locale other than C
    // needs; a test's window into their reuse.
    qsizetype keysMade() const { return m_keysMade; }
    void clear();
    // Whether the next sort makes use of the texts last sorted; in the C
    // locale keys are made anew at no great cost.
    bool reusesKeys() const;

private:
    struct Keys;
    template<typename TextAt>
    void reuseOrMakeKeys(qsizetype count, TextAt textAt, const Keys *old, Keys &keys);
    std::unique_ptr<Keys> m_keys;
    qsizetype m_keysMade = 0;
};

} // namespace tovaro
