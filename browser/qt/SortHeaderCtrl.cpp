/*
 * Paints and tracks the list header's own look. Each section's face comes from the style, while
 * this code paints the caption, the pressed shift and the sort triangle. SetSortArrow stores the
 * sort state the owning list chooses and repaints. Mouse press and release only track which
 * section looks pressed, so clicks and resizes stay with QHeaderView. Widths are saved as a count
 * followed by one width per section, and are restored only when the stored count matches the
 * current columns. WidthFor uses the same quarter-height margins that paintSection draws with.
 */
#include "browser/qt/SortHeaderCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionHeader>

#include "platform/fields/LeFields.h"
#include "platform/ui/qt/TextFit.h"

namespace kv {

// Clickable sections emit sectionClicked for the list's sort. With highlighting off, selecting
// rows leaves the captions plain. Sections cannot be dragged into another order.
CSortHeaderCtrl::CSortHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionsMovable(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CSortHeaderCtrl::SetSortArrow(int column, bool ascending)
{
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    viewport()->update();
}

std::vector<uint8_t> CSortHeaderCtrl::SaveColumnState() const
{
    const int columns = count();
    // Four bytes hold the count and four more hold each section, so three columns give 16 bytes.
    std::vector<uint8_t> state(4 + 4 * static_cast<size_t>(columns));
    PutU32(state.data(), 0, static_cast<uint32_t>(columns));
    for (int i = 0; i < columns; ++i)
        PutU32(state.data(), 4 + 4 * static_cast<size_t>(i), static_cast<uint32_t>(sectionSize(i)));
    return state;
}

bool CSortHeaderCtrl::LoadColumnState(const std::vector<uint8_t>& state)
{
    if (state.size() < 4)
        return false;
    const uint32_t stored = GetU32(state.data(), 0);
    // Checking both the count and the exact length keeps every width read below inside the buffer.
    if (stored != static_cast<uint32_t>(count()) || state.size() != 4 + 4 * static_cast<size_t>(stored))
        return false;
    std::vector<int> widths(stored);
    // Every width is checked before any section is resized, so one negative value leaves all
    // widths unchanged.
    for (uint32_t i = 0; i < stored; ++i) {
        const auto width = static_cast<int32_t>(GetU32(state.data(), 4 + 4 * static_cast<size_t>(i)));
        if (width < 0)
            return false;
        widths[i] = width;
    }
    for (uint32_t i = 0; i < stored; ++i)
        resizeSection(static_cast<int>(i), widths[i]);
    return true;
}

int CSortHeaderCtrl::WidthFor(const QString& caption) const
{
    // A quarter of the height either side of the caption, three more for the
    // sort arrow, and the pixel a pressed section moves right.
    const int d = sizeHint().height() / 4;
    // For a header 20 pixels high, d is 5 and 26 pixels are added to the caption's width.
    return 5 * d + 1 + TextWidth(fontMetrics(), caption);
}

void CSortHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    painter->setClipRect(rect);

    // The section's face from the style, the caption and arrow our own.
    QStyleOptionHeader face;
    initStyleOption(&face);
    face.rect = rect;
    face.section = logicalIndex;
    // Clearing the text and the indicator makes the style draw only the face, so this method alone
    // paints the caption and the arrow.
    face.text.clear();
    face.sortIndicator = QStyleOptionHeader::None;
    style()->drawControl(QStyle::CE_HeaderSection, &face, painter, this);

    QRect area = rect;
    if (logicalIndex == m_nPressed)
        area.adjust(1, 2, 1, 0);  // the pressed look
    const int d = area.height() / 4;
    const bool sorted = logicalIndex == m_nSortColumn;
    // The caption keeps d on each side, plus 3d on the sort column for the arrow. With height 20
    // on the sort column, d is 5 and 20 pixels come off the right.
    QRect textRect = area.adjusted(d, 0, -d - (sorted ? 3 * d : 0), 0);

    const QVariant captionData = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole)
                                         : QVariant();
    const QVariant alignData = model() ? model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole)
                                       : QVariant();
    const Qt::Alignment align =
        alignData.isValid() ? Qt::Alignment(alignData.toInt()) : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The width is held at 0 or more so a very narrow column elides to nothing instead of getting
    // a negative width.
    const QString caption = painter->fontMetrics().elidedText(captionData.toString(), Qt::ElideRight,
                                                              std::max(0, textRect.width()));
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(textRect, (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
                      caption);

    // A header under four pixels high has d of 0, so no arrow is drawn.
    if (sorted && d > 0) {
        // A triangle 2d wide at the right: apex up when ascending. The lit
        // edges in the highlight colour, the shaded ones in the shadow colour.
        const int right = area.right() - d;
        const int left = right - 2 * d;
        // With d 5 and a rect from y 0 to 19, the center y is 9, so the triangle spans y 7 to 12.
        // It is 10 pixels wide and ends 5 pixels left of the right edge.
        const int top = area.center().y() - d / 2;
        const int bottom = top + d;
        const QPoint apex(left + d, m_bSortAscending ? top : bottom);
        const QPoint baseLeft(left, m_bSortAscending ? bottom : top);
        const QPoint baseRight(right, m_bSortAscending ? bottom : top);
        painter->setRenderHint(QPainter::Antialiasing, false);
        const QColor lit = palette().color(QPalette::Light);
        const QColor shade = palette().color(QPalette::Dark);
        // The left edge and the base swap colours with the direction; the right edge is always
        // lit.
        painter->setPen(QPen(m_bSortAscending ? shade : lit, 1));
        painter->drawLine(apex, baseLeft);
        painter->setPen(QPen(lit, 1));
        painter->drawLine(apex, baseRight);
        painter->setPen(QPen(m_bSortAscending ? lit : shade, 1));
        painter->drawLine(baseLeft, baseRight);
    }
    painter->restore();
}

} // namespace kv

namespace kv {

void CSortHeaderCtrl::mousePressEvent(QMouseEvent* event)
{
    // A split cursor means the press is on a section border and starts a resize, so no section is
    // shown pressed.
    if (event->button() == Qt::LeftButton && cursor().shape() != Qt::SplitHCursor) {
        m_nPressed = logicalIndexAt(event->position().toPoint());
        viewport()->update();
    }
    // The base class still gets the press, so clicks and resizes behave as usual.
    QHeaderView::mousePressEvent(event);
}

void CSortHeaderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // Release always clears the pressed look, whether or not it lands on the pressed section.
    if (m_nPressed >= 0) {
        m_nPressed = -1;
        viewport()->update();
    }
    QHeaderView::mouseReleaseEvent(event);
}

} // namespace kv
