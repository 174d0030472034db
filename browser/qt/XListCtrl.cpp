/*
 * Shows a page of pictures either as report rows under a CXHeaderCtrl or as thumbnail slots that
 * wrap into lines. rows_ holds each row's texts, check states and display data; page_ holds copies
 * of the PictureRecords at the same indexes, and the check and rating writes work on those copies.
 * Every rectangle is computed from the scroll bars' values and the header's column edges, so
 * UpdateGeometries must run after any change to rows, columns, mode, thumbnail size or widget
 * size. Checks and ratings are written to the database before the copy and the display change.
 * Shift actions ask the parent view to apply a range from anchors left by the last plain click or
 * rating, and other input becomes selection changes or messages to the parent view or the main
 * window.
 */
#include "browser/qt/XListCtrl.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <span>

#include "browser/qt/XHeaderCtrl.h"
#include "core/PictureDatabase.h"
#include "core/ProjectReadOnly.h"
#include "core/ThumbBmp.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/CommandActions.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/shellops/qt/DesktopOpen.h"
#include "platform/text/Text.h"
#include "platform/ui/qt/TextFit.h"
#include "res/CommandIds.h"
#include "res/Strings.h"

namespace kv {

// Picture ids left by the last plain check, uncheck and rating; -1 means none. A shift action runs
// a range from the matching anchor and then clears it. They live at file scope, so every list
// shares them, and Init resets them.
int32_t theCheckAnchor = -1;
int32_t theUncheckAnchor = -1;
int32_t theRateAnchor = -1;
// '6' lies outside the rating keys '0' to '5', so no key can match it while no rating anchor is
// set.
char theRateAnchorKey = '6';

namespace {

constexpr int kListFontPx = 25;  // sets the row height only: 2 x 25 + 8
constexpr int kTextFontPx = 11;
const QColor kLinkColor(0, 0, 255);
const QColor kLinkBackground(247, 247, 247);

QString Show(const std::string& s) { return QString::fromStdString(DisplayUtf8(s)); }

// The menus as data: text and command id; id 0 opens a submenu of the
// entries that follow up to a 0/"" end mark.
struct MenuEntry {
    const char* text;
    UINT id;
};

// The thumbnail menu, built for any id but 358; each of its three submenus is closed by an empty
// entry.
constexpr MenuEntry kMenu356[] = {
    {"&View\tEnter", ID_PICTURE_VIEW},
    {"Chec&k\tSpace", ID_PICTURE_CHECK},
    {"Delete\tDel", ID_PICTURE_DELETE},
    {"Set &Rating", 0},
    {"Rating 1\t1", ID_RATING_1}, {"Rating 2\t2", ID_RATING_2}, {"Rating 3\t3", ID_RATING_3},
    {"Rating 4\t4", ID_RATING_4}, {"Rating 5\t5", ID_RATING_5}, {"Clear Rating\t0", ID_RATING_CLEAR},
    {"", 0},
    {"&Slide Show", ID_PICTURE_SLIDE_SHOW},
    {"Sort", 0},
    {"By R&ating", ID_SORT_BY_RATING}, {"By File&name", ID_SORT_BY_FILENAME}, {"By Si&ze", ID_SORT_BY_SIZE},
    {"By &Type", ID_SORT_BY_TYPE}, {"By &Create time", ID_SORT_BY_CREATE_TIME},
    {"By &Download time", ID_SORT_BY_DOWNLOAD_TIME}, {"By N&otes", ID_SORT_BY_NOTES},
    {"By &Referrer", ID_SORT_BY_REFERRER}, {"By &Width", ID_SORT_BY_WIDTH}, {"By &Height", ID_SORT_BY_HEIGHT},
    {"By Width*Height", ID_SORT_BY_AREA}, {"By Definition", ID_SORT_BY_DEFINITION},
    {"By &Local Filename", ID_SORT_BY_LOCAL_FILENAME},
    {"", 0},
    {"&Copy to", ID_PICTURE_COPY_TO},
    {"&Move to", ID_PICTURE_MOVE_TO},
    {"Shell &open", ID_PICTURE_SHELL_OPEN},
    {"Shell &edit", ID_PICTURE_SHELL_EDIT},
    {"&Wallpaper", 0},
    {"&Centered", ID_WALLPAPER_CENTERED}, {"&Tiled", ID_WALLPAPER_TILED}, {"&Restore", ID_WALLPAPER_RESTORE},
    {"", 0},
    {"&Properties", ID_PICTURE_PROPERTIES},
};

// The search-result menu (id 358), with no submenus.
constexpr MenuEntry kMenu358[] = {
    {"&View", ID_PICTURE_VIEW},
    {"&Select", ID_PICTURE_CHECK},
    {"Delete          Del", ID_PICTURE_DELETE},
    {"Show in &browser", ID_PICTURE_SHOW_IN_BROWSER},
    {"&Copy to", ID_PICTURE_COPY_TO},
    {"&Move to", ID_PICTURE_MOVE_TO},
    {"Shell &open", ID_PICTURE_SHELL_OPEN},
    {"Shell &edit", ID_PICTURE_SHELL_EDIT},
    {"&Properties", ID_PICTURE_PROPERTIES},
};

} // namespace

CXListCtrl::CXListCtrl(QWidget* parent, int ctrlId) : QAbstractScrollArea(parent)
{
    if (ctrlId)
        setObjectName(QString::number(ctrlId));
    listFont_ = font();
    listFont_.setPixelSize(kListFontPx);
    textFont_ = font();
    textFont_.setPixelSize(kTextFontPx);
    linkFont_ = textFont_;
    linkFont_.setUnderline(true);
    header_ = new CXHeaderCtrl(this);
    // Header clicks go to OnColumnClick, which only acts on columns whose header shows a check
    // image. A divider drag needs a new layout because the horizontal scroll range follows the
    // total column width.
    connect(header_, &CXHeaderCtrl::itemClicked, this, &CXListCtrl::OnColumnClick);
    connect(header_, &CXHeaderCtrl::columnResized, this, [this] {
        UpdateGeometries();
        viewport()->update();
    });
    // Tracking lets mouseMoveEvent see moves with no button down, so the hand cursor can follow
    // the links.
    viewport()->setMouseTracking(true);
    // Tells Qt that painting covers the whole viewport, so Qt does not erase the background first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    UpdateGeometries();
}

CXListCtrl::~CXListCtrl() { UnregisterWidget(this); }

// Registers only once: a later call returns the handle already held. The header sends its sort
// messages to the parent of the registered window.
HWND CXListCtrl::Attach(int ctrlId)
{
    if (const HWND h = WidgetHandle(this))
        return h;
    const HWND h = RegisterWidget(this, this, ctrlId);
    header_->SetNotifyWindow(GetParent(h));
    return h;
}

HWND CXListCtrl::GetSafeHwnd() const { return WidgetHandle(this); }

void CXListCtrl::Init()
{
    // After this, the next shift action needs a fresh plain click or rating first.
    theCheckAnchor = theUncheckAnchor = theRateAnchor = -1;
}

LRESULT CXListCtrl::WndProc(UINT, WPARAM, LPARAM) { return 0; }

void CXListCtrl::SetViewMode(ViewMode mode)
{
    mode_ = mode;
    UpdateGeometries();
    viewport()->update();
}

void CXListCtrl::SetThumbSize(int width, int height)
{
    // Each side is held to at least 16 pixels.
    thumbSize_ = QSize(std::max(16, width), std::max(16, height));
    UpdateGeometries();
    viewport()->update();
}

void CXListCtrl::SetPlaceholder(const QImage& image)
{
    placeholder_ = image;
    viewport()->update();
}

int CXListCtrl::InsertColumn(int index, const QString& text, int width, int format, int image)
{
    HDItem item;
    item.text = text;
    item.width = width;
    // HDF_STRING is always added, so the caption is shown whatever format the caller passes.
    item.format = format | HDF_STRING;
    item.image = image;
    const int at = header_->InsertItem(index, item);
    // Each row gets an empty text at the same place, so texts keep one index per column.
    for (Row& r : rows_)
        r.texts.insert(r.texts.begin() + std::min<size_t>(at, r.texts.size()), QString());
    UpdateGeometries();
    return at;
}

int CXListCtrl::GetColumnCount() const { return header_->GetItemCount(); }

int CXListCtrl::ColumnWidthFor(const QString& headerText, const QStringList& samples) const
{
    const QFontMetrics fm(textFont_, this);
    // WidthFor already counts room for the sort arrow; each sample adds the padding on both sides
    // plus 2, so a 100-pixel sample needs 100 + 2 * kCellPadding + 2.
    int width = header_->WidthFor(headerText);
    // The grid line takes the cell's last two pixels.
    for (const QString& sample : samples)
        width = std::max(width, TextWidth(fm, sample) + 2 * kCellPadding + 2);
    return width;
}

// Two lines of the list font's height, plus 8.
int CXListCtrl::RowHeight() const { return 2 * kListFontPx + 8; }

// A slot is the thumbnail plus 16 across and 35 down, for its border and label; a 96x96 thumbnail
// gives a 112x131 slot.
QSize CXListCtrl::SlotSize() const { return QSize(thumbSize_.width() + 16, thumbSize_.height() + 35); }

// Never below 1, so a narrow viewport still lays out one slot per line; a 500-pixel viewport with
// 112-pixel slots gives 4.
int CXListCtrl::ColumnsPerLine() const { return std::max(1, viewport()->width() / SlotSize().width()); }

int CXListCtrl::ContentHeight() const
{
    if (mode_ == LVS_REPORT)
        return GetRowCount() * RowHeight();
    // Rounds up to whole lines: 10 rows at 4 per line make 3 lines, 3 * 131 = 393 pixels with
    // 96x96 thumbnails.
    const int lines = (GetRowCount() + ColumnsPerLine() - 1) / ColumnsPerLine();
    return lines * SlotSize().height();
}

// The header sits in the top viewport margin and is shown only in report mode. Both scroll ranges
// come from the content size less the viewport. The horizontal range stays 0 in icon mode, where
// slots wrap to the width.
void CXListCtrl::UpdateGeometries()
{
    const bool report = mode_ == LVS_REPORT;
    const int headerHeight = report ? header_->sizeHint().height() : 0;
    setViewportMargins(0, headerHeight, 0, 0);
    header_->setVisible(report);
    const QRect vr = viewport()->geometry();
    header_->setGeometry(vr.left(), vr.top() - headerHeight, vr.width(), headerHeight);
    verticalScrollBar()->setPageStep(viewport()->height());
    // Report mode steps one row at a time, icon mode a quarter of a slot.
    verticalScrollBar()->setSingleStep(report ? RowHeight() : SlotSize().height() / 4);
    verticalScrollBar()->setRange(0, std::max(0, ContentHeight() - viewport()->height()));
    const int totalWidth = report ? header_->TotalWidth() : 0;
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, totalWidth - viewport()->width()));
    header_->SetOffset(report ? horizontalScrollBar()->value() : 0);
}

