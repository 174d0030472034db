#pragma once
// The rows of a CSortListCtrl: texts per column and a user value per row.
#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <vector>

namespace kv {

class SortListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        std::vector<QString> texts;
        int64_t userData = 0;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void AddColumn(const QString& caption);
    int ColumnCount() const { return static_cast<int>(m_captions.size()); }
    // Appends a row; tells the views unless `quiet`.
    int AppendRow(Row row, bool quiet);
    // Removes the rows (ascending, unique, in range); tells the views unless `quiet`.
    void RemoveRows(const std::vector<int>& ascending, bool quiet);
    void Clear(bool quiet);
    // Shows the rows as they are now (after quiet changes).
    void Refresh();
    // Puts the rows in the given order (order[i] = the old index of new row i),
    // keeping the selection and current row with their rows.
    void Reorder(const std::vector<int32_t>& order);

    const std::vector<Row>& Rows() const { return m_rows; }
    Row* RowAt(int row);
    const Row* RowAt(int row) const;

private:
    std::vector<QString> m_captions;
    std::vector<Row> m_rows;
};

} // namespace kv
