#include "browse/SearchListModel.h"

namespace tovaro {

void SearchListModel::setEntries(QList<SearchEntry> entries)
{
    // The old entries go before the new ones are sorted, which at a million
    // records is the difference between one list in memory and two.
    beginResetModel();
    m_entries = {};
    m_order.sort(entries);
    m_entries = std::move(entries);
    endResetModel();
}

void SearchListModel::clear()
{
    beginResetModel();
    m_entries.clear();
    m_order.clear();
    endResetModel();
}

void SearchListModel::prepareRefill()
{
    if (!m_order.reusesKeys())
        clear();
}

const SearchEntry &SearchListModel::entry(int row) const
{
    return m_entries.at(row);
}

int SearchListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant SearchListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return {};
    const SearchEntry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return e.text;
    case Qt::UserRole:
        return e.itemData;
    default:
        return {};
    }
}

} // namespace tovaro
