#pragma once

#include "browse/SearchEntries.h"
#include "fields/ListOrder.h"

#include <QAbstractListModel>
#include <QList>

namespace tovaro {

// The Search window's list: entries kept in the list box's order (see
// sortSearchEntries). Display role: the text; Qt::UserRole: the item data.
class SearchListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces every entry in one reset and sorts them, with the keys of the
    // texts it was given last time. Adds nothing; the caller includes "..".
    void setEntries(QList<SearchEntry> entries);
    void clear();
    // Before a refill: lets the entries go now unless their keys are to be
    // used again, so that a list of a million is not in memory twice.
    void prepareRefill();

    const SearchEntry &entry(int row) const;
    const QList<SearchEntry> &entries() const { return m_entries; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<SearchEntry> m_entries;
    SearchEntryOrder m_order;
};

} // namespace tovaro
