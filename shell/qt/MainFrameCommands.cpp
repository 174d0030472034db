// The main frame's command table and the handlers that do more than forward.
#include <QApplication>
#include <QCursor>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "core/AppOptions.h"
#include "core/CoreUi.h"
#include "core/Project.h"
#include "engine/RunCounters.h"
#include "platform/help/Help.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/CommandActions.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/paths/Paths.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "res/CommandTable.h"
#include "res/Strings.h"
#include "shell/qt/DialogProgress.h"
#include "shell/qt/FrameIcons.h"
#include "shell/qt/KestrovanaApp.h"
#include "shell/qt/MainFrame.h"

using namespace kv;

namespace {
// Help data: a command's is its id above 0x10000, a window's its resource id
// above 0x20000 (the frame's is 128). WinHelp takes 0x10000 off, which
// leaves the context numbers of the help topics.
constexpr unsigned kHelpCommandBase = 0x10000;
constexpr unsigned kHelpWindowBase = kHelpCommandBase + kHelpResourceBase;

// Context help mode (Shift+F1): the next click names what the user wants
// help on instead of acting. A toolbar button or a menu item gives its
// command's topic, anything else the main window's; Escape leaves the mode.
// Menus of the menu bar still open, so that their items can be chosen.
class ContextHelpMode : public QObject {
public:
    static constexpr const char* kName = "ContextHelpMode";

    explicit ContextHelpMode(CMainFrame* frame) : QObject(frame), frame_(frame)
    {
        setObjectName(kName);
        QGuiApplication::setOverrideCursor(Qt::WhatsThisCursor);
        qApp->installEventFilter(this);
    }
    ~ContextHelpMode() override
    {
        qApp->removeEventFilter(this);
        QGuiApplication::restoreOverrideCursor();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (done_)
            return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            End();
            return true;
        }
        const bool press = event->type() == QEvent::MouseButtonPress;
        if (!press && event->type() != QEvent::MouseButtonRelease)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || qobject_cast<QMenuBar*>(widget))
            return false;
        unsigned topic = kHelpWindowBase + 128;
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            QAction* action = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (!action || action->menu())
                return false;  // a submenu opens as usual
            if (press)
                return true;  // the item is chosen on release
            if (const UINT id = ActionCommandId(action))
                topic = kHelpCommandBase + id;
        } else if (auto* button = qobject_cast<QToolButton*>(widget)) {
            if (!press)
                return true;
            if (const UINT id = ActionCommandId(button->defaultAction()))
                topic = kHelpCommandBase + id;
        } else if (!press) {
            return true;
        }
        End();
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        frame_->WinHelp(topic);
        return true;
    }

private:
    void End()
    {
        done_ = true;
        deleteLater();
    }

    CMainFrame* frame_;
    bool done_ = false;
};
} // namespace

