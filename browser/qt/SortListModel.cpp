/*
 * Holds the list's rows, each with one text per column and a user value, and presents them to the
 * view as a flat table model. Captions are kept apart, and every row is padded or cut to their
 * count, so a cell lookup only needs a bounds check. Edits can run quiet, skipping the model's
 * change signals; the owner must then call Refresh before the view reads again. Reorder instead
 * keeps persistent indexes, such as the selection, pointing at the rows that moved.
 */
#include "browser/qt/SortListModel.h"

namespace kv {

int SortListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int SortListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant SortListModel::data(const QModelIndex& index, int role) const
{
    // The tooltip shows the same text, so an elided cell can be read whole.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const Row* row = RowAt(index.row());
    if (!row || index.column() < 0 || static_cast<size_t>(index.column()) >= row->texts.size())
        return {};
    return row->texts[static_cast<size_t>(index.column())];
}

QVariant SortListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_captions[static_cast<size_t>(section)];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(int(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

void SortListModel::AddColumn(const QString& caption)
{
    const int column = ColumnCount();
    beginInsertColumns({}, column, column);
    m_captions.push_back(caption);
    for (Row& row : m_rows)
        row.texts.resize(m_captions.size());
    endInsertColumns();
}

int SortListModel::AppendRow(Row row, bool quiet)
{
    // Extra texts are dropped and missing ones are left empty.
    row.texts.resize(m_captions.size());
    const int index = static_cast<int>(m_rows.size());
    if (!quiet)
        beginInsertRows({}, index, index);
    m_rows.push_back(std::move(row));
    if (!quiet)
        endInsertRows();
    return index;
}

void SortListModel::RemoveRows(const std::vector<int>& ascending, bool quiet)
{
    if (ascending.empty())
        return;
    // When more than 64 rows go, one reset replaces a signal per row.
    if (quiet || ascending.size() > 64) {
        // One pass keeps the rest in order; the views are reset at once.
        if (!quiet)
            beginResetModel();
        size_t kept = 0, next = 0;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            // This relies on ascending, distinct indices. Removing {1,3} from five rows keeps rows
            // 0, 2 and 4.
            if (next < ascending.size() && static_cast<size_t>(ascending[next]) == i) {
                ++next;
                continue;
            }
            if (kept != i)
                m_rows[kept] = std::move(m_rows[i]);
            ++kept;
        }
        m_rows.resize(kept);
        if (!quiet)
            endResetModel();
        return;
    }
    // Erasing from the highest index first keeps the lower indices valid.
    for (auto it = ascending.rbegin(); it != ascending.rend(); ++it) {
        beginRemoveRows({}, *it, *it);
        m_rows.erase(m_rows.begin() + *it);
        endRemoveRows();
    }
}

void SortListModel::Clear(bool quiet)
{
    if (!quiet)
        beginResetModel();
    m_rows.clear();
    // Also releases the memory held by a large list.
    m_rows.shrink_to_fit();
    if (!quiet)
        endResetModel();
}

void SortListModel::Refresh()
{
    // An empty reset makes the views reread everything, which the quiet edits did not signal.
    beginResetModel();
    endResetModel();
}

void SortListModel::Reorder(const std::vector<int32_t>& order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int32_t> newIndexOf(order.size());
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // order must name each current row once. For example, order {2,0,1} moves row 2 to
        // position 0, so newIndexOf[2] is 0, newIndexOf[0] is 1 and newIndexOf[1] is 2.
        newIndexOf[static_cast<size_t>(order[i])] = static_cast<int32_t>(i);
        sorted.push_back(std::move(m_rows[static_cast<size_t>(order[i])]));
    }
    m_rows.swap(sorted);
    // Persistent indexes, such as the selection and the current row, move to their rows' new
    // positions between the two layout signals.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.push_back(index.isValid() && static_cast<size_t>(index.row()) < newIndexOf.size()
                            ? createIndex(newIndexOf[static_cast<size_t>(index.row())], index.column())
                            : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

SortListModel::Row* SortListModel::RowAt(int row)
{
    return row >= 0 && static_cast<size_t>(row) < m_rows.size() ? &m_rows[static_cast<size_t>(row)] : nullptr;
}

const SortListModel::Row* SortListModel::RowAt(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < m_rows.size() ? &m_rows[static_cast<size_t>(row)] : nullptr;
}

} // namespace kv
