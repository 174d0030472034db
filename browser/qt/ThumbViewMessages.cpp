// The Pictures view's window messages: sorting, the task switch, going to
// a picture, next, previous and random, and new pictures of a run.
#include <QApplication>
#include <QLineEdit>

#include <iterator>

#include "browser/qt/ThumbView.h"
#include "browser/qt/XHeaderCtrl.h"
#include "browser/qt/XListCtrl.h"
#include "core/AppOptions.h"
#include "core/PictureDatabase.h"
#include "core/PictureList.h"
#include "platform/messages/MessageClock.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/random/CrtRandom.h"

namespace kv {

LRESULT CThumbView::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: {
        const int id = static_cast<int>(LOWORD(wParam));
        switch (id) {
        case IDC_PAGE_FIRST:
        case IDC_PAGE_PREV:
        case IDC_PAGE_NEXT:
        case IDC_PAGE_LAST: OnPageButton(id); return 1;
        case IDOK:
            if (lParam == 0) {  // Enter in the form: the page edit's number
                OnPageEdit();
                return 1;
            }
            return 0;
        default: return OnCommand(*this, wParam, lParam) ? 1 : 0;
        }
    }
    case WM_NOTIFY:
        if (const auto* nm = LParamToPtr<const NMXLISTVIEW>(lParam); nm && nm->code == CXListCtrl::LVN_ITEMCHANGED)
            OnItemChanged(nm->iItem);
        return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_GET_THUMB_WIDTH: return m_nCellWidth - 10;
    case WM_GET_THUMB_HEIGHT: return m_nCellHeight - 10;
    case WM_SORT_CHANGED: return OnSortChanged(static_cast<int>(wParam), static_cast<int>(lParam));
    case WM_SHOW_TASK: return ShowTask(static_cast<int>(wParam), static_cast<int32_t>(lParam));
    case WM_SYNC_CURRENT_PICTURE: return SyncCurrentPicture();
    case WM_GOTO_PICTURE: return OnGotoPicture(static_cast<int32_t>(lParam));
    case WM_SHOW_RANDOM_PICTURE: return ShowRandomPicture();
    case WM_SHOW_NEXT_PICTURE: return OnNextPicture(lParam);
    case WM_SHOW_PREV_PICTURE: return OnPreviousPicture(lParam);
    case WM_PICTURE_DOWNLOADED: {
        if (!m_takePictures)
            return 0;
        // A batch soon after the last one waits for the rest of the pause;
        // the run posts nothing more meanwhile, so the timer takes them all.
        const int64_t wait = m_nLastBatchTick + kPictureBatchMs - MessageClockNow();
        if (wait > 0) {
            if (!m_bBatchTimer)
                m_bBatchTimer = SetTimer(WidgetHandle(this), kBatchTimerId, unsigned(wait)) != 0;
            if (m_bBatchTimer)
                return 1;
        }
        return TakeStoredPictures();
    }
    case WM_TIMER:
        if (wParam != kBatchTimerId)
            return 0;
        KillTimer(WidgetHandle(this), kBatchTimerId);
        m_bBatchTimer = false;
        TakeStoredPictures();
        return 0;
    case WM_CHECK_RANGE:
        CheckRange(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam), 1);
        return 1;
    case WM_UNCHECK_RANGE:
        CheckRange(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam), 0);
        return 1;
    case WM_RATE_RANGE: return OnRateRange(static_cast<char>(wParam), static_cast<int32_t>(lParam));
    case WM_PICTURE_CHECKED: return OnPictureChecked();
    case WM_PICTURE_UNCHECKED: return OnPictureUnchecked();
    case WM_DELETE_TASK_PICTURES: return OnDeleteTaskPictures(static_cast<int>(wParam));
    default: return 0;
    }
}

// --- sorting ------------------------------------------------------------------------

void CThumbView::OnSortCommand(int kind)
{
    // The same kind again turns the order round; a new kind starts ascending.
    // The view's sort kind changes only when the posted notice arrives.
    m_bAscending = kind != m_nSortKind ? 1 : (m_bAscending ? 0 : 1);
    m_pList->GetHeaderCtrl()->SetSortArrow(kind, m_bAscending != 0);
}