void CXListCtrl::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateGeometries();
}

void CXListCtrl::scrollContentsBy(int, int)
{
    // The deltas are not used: every rectangle is computed from the scroll bars' current values,
    // so a full repaint is enough. The header's offset follows the horizontal value.
    header_->SetOffset(mode_ == LVS_REPORT ? horizontalScrollBar()->value() : 0);
    viewport()->update();
}

// --- rows ---------------------------------------------------------------------

QColor CXListCtrl::MediaBackground(int mediaType)
{
    // Picks a row background by the record's media type; any number not listed gets the default
    // colour.
    switch (mediaType) {
    case 3: return QColor(227, 227, 255);  // BMP
    case 4: return QColor(220, 235, 220);  // GIF
    case 8: return QColor(235, 230, 230);  // PCX
    case 9: return QColor(232, 222, 220);  // PNG
    case 1: case 2: case 6: case 7: case 10: case 11: case 12: case 13:
        return QColor(230, 255, 255);  // video and the rest
    default:
        return QColor(237, 237, 202);  // 0, JPG, 14 to 255
    }
}

int CXListCtrl::InsertRow(int row, const QColor& textColor, const QColor& bkColor, const QColor& linkColor,
                          const QColor& linkBkColor, const std::string& ratingText, const std::string& linkText)
{
    // A negative row is refused with -1, and a row past the end is clamped to an append; the index
    // actually used is returned.
    if (row < 0)
        return -1;
    const int at = std::min(row, GetRowCount());
    Row r;
    r.texts.resize(std::max(0, GetColumnCount()));
    r.data.textColor = textColor;
    r.data.bkColor = bkColor;
    r.data.linkColor = linkColor;
    r.data.linkBkColor = linkBkColor;
    // Only the first character of the rating text is kept; an empty text stores 0.
    r.data.rating = ratingText.empty() ? 0 : ratingText[0];
    r.data.link = std::string(CutToFieldSize(linkText, kMaxLink));
    // The link's size is measured once here, with the underlined link font, so LinkRect has no
    // text to measure.
    const QFontMetrics fm(linkFont_);
    r.data.linkWidth = fm.horizontalAdvance(Show(r.data.link));
    r.data.linkHeight = fm.height();
    rows_.insert(rows_.begin() + at, std::move(r));
    // A selection at or after the new row moves down one so it still names the same row; -1 stays
    // put because at is never negative.
    if (selected_ >= at)
        ++selected_;
    UpdateGeometries();
    viewport()->update();
    return at;
}

