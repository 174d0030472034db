/*
 * Builds and drives the program's main window. LoadFrame makes, in order, the toolbar and status
 * bar, the two docked panes, the tabbed client, the menus, the accelerators and the tray icon,
 * then installs an idle handler that refreshes the toolbar states and status figures. Toolbar
 * buttons, menus, accelerators and tray clicks become messages sent to the frame's own handle,
 * which WndProc dispatches; WM_COMMAND goes through OnCmdMsg to the active view, the frame and
 * then the next target. CurrentCommandState gathers the pane, dock and run state that the update
 * rules read. The global ready flag and the pending-close flag hold back a close that arrives
 * mid-build, and OnClose saves the Drop Box position, the task sort and the window layout before
 * quitting.
 */
#include "shell/qt/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <chrono>

#include "core/AppOptions.h"
#include "core/CoreUi.h"
#include "core/Project.h"
#include "core/ProjectReadOnly.h"
#include "engine/LinkBase.h"
#include "engine/RunController.h"
#include "engine/RunCounters.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/CommandActions.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/settings/SettingsStore.h"
#include "platform/text/Text.h"
#include "platform/ui/qt/TextFit.h"
#include "res/CommandIds.h"
#include "res/CommandTable.h"
#include "res/Strings.h"
#include "shell/qt/DragDialog.h"
#include "shell/qt/FrameIcons.h"
#include "shell/qt/KestrovanaApp.h"
#include "shell/qt/MainFrameViews.h"
#include "shell/qt/ToolBarEx.h"

// Read by OnClose to hold back a close. LoadFrame clears it at the start and sets it only after
// the client, menus and accelerators exist, so a failed build leaves it at 0.
int g_bMainFrameReady = 0;

using namespace kv;

