#pragma once
// The main window: a tab window with six views as its client (swapped for the
// profile editor while the project pane shows its Profiles tab), the preview
// and project panes docked on the left, toolbar 128, a five-part status bar,
// the tray icon, and the routing of the program's commands and messages.
//
// Commands go to the active view first, then to the frame, then to the
// application; each update rule comes from the command table (res/), read
// against the frame's state. Messages keep their numbers and parameters and
// reach the frame's window (FrameHandle()) through the message layer.
#include <QMainWindow>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/RunStatus.h"
#include "platform/messages/CommandTarget.h"
#include "platform/messages/MessageTarget.h"
#include "shell/CommandRules.h"
#include "shell/RunStatusText.h"
#include "shell/qt/FramePanes.h"

class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QStackedWidget;
class QSystemTrayIcon;
class QTabWidget;
class QToolBar;

// 1 once the frame's bars and panes are built (the splash window closes then).
extern int g_bMainFrameReady;

class CMainFrame : public QMainWindow, public kv::MessageTarget, public kv::CommandTarget {
    Q_OBJECT
public:
    static constexpr int kTabCount = 6;
    enum Tab { TAB_PICTURES = 0, TAB_SEARCH, TAB_REPORT, TAB_OPTION, TAB_MONITOR, TAB_QUEUE };
    static constexpr kv::UINT_PTR kStatusTimer = 2;

    CMainFrame();
    ~CMainFrame() override;

    // Builds bars, panes and the client; false when a part cannot be made.
    bool LoadFrame();
    kv::HWND FrameHandle() const { return m_hWnd; }

    // --- the frame's operations ---
    int OpenProjectFile(const std::string& path);
    void ShowClientView(int oldId, int newId);
    // Restores the layout saved as "WindowsInfo"; false when there is none.
    bool RestoreLayout();
    void SaveLayout();
    void SetDropBox(QWidget* dropBox) { m_pDropBox = dropBox; }
    QWidget* DropBox() const { return m_pDropBox; }
    // The close: refused while a run is active; else saves and closes.
    bool OnClose();
    void WinHelp(unsigned data);
    // The context number WinHelp last showed (0 before any).
    unsigned LastHelpContext() const { return m_nLastHelpContext; }

    // --- for the panes, views and tests ---
    QWidget* View(int tab) const { return m_views[tab]; }
    // The profile editor, or none before the Profiles tab was first shown.
    QWidget* ProfileEditor() const { return m_pProfileEditor; }
    QWidget* ActiveView() const;
    void ActivateTab(int tab);
    int CurrentTab() const { return m_nCurrentTab; }
    kv::IProjectPane* ProjectPane() const { return m_pProjectPane; }
    kv::IPreviewPane* PreviewPane() const { return m_pPreviewPane; }
    QToolBar* ToolBar() const { return m_pToolBar; }
    QMenu* ContextMenu(int menuId);
    kv::CommandState CurrentCommandState() const;
    // The state of a command as its menu item would show it.
    kv::CmdUI CommandUI(kv::UINT id);
    // Menu items and toolbar buttons follow the rules (the idle update).
    void UpdateCommandItems();
    std::string StatusText(int part) const;
    bool TrayIconInUse() const { return m_bTrayIcon != 0; }
    std::string TrayToolTip() const { return m_strTrayTip; }
    // The next command target after the frame (the application).
    void SetNextTarget(kv::CommandTarget* next) { m_pNextTarget = next; }
    // The tick count source of the status figures (tests replace it).
    void SetTickSource(std::function<uint32_t()> tick) { m_tick = std::move(tick); }
    // What starts the browser engine at idle once a project whose tasks may
    // run page scripts is open (empty: nothing starts it ahead of a run).
    void SetBrowserStarter(std::function<void()> start) { m_startBrowser = std::move(start); }