int CXListCtrl::InsertPicture(int row, const std::string& ratingText, const std::string& linkText,
                              const PictureRecord& record)
{
    if (row < 0)
        return -1;
    // The row gets the media type's background and the fixed link colours; the record's copy goes
    // into page_ at the same index, which the check and rating writes rely on.
    const int at = InsertRow(row, QColor(), MediaBackground(record.mediaType), kLinkColor, kLinkBackground,
                             ratingText, linkText);
    if (at < 0)
        return -1;
    // Rows and copies stay in step even if a caller inserts in the middle.
    page_.insert(page_.begin() + std::min<size_t>(at, page_.size()), record);
    // The picture id is what the range anchors store.
    rows_[at].data.pictureId = record.pictureId;
    return at;
}

void CXListCtrl::FillPage(const std::vector<PictureRecord>& page,
                          const std::function<void(int, const PictureRecord&)>& fillRow)
{
    // Updates stay off during the loop, so the new page appears in one paint.
    setUpdatesEnabled(false);
    DeleteAllRows();
    rows_.reserve(page.size());
    page_.reserve(page.size());
    for (const PictureRecord& record : page) {
        // Each record is appended with its rating as a one-character text and its referrer as the
        // link.
        const int row = InsertPicture(GetRowCount(), std::string(1, record.rating), record.referrer, record);
        // SetRowCheck0 keeps checked0_ counted without the per-row repaint and header sync that
        // SetCheck does; column 0's header check is synced once after the loop, and only if that
        // column shows one.
        SetRowCheck0(row, record.state == PICSTATE_CHECKED ? 1 : 0);
        if (fillRow)
            fillRow(row, record);
    }
    if (GetHeaderCheck(0) >= 0)
        SyncHeaderCheck(0);
    setUpdatesEnabled(true);
    UpdateGeometries();
    viewport()->update();
}

bool CXListCtrl::DeleteRow(int row)
{
    if (row < 0 || row >= GetRowCount())
        return false;
    // A checked row leaves the column-0 count. page_ is erased only when it has an entry at this
    // index, since rows added by InsertRow alone have no record.
    checked0_ -= rows_[row].data.checkState == 1;
    rows_.erase(rows_.begin() + row);
    if (static_cast<size_t>(row) < page_.size())
        page_.erase(page_.begin() + row);
    // The selection is changed directly here, so no LVN_ITEMCHANGED or currentRowChanged goes out.
    if (selected_ == row)
        selected_ = -1;
    else if (selected_ > row)
        --selected_;
    UpdateGeometries();
    viewport()->update();
    return true;
}

