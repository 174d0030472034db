// The start-up windows of the application: the Drop Box (CDragDialog), the
// splash window (CSplashWnd), the welcome dialog (CDlgStartup) and the tip of
// the day (CTipDlg).
#include "shell/qt/KestrovanaApp.h"

#include <QWindow>

#include "platform/settings/SettingsStore.h"
#include "shell/qt/DlgStartup.h"
#include "shell/qt/DragDialog.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/SplashWnd.h"
#include "shell/qt/TipDlg.h"

using namespace kv;

// A top-level tool window at DragWindow/Left,Top (340, 284) without changing
// its size, shown, and hidden again when DragWindow/Visible is 0.
bool CKestrovanaApp::CreateDropBox()
{
    auto* box = new CDragDialog();
    if (!box->Create()) {
        delete box;
        return false;
    }
    SettingsStore& settings = theSettings();
    box->move(settings.GetInt("DragWindow", "Left", 340), settings.GetInt("DragWindow", "Top", 284));
    box->show();
    if (settings.GetInt("DragWindow", "Visible", 1) == 0)
        box->hide();
    m_pDragDialog = box;
    return true;
}

// The Drop Box sends its commands to the frame, asks the frame's route
// whether New Task is available, refuses to close the program during a run
// and offers the frame's menu 386.
//
// The frame becomes the box's transient parent, so that the window manager
// keeps the tool window above the frame (a drop target buried under the
// window it serves is no use). The box stays a window of its own, owned here;
// it is shown again once the frame shows (ShowDropBoxWithFrame), so that the
// window manager maps it knowing its parent.
void CKestrovanaApp::AttachDropBox()
{
    CMainFrame* frame = m_pMainWnd.get();
    frame->SetDropBox(m_pDragDialog);
    auto* box = qobject_cast<CDragDialog*>(m_pDragDialog);
    if (!box)
        return;
    m_bDropBoxShown = !box->isHidden();
    box->hide();
    frame->winId();  // the native windows, made now
    box->winId();
    box->windowHandle()->setTransientParent(frame->windowHandle());
    box->SetMainFrame(frame, frame);
    box->m_runActive = [frame] { return frame->RunActive(); };
    box->SetContextMenu(frame->ContextMenu(CDragDialog::IDD));
}

// DragWindow/Visible, once the frame shows.
void CKestrovanaApp::ShowDropBoxWithFrame()
{
    if (m_pDragDialog && m_bDropBoxShown)
        m_pDragDialog->show();
}

void CKestrovanaApp::DestroyDropBox()
{
    if (auto* box = qobject_cast<CDragDialog*>(m_pDragDialog))
        box->DestroyWindow();
    delete m_pDragDialog;
    m_pDragDialog = nullptr;
}

void CKestrovanaApp::EnableSplash(bool enable)
{
    CSplashWnd::EnableSplashScreen(enable);
}

void CKestrovanaApp::CloseSplash()
{
    // A splash whose timer has not come yet must not outlive the frame it
    // repaints when it goes.
    if (CSplashWnd* splash = CSplashWnd::Current())
        splash->close();
}

bool CKestrovanaApp::RunWelcomeDialog(const std::vector<std::pair<std::string, std::string>>& projects,
                                      int* choice, std::string* path)
{
    CDlgStartup dlg(m_pMainWnd.get());
    dlg.m_projects = projects;
    if (dlg.m_projects.size() > CDlgStartup::kMaxProjects)
        dlg.m_projects.resize(CDlgStartup::kMaxProjects);
    const int result = m_hooks.welcomeDialog ? m_hooks.welcomeDialog(dlg) : dlg.DoModal();
    if (result != IDOK)
        return false;
    *choice = dlg.m_nChoice;
    *path = dlg.m_strResult;
    return true;
}

void CKestrovanaApp::RunTipDialog(bool startup)
{
    CTipDlg dlg(m_pMainWnd.get());
    if (startup && !dlg.m_bStartup)
        return;
    if (m_hooks.tipDialog)
        m_hooks.tipDialog(dlg);
    else
        dlg.DoModal();
}

void CKestrovanaApp::OnTipOfTheDay()
{
    RunTipDialog(false);
}

// Only when "Show Tips on StartUp" is kept on.
void CKestrovanaApp::ShowStartupTip()
{
    RunTipDialog(true);
}
