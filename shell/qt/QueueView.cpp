/*
 * Paints the link base's queue as a two-column list of URL and note on a scroll area, reading only
 * the rows in view from the link base each time it paints. The row count lives in the QueueModel
 * and moves only through SetCount, called on refresh, growth at the tail and removal; the header
 * is a separate QHeaderView laid over the top margin and scrolled horizontally with the content.
 * The selection is kept in the links, so clicks and keys write it to the link base and painting
 * reads it back. WndProc takes the queue's push and pop commands and the context menu's commands,
 * which arrive through the handle registered at construction.
 */
#include "shell/qt/QueueView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <mutex>

#include "engine/LinkBase.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/CommandActions.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/text/Text.h"
#include "res/CommandIds.h"
#include "shell/qt/DlgLinkInfo.h"
#include "shell/qt/QueueModel.h"

namespace kv {

namespace {
// Passing this to SetSelection marks rows selected; 0 clears them.
constexpr int32_t kSelected = 2;  // the list's selected-state bit, as the links keep it
// Pixels kept free at each side of a cell's text.
constexpr int kTextMargin = 4;

QString Shown(const std::string& text) { return QString::fromStdString(DisplayUtf8(text)); }
}

// Without a link base given, the view shows the process's theLinkBase.
CQueueView::CQueueView(QWidget* parent) : CQueueView(theLinkBase, parent) {}

CQueueView::CQueueView(CLinkBase& base, QWidget* parent) : QAbstractScrollArea(parent), m_base(base) { Init(); }

// The header gets the model before its sections are sized, and the viewport margins are set before
// the scroll ranges, since the ranges depend on the viewport's size.
void CQueueView::Init()
{
    setObjectName(QStringLiteral("CQueueView"));
    setFocusPolicy(Qt::StrongFocus);
    m_model = new QueueModel(m_base, this);
    m_header = new QHeaderView(Qt::Horizontal, this);
    m_header->setModel(m_model);
    m_header->setSectionsClickable(false);
    m_header->setHighlightSections(false);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_header->setStretchLastSection(false);
    m_header->resizeSection(0, kUrlWidth);
    m_header->resizeSection(1, kNoteWidth);
    // A column width change alters the total width, so the horizontal range and the painted cells
    // are renewed.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        UpdateScrollBars();
        viewport()->update();
    });
    // Rows are the font's height plus 4 pixels: a 16-pixel font gives 20-pixel rows.
    m_nRowHeight = fontMetrics().height() + 4;
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The vertical scroll value counts rows, not pixels: it is the index of the top row shown.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    UpdateHeaderGeometry();
    UpdateScrollBars();
    // This handle is given to the link base on attach and to the context menu, whose commands come
    // back to WndProc.
    m_hWnd = RegisterWidget(this, this);
}

// Detaches only a view that attached itself.
CQueueView::~CQueueView()
{
    UnregisterWidget(this);
    if (m_bAttached)
        m_base.SetQueueView(nullptr, nullptr);
}

// The count is read after attaching, so no change after this point is missed.
void CQueueView::AttachToLinkBase()
{
    m_base.SetQueueView(this, m_hWnd);
    m_bAttached = true;
    RefreshItemCount();
}

QAbstractItemModel* CQueueView::model() const { return m_model; }

// --- the row count ------------------------------------------------------------

void CQueueView::SetCount(int32_t count)
{
    // The model turns a negative count into 0; the current row is pulled back to the last row,
    // e.g. current 9 with 5 rows becomes 4, and becomes -1 when the queue is empty.
    m_model->SetCount(count);
    if (m_nCurrent >= m_model->Count())
        m_nCurrent = m_model->Count() - 1;
    UpdateScrollBars();
}

void CQueueView::ResetItemCount()
{
    SetCount(0);
    viewport()->update();
}

void CQueueView::RefreshItemCount()
{
    // A change at the head moves every row: the rows shown are read again.
    SetCount(m_base.QueuedCount());
    viewport()->update();
}

// Only the area from the old last row down is repainted: with 10 rows before, the top row at 6 and
// 20-pixel rows, painting starts at y 80.
void CQueueView::GrowItemCount()
{
    // Rows already shown do not change: only new rows at the tail are painted.
    const int32_t before = m_model->Count();
    SetCount(m_base.QueuedCount());
    const int top = RowViewportPosition(before);
    if (top < viewport()->height())
        viewport()->update(0, top, viewport()->width(), viewport()->height() - top);
}