void CXListCtrl::DeleteAllRows()
{
    rows_.clear();
    page_.clear();
    checked0_ = 0;
    // Clearing the selection here sends no LVN_ITEMCHANGED and emits no currentRowChanged.
    selected_ = -1;
    UpdateGeometries();
    viewport()->update();
}

bool CXListCtrl::HasData(int row) const { return row >= 0 && row < GetRowCount(); }

// Points into the row storage; do not keep it across an insert or delete of rows.
XListItemData* CXListCtrl::GetRowData(int row) { return HasData(row) ? &rows_[row].data : nullptr; }

int CXListCtrl::SetRowUserData(int row, int value)
{
    if (!HasData(row))
        return 0;
    rows_[row].data.userValue = value;
    return 1;
}

int CXListCtrl::SetRowInfo(int row, const std::string& info)
{
    if (!HasData(row))
        return 0;
    rows_[row].data.info = std::string(CutToFieldSize(info, kMaxInfo));
    return 1;
}

const PictureRecord* CXListCtrl::GetRecord(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < page_.size() ? &page_[row] : nullptr;
}

int CXListCtrl::GetCheck(int row, int column) const
{
    // -1 means the cell has no check box. Column 0 is allowed even with no columns through max(1,
    // count).
    if (!HasData(row) || column < 0 || column >= std::max(1, GetColumnCount()))
        return -1;
    if (column == 0)
        return rows_[row].data.checkState;
    // Other columns read checks, where a missing or -1 entry means no box: with a checks list of
    // size 3, column 4 gives -1.
    const auto& checks = rows_[row].checks;
    return static_cast<size_t>(column) < checks.size() ? checks[column] : -1;
}

// Changes the display only; nothing is written to the database. A column past the end of checks
// grows the list with -1, so the columns in between get no box.
int CXListCtrl::SetCheck(int row, int column, int state)
{
    if (!HasData(row) || column < 0 || column >= std::max(1, GetColumnCount()))
        return 0;
    if (column == 0) {
        SetRowCheck0(row, state);
    } else {
        auto& checks = rows_[row].checks;
        if (checks.size() <= static_cast<size_t>(column))
            checks.resize(column + 1, -1);
        checks[column] = static_cast<int8_t>(state);
    }
    RedrawCell(row, column);
    if (GetHeaderCheck(column) >= 0)
        SyncHeaderCheck(column);
    return 1;
}

int CXListCtrl::CountChecked(int column) const
{
    // Column 0 comes from the running count; the other columns are counted by a scan.
    if (column == 0)
        return checked0_;
    int n = 0;
    for (int i = 0; i < GetRowCount(); ++i)
        n += GetCheck(i, column) == 1;
    return n;
}

void CXListCtrl::SetRowCheck0(int row, int state)
{
    int& current = rows_[row].data.checkState;
    // Adds the change in the checked state: 1 to 0 subtracts one, 0 to 1 adds one, and an
    // unchanged state adds nothing. The row is not range-checked here, so it must exist.
    checked0_ += (state == 1) - (current == 1);
    current = state;
}

void CXListCtrl::SyncHeaderCheck(int column)
{
    if (column == 0) {  // counted as the checks change: ranges stay linear
        SetHeaderCheck(0, GetRowCount() > 0 && checked0_ == GetRowCount() ? 1 : 0);
        return;
    }
    // The header is checked only when the list has rows and every one is checked; an empty list
    // gives 0.
    bool all = GetRowCount() > 0;
    for (int i = 0; i < GetRowCount() && all; ++i)
        all = GetCheck(i, column) == 1;
    SetHeaderCheck(column, all ? 1 : 0);
}

int CXListCtrl::GetHeaderCheck(int column) const
{
    HDItem item;
    // -1 when the column is out of range or its header shows no image; otherwise the header's
    // image, 0 or 1 for a check column.
    if (column < 0 || column >= GetColumnCount() || !header_->GetItem(column, item))
        return -1;
    return item.image == CXHeaderCtrl::kNoImage ? -1 : item.image;
}

int CXListCtrl::SetHeaderCheck(int column, int state) { return header_->SetItemImage(column, state) ? 1 : 0; }

int CXListCtrl::SetCellText(int row, int column, const QString& text)
{
    if (!HasData(row) || column < 0 || column >= GetColumnCount())
        return 0;
    Row& r = rows_[row];
    // A row made before the current column count may be short, so it is grown before the write.
    if (r.texts.size() < static_cast<size_t>(GetColumnCount()))
        r.texts.resize(GetColumnCount());
    r.texts[column] = text;
    if (column == 1)
        r.captionWidth = -1;
    RedrawCell(row, column);
    return 1;
}

QString CXListCtrl::GetCellText(int row, int column) const
{
    if (!HasData(row) || column < 0 || static_cast<size_t>(column) >= rows_[row].texts.size())
        return {};
    return rows_[row].texts[column];
}

void CXListCtrl::SetRowThumbnail(int row, const CThumbBmp* thumb)
{
    if (!HasData(row))
        return;
    // A new thumbnail drops the row's cached image so the next paint builds it again.
    rows_[row].data.thumb = thumb;
    rows_[row].thumbImage = QImage();
    rows_[row].thumbFrom = nullptr;
    RedrawCell(row, -1);
}

