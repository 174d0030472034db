/*
 * Builds the new-task wizard's five pages and moves a TaskRecord's values in and out of them.
 * AddTaskPages must run before FillPages and ReadPages, which reach the pages through the stored
 * pointers without checking them. FillPages splits stored values into what the controls show: the
 * login mode into two checks, the depth into a radio choice and a levels text, and the scopes into
 * button indexes. ReadPages joins them back with the matching helpers from the form rules.
 */
#include "shell/qt/DlgTaskWizard.h"

#include "res/Strings.h"
#include "shell/qt/TaskFormRules.h"
#include "shell/qt/Wzd_1.h"
#include "shell/qt/Wzd_2.h"
#include "shell/qt/Wzd_3.h"
#include "shell/qt/Wzd_4.h"
#include "shell/qt/Wzd_5.h"

namespace kv {
namespace {
// String resource ids for the page captions and the dialog title.
constexpr int kStrGeneral = 60010;
constexpr int kStrLinks = 60011;
constexpr int kStrPageFilter = 60012;
constexpr int kStrPictureFilter = 60013;
constexpr int kStrTitle = 60014;
constexpr int kStrScript = 438;
}

CDlgTaskWizard::CDlgTaskWizard(QWidget* owner) : CSettingsDialog(IDD, owner)
{
    m_strHelpPath = kHelpPath;
}

void CDlgTaskWizard::AddTaskPages(const CProfileList* profiles)
{
    m_pGeneral = AddPage<CWzd_1>(LoadString(kStrGeneral), CWzd_1::IDD);
    m_pLinks = AddPage<CWzd_2>(LoadString(kStrLinks), CWzd_2::IDD);
    m_pPageFilter = AddPage<CWzd_3>(LoadString(kStrPageFilter), CWzd_3::IDD);
    m_pPictureFilter = AddPage<CWzd_4>(LoadString(kStrPictureFilter), CWzd_4::IDD);
    m_pScript = AddPage<CWzd_5>(LoadString(kStrScript), CWzd_5::IDD);
    // Only the pointer to the profile list is handed to the General page.
    if (m_pGeneral)
        m_pGeneral->m_pProfiles = profiles;
    SetTitle(LoadString(kStrTitle));
    SetTabFocus(true);
}

void CDlgTaskWizard::FillPages(const TaskRecord& start)
{
    const TaskOptions& o = start.options;
    CWzd_1& g = *m_pGeneral;
    g.m_nProfileId = o.profileId;
    g.m_bRequired = o.passwordRequired != 0;
    // The login mode becomes two checks by comparison with two thresholds. LoginModeFromChecks
    // turns the pair back into one mode in ReadPages.
    g.m_bManual = o.loginMode >= LOGIN_MANUAL;
    g.m_bRemember = o.loginMode >= LOGIN_MANUAL_REMEMBER;
    g.m_strAccount = o.account.str();
    g.m_strPassword = o.password.str();
    g.m_strName = start.name.str();
    g.m_strUrl = start.startUrl.str();
    g.m_strLoginUrl = start.loginUrl.str();

    CWzd_2& l = *m_pLinks;
    l.m_bScript = o.scriptSupport != 0;
    l.m_bSequence = o.searchSequence != 0;
    // The depth is split into the radio choice and the levels text, and DepthValue recombines
    // them.
    l.m_nDepth = DepthRadio(o.depth);
    l.m_strLevels = DepthLevels(o.depth);
    l.m_nPageScope = ScopeButton(o.pageScope);
    l.m_nPictureScope = ScopeButton(o.pictureScope);

    m_pPageFilter->m_strInclude = o.pageInclude.str();
    m_pPageFilter->m_strExclude = o.pageExclude.str();
    m_pPictureFilter->m_strInclude = o.pictureInclude.str();
    m_pPictureFilter->m_strExclude = o.pictureExclude.str();
    m_pScript->m_strScript = o.script.str();
}

void CDlgTaskWizard::ReadPages(TaskRecord& task) const
{
    TaskOptions& o = task.options;
    const CWzd_1& g = *m_pGeneral;
    task.startUrl = g.m_strUrl;
    task.loginUrl = g.m_strLoginUrl;
    task.name = g.m_strName;
    o.account = g.m_strAccount;
    o.password = g.m_strPassword;
    o.passwordRequired = static_cast<uint8_t>(g.m_bRequired != 0);
    o.loginMode = LoginModeFromChecks(g.m_bManual, g.m_bRemember);
    o.profileId = g.m_nProfileId;

    const CWzd_2& l = *m_pLinks;
    // DepthValue and ScopeValue also receive the record's current value, so `task` should already
    // hold the starting options. The pane's NewTask copies the start record into it before calling
    // here.
    o.depth = DepthValue(l.m_nDepth, l.m_strLevels, o.depth);
    o.pageScope = ScopeValue(l.m_nPageScope, o.pageScope);
    o.pictureScope = ScopeValue(l.m_nPictureScope, o.pictureScope);
    o.scriptSupport = static_cast<uint8_t>(l.m_bScript != 0);
    o.searchSequence = static_cast<uint8_t>(l.m_bSequence != 0);

    o.pageInclude = m_pPageFilter->m_strInclude;
    o.pageExclude = m_pPageFilter->m_strExclude;
    o.pictureInclude = m_pPictureFilter->m_strInclude;
    o.pictureExclude = m_pPictureFilter->m_strExclude;
    o.script = m_pScript->m_strScript;
}

} // namespace kv
