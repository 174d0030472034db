#pragma once
// The header of CSortListCtrl: column captions, the sort arrow on the sort
// column, and the column state the list keeps in the settings.
//
// Column state (little-endian): a 32-bit column count, then one 32-bit width
// per column in column order.
#include <QHeaderView>

#include <cstdint>
#include <vector>

namespace kv {

class CSortHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CSortHeaderCtrl(QWidget* parent = nullptr);

    // Stores the sort column (-1 none) and direction and repaints.
    void SetSortArrow(int column, bool ascending);
    int SortColumn() const { return m_nSortColumn; }
    bool SortAscending() const { return m_bSortAscending; }

    // The column state as stored.
    std::vector<uint8_t> SaveColumnState() const;
    // Sets the widths from a stored state. A value whose count differs from
    // the columns, or whose length is not 4 + 4 x count, or with a negative
    // width, changes nothing and gives false.
    bool LoadColumnState(const std::vector<uint8_t>& state);

    // The width a section needs to show `caption` whole, also when it is the
    // sort column and pressed.
    int WidthFor(const QString& caption) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    int m_nPressed = -1;  // the section under a left-button press
};

} // namespace kv