void CXListCtrl::RedrawCell(int row, int column)
{
    if (!HasData(row))
        return;
    // A negative column repaints the whole row or slot.
    if (column < 0) {
        rows_[row].thumbImage = QImage();  // the loader may have filled the thumbnail
        rows_[row].thumbFrom = nullptr;
    }
    // In icon mode the whole slot is repainted whatever column is given.
    QRect r = GetCellRect(row, mode_ == LVS_REPORT && column >= 0 ? column : -1);
    if (mode_ == LVS_REPORT && column == 1)
        r.setRight(viewport()->width());  // the link line runs to the row's end
    // One pixel of margin on each side takes in the cell's border.
    viewport()->update(r.adjusted(-1, -1, 1, 1));
}

QRect CXListCtrl::IconRect(int row) const
{
    const QSize slot = SlotSize();
    const int perLine = ColumnsPerLine();
    const int x = (row % perLine) * slot.width();
    const int y = (row / perLine) * slot.height() - verticalScrollBar()->value();
    // The icon area holds the thumbnail with a 4-pixel border.
    return QRect(x + 2, y + 4, thumbSize_.width() + 8, thumbSize_.height() + 8);
}

QRect CXListCtrl::LabelRect(int row) const
{
    const QRect icon = IconRect(row);
    const int line = QFontMetrics(textFont_).height() + 4;
    // Two text lines, each the text font's height plus 4, start 3 pixels below the icon.
    return QRect(icon.left(), icon.bottom() + 3, icon.width(), 2 * line);
}

QRect CXListCtrl::GetCellRect(int row, int column) const
{
    if (!HasData(row))
        return {};
    // In icon mode column 0 is the check square, one text line high and wide, at the label's top
    // left; any other column gives the whole slot.
    if (mode_ == LVS_ICON) {
        const QRect icon = IconRect(row);
        if (column == 0) {
            const QRect label = LabelRect(row);
            const int h = label.height() / 2;
            return QRect(icon.left(), label.top(), h, h);
        }
        return icon.united(LabelRect(row));
    }
    const int top = row * RowHeight() - verticalScrollBar()->value();
    const int scroll = horizontalScrollBar()->value();
    // The whole row is at least as wide as the viewport, so its background reaches the right edge
    // when the columns are narrower.
    if (column < 0)
        return QRect(-scroll, top, std::max(header_->TotalWidth(), viewport()->width()), RowHeight());
    if (column >= GetColumnCount())
        return {};
    // A column spans from its own left edge to the next one's, shifted by the horizontal scroll.
    return QRect(header_->ColumnLeft(column) - scroll, top, header_->ColumnLeft(column + 1) - header_->ColumnLeft(column),
                 RowHeight());
}

QRect CXListCtrl::LinkRect(int row) const
{
    // The link sits at the bottom left of column 1's cell, with the size measured at insert;
    // outside report mode or with fewer than 2 columns it has no area.
    if (mode_ != LVS_REPORT || GetColumnCount() < 2 || !HasData(row))
        return {};
    const QRect cell = GetCellRect(row, 1);
    const XListItemData& d = rows_[row].data;
    return QRect(cell.left(), cell.bottom() + 1 - d.linkHeight, d.linkWidth, d.linkHeight);
}

QRect CXListCtrl::CheckRect(int row) const
{
    // Both modes use column 0's cell: the small square in icon mode and the whole first cell in
    // report mode.
    if (mode_ == LVS_ICON)
        return GetCellRect(row, 0);
    return GetCellRect(row, 0);
}

int CXListCtrl::HitTestRow(const QPoint& pos) const
{
    if (mode_ == LVS_REPORT) {
        // A point right of the last column hits no row.
        if (pos.x() + horizontalScrollBar()->value() >= header_->TotalWidth())
            return -1;
        const int row = (pos.y() + verticalScrollBar()->value()) / RowHeight();
        // The y test is needed because integer division rounds toward zero: y = -30 with no scroll
        // would give row 0.
        return pos.y() >= 0 && HasData(row) ? row : -1;
    }
    const QSize slot = SlotSize();
    const int col = pos.x() / slot.width();
    // A point past the last full slot of a line, or in the gap around a slot's icon and label,
    // hits nothing.
    if (col >= ColumnsPerLine())
        return -1;
    const int line = (pos.y() + verticalScrollBar()->value()) / slot.height();
    const int row = line * ColumnsPerLine() + col;
    if (!HasData(row))
        return -1;
    return IconRect(row).united(LabelRect(row)).contains(pos) ? row : -1;
}

int CXListCtrl::ColumnAt(int x) const
{
    // Works in content coordinates and returns -1 past the last column.
    const int content = x + horizontalScrollBar()->value();
    for (int c = 0; c < GetColumnCount(); ++c)
        if (content >= header_->ColumnLeft(c) && content < header_->ColumnLeft(c + 1))
            return c;
    return -1;
}

void CXListCtrl::SetSelected(int row)
{
    const int old = selected_;
    // Choosing the row already selected does nothing and sends nothing; a row that does not exist
    // clears the selection.
    if (row == old)
        return;
    selected_ = HasData(row) ? row : -1;
    if (HasData(old))
        RedrawCell(old, -1);
    if (selected_ >= 0) {
        RedrawCell(selected_, -1);
        EnsureVisible(selected_);
    }
    // The parent gets LVN_ITEMCHANGED with the new index (-1 when cleared) only once the control
    // is attached, and the signal is emitted after it.
    if (const HWND self = GetSafeHwnd()) {
        NMXLISTVIEW nm{self, static_cast<UINT_PTR>(GetDlgCtrlID(self)), LVN_ITEMCHANGED, selected_};
        SendMessage(GetParent(self), WM_NOTIFY, nm.idFrom, PtrToLParam(&nm));
    }
    emit currentRowChanged(selected_);
}