    // A run is on or being started: the run controller's status says so
    // (the program's run; tests give a source of their own).
    bool RunActive() const { return m_runStatus().Busy(); }
    void SetRunStatusSource(std::function<RunStatus()> status) { m_runStatus = std::move(status); }
    int m_nSortKind = -1;   // task sort: -1 none, 0 time, 1 name, 2 start URL
    int m_nSortOrder = 1;   // 1 ascending, 0 descending
    int m_bWindowShown = 1;
    // The picture search's split pattern lists (file name, local file name,
    // referrer, notes), up to 100 each.
    std::array<std::vector<std::string>, 4> m_searchPatterns;

    bool OnCmdMsg(kv::UINT id, int code, kv::CmdUI* ui) override;
    kv::LRESULT WndProc(kv::UINT message, kv::WPARAM wParam, kv::LPARAM lParam) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool CreateBars();
    bool CreatePanes();
    void CreateClient();
    void CreateTrayIcon();
    void BuildMainMenu();
    void BuildAccelerators();
    QMenu* BuildMenu(int menuId, QWidget* parent);
    void RegisterCommands();
    void RefreshRecentMenu();
    kv::RunFigures CurrentFigures() const;
    void StartBrowserAtIdle();

    // handlers (MainFrameCommands.cpp)
    void OnTaskStart();
    void OnTaskSort(kv::UINT id);
    void OnMaintenance(kv::UINT id);
    void SendToActiveView(kv::UINT thumbCommand);
    void PostToPreview(kv::UINT id);
    void PostFullScreenCommand(int command);
    void OnPictureDelete();
    void OnShowInBrowser();
    void OnTrayShowHide();
    void OnTrayNotify(kv::WPARAM iconId, kv::LPARAM mouseMessage);
    void OnTabSelected(int index);
    void OnStatusTimer();
    void ShowStatusFigures(const kv::RunFigures& figures);
    void FollowStatusFigures();
    void OnRunFinished();
    void OnPictureSelected(kv::WPARAM view, kv::LPARAM picture);
    void ToggleDock(QDockWidget* dock);
    void OnAutoSelect();
    void OnSetTitle();
    void RefreshTrayTip();
    void ReloadReport();
    void ShowHelpTopic(kv::UINT id);

    // dialogs of other windows, one each (MainFrameDialogs.cpp)
    void OnOptions();
    void OnProjectProperties();
    void OnSetPassword();
    void OnSchedule();
    void OnKeywordTest();
    void OnSearchPictures();
    void ShowSplash();

    kv::HWND m_hWnd = nullptr;
    kv::CommandTarget* m_pNextTarget = nullptr;
    std::function<uint32_t()> m_tick;
    std::function<RunStatus()> m_runStatus;
    std::function<void()> m_startBrowser;

    QStackedWidget* m_pClient = nullptr;
    QTabWidget* m_pTabs = nullptr;
    std::array<QWidget*, kTabCount> m_views{};
    QWidget* m_pProfileEditor = nullptr;
    int m_nClientId = 1;
    QDockWidget* m_pPreviewDock = nullptr;
    QDockWidget* m_pProjectDock = nullptr;
    kv::IProjectPane* m_pProjectPane = nullptr;
    kv::IPreviewPane* m_pPreviewPane = nullptr;
    QToolBar* m_pToolBar = nullptr;
    std::array<QLabel*, 5> m_statusParts{};
    QSystemTrayIcon* m_pTray = nullptr;
    QMenu* m_pRecentMenu = nullptr;
    QAction* m_pRecentPlace = nullptr;
    std::map<int, QMenu*> m_contextMenus;
    QWidget* m_pDropBox = nullptr;
    std::string m_strTrayTip;
    unsigned m_nLastHelpContext = 0;
    // The last run's figures, kept true between runs (FollowStatusFigures).
    struct LastRun {
        std::string project;       // the project it ran in
        int32_t firstPicture = 0;  // the first picture id it could store; 0: no run
        int32_t pictureCount = -1; // the database's count when its pictures gone were counted
        int32_t picturesGone = 0;  // its pictures deleted or moved out since
    } m_lastRun;

    int m_nCurrentTab = -1;
    int m_bTrayIcon = 0;
    bool m_bClosing = false;
    bool m_bClosePending = false;  // a close that came while the frame was being built
};