namespace {

// The pane size: the screen width less 484 on a screen of 500 pixels or
// more, else 100. On today's wide screens that would leave the views 484
// pixels, so it is held to a third of the screen.
int PaneWidth(int screenWidth)
{
    const int size = screenWidth >= 500 ? screenWidth - 484 : 100;
    // Example: a width of 1920 gives 1436, held to 640; a width of 600 gives 116, which is below
    // the third of 200; a width of 400 gives 100 either way.
    return std::min(size, std::max(100, screenWidth / 3));
}

uint32_t SteadyTickCount()
{
    using namespace std::chrono;
    // Milliseconds of the monotonic clock cut to 32 bits, so the count wraps after about 49.7
    // days; changes to the wall clock do not affect it.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

CMainFrame::CMainFrame()
{
    setObjectName("MainFrame");
    // The handle under which messages for this frame reach WndProc; every later SendMessage or
    // PostMessage to m_hWnd depends on it.
    m_hWnd = RegisterWidget(this, this);
    // Default tick and run status sources; SetTickSource and SetRunStatusSource replace them.
    m_tick = &SteadyTickCount;
    m_runStatus = [] { return theRunController.GetStatus(); };
    RegisterCommands();
}

CMainFrame::~CMainFrame()
{
    // The idle handler captures this, so it is removed before the frame's members go; the queue
    // view handed to the link base is detached likewise.
    SetIdleHandler(nullptr);
    theLinkBase.SetQueueView(nullptr, nullptr);
    UnregisterWidget(this);
}

bool CMainFrame::LoadFrame()
{
    setWindowIcon(FrameIcon(128));
    // Held at 0 while building, so that a close arriving through the splash's message pumping is
    // deferred (see OnClose).
    g_bMainFrameReady = 0;
    ShowSplash();
    if (!CreateBars())
        return false;
    if (!CreatePanes())
        return false;
    // The options come before the views: the picture views take the page
    // size and the thumbnail size as they set themselves up.
    theOptions.Load();
    CreateClient();
    BuildMainMenu();
    BuildAccelerators();
    g_bMainFrameReady = 1;
    CreateTrayIcon();
    m_bWindowShown = 1;
    // The saved task sort is read back before any project opens; a sort kind of -1 means no sort
    // is applied on open.
    m_nSortOrder = theSettings().GetInt("DEFAULT", "SortTasksOrder", 1);
    m_nSortKind = theSettings().GetInt("DEFAULT", "SortTasksBy", -1);
    // The toolbar's buttons follow the update rules whenever the message
    // loop falls idle; the menus follow them as they open.
    SetIdleHandler([this](long count) {
        // Only the first idle call after messages does the work; later calls with a higher count
        // do nothing.
        if (count == 0) {
            UpdateCommandItems();
            FollowStatusFigures();
        }
        return false;
    });
    // A close refused during the build is replayed now that g_bMainFrameReady is 1; posting it
    // lets LoadFrame return first.
    if (m_bClosePending)
        PostMessage(FrameHandle(), WM_CLOSE, 0, 0);
    return true;
}

// --- building -----------------------------------------------------------------

bool CMainFrame::CreateBars()
{
    m_pToolBar = new CToolBarEx(this);
    m_pToolBar->setWindowTitle("Toolbar");
    const int iconSize = style()->pixelMetric(QStyle::PM_ToolBarIconSize);
    // Icons are at least 24 pixels square, or larger if the style asks for more.
    m_pToolBar->setIconSize(QSize(std::max(iconSize, 24), std::max(iconSize, 24)));
    for (const UINT id : ToolbarButtons()) {
        // A 0 in the button list marks a separator.
        if (id == 0) {
            m_pToolBar->addSeparator();
            continue;
        }
        QAction* a = m_pToolBar->addAction(FrameCommandIcon(id), CommandToolTip(id));
        a->setObjectName(QString::number(id));
        a->setStatusTip(CommandPrompt(id));
        SetActionCommandId(a, id);
        // A click is sent synchronously to the frame as WM_COMMAND with notification code 0,
        // unlike the accelerators' code 1.
        connect(a, &QAction::triggered, this, [this, id] { SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0); });
    }
    addToolBar(Qt::TopToolBarArea, m_pToolBar);

    // The designed widths of the figures, and the longest texts a run of
    // ordinary size gives them ('0': any digit).
    static constexpr int kWidths[] = {0, 80, 80, 100, 100};
    static constexpr const char* kSamples[] = {"", "00000.00KB", "0000.00KB/sec", "00000/00000 loaded",
                                               "00000/00000 queued"};
    for (int i = 0; i < 5; ++i) {
        m_statusParts[i] = new QLabel(this);
        m_statusParts[i]->setObjectName(QString("StatusPart%1").arg(i));
        if (i == 0) {
            // Part 0 takes the spare width (stretch 1); the others are permanent widgets at the
            // right end.
            statusBar()->addWidget(m_statusParts[i], 1);
        } else {
            // At least as wide as designed and as the sample in the desktop's
            // font; a longer figure widens its part rather than being cut.
            QLabel* part = m_statusParts[i];
            // Example: if the sample measures 90 pixels the minimum is 98; if it measures 60, the
            // designed 80 wins.
            part->setMinimumWidth(
                std::max(kWidths[i], TextWidth(part->fontMetrics(), QString::fromLatin1(kSamples[i])) + 8));
            statusBar()->addPermanentWidget(part);
        }
    }
    return true;
}

bool CMainFrame::CreatePanes()
{
    setDockNestingEnabled(true);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Without a screen a width of 1024 is assumed, which gives 540, held to 341.
    const int paneWidth = PaneWidth(screen ? screen->geometry().width() : 1024);

    m_pPreviewDock = new QDockWidget("Preview Window", this);
    m_pPreviewDock->setObjectName("PreviewWindow");
    m_pPreviewDock->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_pPreviewPane = CreatePreviewPane(*this, m_pPreviewDock);
    // A pane that cannot be made fails the whole build, and LoadFrame returns before the options
    // and client are set up.
    if (!m_pPreviewPane)
        return false;
    m_pPreviewDock->setWidget(m_pPreviewPane->Widget());
    addDockWidget(Qt::LeftDockWidgetArea, m_pPreviewDock);

    m_pProjectDock = new QDockWidget("Project Window", this);
    m_pProjectDock->setObjectName("ProjectWindow");
    m_pProjectDock->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_pProjectPane = CreateProjectPane(*this, m_pProjectDock);
    if (!m_pProjectPane)
        return false;
    m_pProjectDock->setWidget(m_pProjectPane->Widget());
    addDockWidget(Qt::LeftDockWidgetArea, m_pProjectDock);
    // Both docks get the same width because they share the left column.
    resizeDocks({m_pPreviewDock, m_pProjectDock}, {paneWidth, paneWidth}, Qt::Horizontal);
    // Stacked in one column, the two panes share its height: the preview a
    // little less than half, so a picture shows at a useful size.
    const int height = screen ? screen->availableGeometry().height() : 768;
    // Example: an available height of 1000 gives the preview 400 and the project pane 600.
    resizeDocks({m_pPreviewDock, m_pProjectDock}, {height * 2 / 5, height * 3 / 5}, Qt::Vertical);
    return true;
}

void CMainFrame::CreateClient()
{
    m_pClient = new QStackedWidget(this);
    m_pClient->setObjectName("Client");
    m_pTabs = new QTabWidget(m_pClient);
    m_pTabs->setObjectName("TabWindow");
    m_pTabs->setDocumentMode(true);
    static constexpr int kLabels[] = {60024, 60025, 60026, 60027, 60028, 0};
    static constexpr int kIcons[] = {295, 292, 300, 291, 294, 437};
    // kLabels and kIcons each hold one entry per tab, kTabCount in all.
    for (int tab = 0; tab < kTabCount; ++tab) {
        m_views[tab] = CreateFrameView(tab, *this, m_pTabs);
        // A label id of 0 marks the queue tab, whose title is the literal Queue rather than a
        // string resource.
        const QString label = kLabels[tab] ? FrameText(LoadString(kLabels[tab])) : QString("Queue");
        m_pTabs->addTab(m_views[tab], FrameIcon(kIcons[tab]), label);
    }
    m_pTabs->setIconSize(QSize(16, 16));
    m_pTabs->tabBar()->setStyleSheet(kFrameTabFonts);
    m_pClient->addWidget(m_pTabs);
    setCentralWidget(m_pClient);

    // Connected after the tabs are added, so the adds report no selection.
    connect(m_pTabs, &QTabWidget::currentChanged, this,
            [this](int index) { SendMessage(m_hWnd, WM_TAB_SELECTED, WPARAM(index), 0); });
    // Index 0 is already current, so setCurrentIndex emits nothing; the explicit WM_TAB_SELECTED
    // makes the frame handle the first tab anyway.
    m_pTabs->setCurrentIndex(0);
    SendMessage(m_hWnd, WM_TAB_SELECTED, 0, 0);
}

void CMainFrame::CreateTrayIcon()
{
    // Without a tray the window must not hide itself on minimising.
    m_bTrayIcon = theOptions.trayIcon && QSystemTrayIcon::isSystemTrayAvailable() ? 1 : 0;
    if (!m_bTrayIcon)
        return;
    m_pTray = new QSystemTrayIcon(FrameIcon(128), this);
    m_pTray->setObjectName("TrayIcon");
    connect(m_pTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A click and a double click send one mouse code, a context request sends another; wParam
        // 1 is the icon id that OnTrayNotify takes.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            SendMessage(m_hWnd, WM_TRAY_NOTIFY, 1, 515);
        else if (reason == QSystemTrayIcon::Context)
            SendMessage(m_hWnd, WM_TRAY_NOTIFY, 1, 517);
    });
    // The tip is the window title as it stands at creation.
    m_pTray->setToolTip(windowTitle());
    m_pTray->show();
}

