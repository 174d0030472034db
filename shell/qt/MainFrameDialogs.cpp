// The frame's commands that open the windows of other parts of the shell and
// the picture browser, one function each. A window that does not exist yet
// leaves its command doing nothing.
#include "shell/qt/MainFrame.h"

// The splash window (CSplashWnd), shown while the frame is built when enabled.
void CMainFrame::ShowSplash() {}

// The settings dialog (CSettingsDialog, caption 60036) with its five pages
// General, Download, Browser&Viewer, Slide Show and Project, filled from
// theOptions and saved on OK.
void CMainFrame::OnOptions() {}

// The project-properties dialog (CDlgPProperty): folder, naming and folder
// modes, flags and template written back; a new title goes to the project
// pane through SetTaskName(0, ...).
void CMainFrame::OnProjectProperties() {}

// The set-password dialog (CSetPasswd); failure: string 60042.
void CMainFrame::OnSetPassword() {}

// The schedule dialog (CDlgSchedule), modal.
void CMainFrame::OnSchedule() {}

// The pattern test dialog (CDlgKeyTest), modal.
void CMainFrame::OnKeywordTest() {}

// The picture search (the search view's criteria and results).
void CMainFrame::OnSearchPictures() {}