int32_t CQueueView::GetItemCount() const { return m_model->Count(); }

// --- geometry -------------------------------------------------------------------

int CQueueView::VisibleRows() const { return std::max(1, viewport()->height() / m_nRowHeight); }

// With the top row at 10 and 20-pixel rows, y 45 is row 12; a y below the last row gives -1. The
// sum is done in 64 bits so a large scroll value cannot overflow.
int32_t CQueueView::RowAt(int y) const
{
    if (y < 0)
        return -1;
    const int64_t row = static_cast<int64_t>(verticalScrollBar()->value()) + y / m_nRowHeight;
    return row < m_model->Count() ? static_cast<int32_t>(row) : -1;
}

// The clamp keeps far-off rows inside int range; callers only compare the result with the
// viewport.
int CQueueView::RowViewportPosition(int32_t row) const
{
    const int64_t y = (static_cast<int64_t>(row) - verticalScrollBar()->value()) * m_nRowHeight;
    return static_cast<int>(std::clamp<int64_t>(y, -1'000'000, 1'000'000));
}

// Scrolls as little as needed: with 10 rows visible and the top at 0, row 12 sets the top to 3; a
// row already visible does not scroll.
void CQueueView::ScrollTo(int32_t row)
{
    QScrollBar* bar = verticalScrollBar();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + VisibleRows())
        bar->setValue(row - VisibleRows() + 1);
}

// The vertical range ends where the last page is full: 25 rows with 10 visible give 0 to 15.
// Horizontally, pixels beyond the viewport's width can be scrolled.
void CQueueView::UpdateScrollBars()
{
    const int visible = VisibleRows();
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setRange(0, std::max(0, m_model->Count() - visible));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, m_header->length() - viewport()->width()));
}

// The top margin leaves room for the header, which is then placed in that margin just above the
// viewport.
void CQueueView::UpdateHeaderGeometry()
{
    const int height = m_header->sizeHint().height();
    setViewportMargins(0, height, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - height, area.width(), height);
}

void CQueueView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateHeaderGeometry();
    UpdateScrollBars();
}

// The deltas are ignored: the header follows the horizontal value and the whole viewport is
// repainted from the current values.
void CQueueView::scrollContentsBy(int, int)
{
    m_header->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

// Only rows crossing the clip are painted: with the top at 10, 20-pixel rows and a clip from y 25
// to 70, rows 11 to 13, and none past the count.
void CQueueView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect clip = event->rect();
    const int32_t top = verticalScrollBar()->value();
    const int32_t first = top + std::max(0, clip.top()) / m_nRowHeight;
    const int32_t last = std::min<int64_t>(m_model->Count() - 1, top + clip.bottom() / m_nRowHeight);
    const QColor grid = palette().color(QPalette::Mid);
    const int width = m_header->length() - m_header->offset();

    // Rows past the end of the queue (the count lags behind the workers)
    // show nothing.
    const std::vector<LinkItem> links =
        m_model->IsRemoving() || last < first ? std::vector<LinkItem>() : m_base.GetLinksAt(first, last - first + 1);
    for (size_t i = 0; i < links.size(); ++i) {
        const LinkItem& link = links[i];
        const auto row = static_cast<int32_t>(first + static_cast<int32_t>(i));
        const int y = (row - top) * m_nRowHeight;
        const bool selected = link.selected != 0;
        // The highlight spans every column, shifted left by the header's horizontal offset.
        if (selected)
            painter.fillRect(QRect(-m_header->offset(), y, m_header->length(), m_nRowHeight),
                             palette().brush(QPalette::Active, QPalette::Highlight));
        painter.setPen(palette().color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text));
        for (int column = 0; column < 2; ++column) {
            // The section position already includes the header's offset, so the text scrolls with
            // the header.
            const int x = m_header->sectionViewportPosition(column);
            const int cellWidth = m_header->sectionSize(column);
            const QRect text(x + kTextMargin, y, cellWidth - 2 * kTextMargin, m_nRowHeight);
            const QString shown = Shown(column == 0 ? link.url : link.title);
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             painter.fontMetrics().elidedText(shown, Qt::ElideRight, text.width()));
        }
        // The dotted current-row frame shows only while the view has focus.
        if (row == m_nCurrent && hasFocus()) {
            QPen focus(palette().color(selected ? QPalette::HighlightedText : QPalette::Text), 1, Qt::DotLine);
            painter.setPen(focus);
            painter.drawRect(QRect(-m_header->offset(), y, m_header->length() - 1, m_nRowHeight - 1));
        }
    }
    // Grid lines under every row and at the right of every column.
    painter.setPen(grid);
    // Vertical lines stop at the last counted row or at the viewport's bottom, whichever is
    // higher.
    const int bottom = std::min(viewport()->height(), static_cast<int>((m_model->Count() - top) * m_nRowHeight));
    // Row lines follow the counted rows in the clip, not the number of links read.
    for (int32_t row = first; row <= last; ++row) {
        const int y = (row - top + 1) * m_nRowHeight - 1;
        painter.drawLine(-m_header->offset(), y, width, y);
    }
    for (int column = 0; column < 2; ++column) {
        const int x = m_header->sectionViewportPosition(column) + m_header->sectionSize(column) - 1;
        painter.drawLine(x, 0, x, bottom - 1);
    }
}

