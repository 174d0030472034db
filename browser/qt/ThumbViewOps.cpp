// The Pictures view's picture operations: the selected picture, the check
// notices, and the bulk and range operations over the view's pictures.
#include <QLineEdit>

#include "browser/qt/ThumbView.h"
#include "browser/qt/XListCtrl.h"
#include "core/PictureDatabase.h"
#include "core/PictureList.h"
#include "core/ProjectReadOnly.h"

namespace kv {
namespace {

// An operation that serves messages: new pictures wait until it ends.
class BusyScope {
public:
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
    m_nCurrentRow = -1;
    --m_nRowsOnPage;
    --m_nPictureCount;
    if (wasChecked)
        --m_nCheckedCount;
    auto closeUp = [&] {
        if (row >= 0 && static_cast<size_t>(row) < m_thumbs.size()) {
            m_thumbs.erase(m_thumbs.begin() + row);
            m_thumbs.push_back(nullptr);
        }
    };
    if (m_nCurrentPage >= m_nPageCount) {
        if (m_nRowsOnPage > 0) {
            closeUp();
        } else {
            --m_nPageCount;
            SendPictureSelected(nullptr);
            OnPageButton(IDC_PAGE_LAST);
        }
    } else {
        // The first picture of the next page closes the gap.
        if (auto last = GetPictureList().GetLastOfPage(m_nTaskId, m_nPageSize, m_nCurrentPage)) {
            AddPictureItem(*last, nullptr, row);
            ++m_nRowsOnPage;
        } else {
            closeUp();
        }
        m_nPageCount = PagesOf(m_nPictureCount);
    }
    const int rows = m_pList->GetRowCount();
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

void CThumbView::CheckAllPictures() {}
void CThumbView::UncheckAllPictures() {}
void CThumbView::InvertChecks() {}
void CThumbView::RateCheckedPictures() {}
void CThumbView::DeleteCheckedPictures() {}
void CThumbView::MoveCheckedPictures() {}
void CThumbView::CopyCheckedPictures() {}

void CThumbView::CheckRange(int32_t anchorId, int32_t clickedId, int state)
{
    if (theProjectReadOnly || m_nPictureCount <= 0 || anchorId < 0 || clickedId < 0)
        return;
    BusyScope busy(*this);
    (void)state;
}

int CThumbView::OnRateRange(char rating, int32_t clickedId)
{
    if (theProjectReadOnly || m_nPictureCount <= 0 || clickedId < 0)
        return 0;
    BusyScope busy(*this);
    (void)rating;
    return 0;
}

int CThumbView::OnDeleteTaskPictures(int keepFiles)
{
    if (m_nPictureCount <= 0)
        return 1;
    if (theProjectReadOnly)
        return 0;
    BusyScope busy(*this);
    (void)keepFiles;
    return 1;
}

} // namespace kv