int CThumbView::OnSortChanged(int ascending, int kind)
{
    CPictureList& list = GetPictureList();
    int32_t keep = -1;
    {
        if (!m_bQuiet)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        list.Sort(kind, ascending != 0);
        if (const PictureRecord* r = m_pList->GetRecord(m_pList->GetSelectedRow())) {
            keep = r->pictureId;
            m_nCurrentPage = list.FindPageOf(m_nTaskId, m_nPageSize, keep);
        }
        if (m_nCurrentPage < 1)
            m_nCurrentPage = 1;
        if (!m_bQuiet)
            QApplication::restoreOverrideCursor();
    }
    ShowPage(PAGE_N, m_nCurrentPage);
    if (keep >= 0)
        SelectRow(FindRowOf(keep));
    WritePageBar();
    m_nSortKind = kind;
    return 1;
}

// --- the task and the current picture -----------------------------------------------

int CThumbView::ShowTask(int force, int32_t taskId)
{
    if (taskId == m_nTaskId && force != 1)
        return 1;
    // New pictures arrive as posted copies, so nothing here waits for a run.
    m_strCurrentPath.clear();
    m_nCurrentId = -1;
    SendPictureSelected(nullptr);
    m_nTaskId = taskId;
    m_nCurrentPage = 0;
    ShowPage(PAGE_NEXT);
    WritePageBar();
    return 1;
}

int CThumbView::SyncCurrentPicture()
{
    if (m_nTaskId < 0)
        return 0;
    if (thePictureListsChanged.load()) {
        const int page = GetPictureList().FindPageOf(m_nTaskId, m_nPageSize, m_nCurrentId);
        if (page < 1) {
            SendPictureSelected(nullptr);
            ShowPage(PAGE_N, 1);
            SelectRow(0);
            WritePageBar();
            thePictureListsChanged = false;
            return 0;
        }
        m_nCurrentPage = page;
        ShowPage(PAGE_N, page);
        SelectRow(FindRowOf(m_nCurrentId));
        WritePageBar();
        thePictureListsChanged = false;
        return 1;
    }
    if (m_pList->GetRowCount() > 0) {
        const int row = FindRowOf(m_nCurrentId);
        if (row < 0)
            return 1;
        m_bFilling = 1;  // the notice below is this function's own
        SelectRow(row);
        m_bFilling = 0;
        MakeRowCurrent(row, *m_pList->GetRecord(row));
    }
    return 1;
}

int CThumbView::OnGotoPicture(int32_t pictureId)
{
    if (pictureId < 0)
        return 0;
    int page = GetPictureList().FindPageOf(m_nTaskId, m_nPageSize, pictureId);
    if (page < 1)
        page = 1;
    m_nCurrentPage = page;
    ShowPage(PAGE_N, page);
    SelectRow(FindRowOf(pictureId));
    WritePageBar();
    return 1;
}

// --- next, previous, random ---------------------------------------------------------

int CThumbView::ShowRandomPicture()
{
    if (m_nPictureCount <= 0)
        return 0;
    // The Windows C library's 15-bit generator: 0 <= n < picture count.
    const int64_t r = CrtRand();
    const int64_t n = r * m_nPictureCount / (CRT_RAND_MAX + 1);
    int64_t seen = 0;
    int32_t id = -1;
    const int32_t task = m_nTaskId;
    GetPictureList().ForEach([&](const PictureRecord& rec) {
        if (id >= 0 || (task != 0 && rec.taskId != task) || rec.IsDeleted())
            return;
        if (seen++ == n)
            id = rec.pictureId;
    });
    if (id < 0)
        return 0;
    m_bQuiet = 1;
    OnGotoPicture(id);
    m_bQuiet = 0;
    return 1;
}

int CThumbView::OnNextPicture(LPARAM slideShow)
{
    const int rows = m_pList->GetRowCount();
    const int selected = m_pList->GetSelectedRow();
    const bool atEnd = selected >= rows - 1;
    const bool lastPage = m_nCurrentPage >= m_nPageCount;
    if (slideShow == 1 && theOptions.slideRepeat == 1 && atEnd) {
        if (m_nCurrentPage == 1 && m_nPageCount == 1) {
            SelectRow(0);  // the one page starts over without a reload
            return 1;
        }
        if (lastPage) {
            m_bQuiet = 1;
            OnPageButton(IDC_PAGE_FIRST);
            m_bQuiet = 0;
            return 1;
        }
    }
    if (lastPage && atEnd)
        return 0;
    if (atEnd) {
        m_bQuiet = 1;
        OnPageButton(IDC_PAGE_NEXT);
        m_bQuiet = 0;
        SelectRow(0);
        return 1;
    }
    if (selected < 0)
        return 0;
    SelectRow(selected + 1);
    return 1;
}

