// The painting of the picture list: thumbnail cells and detail rows.
#include "browser/qt/XListCtrl.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "browser/qt/ControlIcons.h"
#include "browser/qt/XHeaderCtrl.h"
#include "core/ThumbBmp.h"
#include "platform/image/qt/ImageQt.h"
#include "platform/text/Text.h"
#include "platform/ui/qt/SysColor.h"
#include "res/Strings.h"

namespace kv {
namespace {

// The area outside any content: it fills the whole dirty rectangle first, and it fills the corners
// of each thumbnail frame pixmap.
const QColor kEmptyBackground(140, 155, 180);
// Colour of the vertical line drawn one pixel inside the right edge of each report cell's upper
// half.
const QColor kGridLine(196, 196, 196);
// Link text colour for rows whose own link colour is invalid.
const QColor kLinkColor(0, 0, 255);

// Passes a UTF-8 string through DisplayUtf8 and turns it into a QString for drawing; used for the
// row's link text.
QString Show(const std::string& s) { return QString::fromStdString(DisplayUtf8(s)); }

} // namespace

// Returns the row's thumbnail as a QImage. It converts only when the row's thumb pointer differs
// from the one the cached image came from, or when the cache is null. The reference points into
// the row and stays valid until the next conversion.
const QImage& CXListCtrl::ThumbImage(Row& row)
{
    // A null thumb leaves a null image, so such a row comes back into this branch on every paint
    // and stays null.
    if (row.thumbFrom != row.data.thumb || row.thumbImage.isNull()) {
        row.thumbFrom = row.data.thumb;
        row.thumbImage = row.data.thumb ? ToQImage(row.data.thumb->m_image) : QImage();
        // Formats other than RGB32 and premultiplied ARGB32 are converted once here, keeping alpha
        // when the source has it. Later drawImage calls then need no conversion on each paint.
        if (!row.thumbImage.isNull() && row.thumbImage.format() != QImage::Format_RGB32 &&
            row.thumbImage.format() != QImage::Format_ARGB32_Premultiplied)
            row.thumbImage = row.thumbImage.convertToFormat(row.thumbImage.hasAlphaChannel()
                                                                ? QImage::Format_ARGB32_Premultiplied
                                                                : QImage::Format_RGB32);
    }
    return row.thumbImage;
}

// Fills the whole cell with the fill colour, then draws a centred square box with a sunken edge
// and, when checked, a tick.
void CXListCtrl::PaintCheckBox(QPainter& p, const QRect& cell, const QColor& fill, bool checked, bool disabled)
{
    p.fillRect(cell, fill);
    // The box side is the cell height less one, kept between 4 and 15: a 20-pixel cell gives 15, a
    // 10-pixel cell gives 9, a 3-pixel cell gives 4.
    const int side = std::max(4, std::min(cell.height() - 1, 15));
    // Centred with integer halves: a 60 x 20 cell with side 15 puts the box 22 pixels in and 2
    // down.
    const QRect box(cell.left() + (cell.width() - side) / 2, cell.top() + (cell.height() - side) / 2, side, side);
    p.fillRect(box, SysColor(COLOR_WINDOW, palette()));
    // A sunken edge: dark on the top and left, light on the bottom and right.
    p.setPen(SysColor(COLOR_BTNSHADOW, palette()));
    p.drawLine(box.topLeft(), box.topRight());
    p.drawLine(box.topLeft(), box.bottomLeft());
    p.setPen(SysColor(COLOR_BTNHIGHLIGHT, palette()));
    p.drawLine(box.bottomLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomRight());
    if (!checked)
        return;
    p.setPen(disabled ? SysColor(COLOR_GRAYTEXT, palette()) : QColor(0, 0, 0));
    const int L = box.left(), T = box.top();
    // The tick is seven three-pixel strokes whose tops drop from the right to a low point and rise
    // again to the left, forming a V offset from the box's top-left corner.
    const QPoint starts[] = {{L + 10, T + 3}, {L + 9, T + 4}, {L + 8, T + 5}, {L + 7, T + 6},
                             {L + 6, T + 7}, {L + 5, T + 6}, {L + 4, T + 5}};
    for (const QPoint& s : starts)
        p.drawLine(s, s + QPoint(0, 2));  // three pixels down
}

// Paints one report row across the visible columns. Each cell's upper half holds its text, check
// box or rating. The row's lower half, from column 1 to the header's total width, holds the link.
// The selected row takes the palette selection colours.
void CXListCtrl::PaintReportRow(QPainter& p, int rowIndex, const QRect& rowRect)
{
    Row& row = rows_[rowIndex];
    const XListItemData& d = row.data;
    const bool selected = rowIndex == selected_;
    const bool focused = hasFocus();
    const QColor window = SysColor(COLOR_WINDOW, palette());
    // Grey when disabled, else the row's own colour if valid, else the window text colour.
    const QColor text = !d.enabled ? SysColor(COLOR_GRAYTEXT, palette())
                        : d.textColor.isValid() ? d.textColor
                                                : SysColor(COLOR_WINDOWTEXT, palette());
    const QColor back = d.bkColor.isValid() ? d.bkColor : window;
    // Without the focus the selected row takes the palette's inactive
    // selection colours, whose text is made to read on their background.
    const QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
    const QColor selBack = palette().color(group, QPalette::Highlight);
    const QColor selText = palette().color(group, QPalette::HighlightedText);
    const QColor linkBack = d.linkBkColor.isValid() ? d.linkBkColor : window;
    const QColor linkText = d.linkColor.isValid() ? d.linkColor : kLinkColor;
    // A 41-pixel row gives a 20-pixel upper half and a 21-pixel lower half.
    const int half = rowRect.height() / 2;
    const int scroll = horizontalScrollBar()->value();
    const int count = GetColumnCount();
    p.setFont(textFont_);
    for (int c = 0; c < count; ++c) {
        // Header edges are in content coordinates; subtracting the scroll value moves them into
        // the viewport.
        const int left = header_->ColumnLeft(c) - scroll;
        const int width = header_->ColumnLeft(c + 1) - header_->ColumnLeft(c);
        if (left > rowRect.right() || left + width < 0)
            continue;
        const QRect cell(left, rowRect.top(), width, rowRect.height());
        const QRect upper(cell.left(), cell.top(), cell.width(), half);
        // A non-negative GetCheck value marks a check-box cell; 1 draws it checked.
        const int check = GetCheck(rowIndex, c);
        if (check >= 0) {
            PaintCheckBox(p, upper, selected ? selBack : linkBack, check == 1, !d.enabled);
            const QRect lower(cell.left(), cell.top() + half, cell.width(), cell.height() - half);
            p.fillRect(lower, selected ? selBack : linkBack);
            // In a check-box column 0, a rating from '1' to '5' sits in the lower half. It is dark
            // blue on the selected row and white otherwise.
            if (c == 0 && d.rating >= '1' && d.rating <= '5')
                p.drawPixmap(lower.left() + 6, lower.top(),
                             RatingImage(d.rating - '0', selected ? QColor(0, 0, 128) : QColor(255, 255, 255),
                                         devicePixelRatioF()));
        } else {
            // Non-check cells take the row background in the upper half. Column 0 shows only the
            // rating, and the other columns show their text when row.texts has a non-empty entry
            // for them.
            p.fillRect(upper, selected ? selBack : back);
            if (c == 0) {
                if (d.rating >= '1' && d.rating <= '5')
                    p.drawPixmap(upper.left() + 6, upper.top(),
                                 RatingImage(d.rating - '0', selected ? QColor(0, 0, 128) : QColor(255, 255, 255),
                                             devicePixelRatioF()));
            } else if (static_cast<size_t>(c) < row.texts.size() && !row.texts[c].isEmpty()) {
                HDItem item;
                header_->GetItem(c, item);
                // Justification bits from the header item pick the alignment; anything other than
                // right or centre aligns left.
                const int justify = item.format & HDF_JUSTIFYMASK;
                const Qt::Alignment align = justify == HDF_RIGHT    ? Qt::AlignRight
                                            : justify == HDF_CENTER ? Qt::AlignHCenter
                                                                    : Qt::AlignLeft;
                // Inset by kCellPadding on both sides; the text is elided with an ellipsis to the
                // inset width.
                const QRect textRect = upper.adjusted(kCellPadding, 0, -kCellPadding, 0);
                p.setPen(selected ? selText : text);
                p.drawText(textRect, Qt::TextSingleLine | Qt::AlignVCenter | align,
                           p.fontMetrics().elidedText(row.texts[c], Qt::ElideRight, textRect.width()));
            }
        }
        p.setPen(kGridLine);
        p.drawLine(cell.right() - 1, upper.top(), cell.right() - 1, upper.bottom());
        // The link strip is painted once column 1 is reached. The link font is swapped in for it
        // and the text font restored, since later columns draw with the text font.
        if (c == 1) {
            const QRect link(QPoint(cell.left(), rowRect.top() + half),
                             QPoint(header_->TotalWidth() - 1 - scroll, rowRect.bottom()));
            p.fillRect(link, selected ? selBack : linkBack);
            p.setFont(linkFont_);
            // Selected link text is yellow while the control has focus and takes the inactive
            // highlighted-text colour without it.
            p.setPen(selected ? (focused ? QColor(255, 255, 0) : selText) : linkText);
            p.drawText(link, Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignBottom, Show(d.link));
            p.setFont(textFont_);
        }
    }
}

// The rounded cell (corner 6 x 6, blue pen) for a brush, drawn once per size.
QPixmap CXListCtrl::CellFrame(const QSize& size, const QColor& brush) const
{
    // Frames are matched by size, brush and device pixel ratio, so a screen with another ratio
    // gets a fresh rendering.
    const qreal dpr = devicePixelRatioF();
    for (const CachedFrame& f : frames_)
        if (f.size == size && f.brush == brush && f.dpr == dpr)
            return f.pixmap;
    // Made in device pixels and tagged with the ratio, so it draws at the logical size without
    // scaling.
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(kEmptyBackground);
    QPainter fp(&pm);
    fp.setRenderHint(QPainter::Antialiasing);
    fp.setPen(QColor(0, 0, 255));
    fp.setBrush(brush);
    // Half-pixel offsets put the one-pixel pen on pixel centres, keeping the antialiased outline
    // inside the pixmap.
    fp.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 3, 3);
    fp.end();
    // The cache is emptied whole once it holds more than eight entries, so it never exceeds nine.
    if (frames_.size() > 8)
        frames_.clear();
    frames_.push_back({size, brush, dpr, pm});
    return pm;
}

