/*
 * Draws and handles a two-row column header. Column 0 fills the full height, every other column
 * takes the top row, and one extra item past the last column fills the lower row from column 0's
 * right edge to the end. Geometry comes from summed widths less the horizontal offset_, and
 * HitTest, the mouse handlers and paintEvent all go through GetItemRect. A press on a column other
 * than 0 moves the sort arrow and posts WM_SORT_CHANGED to notify_. A press on a divider starts a
 * resize that mouse moves carry out, and a release over the pressed item emits itemClicked.
 */
#include "browser/qt/XHeaderCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/ui/qt/SysColor.h"
#include "platform/ui/qt/TextFit.h"

namespace kv {
namespace {

const QColor kBackground(203, 216, 235);
constexpr int kArrowSize = 8;
// A press from 3 pixels left to 4 pixels right of a column's right edge counts as on its divider:
// for a right edge at x 99, that is x 96 to 103.
constexpr int kDividerSlop = 4;

} // namespace

CXHeaderCtrl::CXHeaderCtrl(QWidget* parent) : QWidget(parent)
{
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    // With tracking off, move events come only while a button is held, which is all the resize
    // drag needs.
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int CXHeaderCtrl::RowHeight() const { return fontMetrics().height() + 8; }

// An item is drawn inset by the margin on both sides, and a sorted one keeps
// the arrow and another margin right of its text.
int CXHeaderCtrl::WidthFor(const QString& text) const
{
    return 3 * margin_ + kArrowSize + TextWidth(fontMetrics(), text);
}

QSize CXHeaderCtrl::sizeHint() const { return QSize(TotalWidth(), 2 * RowHeight()); }

int CXHeaderCtrl::InsertItem(int index, const HDItem& item)
{
    // An index out of range is clamped: index 10 with 3 items appends at 3, and the position used
    // is returned.
    const int at = std::clamp(index, 0, GetItemCount());
    items_.insert(items_.begin() + at, Column{item, HDItemEx{}});
    update();
    return at;
}

bool CXHeaderCtrl::DeleteItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    items_.erase(items_.begin() + index);
    if (sortColumn_ > GetItemCount())
        sortColumn_ = -1;
    update();
    return true;
}

bool CXHeaderCtrl::GetItem(int index, HDItem& out) const
{
    // The index just past the last column is the lower-row item: it is made up here with a fixed
    // title and the width of its rectangle, and it is never stored in items_.
    if (index == GetItemCount()) {
        out = HDItem{};
        out.text = QStringLiteral("Referrer URL");
        out.format = HDF_STRING;
        out.image = kNoImage;
        out.order = index + 1;
        out.width = GetItemRect(index).width();
        return true;
    }
    if (index < 0 || index > GetItemCount())
        return false;
    out = items_[index].item;
    out.order = index;
    return true;
}

bool CXHeaderCtrl::SetItemWidth(int index, int width)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    // Negative widths become 0, and columnResized is emitted even when the width is unchanged.
    items_[index].item.width = std::max(0, width);
    update();
    emit columnResized(index);
    return true;
}

bool CXHeaderCtrl::SetItemImage(int index, int image)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    items_[index].item.image = image;
    repaint();
    return true;
}

bool CXHeaderCtrl::SetItemEx(int index, const HDItemEx& ex)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    items_[index].ex = ex;
    return true;
}

int CXHeaderCtrl::ColumnLeft(int index) const
{
    // The unscrolled left edge is the sum of the widths before index: widths 30, 100 and 80 give
    // 130 for column 2 and 210 for the total.
    int x = 0;
    for (int i = 0; i < index && i < GetItemCount(); ++i)
        x += items_[i].item.width;
    return x;
}

int CXHeaderCtrl::TotalWidth() const { return ColumnLeft(GetItemCount()); }