void CMainFrame::RegisterCommands()
{
    // Update rules: every command the frame, the application or the frame's
    // machinery handles follows its rule from the table; the views' commands
    // follow the views' own rules.
    for (const CommandInfo& c : Commands()) {
        if (c.handler == CommandHandler::View || c.handler == CommandHandler::Queue ||
            c.handler == CommandHandler::None)
            continue;
        const UINT id = c.id;
        OnUpdate(id, [this, id](CmdUI& ui) { ApplyUpdateRule(id, CurrentCommandState(), ui); });
    }
    // The recent projects' entries.
    OnUpdateRange(ID_FILE_MRU_FILE1 + 1, ID_FILE_MRU_FILE1 + 8, [](CmdUI& ui) { ui.Enable(true); });

    OnCommandId(ID_FRAME_SET_TITLE, [this] { OnSetTitle(); });
    OnCommandId(ID_PANE_MARK_RUNNING, [this] {
        SendMessage(WidgetHandle(m_pProjectPane->Widget()), WM_COMMAND, ID_PANE_MARK_RUNNING, 0);
    });
    OnCommandId(ID_TASK_PAUSE, [this] { m_pProjectPane->PauseProject(); });
    OnCommandId(ID_TASK_ABORT, [this] { m_pProjectPane->AbortProject(); });
    OnCommandId(ID_TASK_ENABLE_ALL, [this] { m_pProjectPane->EnableAllTasks(true); });
    OnCommandId(ID_TASK_DISABLE_ALL, [this] { m_pProjectPane->EnableAllTasks(false); });
    OnCommandId(ID_VIEW_OPTIONS, [this] { OnOptions(); });
    OnCommandId(ID_TASK_START, [this] { OnTaskStart(); });
    OnCommandId(ID_TASK_RENAME, [this] { m_pProjectPane->RenameTask(); });
    OnCommandId(ID_TASK_NEW, [this] {
        if (!m_pProjectPane->NewTask())
            theCoreUi().ShowMessage(LoadString(60030));
    });
    OnCommandId(ID_TASK_REMOVE, [this] { m_pProjectPane->RemoveTask(); });
    OnCommandId(ID_PICTURE_SEARCH, [this] { OnSearchPictures(); });
    OnCommandId(ID_PROFILE_NEW, [this] {
        if (!m_pProjectPane->NewProfile())
            theCoreUi().ShowMessage(LoadString(60032));
    });
    OnCommandId(ID_PROFILE_REMOVE, [this] { m_pProjectPane->RemoveProfile(); });
    OnCommandId(ID_PROFILE_RENAME, [this] { m_pProjectPane->RenameProfile(); });
    OnCommandId(ID_VIEW_PROJECT_WINDOW, [this] { ToggleDock(m_pProjectDock); });
    OnCommandId(ID_VIEW_PREVIEW_WINDOW, [this] { ToggleDock(m_pPreviewDock); });

    OnCommandId(ID_PICTURE_VIEW, [this] { PostFullScreenCommand(0); });
    OnCommandId(ID_FULLSCREEN_CLOSE, [this] { PostFullScreenCommand(0); });
    OnCommandId(ID_PICTURE_SLIDE_SHOW, [this] { PostFullScreenCommand(1); });
    OnCommandRange(ID_FULLSCREEN_FLIP, ID_FULLSCREEN_ROTATE_RIGHT,
                   [this](UINT id) { PostFullScreenCommand(int(id - ID_FULLSCREEN_FLIP) + 2); });

    OnCommandId(ID_PICTURE_CHECK, [this] { PostToPreview(ID_PICTURE_CHECK); });
    OnCommandId(ID_PICTURE_DELETE, [this] { OnPictureDelete(); });
    OnCommandRange(ID_PICTURE_COPY_TO, ID_PICTURE_PROPERTIES, [this](UINT id) { PostToPreview(id); });
    OnCommandRange(ID_RATING_1, ID_RATING_CLEAR, [this](UINT id) { PostToPreview(id); });
    OnCommandId(ID_PICTURE_SHOW_IN_BROWSER, [this] { OnShowInBrowser(); });

    static constexpr std::pair<UINT, UINT> kCheckedCommands[] = {
        {ID_PICTURE_INVERT_CHECKED, ID_THUMB_INVERTCHECK}, {ID_PICTURE_CHECK_ALL, ID_THUMB_CHECKALL},
        {ID_PICTURE_CHECK_NONE, ID_THUMB_CHECKNONE},       {ID_PICTURE_MOVE_CHECKED, ID_THUMB_MOVECHECKED},
        {ID_PICTURE_DELETE_CHECKED, ID_THUMB_DELETECHECKED}, {ID_PICTURE_COPY_CHECKED, ID_THUMB_COPYCHECKED},
        {ID_PICTURE_RATE_CHECKED, ID_THUMB_RATECHECKED},
    };
    for (const auto& [id, thumb] : kCheckedCommands) {
        const UINT sent = thumb;
        OnCommandId(id, [this, sent] { SendToActiveView(sent); });
    }

    OnCommandId(ID_WALLPAPER_CENTERED, [this] { m_pPreviewPane->SetWallpaper(0); });
    OnCommandId(ID_WALLPAPER_TILED, [this] { m_pPreviewPane->SetWallpaper(1); });
    OnCommandId(ID_WALLPAPER_RESTORE, [this] { m_pPreviewPane->SetWallpaper(2); });
    OnCommandRange(ID_DATABASE_REBUILD_THUMBNAILS, ID_DATABASE_OPTIMIZE_PROJECT,
                   [this](UINT id) { OnMaintenance(id); });
    OnCommandId(ID_PROJECT_SET_PASSWORD, [this] { OnSetPassword(); });
    OnCommandId(ID_PROJECT_SCHEDULE, [this] { OnSchedule(); });
    OnCommandId(ID_TASK_KEYWORD_TEST, [this] { OnKeywordTest(); });
    OnCommandId(ID_PROJECT_PROPERTIES, [this] { OnProjectProperties(); });
    // The Help menu's home page and tutorial open the contents of the help
    // that ships with the program: it holds no web address to open.
    OnCommandId(ID_HELP_HOMEPAGE, [this] { ShowHelpTopic(ID_HELP_FINDER); });
    OnCommandId(ID_HELP_TUTORIAL, [this] { ShowHelpTopic(ID_HELP_FINDER); });
    OnCommandId(ID_HELP_FINDER, [this] { ShowHelpTopic(ID_HELP_FINDER); });
    OnCommandId(ID_HELP_SHOW_INDEX, [this] { ShowHelpTopic(ID_HELP_SHOW_INDEX); });
    OnCommandId(ID_HELP_SEARCH, [this] { ShowHelpTopic(ID_HELP_SEARCH); });
    OnCommandId(ID_VIEW_DROP_BOX, [this] {
        if (m_pDropBox)
            m_pDropBox->setVisible(m_pDropBox->isHidden());
    });
    OnCommandId(ID_TRAY_SHOW_HIDE, [this] { OnTrayShowHide(); });
    OnCommandId(ID_VIEW_AUTO_SELECT, [this] { OnAutoSelect(); });
    OnCommandRange(ID_TASK_SORT_BY_NAME, ID_TASK_SORT_BY_URL, [this](UINT id) {
        if (TaskSortKindOf(id) >= 0)
            OnTaskSort(id);
    });

    // The Report view shows the project now open (or none), as after a
    // project opened from the command line or the recent list.
    OnCommandId(ID_FILE_NEW, [this] {
        m_pProjectPane->NewProject();
        OnSetTitle();
        ReloadReport();
    });
    OnCommandId(ID_FILE_OPEN, [this] {
        if (RunActive()) {
            theCoreUi().ShowMessage("Current project is still running.");
            return;
        }
        m_pProjectPane->OpenProject(std::string());
        OnSetTitle();
        ReloadReport();
    });
    OnCommandId(ID_FILE_SAVE, [this] { m_pProjectPane->SaveProject(); });
    OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + 8, [](UINT id) {
        const auto& entries = theApp.RecentFiles().Entries();
        const size_t index = id - ID_FILE_MRU_FILE1;
        if (index >= entries.size())
            return;
        // A project that cannot be opened leaves the list.
        const std::string path = entries[index];
        if (!theApp.OpenDocumentFile(path))
            theApp.RecentFiles().Remove(path);
    });
    OnCommandId(ID_APP_EXIT, [this] { close(); });
    OnCommandId(ID_CONTEXT_HELP, [this] {
        if (!findChild<QObject*>(ContextHelpMode::kName, Qt::FindDirectChildrenOnly))
            new ContextHelpMode(this);
    });
    OnCommandId(ID_NEXT_PANE, [this] { focusNextChild(); });
    OnCommandId(ID_PREV_PANE, [this] { focusPreviousChild(); });
    OnCommandId(ID_VIEW_TOOLBAR, [this] { m_pToolBar->setVisible(m_pToolBar->isHidden()); });
    OnCommandId(ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(statusBar()->isHidden()); });
}

