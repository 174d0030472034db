// The frame's commands that open the windows of other parts of the shell and
// the picture browser, one function each. A window that does not exist yet
// leaves its command doing nothing.
#include "shell/qt/MainFrame.h"

#include "core/AppOptions.h"
#include "core/CoreUi.h"
#include "core/Project.h"
#include "platform/messages/MessageTypes.h"
#include "res/Strings.h"
#include "browser/qt/SearchOption.h"
#include "core/ProfileList.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "shell/qt/DlgKeyTest.h"
#include "shell/qt/DockingWnd.h"
#include "shell/qt/SearchingDlg.h"
#include "shell/qt/DlgPProperty.h"
#include "shell/qt/DlgSchedule.h"
#include "shell/qt/OptionsDialog.h"
#include "shell/qt/SetPasswd.h"
#include "shell/qt/SplashWnd.h"

// The splash window (CSplashWnd), shown while the frame is built when enabled;
// it goes at its first tick after the frame is ready.
void CMainFrame::ShowSplash()
{
    kv::CSplashWnd::ShowSplashScreen(this, [] { return g_bMainFrameReady != 0; });
}

// The settings dialog with its five pages, filled from theOptions and saved
// on OK.
void CMainFrame::OnOptions()
{
    if (kv::EditOptions(theOptions, this))
        theOptions.Save();
}

// The project's settings; a new title becomes the default record's name and
// the project pane's caption.
void CMainFrame::OnProjectProperties()
{
    kv::CDlgPProperty dlg(this);
    dlg.m_strName = theProject.GetTitle();
    dlg.m_strPicFolder = theProject.GetPictureFolder();
    dlg.m_nNamingMode = theProject.GetNamingMode();
    dlg.m_nFolderMode = theProject.GetFolderMode();
    dlg.m_bFileTime = theProject.GetFileTimeFlag();
    dlg.m_bKeepDupes = theProject.GetKeepDuplicates();
    dlg.m_strTemplate = theProject.GetTemplate();
    if (dlg.DoModal() != kv::IDOK)
        return;
    theProject.SetFolderMode(uint8_t(dlg.m_nFolderMode));
    theProject.SetNamingMode(dlg.m_nNamingMode);
    theProject.SetFileTimeFlag(dlg.m_bFileTime != 0);
    theProject.SetKeepDuplicates(dlg.m_bKeepDupes != 0);
    theProject.SetPictureFolder(dlg.m_strPicFolder);
    theProject.SetTemplate(dlg.m_strTemplate);
    theProject.SetDirty();
    theProject.Save();
    if (dlg.m_strName != theProject.GetTitle()) {
        theProject.SetTitle(dlg.m_strName);
        m_pProjectPane->SetTaskName(0, dlg.m_strName);
        OnSetTitle();
    }
}

void CMainFrame::OnSetPassword()
{
    kv::CSetPasswd dlg(this);
    if (dlg.DoModal() == kv::IDOK && !theProject.WritePassword(dlg.m_strPassword, dlg.m_digest.data()))
        theCoreUi().ShowMessage(kv::LoadString(60042));
}

void CMainFrame::OnSchedule()
{
    kv::CDlgSchedule dlg(this);
    dlg.m_strDataFolder = theProject.DataFolder();
    dlg.DoModal();
}

void CMainFrame::OnKeywordTest()
{
    kv::CDlgKeyTest dlg(this);
    dlg.DoModal();
}

// The picture search: the criteria dialog, then the pass over the project's
// pictures into the search list; the Search tab shows the results (all
// tasks). A cancelled search leaves the search list empty.
void CMainFrame::OnSearchPictures()
{
    kv::CSearchOption option(this);
    if (auto* pane = dynamic_cast<kv::CDockingWnd*>(m_pProjectPane)) {
        option.m_profiles = pane->Profiles().Profiles();
    } else {
        CProfileList profiles;
        profiles.Load();
        option.m_profiles = profiles.Profiles();
    }
    if (option.DoModal() != kv::IDOK)
        return;
    const ProfileRecord* profile = nullptr;
    for (const ProfileRecord& p : option.m_profiles)
        if (option.m_criteria.profileId >= 0 && p.id == option.m_criteria.profileId)
            profile = &p;
    if (!kv::SearchWithProgress(this, theProject.GetPictureDatabase().GetPictureList(), option.m_criteria, profile,
                                theSearchPictureList))
        return;
    ActivateTab(TAB_SEARCH);
    if (auto* pane = dynamic_cast<kv::CDockingWnd*>(m_pProjectPane); pane && pane->TasksTree())
        pane->TasksTree()->setCurrentItem(pane->TasksTree()->topLevelItem(0));
    if (QWidget* view = m_views[TAB_SEARCH])
        kv::SendMessage(kv::WidgetHandle(view), kv::WM_SHOW_TASK, 1, 0);
}