QRect CXHeaderCtrl::GetItemRect(int index) const
{
    const int count = GetItemCount();
    const int h = 2 * RowHeight();
    // With a row height of 22, h is 44: column 0 spans y 0 to 43, other columns 0 to 21, and the
    // lower-row item 23 to 43, all shifted left by offset_.
    if (index < 0 || index > count || count == 0)
        return {};
    if (index == count) {
        const int left = items_[0].item.width;
        return QRect(QPoint(left - offset_, h / 2 + 1), QPoint(TotalWidth() - 1 - offset_, h - 1));
    }
    const int left = ColumnLeft(index) - offset_;
    const int bottom = index == 0 ? h : h / 2;
    return QRect(left, 0, items_[index].item.width, bottom);
}

int CXHeaderCtrl::HitTest(const QPoint& pos, bool* onDivider) const
{
    if (onDivider)
        *onDivider = false;
    const int count = GetItemCount();
    // Columns are tried left to right, so a point in the slop between two columns goes to the left
    // one, as its divider. Only columns after 0 pass points below their rect on to the lower-row
    // item.
    for (int i = 0; i < count; ++i) {
        const QRect r = GetItemRect(i);
        if (pos.x() < r.left() || pos.x() > r.right() + kDividerSlop)
            continue;
        if (pos.y() > r.bottom())  // the lower row under columns 1 and up
            return count;
        if (onDivider && pos.x() >= r.right() + 1 - kDividerSlop)
            *onDivider = true;
        return i;
    }
    return -1;
}

void CXHeaderCtrl::SetSortArrow(int column, bool ascending)
{
    // A column past the lower-row index clears the arrow. The notice is posted, so the receiver
    // sorts after this returns; wParam is 1 for ascending and lParam is the column.
    sortColumn_ = column > GetItemCount() ? -1 : column;
    ascending_ = ascending;
    update();
    if (notify_)
        PostMessage(notify_, WM_SORT_CHANGED, ascending ? 1 : 0, column);
}

int CXHeaderCtrl::GetSortState(bool& ascending) const
{
    ascending = ascending_;
    return sortColumn_;
}

void CXHeaderCtrl::SetOffset(int x)
{
    if (x != offset_) {
        offset_ = x;
        update();
    }
}

void CXHeaderCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    bool onDivider = false;
    const QPoint pos = event->position().toPoint();
    const int hit = HitTest(pos, &onDivider);
    if (hit < 0)
        return;
    // Only real columns have dividers to drag; a press on the lower-row item is handled as an
    // ordinary press.
    if (onDivider && hit < GetItemCount()) {
        const HDItemEx& ex = items_[hit].ex;
        if (ex.style & HDItemEx::HDF_EX_FIXEDWIDTH)
            return;  // a fixed column swallows the click
        dragging_ = hit;
        dragStartX_ = pos.x();
        dragStartWidth_ = items_[hit].item.width;
        return;
    }
    pressed_ = hit;
    update();
    // Column 0 never sorts. A new column sorts ascending and the sorted one flips its order, on
    // the press, before itemClicked on release.
    if (hit != 0)
        SetSortArrow(hit, hit != sortColumn_ ? true : !ascending_);
}

void CXHeaderCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_ < 0)
        return;  // no hot tracking, no column dragging
    const HDItemEx& ex = items_[dragging_].ex;
    // The width follows the pointer from where the drag started, never below 0, and is kept within
    // minWidth and maxWidth only when maxWidth is not below minWidth. For example, start 100 with
    // the pointer moving from 200 to 150 gives 50, raised to 60 by a minWidth of 60.
    int width = std::max(0, dragStartWidth_ + static_cast<int>(event->position().x()) - dragStartX_);
    if (ex.maxWidth >= ex.minWidth)
        width = std::clamp(width, ex.minWidth, ex.maxWidth);
    SetItemWidth(dragging_, width);
}

void CXHeaderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = -1;
    const int pressed = std::exchange(pressed_, -1);
    if (pressed >= 0) {
        update();
        // itemClicked fires only when the release lands on the pressed item; a divider drag sets
        // no pressed item and so emits nothing.
        if (HitTest(event->position().toPoint()) == pressed)
            emit itemClicked(pressed);
    }
}

void CXHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    bool onDivider = false;
    const int hit = HitTest(event->position().toPoint(), &onDivider);
    if (onDivider && hit >= 0 && hit < GetItemCount() &&
        (items_[hit].ex.style & HDItemEx::HDF_EX_FIXEDWIDTH))
        return;
    // The second click of a double click counts as one more press, so on a column it flips the
    // sort order again.
    mousePressEvent(event);
}

void CXHeaderCtrl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
}

void CXHeaderCtrl::DrawCheckImage(QPainter& p, const QRect& r, bool checked) const
{
    const int side = std::min(r.height(), 13);
    const QRect box(r.left(), r.top() + (r.height() - side) / 2, side, side);
    p.fillRect(box, QColor(255, 255, 255));
    p.setPen(QColor(90, 90, 90));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    if (checked) {
        p.setPen(QPen(QColor(0, 0, 0), 2));
        p.drawLine(box.left() + 3, box.center().y(), box.left() + side / 2 - 1, box.bottom() - 3);
        p.drawLine(box.left() + side / 2 - 1, box.bottom() - 3, box.right() - 2, box.top() + 3);
    }
}

void CXHeaderCtrl::DrawItem(QPainter& p, const QRect& rect, const HDItem& item, bool sorted, bool ascending)
{
    QRect r = rect;
    // The image: the check box pictures of the check column.
    if (item.image != kNoImage && (item.image == 0 || item.image == 1)) {
        // Images 0 and 1 are the unchecked and checked boxes, and the text starts past the box.
        DrawCheckImage(p, QRect(r.left(), r.top(), 13, r.height()), item.image == 1);
        r.setLeft(r.left() + 13 + margin_);
    } else if (item.format & HDF_IMAGE) {
        return;  // an image was asked for but not drawn: nothing more
    }
    int bitmapWidth = 0;
    if ((item.format & HDF_BITMAP) && !item.bitmap.isNull()) {
        bitmapWidth = item.bitmap.width() / item.bitmap.devicePixelRatio();
        const int by = r.top() + (r.height() - item.bitmap.height() / item.bitmap.devicePixelRatio()) / 2;
        // A right-justified text has the bitmap on its left unless HDF_BITMAP_ON_RIGHT is set; any
        // other item has it on the right.
        if ((item.format & HDF_JUSTIFYMASK) == HDF_RIGHT && !(item.format & HDF_BITMAP_ON_RIGHT)) {
            p.drawPixmap(r.left(), by, item.bitmap);
            r.setLeft(r.left() + bitmapWidth + margin_);
        } else {
            p.drawPixmap(r.right() - bitmapWidth + 1, by, item.bitmap);
            r.setRight(r.right() - bitmapWidth - margin_);
        }
    }
    const int justify = item.format & HDF_JUSTIFYMASK;
    const int arrowSpace = sorted ? kArrowSize + margin_ : 0;
    QRect textRect = r;
    QString text;
    if (sorted && justify != HDF_LEFT)
        textRect.setRight(r.right() - arrowSpace);
    else if (sorted)
        textRect.setRight(r.right() - arrowSpace);
    text = p.fontMetrics().elidedText(item.text, Qt::ElideRight, std::max(0, textRect.width()));
    const Qt::Alignment align = justify == HDF_RIGHT    ? Qt::AlignRight
                                : justify == HDF_CENTER ? Qt::AlignHCenter
                                                        : Qt::AlignLeft;
    p.setPen(QColor(0, 0, 0));
    p.drawText(textRect, Qt::TextSingleLine | Qt::AlignVCenter | align, text);
    if (!sorted)
        return;
    int ax;
    // Left-justified text has the arrow just after its end, but never past the right edge; other
    // justifications put it at the right edge.
    if (justify == HDF_LEFT)
        ax = std::min(r.left() + p.fontMetrics().horizontalAdvance(text) + margin_, r.right() - kArrowSize);
    else
        ax = r.right() - kArrowSize;
    const int ay = r.top() + (r.height() - kArrowSize) / 2;
    const QColor light = SysColor(COLOR_BTNHIGHLIGHT, palette());
    const QColor shadow = SysColor(COLOR_BTNSHADOW, palette());
    QPolygon tri;
    if (ascending)
        tri << QPoint(ax + kArrowSize / 2, ay) << QPoint(ax + kArrowSize, ay + kArrowSize) << QPoint(ax, ay + kArrowSize);
    else
        tri << QPoint(ax, ay) << QPoint(ax + kArrowSize, ay) << QPoint(ax + kArrowSize / 2, ay + kArrowSize);
    p.setBrush(QColor(90, 110, 140));
    p.setPen(shadow);
    p.drawPolygon(tri);
    p.setPen(light);
    p.drawLine(tri[1], tri[2]);
    p.setBrush(Qt::NoBrush);
}