bool CQueueView::viewportEvent(QEvent* event)
{
    // Reads the text through the model, which gives nothing during a removal or past the queue's
    // end; then the tip is hidden.
    if (event->type() == QEvent::ToolTip) {
        // A label tip: the whole text of the cell under the pointer.
        auto* help = static_cast<QHelpEvent*>(event);
        const int32_t row = RowAt(help->pos().y());
        const int column = m_header->logicalIndexAt(help->pos().x());
        const QString text = row >= 0 && column >= 0 ? m_model->index(row, column).data().toString() : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        // Handled here either way, so the base class shows no tip of its own.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// --- commands -------------------------------------------------------------------

LRESULT CQueueView::WndProc(UINT message, WPARAM wParam, LPARAM)
{
    // Only commands are handled; the low word of wParam is the command id.
    if (message != WM_COMMAND)
        return 0;
    switch (LOWORD(wParam)) {
    // A change at the head moves every position, so the count is reread and the whole view
    // repainted.
    case ID_QUEUE_PUSH_FRONT:
    case ID_QUEUE_POP_FRONT:
        RefreshItemCount();
        break;
    // Links added at the tail leave shown rows in place, so only the new area is painted.
    case ID_QUEUE_PUSH_BACK:
        GrowItemCount();
        break;
    case ID_QUEUE_COPY_URL:
        OnCopyUrl();
        break;
    case ID_QUEUE_REMOVE_SELECTED:
        OnRemoveSelected();
        break;
    case ID_QUEUE_PROPERTIES:
        OnProperties();
        break;
    default:
        break;
    }
    return 0;
}

// The clipboard is cleared first, so with no selection or an empty URL it is left empty; only the
// first selected link is copied.
void CQueueView::OnCopyUrl()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->clear();
    const int32_t row = m_base.FirstSelectedPosition();
    if (row < 0)
        return;
    const std::string url = m_base.GetLinkUrlAt(row);
    if (!url.empty())
        clipboard->setText(Shown(url));
}

// The queue lock is held from the start of the removal until the new count is set, so no worker
// changes the queue in between; while removing, the model shows nothing.
void CQueueView::OnRemoveSelected()
{
    {
        // Workers that add or take links wait until the removal ends.
        std::lock_guard lock(m_base.QueueLock());
        m_model->SetRemoving(true);
        m_base.RemoveSelectedLinks();
        m_model->SetRemoving(false);
        SetCount(m_base.QueuedCount());
    }
    // Positions have moved, so no anchor is kept for a later Shift range.
    m_nAnchor = -1;
    viewport()->update();
}

void CQueueView::OnProperties()
{
    const int32_t row = m_base.FirstSelectedPosition();
    if (row >= 0)
        ShowLinkDetails(row);
}

// A row past the queue's end (taskId -2) opens nothing; the dialog is shown modally with no
// parent.
void CQueueView::ShowLinkDetails(int32_t row)
{
    const LinkItem link = m_base.GetLinkAt(row);
    if (link.taskId == -2)
        return;
    CDlgLinkInfo dialog(nullptr);
    dialog.m_strNote = link.title;
    dialog.m_strUrl = link.url;
    dialog.m_strReferrer = link.referrer;
    dialog.m_strPostData = link.postData;
    dialog.DoModal();
}

// --- mouse and keys ---------------------------------------------------------------

void CQueueView::ClickRow(int32_t row, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier) {
        const LinkItem link = m_base.GetLinkAt(row);
        if (link.taskId != -2)
            m_base.SetSelection(row, row, link.selected ? 0 : kSelected);
        m_nAnchor = row;
    } else if ((modifiers & Qt::ShiftModifier) && m_nAnchor >= 0) {
        m_base.ClearSelection();
        m_base.SetSelection(std::min(m_nAnchor, row), std::max(m_nAnchor, row), kSelected);
    } else {
        m_base.ClearSelection();
        m_base.SetSelection(row, row, kSelected);
        m_nAnchor = row;
    }
    m_nCurrent = row;
    viewport()->update();
}