void CMainFrame::OnSetTitle()
{
    setWindowTitle(FrameText(m_pProjectPane ? m_pProjectPane->Caption() : std::string("Kestrovane-")));
    RefreshTrayTip();
}

void CMainFrame::RefreshTrayTip()
{
    // The tray tells of no mouse moving over it here: its tip is renewed
    // whenever the caption or the run's figures change.
    SendMessage(m_hWnd, WM_TRAY_NOTIFY, 1, 512);
}

void CMainFrame::ToggleDock(QDockWidget* dock)
{
    dock->setVisible(dock->isHidden());
}

void CMainFrame::OnTaskStart()
{
    int enabled = 0;
    for (const TaskRecord& task : theProject.GetTaskList().Tasks())
        if (task.id != 0 && task.checkState != 1)
            ++enabled;

    // The picture folder is made one level deep only, as designed.
    const std::string folder = theProject.GetPictureFolder();
    struct stat st;
    if (!folder.empty() && ::stat(folder.c_str(), &st) != 0 && ::mkdir(folder.c_str(), 0777) != 0 &&
        errno != EEXIST) {
        char text[1024];
        std::snprintf(text, sizeof text,
                      "Can't create picture folder:[%s], error code [%lu]\nYou can try to change the picture "
                      "folder by select Main Menu->Project->Properties.",
                      folder.c_str(), static_cast<unsigned long>(errno));
        theCoreUi().ShowMessage(text);
        return;
    }
    if (enabled == 0) {
        theCoreUi().ShowMessage(LoadString(60029));
        return;
    }
    const LastRun starting{m_pProjectPane->ProjectPath(), theProject.GetPictureDatabase().GetLastPictureId() + 1};
    // While the start asks its questions the run controller counts the run
    // as busy, so that nothing opens or closes the project under it.
    const bool started = m_pProjectPane->StartProject() != 0;
    if (started)
        m_lastRun = starting;
    if (auto* report = dynamic_cast<IReportView*>(m_views[TAB_REPORT])) {
        report->ClearForRun();
        report->EnableMoveButtons(false);
    }
    if (started)
        SetTimer(m_hWnd, kStatusTimer, 1000);
}