QMenu* CMainFrame::BuildMenu(int menuId, QWidget* parent)
{
    // The popups of a menu resource, nested as the table gives them; the
    // result is the first popup (a context menu) or the menu bar's menus.
    std::vector<QMenu*> stack;
    QMenu* first = nullptr;
    // The table must open a popup before any separator or command, since those go into
    // stack.back().
    for (const MenuItem& item : Menu(menuId)) {
        switch (item.kind) {
        case MenuItem::PopupBegin: {
            const QString title = FrameText(item.text);
            // Top-level popups of menu 128 become menu bar menus; for any other id they become
            // free menus owned by parent; nested popups become submenus of the enclosing one.
            QMenu* menu = stack.empty() ? (menuId == 128 ? menuBar()->addMenu(title) : new QMenu(title, parent))
                                        : stack.back()->addMenu(title);
            menu->setObjectName(title);
            // Only top-level popups get the update-on-show and command-sending hooks.
            if (stack.empty()) {
                UpdateMenuOnShow(menu, [this]() -> CommandTarget* { return this; });
                SendCommandsOnTrigger(menu, m_hWnd);
                if (!first)
                    first = menu;
            }
            stack.push_back(menu);
            break;
        }
        case MenuItem::PopupEnd: stack.pop_back(); break;
        case MenuItem::Separator: stack.back()->addSeparator(); break;
        case MenuItem::Command: {
            // In the main menu the first recent-file slot becomes a disabled placeholder, and
            // RefreshRecentMenu fills entries in above it.
            if (item.id == ID_FILE_MRU_FILE1 && menuId == 128) {
                m_pRecentMenu = stack.back();
                m_pRecentPlace = m_pRecentMenu->addAction(FrameText(FindCommand(item.id)->menuText));
                m_pRecentPlace->setEnabled(false);
                break;
            }
            const CommandInfo* info = FindCommand(item.id);
            // The item's own text wins, then the command table's menu text, then an empty label
            // for an unknown id.
            const char* text = item.text ? item.text : (info && info->menuText ? info->menuText : "");
            QAction* a = stack.back()->addAction(FrameText(text));
            a->setObjectName(QString::number(item.id));
            a->setStatusTip(CommandPrompt(item.id));
            SetActionCommandId(a, item.id);
            break;
        }
        }
    }
    return first;
}

