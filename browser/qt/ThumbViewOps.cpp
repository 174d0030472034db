// The Pictures view's picture operations: the selected picture, the check
// notices, and the bulk and range operations over the view's pictures.
#include <QLineEdit>

#include "browser/qt/ThumbView.h"
#include "browser/qt/XListCtrl.h"
#include "core/PictureDatabase.h"
#include "core/PictureList.h"
#include "browser/qt/DlgFolderSel.h"
#include "browser/qt/DlgSelRating.h"
#include "core/Project.h"
#include "core/ProjectReadOnly.h"

namespace kv {
namespace {

// An operation that serves messages: new pictures wait until it ends.
class BusyScope {
public:
    // Every bulk and range operation below holds one of these for its whole run. BeginOperation
    // raises the view's busy count and EndOperation lowers it, replaying the pictures that
    // TakeStoredPictures set aside once the count is back at zero. Copying is deleted so that one
    // scope never ends an operation twice.
    explicit BusyScope(CThumbView& view) : m_view(view) { m_view.BeginOperation(); }
    ~BusyScope() { m_view.EndOperation(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    CThumbView& m_view;
};

} // namespace

int CThumbView::OnPictureChecked()
{
    // The check notices keep the count current between page loads; ShowPage resets it from the
    // picture list on every load except a clear.
    ++m_nCheckedCount;
    m_pCheckedCountEdit->setText(QString::number(m_nCheckedCount));
    return 1;
}

int CThumbView::OnPictureUnchecked()
{
    --m_nCheckedCount;
    m_pCheckedCountEdit->setText(QString::number(m_nCheckedCount));
    return 1;
}

int CThumbView::AfterSelectedRemoved(int row, bool wasChecked)
{
    // This runs after a row has gone from the list. PlanRemovedRow updates the counters it is
    // given, which are copied back below, and chooses how the page is refilled.
    m_nCurrentRow = -1;
    PageCounters counters{m_nPageSize, m_nPictureCount, m_nCheckedCount, m_nPageCount, m_nCurrentPage, m_nRowsOnPage};
    const RemovedRowPlan plan = PlanRemovedRow(counters, GetPictureList(), m_nTaskId, row, wasChecked);
    m_nPictureCount = counters.pictureCount;
    m_nCheckedCount = counters.checkedCount;
    m_nPageCount = counters.pageCount;
    switch (plan.fill) {
    case RemovedRowFill::ShowLastPage:
        m_nRowsOnPage = counters.rowsOnPage;
        SendPictureSelected(nullptr);
        OnPageButton(IDC_PAGE_LAST);
        break;
    case RemovedRowFill::PullNext:
        // The first picture of the next page closes the gap (and the
        // thumbnails after the removed row move up with it).
        m_nRowsOnPage = counters.rowsOnPage - 1;
        // AddPictureItem takes m_nRowsOnPage as the row and thumbnail slot for the picture it
        // adds, so the count is one lower for the call and is then set to the planned value.
        AddPictureItem(*plan.pulled, nullptr, row);
        m_nRowsOnPage = counters.rowsOnPage;
        break;
    case RemovedRowFill::CloseUp:
        m_nRowsOnPage = counters.rowsOnPage;
        // The thumbnails after the removed row move up one, and an empty slot at the end keeps the
        // slot count unchanged.
        if (row >= 0 && static_cast<size_t>(row) < m_thumbs.size()) {
            m_thumbs.erase(m_thumbs.begin() + row);
            m_thumbs.push_back(nullptr);
        }
        break;
    }
    const int rows = m_pList->GetRowCount();
    // The selection stays at the same row, or moves to the new last row when the removed row was
    // last: five rows with row 4 removed leave four and select row 3.
    SelectRow(row < rows ? row : rows - 1);
    WritePageBar();
    UpdatePageButtons();
    return 1;
}

int CThumbView::DeleteSelectedPicture()
{
    const int row = m_pList->GetSelectedRow();
    if (row < 0)
        return 0;
    // This is read before the row goes, because afterwards the index points at the next picture or
    // at none.
    const bool wasChecked = m_pList->GetCheck(row, 0) == 1;
    // The loader works by picture id: a row that goes needs nothing of it.
    if (!m_pList->DeleteSelected())
        return 0;
    return AfterSelectedRemoved(row, wasChecked);
}

int CThumbView::MoveSelectedPicture()
{
    const int row = m_pList->GetSelectedRow();
    if (row < 0)
        return 0;
    const bool wasChecked = m_pList->GetCheck(row, 0) == 1;
    if (!m_pList->MoveSelectedTo())
        return 0;
    return AfterSelectedRemoved(row, wasChecked);
}

int CThumbView::CopySelectedPicture()
{
    return m_pList->GetSelectedRow() >= 0 ? m_pList->CopySelectedTo() : 0;
}

int CThumbView::RateSelectedPicture(char rating)
{
    return m_pList->GetSelectedRow() >= 0 ? m_pList->RateSelected(rating, false) : 0;
}

// --- bulk and range operations ------------------------------------------------------

PictureOps CThumbView::MakeOps()
{
    // The operations get the view's current task and picture count; when the view has no picture
    // folder of its own, the project's folder is used.
    PictureOps ops(GetPictureList(), Database());
    ops.task = m_nTaskId;
    ops.pictureCount = m_nPictureCount;
    ops.pictureFolder = m_strPictureFolder.empty() ? theProject.GetPictureFolder() : m_strPictureFolder;
    ops.syncCurrentPicture = [this] { SyncCurrentPicture(); };
    // Injected choosers replace the dialogs. The default rating chooser returns 0 on cancel, and
    // the default folder chooser returns an empty string.
    ops.chooseRating = m_chooseRating ? m_chooseRating : std::function<char()>([this]() -> char {
        CDlgSelRating dialog(this);
        return dialog.DoModal() == IDOK ? dialog.m_cRating : 0;
    });
    ops.chooseFolder = m_chooseFolder ? m_chooseFolder
                                      : std::function<std::string(const std::string&)>([this](const std::string& start) {
                                            CDlgFolderSel dialog(this);
                                            dialog.m_strFolder = start;
                                            return dialog.DoModal() == IDOK ? dialog.m_strFolder : std::string();
                                        });
    return ops;
}

void CThumbView::CheckAllPictures()
{
    // The scope is held for the whole call, so pictures stored while the operation runs wait until
    // it ends.
    BusyScope busy(*this);
    MakeOps().CheckAll();
}

void CThumbView::UncheckAllPictures()
{
    BusyScope busy(*this);
    MakeOps().UncheckAll();
}

void CThumbView::InvertChecks()
{
    BusyScope busy(*this);
    MakeOps().InvertChecks();
}

void CThumbView::RateCheckedPictures()
{
    BusyScope busy(*this);
    MakeOps().RateChecked();
}

void CThumbView::DeleteCheckedPictures()
{
    BusyScope busy(*this);
    MakeOps().DeleteChecked();
}

void CThumbView::MoveCheckedPictures()
{
    BusyScope busy(*this);
    MakeOps().MoveChecked();
}

void CThumbView::CopyCheckedPictures()
{
    BusyScope busy(*this);
    MakeOps().CopyChecked();
}

void CThumbView::CheckRange(int32_t anchorId, int32_t clickedId, int state)
{
    BusyScope busy(*this);
    MakeOps().CheckRange(anchorId, clickedId, state);
}

int CThumbView::OnRateRange(char rating, int32_t clickedId)
{
    BusyScope busy(*this);
    MakeOps().RateRange(rating, clickedId, theRateAnchor);
    return 1;
}

int CThumbView::OnDeleteTaskPictures(int keepFiles)
{
    BusyScope busy(*this);
    return MakeOps().DropTaskPictures(keepFiles);
}

} // namespace kv