void CMainFrame::OnRunFinished()
{
    m_pProjectPane->OnRunFinished();
    KillTimer(m_hWnd, kStatusTimer);
    FollowStatusFigures();  // the final figures
    RefreshTrayTip();
    ReloadReport();
    if (auto* report = dynamic_cast<IReportView*>(m_views[TAB_REPORT]))
        report->EnableMoveButtons(true);
}

void CMainFrame::ReloadReport()
{
    if (auto* report = dynamic_cast<IReportView*>(m_views[TAB_REPORT])) {
        report->UpdateHeader();
        report->LoadErrors();
    }
}

RunFigures CMainFrame::CurrentFigures() const
{
    const RunStatus run = m_runStatus();
    RunFigures f;
    f.totalKBytes = run.totalKBytes;
    f.runStartTick = run.startTick;
    f.nowTick = m_tick();
    f.picturesSaved = run.picturesSaved;
    f.pagesRead = run.pagesRead;
    f.queuedPictures = run.queuedPictures;
    f.queuedPages = run.queuedPages;
    return f;
}

void CMainFrame::OnStatusTimer()
{
    KillTimer(m_hWnd, kStatusTimer);
    ShowStatusFigures(CurrentFigures());
    RefreshTrayTip();
    SetTimer(m_hWnd, kStatusTimer, 1000);
}

void CMainFrame::ShowStatusFigures(const RunFigures& figures)
{
    const auto texts = FormatRunStatus(figures);
    for (int i = 0; i < 4; ++i)
        m_statusParts[i + 1]->setText(QString::fromStdString(texts[i]));
}