void CMainFrame::BuildMainMenu()
{
    BuildMenu(128, this);
    // The list is rebuilt on every opening, so it follows the recent-file entries without any
    // other notification.
    if (m_pRecentMenu)
        connect(m_pRecentMenu, &QMenu::aboutToShow, this, &CMainFrame::RefreshRecentMenu);
}

void CMainFrame::RefreshRecentMenu()
{
    // The recent projects in the place of "Projects...", as the framework did.
    for (QAction* a : m_pRecentMenu->actions())
        if (a->property("kvRecent").toBool())
            m_pRecentMenu->removeAction(a), a->deleteLater();
    // The entries from the previous opening, marked kvRecent, have just been removed before the
    // list is read again.
    const auto& entries = theApp.RecentFiles().Entries();
    // The disabled placeholder shows only when there are no recent files.
    m_pRecentPlace->setVisible(entries.empty());
    QAction* before = m_pRecentPlace;
    // Walking backwards and inserting each entry above the one before leaves them in list order
    // above the placeholder: for A, B, first B goes in, then A above it, giving &1 A and &2 B,
    // each with ID_FILE_MRU_FILE1 plus its index.
    for (size_t i = entries.size(); i-- > 0;) {
        auto* a = new QAction(QString("&%1 %2").arg(i + 1).arg(FrameText(entries[i])), m_pRecentMenu);
        a->setProperty("kvRecent", true);
        SetActionCommandId(a, UINT(ID_FILE_MRU_FILE1 + i));
        m_pRecentMenu->insertAction(before, a);
        before = a;
    }
}

void CMainFrame::BuildAccelerators()
{
    // Accelerator table 128: each key sends its command as an accelerator
    // (code 1), so a command disabled by its rule is dropped.
    for (const Accelerator& acc : Accelerators()) {
        auto* a = new QAction(this);
        a->setObjectName(QString("Accel%1").arg(acc.id));
        // The key works while the frame's window is the active window.
        a->setShortcut(QKeySequence(acc.key));
        a->setShortcutContext(Qt::WindowShortcut);
        const UINT id = acc.id;
        connect(a, &QAction::triggered, this, [this, id] { SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(id, 1), 0); });
        addAction(a);
    }
}

QMenu* CMainFrame::ContextMenu(int menuId)
{
    // Each menu id is built once and kept, owned by the frame; later calls return the same menu.
    auto it = m_contextMenus.find(menuId);
    if (it != m_contextMenus.end())
        return it->second;
    QMenu* menu = BuildMenu(menuId, this);
    m_contextMenus[menuId] = menu;
    return menu;
}

// --- state and routing ----------------------------------------------------------

QWidget* CMainFrame::ActiveView() const
{
    // m_nClientId is 2 only after ShowClientView has made the editor, so the result is not null
    // then.
    if (m_nClientId == 2)
        return m_pProfileEditor;
    return m_pTabs ? m_pTabs->currentWidget() : nullptr;
}

void CMainFrame::ActivateTab(int tab)
{
    // Tabs out of range, and calls made before the tabs exist, are ignored.
    if (m_pTabs && tab >= 0 && tab < kTabCount)
        m_pTabs->setCurrentIndex(tab);
}