int CXListCtrl::SelectRow(int row, bool select)
{
    if (!HasData(row))
        return 0;
    // Deselecting clears the selection only when that row is the selected one.
    if (select)
        SetSelected(row);
    else if (selected_ == row)
        SetSelected(-1);
    return 1;
}

void CXListCtrl::EnsureVisible(int row)
{
    if (!HasData(row))
        return;
    // Scrolls as little as needed: a row above the view is aligned to its top, a row below to its
    // bottom. Report row 10 spans 580 to 638; with a 300-pixel viewport at 200 the value becomes
    // 338.
    const int rowTop = mode_ == LVS_REPORT ? row * RowHeight() : (row / ColumnsPerLine()) * SlotSize().height();
    const int rowH = mode_ == LVS_REPORT ? RowHeight() : SlotSize().height();
    QScrollBar* v = verticalScrollBar();
    if (rowTop < v->value())
        v->setValue(rowTop);
    else if (rowTop + rowH > v->value() + viewport()->height())
        v->setValue(rowTop + rowH - viewport()->height());
}

// --- checks and ratings ---------------------------------------------------------

LRESULT CXListCtrl::SendToParent(UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND self = GetSafeHwnd();
    // Both senders return 0 when their target window is missing.
    return self ? SendMessage(GetParent(self), message, wParam, lParam) : 0;
}

LRESULT CXListCtrl::SendToMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    return mainWindow_ ? SendMessage(mainWindow_, message, wParam, lParam) : 0;
}

bool CXListCtrl::WriteState(int row, uint8_t state)
{
    // The database is written first and the page copy changes only on success, so the copy matches
    // what is stored. A read-only project or a missing database fails without writing. row must
    // index page_.
    PictureRecord& r = page_[row];
    if (theProjectReadOnly || !db_ || !db_->SetState(r.taskId, r.pictureId, state))
        return false;
    r.state = state;  // only the field written: the rest of the copy stays as stored
    return true;
}

bool CXListCtrl::WriteRating(int row, char rating)
{
    PictureRecord& r = page_[row];
    if (theProjectReadOnly || !db_ || !db_->SetRating(r.taskId, r.pictureId, rating))
        return false;
    r.rating = rating;
    return true;
}

void CXListCtrl::CheckClicked(int row, int column, bool shift)
{
    XListItemData& d = rows_[row].data;
    const int state = GetCheck(row, column);
    // Rows without a box or without a record, and any click in a read-only project, are ignored.
    if (state < 0 || static_cast<size_t>(row) >= page_.size() || theProjectReadOnly)
        return;
    const int32_t id = d.pictureId;
    // A shift-click on an unchecked box asks for a check from the check anchor to this picture,
    // one on a checked box an uncheck from the uncheck anchor; without that anchor nothing
    // happens. After a range both anchors are cleared, so the next range needs a plain click
    // first.
    if (shift) {
        // The view checks the range; the cell itself is left to it.
        if (state == 0 && theCheckAnchor != -1)
            SendToParent(WM_CHECK_RANGE, static_cast<WPARAM>(theCheckAnchor), id);
        else if (state == 1 && theUncheckAnchor != -1)
            SendToParent(WM_UNCHECK_RANGE, static_cast<WPARAM>(theUncheckAnchor), id);
        else
            return;
        theCheckAnchor = theUncheckAnchor = -1;
        return;
    }
    // A plain click flips the box. The picture's state is written whichever column was clicked.
    const int now = state == 1 ? 0 : 1;
    if (!WriteState(row, now ? PICSTATE_CHECKED : PICSTATE_NORMAL))
        return;  // nothing changed on disk: the cell stays as it was
    // This picture becomes the anchor on the side just set, and the other side's anchor is
    // dropped.
    if (now) {
        theCheckAnchor = id;
        theUncheckAnchor = -1;
    } else {
        theUncheckAnchor = id;
        theCheckAnchor = -1;
    }
    // checks has room for this column, since GetCheck found a box in it.
    if (column == 0)
        SetRowCheck0(row, now);
    else
        rows_[row].checks[column] = static_cast<int8_t>(now);
    SendToParent(now ? WM_PICTURE_CHECKED : WM_PICTURE_UNCHECKED, 0, 0);
    RedrawCell(row, column);
    if (GetHeaderCheck(column) >= 0)
        SyncHeaderCheck(column);
}

int CXListCtrl::ToggleCheckSelected(bool shift)
{
    const int row = selected_;
    // Disabled rows and rows with no column-0 box do nothing and return 0.
    if (!HasData(row) || !rows_[row].data.enabled || GetCheck(row, 0) < 0)
        return 0;
    CheckClicked(row, 0, shift);
    return 1;
}

