#pragma once

#include "browse/SearchEntries.h"

#include <QAbstractListModel>
#include <QList>
#include <QLocale>

namespace tovaro {

// The Search window's list: entries kept in the list box's order (see
// sortSearchEntries). Display role: the text; Qt::UserRole: the item data.
class SearchListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces every entry in one reset and sorts them once: a kind view of a
    // hundred thousand records is refilled at every activation of its window.
    // Entries equal to the last ones given keep their order without a new
    // sort, but still reset the model. Adds nothing; the caller includes "..".
    void setEntries(QList<SearchEntry> entries);
    void clear();

    const SearchEntry &entry(int row) const;
    const QList<SearchEntry> &entries() const { return m_entries; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<SearchEntry> m_entries;
    QList<SearchEntry> m_given; // as last given, unsorted; shares the texts of m_entries
    QLocale m_sortLocale;
};

} // namespace tovaro