// The target is clamped, so Down on the last row stays there; with an empty queue nothing moves.
void CQueueView::MoveCurrent(int32_t row, Qt::KeyboardModifiers modifiers)
{
    const int32_t count = m_model->Count();
    if (count <= 0)
        return;
    row = std::clamp(row, 0, count - 1);
    // Ctrl moves only the current row, leaving the selection as it is.
    if (modifiers & Qt::ControlModifier) {
        m_nCurrent = row;
        viewport()->update();
    } else {
        // Only Shift is passed on: Shift extends from the anchor, otherwise the row becomes the
        // only selection.
        ClickRow(row, modifiers & Qt::ShiftModifier);
    }
    ScrollTo(row);
}

// Focus is taken first, so the focus frame shows on the row clicked.
void CQueueView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const int32_t row = RowAt(event->position().toPoint().y());
    if (event->button() == Qt::LeftButton) {
        if (row >= 0) {
            ClickRow(row, event->modifiers());
        } else if (!(event->modifiers() & Qt::ControlModifier)) {
            m_base.ClearSelection();  // a click on empty space
            viewport()->update();
        }
    } else if (event->button() == Qt::RightButton && row >= 0) {
        // A right click on a row outside the selection selects that row.
        if (m_base.GetLinkAt(row).selected == 0)
            ClickRow(row, Qt::NoModifier);
    }
    event->accept();
}

void CQueueView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int32_t row = RowAt(event->position().toPoint().y());
    if (event->button() == Qt::LeftButton && row >= 0)
        ShowLinkDetails(row);
    event->accept();
}

void CQueueView::keyPressEvent(QKeyEvent* event)
{
    // A page moves one row less than fit in view, so one row stays visible: 10 visible rows move
    // 9.
    const int32_t page = std::max(1, VisibleRows() - 1);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    switch (event->key()) {
    case Qt::Key_Delete:
        // The first press only: a held key repeats without removing again.
        if (!event->isAutoRepeat())
            OnRemoveSelected();
        break;
    case Qt::Key_Up:
        MoveCurrent(m_nCurrent - 1, modifiers);
        break;
    case Qt::Key_Down:
        MoveCurrent(m_nCurrent + 1, modifiers);
        break;
    case Qt::Key_PageUp:
        MoveCurrent(m_nCurrent - page, modifiers);
        break;
    case Qt::Key_PageDown:
        MoveCurrent(m_nCurrent + page, modifiers);
        break;
    case Qt::Key_Home:
        MoveCurrent(0, modifiers);
        break;
    case Qt::Key_End:
        MoveCurrent(m_model->Count() - 1, modifiers);
        break;
    case Qt::Key_Space:
        // Ctrl+Space toggles the current row's selection, as a Ctrl click would.
        if (m_nCurrent >= 0 && (modifiers & Qt::ControlModifier))
            ClickRow(m_nCurrent, Qt::ControlModifier);
        break;
    default:
        // Other keys go to the base class and are not accepted here.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CQueueView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu's commands are sent to this view's handle and handled by WndProc; exec blocks until
    // the menu closes.
    QMenu menu(this);
    menu.setObjectName(QString::number(kLinkMenu));
    menu.setTitle(QStringLiteral("_Link"));
    QAction* copy = menu.addAction(QStringLiteral("Copy URL to clipboard"));
    SetActionCommandId(copy, ID_QUEUE_COPY_URL);
    menu.addSeparator();
    SetActionCommandId(menu.addAction(QStringLiteral("&Remove selected URLs")), ID_QUEUE_REMOVE_SELECTED);
    menu.addSeparator();
    SetActionCommandId(menu.addAction(QStringLiteral("Properties")), ID_QUEUE_PROPERTIES);
    menu.setDefaultAction(copy);  // shown bold
    SendCommandsOnTrigger(&menu, m_hWnd);
    menu.exec(event->globalPos());
}

} // namespace kv