CommandState CMainFrame::CurrentCommandState() const
{
    // A snapshot read by the command table's update rules; fields whose pane or dock is missing
    // keep CommandState's defaults.
    CommandState s;
    const RunStatus run = m_runStatus();
    s.runActive = run.Busy();
    s.runStopping = run.Stopping();
    s.projectOpen = m_pProjectPane && !m_pProjectPane->ProjectPath().empty();
    // Read-only counts only while a project is open.
    s.readOnly = s.projectOpen && theProjectReadOnly.load();
    if (m_pProjectPane) {
        s.tasksTab = m_pProjectPane->TasksTabShown();
        s.profilesTab = m_pProjectPane->ProfilesTabShown();
        s.taskSelected = m_pProjectPane->TaskSelected();
        s.profileSelected = m_pProjectPane->ProfileSelected();
    }
    if (m_pPreviewPane) {
        s.currentPicture = m_pPreviewPane->HasCurrentPicture();
        s.pictureLoaded = m_pPreviewPane->PictureLoaded();
        s.currentPictureChecked = m_pPreviewPane->CurrentPictureChecked();
    }
    s.autoSelect = theOptions.autoSelect != 0;
    s.projectPaneVisible = m_pProjectDock && !m_pProjectDock->isHidden();
    s.previewPaneVisible = m_pPreviewDock && !m_pPreviewDock->isHidden();
    s.dropBoxVisible = m_pDropBox && !m_pDropBox->isHidden();
    s.toolbarVisible = m_pToolBar && !m_pToolBar->isHidden();
    s.statusBarVisible = !statusBar()->isHidden();
    s.taskSortKind = m_nSortKind;
    return s;
}

bool CMainFrame::OnCmdMsg(UINT id, int code, CmdUI* ui)
{
    // The active view first, then the frame, then the application.
    if (auto* view = dynamic_cast<CommandTarget*>(ActiveView()))
        if (view->OnCmdMsg(id, code, ui))
            return true;
    if (CommandTarget::OnCmdMsg(id, code, ui))
        return true;
    // With no next target the command counts as unhandled.
    return m_pNextTarget && m_pNextTarget->OnCmdMsg(id, code, ui);
}

CmdUI CMainFrame::CommandUI(UINT id)
{
    return UpdateCommandUI(*this, id);
}

void CMainFrame::UpdateCommandItems()
{
    if (m_pToolBar)
        UpdateActions(m_pToolBar->actions(), *this);
}

std::string CMainFrame::StatusText(int part) const
{
    // Any part outside 0 to 4, or one not yet made, gives an empty string.
    return part >= 0 && part < 5 && m_statusParts[part] ? m_statusParts[part]->text().toStdString() : std::string();
}

LRESULT CMainFrame::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Returns 1 when some target handled the command.
    case WM_COMMAND: return OnCommand(*this, wParam, lParam) ? 1 : 0;
    case WM_TIMER:
        if (wParam == kStatusTimer)
            OnStatusTimer();
        return 0;
    // Goes through closeEvent, so OnClose can still refuse.
    case WM_CLOSE: close(); return 0;
    case WM_SHOW_RANDOM_PICTURE:
    case WM_SHOW_PREV_PICTURE:
    case WM_SHOW_NEXT_PICTURE:
        // Sent by the full-screen window; the view in wParam shows the picture.
        PostMessage(WidgetHandle(WParamToPtr<QWidget>(wParam)), message, 0, lParam);
        return 0;
    case WM_OPEN_FULLSCREEN: PostFullScreenCommand(0); return 0;
    case WM_PICTURE_SELECTED: OnPictureSelected(wParam, lParam); return 0;
    case WM_RUN_FINISHED: OnRunFinished(); return 0;
    case WM_TAB_SELECTED: OnTabSelected(int(wParam)); return 0;
    case WM_TRAY_NOTIFY: OnTrayNotify(wParam, lParam); return 0;
    default:
        // After the taskbar is recreated, the icon is hidden and shown again so that it is added
        // anew.
        if (message == WM_TASKBARCREATED && m_pTray) {
            m_pTray->hide();
            m_pTray->show();
        }
        return 0;
    }
}

// --- operations -------------------------------------------------------------------

int CMainFrame::OpenProjectFile(const std::string& path)
{
    // While a run is active nothing is opened and 1 is returned.
    if (RunActive()) {
        theCoreUi().ShowMessage("Current project is still running.");
        return 1;
    }
    const int result = m_pProjectPane->OpenProject(path);
    // The saved sort is applied only when the open succeeded and a sort kind is set.
    if (result && m_nSortKind >= 0)
        m_pProjectPane->SortTasks(m_nSortKind, m_nSortOrder);
    // The report and title are refreshed whether or not the open succeeded.
    ReloadReport();
    OnSetTitle();
    if (result)
        StartBrowserAtIdle();
    return result;
}

