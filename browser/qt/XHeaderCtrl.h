#pragma once
// The two-row header of the picture list: column captions in the upper row
// (column 0 takes both rows), the pseudo column "Referrer URL" across the
// lower row under columns 1 and up (index = column count), a sort arrow, and
// per-column images (5 = none; the check column shows 0 unchecked or 1
// checked) and bitmaps. A click on the body of any item but column 0 sorts:
// ascending unless the item already is the sort column, then the other way,
// posted as WM_SORT_CHANGED (ascending, column) to the list's parent.
//
// Dividers of columns with the fixed-width style do not move; the others
// keep their width between the column's minimum and maximum (when the
// maximum is not below the minimum). No hot tracking, no column dragging.
#include <QPixmap>
#include <QWidget>

#include <vector>

#include "platform/messages/MessageTypes.h"

namespace kv {

// Header item formats (as HDITEM's fmt).
constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_RIGHT = 0x0001;
constexpr int HDF_CENTER = 0x0002;
constexpr int HDF_JUSTIFYMASK = 0x0003;
constexpr int HDF_IMAGE = 0x0800;
constexpr int HDF_BITMAP_ON_RIGHT = 0x1000;
constexpr int HDF_BITMAP = 0x2000;
constexpr int HDF_STRING = 0x4000;

// The header's per-column extension (_HDITEMEX).
struct HDItemEx {
    static constexpr int HDF_EX_FIXEDWIDTH = 4;
    int style = 0;
    int minWidth = 0;
    int maxWidth = -1;
};

struct HDItem {
    QString text;
    int width = 0;
    int format = HDF_LEFT | HDF_STRING;
    int image = 5;  // 5: none
    QPixmap bitmap;
    int order = 0;
};

class CXHeaderCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNoImage = 5;
    explicit CXHeaderCtrl(QWidget* parent = nullptr);

    // The window WM_SORT_CHANGED goes to (the list's parent, the view).
    void SetNotifyWindow(HWND view) { notify_ = view; }

    int InsertItem(int index, const HDItem& item);  // the index, or -1
    bool DeleteItem(int index);
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    // The real items by index; the pseudo item (index == count) answered here.
    bool GetItem(int index, HDItem& out) const;
    bool SetItemWidth(int index, int width);
    bool SetItemImage(int index, int image);
    bool SetItemEx(int index, const HDItemEx& ex);
    QRect GetItemRect(int index) const;
    // Left edge of column `index` and the total width of the real columns.
    int ColumnLeft(int index) const;
    int TotalWidth() const;
    int RowHeight() const;  // one of the two rows
    // The width an item needs to show `text` whole, with room for the sort
    // arrow beside it.
    int WidthFor(const QString& text) const;

    // Stores the sort column (-1 when above the column count; the pseudo
    // index is allowed) and direction, repaints, posts WM_SORT_CHANGED.
    void SetSortArrow(int column, bool ascending);
    int GetSortState(bool& ascending) const;

    // The header scrolls sideways with the list.
    void SetOffset(int x);
    int Offset() const { return offset_; }

    // The item under a point (widget coordinates): an index up to the count,
    // or -1; `onDivider` tells a point on the right divider of a real item.
    int HitTest(const QPoint& pos, bool* onDivider = nullptr) const;

    QSize sizeHint() const override;

signals:
    void itemClicked(int index);  // after the button is released on it
    void columnResized(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void DrawItem(QPainter& p, const QRect& r, const HDItem& item, bool sorted, bool ascending);
    void DrawCheckImage(QPainter& p, const QRect& r, bool checked) const;
    struct Column {
        HDItem item;
        HDItemEx ex;
    };
    std::vector<Column> items_;
    HWND notify_ = nullptr;
    int margin_ = 6;
    int sortColumn_ = -1;
    bool ascending_ = false;
    int pressed_ = -1;
    int dragging_ = -1;
    int dragStartX_ = 0;
    int dragStartWidth_ = 0;
    int offset_ = 0;
};

} // namespace kv