// Paints one thumbnail cell: the rounded frame, then the thumbnail centred in it or the
// placeholder, then the rating. When the row has a check state it also draws a check box and
// caption in the label area.
void CXListCtrl::PaintThumbCell(QPainter& p, int rowIndex)
{
    Row& row = rows_[rowIndex];
    const XListItemData& d = row.data;
    const bool selected = rowIndex == selected_;
    const QRect icon = IconRect(rowIndex);
    const QRect label = LabelRect(rowIndex);
    // Light blue for the selected row, beige for a checked row, light grey otherwise.
    const QColor brush = selected ? QColor(150, 200, 235) : d.checkState == 1 ? QColor(232, 224, 192)
                                                                               : QColor(238, 238, 238);
    p.drawPixmap(icon.topLeft(), CellFrame(icon.size(), brush));
    const QImage& thumb = ThumbImage(row);
    if (!thumb.isNull()) {
        // Centring halves the spare room: a 104-wide icon with a 100-wide thumbnail puts the image
        // 2 pixels in.
        const int x = icon.left() + static_cast<int>(static_cast<unsigned>(icon.width() - thumb.width()) >> 1);
        const int y = icon.top() + static_cast<int>(static_cast<unsigned>(icon.height() - thumb.height()) >> 1);
        p.setPen(QColor(32, 32, 32));
        // A dark one-pixel border just outside the image.
        p.drawRect(x - 1, y - 1, thumb.width() + 1, thumb.height() + 1);
        p.drawImage(x, y, thumb);
    } else if (!placeholder_.isNull()) {
        p.drawImage(icon.left() + 2, icon.top() + 2, placeholder_);
    }
    if (d.rating >= '1' && d.rating <= '5')
        p.drawPixmap(icon.left() + 1, icon.top() + 1,
                     RatingImage(d.rating - '0', Qt::transparent, devicePixelRatioF()));
    // A negative check state means neither a check box nor a caption.
    if (d.checkState < 0)
        return;
    // The check box is an h x h square at the left of the label's upper half; the caption runs
    // from its right side to 4 pixels short of the label's right edge.
    const int h = label.height() / 2;
    const QRect upper(label.left(), label.top(), label.width(), h);
    PaintCheckBox(p, QRect(label.left(), label.top(), h, h), SysColor(COLOR_WINDOW, palette()), d.checkState == 1,
                  !d.enabled);
    const QRect textRect(QPoint(label.left() + h, upper.top()), QPoint(label.right() - 4, upper.bottom()));
    p.setFont(textFont_);
    p.setPen(!d.enabled ? SysColor(COLOR_GRAYTEXT, palette())
             : d.textColor.isValid() ? d.textColor : SysColor(COLOR_WINDOWTEXT, palette()));
    // The laid-out caption is kept until the text or the width changes.
    if (row.captionWidth != textRect.width()) {
        // The caption is the second text, empty when the row has fewer than two.
        const QString caption = row.texts.size() > 1 ? row.texts[1] : QString();
        row.caption.setText(p.fontMetrics().elidedText(caption, Qt::ElideRight, textRect.width()));
        row.caption.setTextFormat(Qt::PlainText);
        row.caption.prepare(QTransform(), textFont_);
        row.captionWidth = textRect.width();
    }
    const QSizeF size = row.caption.size();
    // Centred in textRect from the laid-out size, in fractional coordinates.
    p.drawStaticText(QPointF(textRect.left() + (textRect.width() - size.width()) / 2,
                             textRect.top() + (textRect.height() - size.height()) / 2),
                     row.caption);
}