// Between runs (at idle, and at a run's end) the status bar stays true to
// what the user does: nothing is received any more (0 KB/sec), the run's
// pictures deleted or moved out since no longer count as loaded, and the
// queue counts the links moved back to it. Another project forgets the last
// run's figures. Only cheap checks here; the run's pictures are counted again
// only when the database's count has changed.
void CMainFrame::FollowStatusFigures()
{
    if (RunActive() || !m_pProjectPane)
        return;
    if (m_lastRun.firstPicture > 0 && m_pProjectPane->ProjectPath() != m_lastRun.project) {
        m_lastRun = {};
        for (int i = 1; i < 5; ++i)
            m_statusParts[i]->clear();
    }
    RunFigures f = CurrentFigures();
    if (m_lastRun.firstPicture == 0) {
        // No run here yet: only a queue (loaded from the pause files, or
        // links moved back to it) is shown.
        if (f.queuedPictures + f.queuedPages > 0 || !m_statusParts[4]->text().isEmpty())
            m_statusParts[4]->setText(QString::fromStdString(FormatRunStatus(f)[3]));
        return;
    }
    const CPictureDatabase& db = theProject.GetPictureDatabase();
    if (const int32_t count = db.GetCount(); count != m_lastRun.pictureCount) {
        m_lastRun.pictureCount = count;
        m_lastRun.picturesGone = 0;
        db.GetPictureList().ForEach([this](const PictureRecord& r) {
            if (r.pictureId >= m_lastRun.firstPicture && r.IsDeleted())
                ++m_lastRun.picturesGone;
        });
    }
    f.receiving = false;
    f.picturesSaved = std::max(0, f.picturesSaved - m_lastRun.picturesGone);
    ShowStatusFigures(f);
}

void CMainFrame::OnTaskSort(UINT id)
{
    const int kind = TaskSortKindOf(id);
    m_nSortOrder = NextTaskSortOrder(m_nSortKind, m_nSortOrder, kind);
    m_nSortKind = kind;
    m_pProjectPane->SortTasks(m_nSortKind, m_nSortOrder);
}

void CMainFrame::OnMaintenance(UINT id)
{
    const int pass = int(id - ID_DATABASE_REBUILD_THUMBNAILS);
    CPictureDatabase& db = theProject.GetPictureDatabase();
    int result = 0;
    {
        // The dialog ("Maintenancing database...") lives for the pass only.
        std::unique_ptr<IProgress> progress = CreateMaintanceProgress(this);
        switch (id) {
        case ID_DATABASE_REBUILD_THUMBNAILS: result = db.RebuildThumbnails(*progress); break;
        case ID_DATABASE_OPTIMIZE_THUMBNAILS: result = db.OptimizeThumbnails(*progress); break;
        default: result = db.OptimizeData(*progress, theProject.OpenedPictureFolder()); break;
        }
    }
    static constexpr int kFailures[] = {60039, 60038, 60040};
    if (result == 0)
        theCoreUi().ShowMessage(LoadString(kFailures[pass]));
    else if (result == 1)
        m_pProjectPane->OpenProject(m_pProjectPane->ProjectPath());
}

void CMainFrame::SendToActiveView(UINT thumbCommand)
{
    // Only the Pictures and Search views handle them; a tab without a view
    // has no window and nothing happens.
    if (const HWND view = WidgetHandle(m_pTabs->currentWidget()))
        SendMessage(view, WM_COMMAND, thumbCommand, 0);
}

void CMainFrame::PostToPreview(UINT id)
{
    PostMessage(WidgetHandle(m_pPreviewPane->Widget()), WM_COMMAND, id, 0);
}

void CMainFrame::PostFullScreenCommand(int command)
{
    if (const HWND full = m_pPreviewPane->FullScreenWindow())
        PostMessage(full, WM_FULLSCREEN_COMMAND, WPARAM(command), 0);
}

