#pragma once
// The application object (one, theApp): brings the program up in its fixed
// order, holds the recent-project list and the Drop Box, runs the About box
// and the tip of the day, and takes the program down again.
//
// It lives with the shell, not beside main(), because the panes and views
// read its project data folder and open projects through it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages/CommandTarget.h"
#include "platform/shellops/SysInfo.h"
#include "shell/StartupRules.h"

class QWidget;
class CMainFrame;
namespace kv {
class CDlgStartup;
class CTipDlg;
} // namespace kv

class CKestrovanaApp : public kv::CommandTarget {
public:
    CKestrovanaApp();
    ~CKestrovanaApp() override;

    // The start, step by step; false ends the program at once. `args` are the
    // arguments after the program's name.
    bool InitInstance(const std::vector<std::string>& args);
    // Deletes the Drop Box and writes the recent-project list back.
    int ExitInstance();
    // Opens a project through the main frame; true when it answered non-zero.
    bool OpenDocumentFile(const std::string& path);

    void OnAppAbout();
    void OnTipOfTheDay();
    // The tip of the day, when its show-at-start-up flag is set.
    void ShowStartupTip();

    CMainFrame* MainFrame() const { return m_pMainWnd.get(); }
    kv::RecentFileList& RecentFiles() { return m_recent; }
    void AddToRecentFileList(const std::string& path) { m_recent.Add(path); }

    // The project path given on the command line, in its long form.
    std::string m_strCommandLineFile;
    // The Drop Box (CDragDialog), owned; null when it could not be made. The
    // frame is its transient parent once the frame exists.
    QWidget* m_pDragDialog = nullptr;

    // Start-up services that a test replaces: the socket and OLE start-ups
    // (nothing to do on Linux) and the browser engine's generation.
    struct StartupHooks {
        std::function<bool()> socketInit = [] { return true; };
        std::function<bool()> oleInit = [] { return true; };
        std::function<int()> browserGeneration = &kv::CSysInfo::GetBrowserVersion;
        // The welcome and tip dialogs' modal runs (empty: DoModal); a test
        // answers the dialog and returns IDOK or IDCANCEL.
        std::function<int(kv::CDlgStartup&)> welcomeDialog;
        std::function<int(kv::CTipDlg&)> tipDialog;
        // Starts the hidden browser's engine ahead of the first script page
        // (the program's main sets it; empty: the first script page starts
        // it). The frame calls it at idle after a project opens whose tasks
        // may run page scripts.
        std::function<void()> startBrowserEngine;
    };
    StartupHooks m_hooks;

private:
    bool CreateDropBox();
    // Frame and Drop Box know each other.
    void AttachDropBox();
    void ShowDropBoxWithFrame();
    void DestroyDropBox();
    void ShowWelcomeOrTip();
    // The welcome dialog; false when it is not there or was cancelled.
    // `choice` 0 new project, 1 open project; `path` a chosen recent project.
    bool RunWelcomeDialog(const std::vector<std::pair<std::string, std::string>>& projects, int* choice,
                          std::string* path);
    void EnableSplash(bool enable);
    void CloseSplash();
    void RunTipDialog(bool startup);

    std::unique_ptr<CMainFrame> m_pMainWnd;
    kv::RecentFileList m_recent;
    bool m_bDropBoxShown = false;  // DragWindow/Visible, kept until the frame shows
};

extern CKestrovanaApp theApp;
// The registered "TaskbarCreated" message.
extern const kv::UINT WM_TASKBARCREATED;
