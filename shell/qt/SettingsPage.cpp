/*
 * Gives a settings page a window made only on demand: Create builds the controls and then runs
 * OnInitDialog, which loads the members into them, and UpdateData remembers which control failed.
 */
#include "shell/qt/SettingsPage.h"

#include "shell/qt/DataExchange.h"

namespace kv {

// QPointer turns null once the window is gone, so a window already deleted with its parent is not
// deleted twice.
CSettingsPage::~CSettingsPage() { delete m_wnd.data(); }

bool CSettingsPage::Create(QWidget* parent)
{
    if (m_wnd)
        return true;
    auto* page = new QWidget(parent);
    page->setObjectName(QString::number(m_nIDTemplate));
    m_wnd = page;
    BuildControls(page);
    return OnInitDialog();
}

void CSettingsPage::DestroyWindow()
{
    if (!m_wnd)
        return;
    OnDestroy();
    delete m_wnd.data();
    m_wnd = nullptr;
}

bool CSettingsPage::UpdateData(bool saveAndValidate)
{
    // Cleared first, so a page without a window reports no failed control.
    m_failed = nullptr;
    if (!m_wnd)
        return true;
    CDataExchange dx(saveAndValidate);
    DoDataExchange(dx);
    if (dx.Failed())
        m_failed = dx.FailedControl();
    return !dx.Failed();
}

bool CSettingsPage::OnInitDialog() { return UpdateData(false); }

} // namespace kv