void CMainFrame::StartBrowserAtIdle()
{
    // With no starter set, the engine is not started ahead of a run.
    if (!m_startBrowser)
        return;
    const auto& tasks = theProject.GetTaskList().Tasks();
    const bool scripts = std::any_of(tasks.begin(), tasks.end(), [](const TaskRecord& task) {
        // Tasks with id 0 are not counted.
        return task.id != 0 && task.options.scriptSupport != 0;
    });
    // Chromium starts on this thread and holds it for a while: better once
    // the window has painted and the open's events are served than inside a
    // run's first script page, while the run's pictures come in.
    if (scripts)
        QTimer::singleShot(0, this, m_startBrowser);
}

void CMainFrame::ShowClientView(int oldId, int newId)
{
    // Staying on the tab window needs no work; any newId other than 2 means the tab window.
    if (oldId == 1 && newId == 1)
        return;
    // The editor is made on first use, and the profiles tree is filled at that point.
    if (newId == 2 && !m_pProfileEditor) {
        m_pProfileEditor = CreateProfileEditor(*this, m_pClient);
        m_pClient->addWidget(m_pProfileEditor);
        if (m_pProjectPane)
            m_pProjectPane->FillProfilesTree();
    }
    QWidget* show = newId == 2 ? m_pProfileEditor : m_pTabs;
    m_pClient->setCurrentWidget(show);
    m_nClientId = newId == 2 ? 2 : 1;
}

bool CMainFrame::RestoreLayout()
{
    std::vector<uint8_t> geometry;
    std::vector<uint8_t> state;
    // Both settings must be present; geometry is restored before the dock state, and the result is
    // false if either restore fails.
    if (!theSettings().GetBinary("WindowsInfo", "Geometry", geometry) ||
        !theSettings().GetBinary("WindowsInfo", "State", state))
        return false;
    const QByteArray g(reinterpret_cast<const char*>(geometry.data()), qsizetype(geometry.size()));
    const QByteArray s(reinterpret_cast<const char*>(state.data()), qsizetype(state.size()));
    return restoreGeometry(g) && restoreState(s);
}

void CMainFrame::SaveLayout()
{
    const QByteArray g = saveGeometry();
    const QByteArray s = saveState();
    // The same two keys that RestoreLayout reads.
    theSettings().WriteBinary("WindowsInfo", "Geometry", std::vector<uint8_t>(g.begin(), g.end()));
    theSettings().WriteBinary("WindowsInfo", "State", std::vector<uint8_t>(s.begin(), s.end()));
}

bool CMainFrame::OnClose()
{
    if (!g_bMainFrameReady) {
        // The splash pumps messages while the frame is still being built:
        // close once it is whole (LoadFrame posts the close again).
        m_bClosePending = true;
        return false;
    }
    // A run in progress refuses the close with a message, and nothing is saved.
    if (RunActive()) {
        theCoreUi().ShowMessage(LoadString(60031));
        return false;
    }
    // The project and the viewer close before any setting is written.
    m_pProjectPane->CloseProject();
    m_pPreviewPane->CloseViewer();
    if (m_pDropBox) {
        // The frame's top-left corner and its visibility go to the keys that CreateDropBox reads
        // at the next start.
        const QRect r = m_pDropBox->frameGeometry();
        theSettings().WriteInt("DragWindow", "Visible", m_pDropBox->isVisible() ? 1 : 0);
        theSettings().WriteInt("DragWindow", "Top", r.top());
        theSettings().WriteInt("DragWindow", "Left", r.left());
    }
    theSettings().WriteInt("DEFAULT", "SortTasksOrder", m_nSortOrder);
    theSettings().WriteInt("DEFAULT", "SortTasksBy", m_nSortKind);
    // The Drop Box goes for good: its own close would ask the frame to close.
    if (auto* box = qobject_cast<kv::CDragDialog*>(m_pDropBox))
        box->DestroyWindow();
    else if (m_pDropBox)
        m_pDropBox->close();
    // What the frame's destruction saved: the window layout.
    SaveLayout();
    // All the writes are flushed together before the message loop is told to quit.
    theSettings().Flush();
    if (m_pTray)
        m_pTray->hide();
    PostQuitMessage(0);
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Once OnClose has succeeded, m_bClosing lets later close events through without running it
    // again.
    if (m_bClosing || OnClose()) {
        m_bClosing = true;
        event->accept();
    } else {
        event->ignore();
    }
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Minimised with the tray icon in use: the window goes to the tray.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_bTrayIcon)
        QTimer::singleShot(0, this, [this] { SendMessage(m_hWnd, WM_COMMAND, ID_TRAY_SHOW_HIDE, 0); });
}