void CMainFrame::OnPictureDelete()
{
    if (RunActive() && theOptions.autoSelect)
        return;
    if (!m_pPreviewPane->HasCurrentPicture())
        return;
    if (theCoreUi().Ask(LoadString(60037), AskButtons::YesNo) == IDYES)
        PostToPreview(ID_PICTURE_DELETE);
}

void CMainFrame::OnShowInBrowser()
{
    const int32_t id = m_pPreviewPane->CurrentPictureId();
    if (id >= 0)
        SendMessage(WidgetHandle(m_views[TAB_PICTURES]), WM_GOTO_PICTURE, 0, id);
    ActivateTab(TAB_PICTURES);
}

void CMainFrame::OnAutoSelect()
{
    theOptions.autoSelect = theOptions.autoSelect ? 0 : 1;
    theSettings().WriteInt("BROWSER", "AUTOSEL", int(theOptions.autoSelect));
}

void CMainFrame::OnTrayShowHide()
{
    const auto bringUp = [this] {
        if (isMinimized())
            showNormal();
        show();
        activateWindow();
        raise();
    };
    if (!m_bTrayIcon) {
        bringUp();
        return;
    }
    if (m_bWindowShown) {
        hide();
        m_bWindowShown = 0;
    } else {
        bringUp();
        m_bWindowShown = 1;
    }
}

void CMainFrame::OnTrayNotify(WPARAM iconId, LPARAM mouseMessage)
{
    if (iconId != 1)
        return;
    switch (mouseMessage) {
    case 512:  // mouse move
        m_strTrayTip = FormatTrayTip(windowTitle().toStdString(), RunActive(), CurrentFigures());
        if (m_pTray)
            m_pTray->setToolTip(QString::fromStdString(m_strTrayTip));
        break;
    case 515:  // left double click
        OnTrayShowHide();
        break;
    case 517: {  // right button up
        QMenu* menu = ContextMenu(386);
        if (!menu->property("kvTitled").toBool()) {
            menu->insertSection(menu->actions().value(0), "Kestrovane - Tarnwik,Ltd.");
            menu->setProperty("kvTitled", true);
        }
        activateWindow();
        menu->exec(QCursor::pos());
        activateWindow();
        break;
    }
    default: break;
    }
}

void CMainFrame::OnTabSelected(int index)
{
    if ((index == TAB_PICTURES || index == TAB_SEARCH) && m_views[index]) {
        if (auto* view = dynamic_cast<IPictureView*>(m_views[index]))
            view->SetListChanged();
        SendMessage(WidgetHandle(m_views[index]), WM_SYNC_CURRENT_PICTURE, 0, 0);
    }
    m_nCurrentTab = index;
}

void CMainFrame::OnPictureSelected(WPARAM wParam, LPARAM picture)
{
    QWidget* view = WParamToPtr<QWidget>(wParam);
    auto* pictureView = dynamic_cast<IPictureView*>(view);
    m_pPreviewPane->ShowPicture(pictureView ? pictureView->CurrentPath() : std::string(),
                              pictureView ? pictureView->CurrentMediaType() : 0, picture, view);
    m_statusParts[0]->setText(pictureView ? FrameText(pictureView->StatusText()) : QString());
}

void CMainFrame::ShowHelpTopic(UINT id)
{
    HelpCommand command = HelpCommand::Search;
    if (id == ID_HELP_FINDER)
        command = HelpCommand::Contents;
    else if (id == ID_HELP_SHOW_INDEX)
        command = HelpCommand::Index;
    kv::ShowHelpTopic(HelpCommandTopic(command));
}

void CMainFrame::WinHelp(unsigned data)
{
    m_nLastHelpContext = data - kHelpCommandBase;
    kv::ShowHelpTopic(HelpContextTopic(m_nLastHelpContext));
}