int CXListCtrl::RateSelected(char key, bool shift)
{
    const int row = selected_;
    // Only the keys '0' to '5' rate. With shift, a range runs only when an anchor exists and the
    // key matches the one last used: 3 on one picture and then Shift+3 on another sends
    // WM_RATE_RANGE for '3', while Shift+4 does nothing. The range is left to the parent view and
    // is not applied to this row.
    if (!HasData(row) || static_cast<size_t>(row) >= page_.size() || key < '0' || key > '5' || theProjectReadOnly)
        return 0;
    XListItemData& d = rows_[row].data;
    if (shift) {
        if (theRateAnchor == -1 || key != theRateAnchorKey)
            return 0;
        SendToParent(WM_RATE_RANGE, static_cast<WPARAM>(key), d.pictureId);
        theRateAnchor = -1;
        theRateAnchorKey = '6';
        return 1;
    }
    // On a failed write nothing changes and no anchor is set.
    if (!WriteRating(row, key))
        return 0;
    theRateAnchor = d.pictureId;
    theRateAnchorKey = key;
    d.rating = key;
    RedrawCell(row, -1);
    return 1;
}

void CXListCtrl::OnColumnClick(int column)
{
    const int current = GetHeaderCheck(column);
    // Only header items that show a check image act. The header flips first, then each row that
    // has a box in that column and a record follows it.
    if (current < 0 || theProjectReadOnly)
        return;
    const int state = current ? 0 : 1;
    SetHeaderCheck(column, state);
    for (int row = 0; row < GetRowCount(); ++row) {
        if (GetCheck(row, column) < 0 || static_cast<size_t>(row) >= page_.size())
            continue;
        const uint8_t wanted = state ? PICSTATE_CHECKED : PICSTATE_NORMAL;
        // The database is written only where the stored state differs. A failed write leaves that
        // row's box as it was. Rows already in the wanted state update their display without a
        // notice to the parent.
        const bool differs = page_[row].state != wanted;
        if (differs && !WriteState(row, wanted))
            continue;  // the picture keeps its check
        if (column == 0)
            SetRowCheck0(row, state);
        else
            rows_[row].checks[column] = static_cast<int8_t>(state);
        if (differs) {
            SendToParent(state ? WM_PICTURE_CHECKED : WM_PICTURE_UNCHECKED, 0, 0);
            RedrawCell(row, column);
        }
    }
}

bool CXListCtrl::OpenUrl(const std::string& url) { return OpenUrlWithDesktop(url, UrlSchemes::Web); }

QMenu* CXListCtrl::CreatePopupMenu(int id, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // Id 358 builds the search menu; any other id builds the thumbnail menu.
    menu->setTitle(id == 358 ? QStringLiteral("Search") : QStringLiteral("Thumb"));
    QMenu* target = menu;
    auto entries = id == 358 ? std::span<const MenuEntry>(kMenu358) : std::span<const MenuEntry>(kMenu356);
    bool first = true;
    for (const MenuEntry& e : entries) {
        // An id-0 entry with text opens a submenu of the top menu that takes the following
        // entries, until an empty entry returns to the top menu, so submenus are one level deep.
        if (e.id == 0 && e.text[0] == '\0') {
            target = menu;
            continue;
        }
        if (e.id == 0) {
            target = menu->addMenu(QString::fromLatin1(e.text));
            continue;
        }
        QAction* a = target->addAction(QString::fromLatin1(e.text));
        SetActionCommandId(a, e.id);
        // The first action is made bold and becomes the default.
        if (first) {
            QFont bold = a->font();
            bold.setBold(true);
            a->setFont(bold);
            menu->setDefaultAction(a);
            first = false;
        }
    }
    return menu;
}

// --- input ------------------------------------------------------------------------

void CXListCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int row = HitTestRow(pos);
    // A right click selects the row under it without touching checks; on empty space the selection
    // stays as it was.
    if (event->button() == Qt::RightButton) {
        if (row >= 0) {
            setFocus();
            SetSelected(row);
        }
        return;  // the menu follows with the context-menu event
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (row < 0) {
        SetSelected(-1);
        return;
    }
    XListItemData& d = rows_[row].data;
    // A disabled row takes no left click at all, not even selection.
    if (!d.enabled)
        return;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // A click on the link opens it and leaves the selection unchanged.
    if (!d.link.empty() && LinkRect(row).contains(pos)) {
        OpenUrl(d.link);
        return;
    }
    int column = -1;
    // In report mode any point of a cell whose column has a box counts; in icon mode only the
    // check square does.
    if (mode_ == LVS_REPORT)
        column = ColumnAt(pos.x());
    else if (GetCellRect(row, 0).contains(pos))
        column = 0;
    if (column >= 0 && GetCheck(row, column) >= 0) {
        if (shift) {
            const int state = GetCheck(row, column);
            const bool anchored = state == 0 ? theCheckAnchor != -1 : theUncheckAnchor != -1;
            if (!anchored)
                return;  // no default processing at all, not even selection
        }
        CheckClicked(row, column, shift);
    }
    setFocus();
    SetSelected(row);
}

void CXListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The main window gets the full-screen request, and the second click then also gets the press
    // handling, so it acts on a link or box under it and selects again.
    if (event->button() == Qt::LeftButton && HitTestRow(event->position().toPoint()) >= 0)
        SendToMain(WM_OPEN_FULLSCREEN, 0, 0);
    mousePressEvent(event);
}

void CXListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int row = HitTestRow(pos);
    // The hand cursor shows only over the link of an enabled row.
    const bool onLink = row >= 0 && rows_[row].data.enabled && !rows_[row].data.link.empty() &&
                        LinkRect(row).contains(pos);
    viewport()->setCursor(onLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CXListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    // A menu from menuProvider_ is reused and only gets its first action made the default. Without
    // one, a new menu is built, deleted when it closes, and its commands are routed to the main
    // window.
    if (QMenu* shared = menuProvider_ ? menuProvider_(menuId_) : nullptr) {
        shared->setDefaultAction(shared->actions().value(0));
        shared->popup(event->globalPos());
        return;
    }
    QMenu* menu = CreatePopupMenu(menuId_, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    RouteMenuToWindow(menu, mainWindow_);
    menu->popup(event->globalPos());
}

int CXListCtrl::DigitKey(const QKeyEvent* event)
{
    // Returns the rating digit 0 to 5 of a key press, or -1. With Shift, scan code 12 gives 3 and
    // code 19 gives 0, while code 15 would be 6 and gives -1.
    if (event->modifiers() & Qt::KeypadModifier)
        return -1;  // the main keyboard's digits only
    if (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_5)
        return event->key() - Qt::Key_0;
    // With Shift the layout gives the symbol: take the digit row's key.
    // X keycodes 10..19 are the keys 1..9, 0 (evdev, under X11 and Wayland).
    const quint32 code = event->nativeScanCode();
    if ((event->modifiers() & Qt::ShiftModifier) && code >= 10 && code <= 19) {
        const int digit = code == 19 ? 0 : static_cast<int>(code) - 9;
        return digit <= 5 ? digit : -1;
    }
    return -1;
}

void CXListCtrl::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const int key = event->key();
    const int digit = DigitKey(event);
    // Enter, Space, digits and Ctrl with a paging key belong to this list, and their auto-repeats
    // are dropped, so holding one of them acts only once.
    const bool ours = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || digit >= 0 ||
                      (ctrl && (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home ||
                                key == Qt::Key_End));
    if (ours && event->isAutoRepeat())
        return;  // only the first press counts
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter goes to the main window, and only while a row is selected.
        if (selected_ >= 0)
            SendToMain(WM_OPEN_FULLSCREEN, 0, 0);
    } else if (key == Qt::Key_Space) {
        ToggleCheckSelected(shift);
    } else if (digit >= 0) {
        RateSelected(static_cast<char>('0' + digit), shift);
    } else if (ctrl && key == Qt::Key_PageUp) {
        SendToParent(WM_COMMAND, MAKEWPARAM(IDC_PAGE_PREV, 0), 0);
    } else if (ctrl && key == Qt::Key_PageDown) {
        SendToParent(WM_COMMAND, MAKEWPARAM(IDC_PAGE_NEXT, 0), 0);
    } else if (ctrl && key == Qt::Key_Home) {
        SendToParent(WM_COMMAND, MAKEWPARAM(IDC_PAGE_FIRST, 0), 0);
    } else if (ctrl && key == Qt::Key_End) {
        SendToParent(WM_COMMAND, MAKEWPARAM(IDC_PAGE_LAST, 0), 0);
    } else if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right ||
               key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End) {
        MoveSelection(key);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void CXListCtrl::MoveSelection(int key)
{
    // Report mode moves one row per line and ignores Left and Right; icon mode moves by slots. A
    // page is the number of whole lines that fit times the slots per line, so a 300-pixel report
    // viewport pages by 5 rows.
    if (GetRowCount() == 0)
        return;
    const int perLine = mode_ == LVS_REPORT ? 1 : ColumnsPerLine();
    const int lineH = mode_ == LVS_REPORT ? RowHeight() : SlotSize().height();
    const int pageRows = std::max(1, viewport()->height() / lineH) * perLine;
    // With no selection the move starts from row 0, and the result is clamped to the list.
    int row = selected_ < 0 ? 0 : selected_;
    switch (key) {
    case Qt::Key_Up: row -= perLine; break;
    case Qt::Key_Down: row += perLine; break;
    case Qt::Key_Left: row -= mode_ == LVS_REPORT ? 0 : 1; break;
    case Qt::Key_Right: row += mode_ == LVS_REPORT ? 0 : 1; break;
    case Qt::Key_PageUp: row -= pageRows; break;
    case Qt::Key_PageDown: row += pageRows; break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = GetRowCount() - 1; break;
    default: break;
    }
    SetSelected(std::clamp(row, 0, GetRowCount() - 1));
}

void CXListCtrl::keyReleaseEvent(QKeyEvent* event)
{
    // Delete acts on release, not press, and goes to the main window as the delete command.
    if (event->key() == Qt::Key_Delete && !event->isAutoRepeat()) {
        SendToMain(WM_COMMAND, MAKEWPARAM(ID_PICTURE_DELETE, 0), 0);
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

void CXListCtrl::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The selected row repaints whenever focus comes or goes.
    if (selected_ >= 0)
        RedrawCell(selected_, -1);
}

void CXListCtrl::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (selected_ >= 0)
        RedrawCell(selected_, -1);
}

bool CXListCtrl::viewportEvent(QEvent* event)
{
    // The tooltip shows the info text of the row under the pointer and is tied to that row's area,
    // so Qt hides it when the pointer leaves the area. A row without info hides any tooltip, and
    // the event is always consumed.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = HitTestRow(help->pos());
        if (row >= 0 && !rows_[row].data.info.empty())
            QToolTip::showText(help->globalPos(), Show(rows_[row].data.info), viewport(),
                               mode_ == LVS_REPORT ? GetCellRect(row, -1) : IconRect(row).united(LabelRect(row)));
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace kv
