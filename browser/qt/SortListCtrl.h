#pragma once
// A report list that keeps the texts of every row, sorts by a click on a
// column (numbers, dates and texts, see SortListCompare.h) and keeps its
// column widths in the settings: section "ListCtrls", value named by the
// list's control id in decimal (layout in SortHeaderCtrl.h).
//
// Rows live in the list's own model; only the rows shown are painted, so a
// list of 100,000 rows costs what its visible rows cost. Several rows may be
// selected; the selection stays shown when the list loses the focus.
#include <QStringList>
#include <QTableView>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class CSortHeaderCtrl;
class SortListModel;

class CSortListCtrl : public QTableView {
    Q_OBJECT
public:
    // The control id names the list (objectName) and its settings value.
    explicit CSortListCtrl(int ctrlId, QWidget* parent = nullptr);
    ~CSortListCtrl() override;

    int GetDlgCtrlID() const { return m_nCtrlId; }

    // Appends one left-aligned column per entry of "name,width;name,width";
    // stops at the first entry without a comma. 1, or 0 when no column could
    // be added for an entry.
    int SetColumns(std::string_view columns);
    int GetColumnCount() const;
    // Widens a column, when needed, to show its caption and each sample text
    // whole in the desktop's font. A stored width (LoadColumnState) still
    // wins, unless it is the width the column was set up with.
    void FitColumn(int column, const QStringList& samples);
    // The width a cell needs to show `text` whole.
    int CellWidthFor(const QString& text) const;

    // Appends a row with one text per column (bytes, shown as UTF-8 when
    // valid, else as Windows-1252); missing texts are empty. The row index.
    int AddItem(const std::vector<std::string>& texts);
    // False when the row does not exist.
    bool DeleteItem(int row);
    // Deletes several rows at once (any order; repeats and rows out of range
    // are ignored).
    void DeleteItems(std::vector<int> rows);
    void DeleteAllItems();
    int GetItemCount() const;
    QString GetItemText(int row, int column) const;

    // The user value of a row; 0 when the row does not exist.
    int64_t GetItemUserData(int row) const;
    // False when the row does not exist.
    bool SetItemUserData(int row, int64_t value);

    // The selected rows, ascending.
    std::vector<int> GetSelectedRows() const;

    // With redraw off, rows are added and deleted without telling the view;
    // turning it on again shows the rows as they are then. For bulk loads.
    void SetRedraw(bool on);

    // Sorts as a click on the column does: ascending when the column is not
    // the sort column, else the other direction.
    void OnColumnClick(int column);
    int SortColumn() const { return m_nSortColumn; }
    bool SortAscending() const { return m_bSortAscending; }

    // The column widths from and to the settings. A stored value for another
    // number of columns, or a damaged one, is ignored.
    void LoadColumnState();
    void SaveColumnState() const;

    CSortHeaderCtrl* GetHeaderCtrl() const { return m_header; }

private:
    void Sort(int column, bool ascending);

    int m_nCtrlId;
    CSortHeaderCtrl* m_header = nullptr;
    std::vector<int> m_designedWidths;  // as SetColumns gave them
    SortListModel* m_model = nullptr;
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
};

} // namespace kv