void CXHeaderCtrl::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect clip = event->rect();
    if (clip.isEmpty())
        return;
    p.fillRect(clip, kBackground);
    const QColor light = SysColor(COLOR_BTNHIGHLIGHT, palette());
    const QColor shadow = SysColor(COLOR_BTNSHADOW, palette());
    const int count = GetItemCount();
    for (int i = 0; i <= count && count > 0; ++i) {
        HDItem item;
        GetItem(i, item);
        const QRect r = GetItemRect(i);
        if (!r.intersects(clip))
            continue;
        const bool sorted = i == sortColumn_;
        // A pressed item other than column 0 is drawn sunken, with shadow on top and left and
        // light on bottom and right, and its content moved 2 pixels right and 4 down.
        if (i != 0 && i == pressed_) {
            const QRect frame = r.adjusted(0, 1, -1, -1);
            p.setPen(shadow);
            p.drawLine(frame.topLeft(), frame.topRight());
            p.drawLine(frame.topLeft(), frame.bottomLeft());
            p.setPen(light);
            p.drawLine(frame.bottomLeft(), frame.bottomRight());
            p.drawLine(frame.topRight(), frame.bottomRight());
            p.fillRect(QRect(QPoint(r.left(), r.top() + 3), QPoint(r.right(), r.bottom() - 3)), kBackground);
            DrawItem(p, QRect(QPoint(r.left() + margin_ + 2, r.top() + 4), QPoint(r.right() - margin_, r.bottom() - 3)),
                     item, sorted, ascending_);
        } else {
            DrawItem(p, r.adjusted(margin_, 0, -margin_, 0), item, sorted, ascending_);
        }
    }
    // Separators: the border between the rows under the items after the
    // first, and a double line right of each real item (the last one down to
    // the full height).
    for (int i = 0; i < count; ++i) {
        const QRect r = GetItemRect(i);
        if (i > 0) {
            p.setPen(shadow);
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            p.setPen(light);
            p.drawLine(r.left(), r.bottom() + 1, r.right(), r.bottom() + 1);
        }
        // Column 0 and the last column get their divider down to the widget's bottom; the others
        // stop above the lower row.
        const int bottom = (i == count - 1 || i == 0) ? height() - 3 : r.bottom() - 2;
        p.setPen(shadow);
        p.drawLine(r.right() - 1, r.top() + 2, r.right() - 1, bottom);
        p.setPen(light);
        p.drawLine(r.right(), r.top() + 2, r.right(), bottom);
    }
    // A raised frame around all items.
    const QRect all(-offset_, 0, TotalWidth(), height());
    // The raised frame spans all columns and scrolls with offset_.
    p.setPen(light);
    p.drawLine(all.topLeft(), all.topRight());
    p.drawLine(all.topLeft(), all.bottomLeft());
    p.setPen(shadow);
    p.drawLine(all.bottomLeft(), all.bottomRight());
    p.drawLine(all.topRight(), all.bottomRight());
}

} // namespace kv
