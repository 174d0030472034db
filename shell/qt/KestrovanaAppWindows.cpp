// The start-up windows of other parts of the shell, one function each: the
// Drop Box (CDragDialog), the splash window (CSplashWnd), the welcome dialog
// (CDlgStartup) and the tip of the day (CTipDlg). A window that does not
// exist yet leaves its step doing nothing.
#include "shell/qt/KestrovanaApp.h"

// A top-level tool window at DragWindow/Left,Top (340, 284) without changing
// its size, shown, and hidden again when DragWindow/Visible is 0.
bool CKestrovanaApp::CreateDropBox()
{
    return false;
}

void CKestrovanaApp::EnableSplash(bool /*enable*/) {}

bool CKestrovanaApp::RunWelcomeDialog(const std::vector<std::pair<std::string, std::string>>& /*projects*/,
                                      int* /*choice*/, std::string* /*path*/)
{
    return false;
}

void CKestrovanaApp::OnTipOfTheDay() {}

void CKestrovanaApp::ShowStartupTip() {}
