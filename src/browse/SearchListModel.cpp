#include "browse/SearchListModel.h"

#include "fields/ListOrder.h"

namespace tovaro {

void SearchListModel::setEntries(QList<SearchEntry> entries)
{
    // Most activations find the same rows in the same order as the last.
    const bool same = entries == m_given && QLocale() == m_sortLocale;
    if (!same) {
        m_given = entries;
        m_sortLocale = QLocale();
        sortSearchEntries(entries);
    }
    beginResetModel();
    if (!same)
        m_entries = std::move(entries);
    endResetModel();
}

void SearchListModel::clear()
{
    beginResetModel();
    m_entries.clear();
    m_given.clear();
    endResetModel();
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
