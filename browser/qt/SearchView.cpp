/*
 * Shows the search results in the thumbnail view under their own settings names and popup menu,
 * and builds the report columns once, on the first page shown.
 */
#include "browser/qt/SearchView.h"

#include "browser/qt/XListCtrl.h"
#include "core/PictureList.h"

namespace kv {

CSearchView::CSearchView(QWidget* parent) : CThumbView(parent) {}

CPictureList& CSearchView::GetPictureList() { return theSearchPictureList; }

const ThumbViewKeys& CSearchView::Keys() const
{
    static const ThumbViewKeys keys{"S_SORTCOLUMN", "S_SORTTYPE", "S_DETAIL",
                                    {"S_CHECK", "S_NAME", "S_SIZE", "S_TYPE", "S_CREAT", "S_DOWNLOAD", "S_NOTE"}};
    return keys;
}

int CSearchView::ShowPage(int mode, int page)
{
    if (!m_bColumnsMade) {
        // The columns are built in report mode, then icon mode is restored. m_bColumnsMade keeps
        // later pages from building them again.
        m_pList->SetViewMode(CXListCtrl::LVS_REPORT);
        SetupColumns();
        m_pList->SetViewMode(CXListCtrl::LVS_ICON);
        m_bColumnsMade = 1;
    }
    const int shown = CThumbView::ShowPage(mode, page);
    m_pList->setFocus();
    return shown;
}

} // namespace kv