int CThumbView::OnPreviousPicture(LPARAM slideShow)
{
    const int selected = m_pList->GetSelectedRow();
    const bool atStart = selected == 0;
    if (slideShow == 1 && theOptions.slideRepeat == 1 && m_nCurrentPage == 1 && atStart) {
        if (m_nPageCount == 1) {
            SelectRow(m_pList->GetRowCount() - 1);
            return 1;
        }
        m_bQuiet = 1;
        OnPageButton(IDC_PAGE_LAST);  // shows the last page with its last row selected
        m_bQuiet = 0;
        return 1;
    }
    if (m_nCurrentPage <= 1 && atStart)
        return 0;
    if (atStart) {
        m_bQuiet = 1;
        OnPageButton(IDC_PAGE_PREV);
        m_bQuiet = 0;
        SelectRow(m_pList->GetRowCount() - 1);
        return 1;
    }
    if (selected < 0)
        return 0;
    SelectRow(selected - 1);
    return 1;
}

// --- new pictures -------------------------------------------------------------------

int CThumbView::OpenNewLastPage()
{
    if (m_nPageCount <= m_nCurrentPage)
        return 0;
    ShowPage(PAGE_CLEAR);
    m_pPageEdit->setText(QString::number(m_nCurrentPage));
    return 1;
}

int CThumbView::OnPicturesStored(std::vector<StoredPicture>& batch)
{
    const bool autoSelect = theOptions.autoSelect != 0;
    // Rows go onto the page once the batch is counted; a page opened anew
    // for a later picture of the batch drops the rows meant for the old one.
    std::vector<const StoredPicture*> rows;
    int32_t newest = -1;
    for (const StoredPicture& p : batch) {
        const PictureRecord& r = p.record;
        if (m_nTaskId != 0 && m_nTaskId != r.taskId)
            continue;
        newest = r.pictureId;
        if (m_nCurrentPage != m_nPageCount && autoSelect) {
            OnPageButton(IDC_PAGE_LAST);  // the new picture will be in view
            rows.clear();
        }
        if (r.pictureId <= m_nCountedId)
            continue;  // stored before the page was loaded: counted, and on it when it belongs there
        ++m_nPictureCount;
        if (PagesOf(m_nPictureCount) > m_nPageCount) {
            ++m_nPageCount;
            if (!autoSelect)
                UpdatePageButtons();
        }
        if (FindRowOf(r.pictureId) >= 0)
            continue;  // the page was loaded after it was stored
        const int rowsOnPage = m_nRowsOnPage + static_cast<int>(rows.size());
        if (rowsOnPage < m_nPageSize) {
            rows.push_back(&p);
        } else if (autoSelect) {
            if (OpenNewLastPage())
                rows.clear();
            rows.push_back(&p);
        }
    }
    if (newest < 0)
        return 1;
    for (const StoredPicture* p : rows) {
        AddPictureItem(p->record, p->HasThumb() ? &p->thumb : nullptr, -1);
        ++m_nRowsOnPage;
    }
    if (autoSelect) {
        const int row = FindRowOf(newest);
        if (row >= 0)
            SelectRow(row);
        UpdatePageButtons();
    }
    WritePageBar();
    return 1;
}

int CThumbView::TakeStoredPictures()
{
    m_nLastBatchTick = MessageClockNow();
    std::vector<StoredPicture> batch = m_takePictures ? m_takePictures() : std::vector<StoredPicture>();
    if (batch.empty())
        return 0;
    if (m_nBusy > 0) {
        // An operation is walking the list: the pictures wait for its end.
        std::move(batch.begin(), batch.end(), std::back_inserter(m_deferred));
        return 1;
    }
    return OnPicturesStored(batch);
}

void CThumbView::EndOperation()
{
    if (m_nBusy > 0 && --m_nBusy == 0)
        ReplayDeferredPictures();
}

void CThumbView::ReplayDeferredPictures()
{
    std::vector<StoredPicture> waiting;
    waiting.swap(m_deferred);
    if (!waiting.empty())
        OnPicturesStored(waiting);
}

} // namespace kv