void CXListCtrl::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const QRect clip = event->rect();
    p.fillRect(clip, kEmptyBackground);
    // With no rows, a window-coloured area starting 10 pixels down shows a word-wrapped
    // string-table message, inset 8 pixels.
    if (rows_.empty()) {
        const QRect area(0, 10, viewport()->width(), std::max(0, viewport()->height() - 10));
        p.fillRect(area, SysColor(COLOR_WINDOW, palette()));
        p.setPen(SysColor(COLOR_WINDOWTEXT, palette()));
        p.setFont(textFont_);
        p.drawText(area.adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   QString::fromStdString(LoadString(60069)));
        return;
    }
    if (mode_ == LVS_REPORT) {
        const int h = RowHeight();
        // Only rows crossing the dirty rectangle are painted: row height 20, scroll 95 and a clip
        // from 0 to 199 give rows 4 to 14.
        const int first = std::max(0, (clip.top() + verticalScrollBar()->value()) / h);
        const int last = std::min(GetRowCount() - 1, (clip.bottom() + verticalScrollBar()->value()) / h);
        for (int row = first; row <= last; ++row)
            PaintReportRow(p, row, GetCellRect(row, -1));
        return;
    }
    const int perLine = ColumnsPerLine();
    const int slotH = SlotSize().height();
    const int firstLine = std::max(0, (clip.top() + verticalScrollBar()->value()) / slotH);
    // Not capped; the row check below ends the loop.
    const int lastLine = (clip.bottom() + verticalScrollBar()->value()) / slotH;
    for (int line = firstLine; line <= lastLine; ++line)
        for (int c = 0; c < perLine; ++c) {
            const int row = line * perLine + c;
            // Indices run line by line, so the first index past the end ends all painting.
            if (row >= GetRowCount())
                return;
            // Skips cells whose icon and label together miss the dirty rectangle.
            if (IconRect(row).united(LabelRect(row)).intersects(clip))
                PaintThumbCell(p, row);
        }
}

} // namespace kv
