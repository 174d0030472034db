#include "shell/qt/QueueView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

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
#include "shell/qt/QueueRowDelegate.h"

namespace kv {

namespace {
constexpr int32_t kSelected = 2;  // the list's selected-state bit, as the links keep it
}

CQueueView::CQueueView(QWidget* parent) : CQueueView(theLinkBase, parent) {}

CQueueView::CQueueView(CLinkBase& base, QWidget* parent) : QTableView(parent), m_base(base) { Init(); }

void CQueueView::Init()
{
    setObjectName(QStringLiteral("CQueueView"));
    m_model = new QueueModel(m_base, this);
    setModel(m_model);
    setItemDelegate(new QueueRowDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->resizeSection(0, kUrlWidth);
    horizontalHeader()->resizeSection(1, kNoteWidth);
    m_hWnd = RegisterWidget(this, this);
}

CQueueView::~CQueueView()
{
    UnregisterWidget(this);
    if (m_bAttached)
        m_base.SetQueueView(nullptr, nullptr);
}

void CQueueView::AttachToLinkBase()
{
    m_base.SetQueueView(this, m_hWnd);
    m_bAttached = true;
    RefreshItemCount();
}

void CQueueView::ResetItemCount() { m_model->SetCount(0); }

void CQueueView::RefreshItemCount()
{
    // A change at the head moves every row: the rows shown are read again.
    m_model->SetCount(m_base.QueuedCount());
    viewport()->update();
}

void CQueueView::GrowItemCount() { m_model->SetCount(m_base.QueuedCount()); }

int32_t CQueueView::GetItemCount() const { return m_model->Count(); }

LRESULT CQueueView::WndProc(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND)
        return 0;
    switch (LOWORD(wParam)) {
    case ID_QUEUE_PUSH_FRONT:
    case ID_QUEUE_POP_FRONT:
        RefreshItemCount();
        break;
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
        clipboard->setText(QString::fromStdString(DisplayUtf8(url)));
}

void CQueueView::OnRemoveSelected()
{
    {
        // Workers that add or take links wait until the removal ends.
        std::lock_guard lock(m_base.QueueLock());
        setUpdatesEnabled(false);
        m_model->SetRemoving(true);
        m_base.RemoveSelectedLinks();
        m_model->SetRemoving(false);
        m_model->SetCount(m_base.QueuedCount());
        setUpdatesEnabled(true);
    }
    m_nAnchor = -1;
    viewport()->update();
}

void CQueueView::OnProperties()
{
    const int32_t row = m_base.FirstSelectedPosition();
    if (row >= 0)
        ShowLinkDetails(row);
}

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
    selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
    viewport()->update();
}

void CQueueView::MoveCurrent(int32_t row, Qt::KeyboardModifiers modifiers)
{
    const int32_t count = m_model->Count();
    if (count <= 0)
        return;
    row = std::clamp(row, 0, count - 1);
    if (modifiers & Qt::ControlModifier) {
        selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
        viewport()->update();
    } else {
        ClickRow(row, modifiers & Qt::ShiftModifier);
    }
    scrollTo(m_model->index(row, 0));
}

void CQueueView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const int32_t row = rowAt(event->position().toPoint().y());
    const bool onRow = row >= 0 && row < m_model->Count();
    if (event->button() == Qt::LeftButton) {
        if (onRow) {
            ClickRow(row, event->modifiers());
        } else if (!(event->modifiers() & Qt::ControlModifier)) {
            m_base.ClearSelection();  // a click on empty space
            viewport()->update();
        }
    } else if (event->button() == Qt::RightButton && onRow) {
        // A right click on a row outside the selection selects that row.
        if (m_base.GetLinkAt(row).selected == 0)
            ClickRow(row, Qt::NoModifier);
    }
    event->accept();
}

void CQueueView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int32_t row = rowAt(event->position().toPoint().y());
    if (event->button() == Qt::LeftButton && row >= 0 && row < m_model->Count())
        ShowLinkDetails(row);
    event->accept();
}

void CQueueView::keyPressEvent(QKeyEvent* event)
{
    const int32_t current = currentIndex().isValid() ? currentIndex().row() : -1;
    const int32_t page = std::max(1, viewport()->height() / std::max(1, rowHeight(0)) - 1);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    switch (event->key()) {
    case Qt::Key_Delete:
        // The first press only: a held key repeats without removing again.
        if (!event->isAutoRepeat())
            OnRemoveSelected();
        break;
    case Qt::Key_Up:
        MoveCurrent(current - 1, modifiers);
        break;
    case Qt::Key_Down:
        MoveCurrent(current + 1, modifiers);
        break;
    case Qt::Key_PageUp:
        MoveCurrent(current - page, modifiers);
        break;
    case Qt::Key_PageDown:
        MoveCurrent(current + page, modifiers);
        break;
    case Qt::Key_Home:
        MoveCurrent(0, modifiers);
        break;
    case Qt::Key_End:
        MoveCurrent(m_model->Count() - 1, modifiers);
        break;
    case Qt::Key_Space:
        if (current >= 0 && (modifiers & Qt::ControlModifier))
            ClickRow(current, Qt::ControlModifier);
        break;
    default:
        QTableView::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CQueueView::contextMenuEvent(QContextMenuEvent* event)
{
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
