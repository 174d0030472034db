/*
 * Runs the project pane, a two-tab widget holding the Tasks tree and the Profiles tree. It carries
 * out the project, task and profile commands and keeps the option form, the profile editor and the
 * picture and search views in step with the trees. Views and dialogs are reached through
 * std::function members set in the constructor, and callers cope with a null result. m_strPath is
 * empty when no project is open, and m_bRebuilding makes tree notices be ignored while the task
 * tree is refilled. The current project is saved before another replaces it, and a selection
 * change stores the old item before showing the new one.
 */
#include "shell/qt/DockingWnd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/CoreUi.h"
#include "core/PictureList.h"
#include "core/Project.h"
#include "engine/ProjectOpenReport.h"
#include "core/ProjectErrors.h"
#include "core/ProjectReadOnly.h"
#include "core/RunningTaskList.h"
#include "core/TaskRecord.h"
#include "engine/LinkBase.h"
#include "engine/PartialFiles.h"
#include "engine/PauseState.h"
#include "engine/RunController.h"
#include "engine/RunCounters.h"
#include "engine/XInternet.h"
#include "platform/fields/FixedText.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/paths/Paths.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "res/Strings.h"
#include "shell/DroppedLink.h"
#include "shell/qt/DialogProgress.h"
#include "shell/qt/DlgDelTask.h"
#include "shell/qt/DlgManualLogin.h"
#include "shell/qt/DlgNewProject.h"
#include "shell/qt/DlgTaskWizard.h"
#include "shell/qt/FrameIcons.h"
#include "shell/qt/KestrovanaApp.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MonitorView.h"
#include "shell/qt/ProfileView.h"
#include "shell/qt/ProjectRunStart.h"
#include "shell/qt/SiteOption.h"

namespace kv {
namespace {

// Strips spaces, tabs and line breaks from both ends: "  ab \n" gives "ab", and text made only of
// whitespace gives an empty string.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Both trees get the same background and text colours.
void ApplyPaneColours(QTreeWidget* tree)
{
    QPalette look = tree->palette();
    look.setColor(QPalette::Base, QColor(253, 253, 237));
    look.setColor(QPalette::Text, QColor(15, 4, 225));
    tree->setPalette(look);
}

} // namespace

CDockingWnd::CDockingWnd(CMainFrame* frame, QWidget* parent, std::string profilesPath)
    : QWidget(parent), m_pFrame(frame),
      m_profileList(profilesPath.empty() ? CProfileList() : CProfileList(std::move(profilesPath)))
{
    setObjectName(QStringLiteral("ProjectPane"));
    hwnd_ = RegisterWidget(this, this);
    // If the load did not return 1 and left no profiles, one profile named by string 60004 is
    // added. This gives the Profiles tree a root and NewProfile a template to copy.
    if (m_profileList.Load() != 1 && m_profileList.ProfileCount() == 0) {
        ProfileRecord first;
        first.name = LoadString(60004);
        m_profileList.AddProfile(first);
    }

    m_tabs = new QTabWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);

    m_tasks = new CStateTreeCtrl(m_tabs, kTasksTreeId);
    ApplyPaneColours(m_tasks);
    m_tasks->SetOwner(this);
    m_profiles = new CProfileTree(m_tabs);
    m_profiles->setObjectName(QString::number(kProfilesTreeId));
    ApplyPaneColours(m_profiles);
    m_profiles->SetOwner(this);
    // Connected first, so that adding the Tasks tab is the first notice.
    connect(m_tabs, &QTabWidget::currentChanged, this, &CDockingWnd::OnTabSelected);
    m_tabs->addTab(m_tasks, FrameIcon(269), FrameText(LoadString(60005)));
    m_tabs->addTab(m_profiles, FrameIcon(290), FrameText(LoadString(60006)));
    m_tabs->setIconSize(QSize(16, 16));
    m_profiles->setIconSize(QSize(16, 16));
    m_tabs->tabBar()->setStyleSheet(kFrameTabFonts);  // as the main frame's tabs
    m_tasks->Attach(kTasksTreeId);
    if (m_pFrame) {
        m_tasks->SetCommandWindow(m_pFrame->FrameHandle());
        m_profiles->SetCommandWindow(m_pFrame->FrameHandle());
    }

    // The last folder and number are read from settings here and written back in CloseProject.
    m_strLastPath = theSettings().GetString("PROJECT", "LASTPATH", "");
    m_nLastNum = theSettings().GetInt("PROJECT", "LASTNUM", 0);
    // No project is open yet, so the caption is the base alone.
    m_strCaption = std::string(kCaptionBase) + m_strPath;

    // Each dialog runs through a replaceable hook that, by default, shows it modally.
    m_runNewProject = [](CDlgNewProject& dialog) { return dialog.DoModal(); };
    m_runTaskWizard = [](CDlgTaskWizard& dialog) { return dialog.DoModal(); };
    m_runDelTask = [](CDlgDelTask& dialog) { return dialog.DoModal(); };
    m_runManualLogin = [](CDlgManualLogin& dialog) { return dialog.DoModal(); };
    // The view lookups give null without a main frame, or when the tab holds another type of view.
    m_monitor = [this]() -> CMonitorView* {
        return m_pFrame ? dynamic_cast<CMonitorView*>(m_pFrame->View(CMainFrame::TAB_MONITOR)) : nullptr;
    };
    m_optionForm = [this]() -> CSiteOption* {
        return m_pFrame ? dynamic_cast<CSiteOption*>(m_pFrame->View(CMainFrame::TAB_OPTION)) : nullptr;
    };
    m_profileEditor = [this]() -> CProfileView* {
        return m_pFrame ? dynamic_cast<CProfileView*>(m_pFrame->ProfileEditor()) : nullptr;
    };
    auto viewWindow = [this](int tab) -> HWND {
        return m_pFrame && m_pFrame->View(tab) ? WidgetHandle(m_pFrame->View(tab)) : nullptr;
    };
    m_picturesWindow = [viewWindow] { return viewWindow(CMainFrame::TAB_PICTURES); };
    m_searchWindow = [viewWindow] { return viewWindow(CMainFrame::TAB_SEARCH); };
}

CDockingWnd::~CDockingWnd()
{
    UnregisterWidget(this);
}

// Tab 0 is Tasks and tab 1 is Profiles, the order in which they are added.
bool CDockingWnd::TasksTabShown() const { return m_tabs->currentIndex() == 0; }
bool CDockingWnd::ProfilesTabShown() const { return m_tabs->currentIndex() == 1; }
// The roots (the project's default record, the first profile) are not
// items the task and profile commands act on.
bool CDockingWnd::TaskSelected() const { return SelectedTaskId() > 0; }
bool CDockingWnd::ProfileSelected() const
{
    const QTreeWidgetItem* item = m_profiles->currentItem();
    return item && CProfileTree::ProfileId(item) != 0;
}

// Gives -1 when nothing is selected, 0 for the root (the project's default record) and a task id
// otherwise.
int32_t CDockingWnd::SelectedTaskId() const
{
    QTreeWidgetItem* item = m_tasks->currentItem();
    return item ? int32_t(CStateTreeCtrl::ItemData(item)) : -1;
}

void CDockingWnd::ShowCaption()
{
    m_strCaption = std::string(kCaptionBase) + m_strPath;
    if (m_pFrame)
        m_pFrame->setWindowTitle(QString::fromStdString(m_strCaption));
}

void CDockingWnd::SetProjectPath(const std::string& path)
{
    m_strPath = path;
}

// With the search tab showing, the pictures view gets the message first and the search view
// second; otherwise the order is reversed. Callers pass reload 1 after a project change and 0 on a
// selection change.
void CDockingWnd::ShowTaskViews(WPARAM reload, int32_t taskId)
{
    const HWND search = m_searchWindow ? m_searchWindow() : nullptr;
    const HWND pictures = m_picturesWindow ? m_picturesWindow() : nullptr;
    // The view on show hears last.
    const bool searchActive = m_pFrame && m_pFrame->CurrentTab() == CMainFrame::TAB_SEARCH;
    const HWND first = searchActive ? pictures : search;
    const HWND second = searchActive ? search : pictures;
    if (first)
        SendMessage(first, WM_SHOW_TASK, reload, LPARAM(taskId));
    if (second)
        SendMessage(second, WM_SHOW_TASK, reload, LPARAM(taskId));
}

// The form's values replace the stored task, keeping its id and tree check state. Nothing happens
// without a form, or when the id is not in the project.
void CDockingWnd::StoreFormTask(int32_t taskId)
{
    CSiteOption* form = m_optionForm ? m_optionForm() : nullptr;
    const TaskRecord* old = theProject.FindTask(taskId);
    if (!form || !old)
        return;
    TaskRecord record = form->ReadTask();
    record.id = taskId;
    record.checkState = old->checkState;
    theProject.UpdateTask(taskId, record);
}

void CDockingWnd::ShowFormTask(int32_t taskId)
{
    CSiteOption* form = m_optionForm ? m_optionForm() : nullptr;
    if (const TaskRecord* task = theProject.FindTask(taskId); form && task)
        form->LoadTask(*task);
}

// The parent passed is the tree's first top-level item, the root, or null when the tree has none.
QTreeWidgetItem* CDockingWnd::AddTaskItem(const TaskRecord& task, int state)
{
    // The tree finds items by task id; the item data is what the tree tells
    // the pane back (selection, state and rename notices).
    QTreeWidgetItem* item = m_tasks->AddTaskItem(uint32_t(task.id), QString::fromStdString(task.name.str()),
                                                 m_tasks->topLevelItem(0), state);
    CStateTreeCtrl::SetItemData(item, uint32_t(task.id));
    return item;
}

// The first task in the list becomes the root, with item data 0. The others hang below it with
// their stored check state capped at STATE_DISABLED, so a higher stored state shows as disabled
// until MarkRunningTasks marks the running tasks.
void CDockingWnd::FillTasksTree()
{
    m_tasks->DeleteAllItems();
    const auto& tasks = theProject.GetTaskList().Tasks();
    if (tasks.empty())
        return;
    QTreeWidgetItem* root = m_tasks->InsertItemWithChildren(QString::fromStdString(tasks.front().name.str()),
                                                            nullptr, true, 4, 4);
    CStateTreeCtrl::SetItemData(root, 0);
    for (size_t i = 1; i < tasks.size(); ++i)
        AddTaskItem(tasks[i], std::min<int>(tasks[i].checkState, CStateTreeCtrl::STATE_DISABLED));
    root->setExpanded(true);
}

// The pictures and search results of the project that goes go with it, and
// the list of its partial pictures (the next project's opening reads its own).
void CDockingWnd::ForgetProjectPictures()
{
    theProject.GetPictureDatabase().GetPictureList().Clear();
    theSearchPictureList.Clear();
    thePartialFiles.Clear();
}

// The open project is saved and all its state dropped before the dialog opens, so cancelling
// leaves no project open. The result is 0 only when the project file cannot be created.
int CDockingWnd::NewProject()
{
    SaveProject();
    m_tasks->DeleteAllItems();
    ForgetProjectPictures();
    theProject.Reset();
    theLinkBase.Clear();
    if (m_pFrame)
        m_pFrame->ActivateTab(CMainFrame::TAB_PICTURES);
    ShowTaskViews(1, 0);

    CDlgNewProject dialog(m_pFrame);
    if (m_runNewProject(dialog) == IDOK) {
        theProject.SetTitle(dialog.m_strName);
        theProject.SetPictureFolder(dialog.m_strPicFolder);
        theProject.SetFolderMode(uint8_t(dialog.m_nFolderMode));
        theProject.SetNamingMode(dialog.m_nNamingMode);
        theProject.SetFileTimeFlag(dialog.m_bFileTime != 0);
        theProject.SetKeepDuplicates(dialog.m_bKeepDupes != 0);
        theProject.SetTemplate(dialog.m_strTemplate);
        // Every project starts with a default record, id 0, named after the project; it becomes
        // the tree's root.
        TaskRecord defaults;
        defaults.id = 0;
        defaults.name = theProject.GetTitle();
        defaults.options.profileId = 2;
        theProject.AddTask(defaults);
        if (theProject.Create(dialog.m_strProjectPath) != 1) {
            theCoreUi().ShowMessage(LoadString(60115));
            SetProjectPath({});
            theProject.Reset();
            // The project the caption named is gone: the caption base alone.
            ShowCaption();
            return 0;
        }
        theProject.Save();
        theApp.AddToRecentFileList(dialog.m_strProjectPath);
        SetProjectPath(dialog.m_strProjectPath);
        FillTasksTree();
        ShowFormTask(0);
        m_tasks->setCurrentItem(m_tasks->topLevelItem(0));
    } else {
        SetProjectPath({});
    }
    ShowCaption();
    return 1;
}

int CDockingWnd::OpenProject(const std::string& chosen)
{
    // With no path given, the user picks a file, starting in the last project folder or in the
    // program folder. Cancelling that returns 0 and leaves the current project open.
    std::string path = chosen;
    if (path.empty()) {
        const std::string folder = m_strLastPath.empty() ? ProgramFolder() : m_strLastPath;
        path = theCoreUi().ChooseOpenFile("Open", folder, "Kestrovane Project File (*.KVP *.kvp)");
        if (path.empty())
            return 0;
    }
    SaveProject();
    m_tasks->DeleteAllItems();
    ForgetProjectPictures();
    theProject.Reset();
    LoadProject(path);

    ShowCaption();
    if (m_pFrame)
        m_pFrame->ActivateTab(CMainFrame::TAB_PICTURES);
    m_tabs->setCurrentIndex(0);
    ShowTaskViews(1, 0);
    if (m_strPath.empty())
        return 0;
    const size_t slash = m_strPath.rfind('/');
    // The folder keeps its trailing slash: "/data/site.kvp" gives "/data/".
    m_strLastPath = slash == std::string::npos ? std::string() : m_strPath.substr(0, slash + 1);
    theApp.AddToRecentFileList(m_strPath);
    return 1;
}

int CDockingWnd::LoadProject(const std::string& path)
{
    // The wait cursor is restored on both paths before any message is shown.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (path.empty() || theProject.Open(path) != 1) {
        SetProjectPath({});
        QGuiApplication::restoreOverrideCursor();
        // An empty failure text shows no message.
        const std::string why = path.empty() ? std::string("Project file not found.") : ProjectOpenFailureText(theProject);
        if (!why.empty())
            theCoreUi().ShowMessage(why);
        return 0;
    }
    FillTasksTree();
    SetProjectPath(path);
    ShowFormTask(0);
    m_tasks->setCurrentItem(m_tasks->topLevelItem(0));
    QGuiApplication::restoreOverrideCursor();
    if (const std::string damage = ProjectOpenNoticeText(theProject); !damage.empty())
        theCoreUi().ShowMessage(damage);
    // A read-only project is opened without offering to resume a paused run.
    if (theProjectReadOnly) {
        theCoreUi().ShowMessage(LoadString(60116));
        return 1;
    }
    // A paused run's queue, when the user resumes it.
    CRunController::QueueLoadHooks load;
    load.resume = [] { return theCoreUi().Ask(LoadString(60020), AskButtons::YesNo) == IDYES; };
    load.progress = [this] { return CreatePauseLoadProgress(m_pFrame); };
    // A cancelled queue load returns 0, although the project stays open with its path set.
    if (theRunController.LoadPausedQueue(CPauseState::OfProject(), load) ==
        CLinkBase::PAUSE_CANCELLED)
        return 0;
    return 1;
}

int CDockingWnd::SaveProject()
{
    // When no project is open there is nothing to save, and that counts as success.
    if (m_strPath.empty())
        return 1;
    // The profile list is saved even for a read-only project.
    StoreEditorProfile();
    m_profileList.Save();
    // With a main frame but no option form, the path is cleared and 0 returned, so later calls see
    // no open project. Without a frame, saving goes on without storing a form task.
    if (!m_optionForm || !m_optionForm()) {
        if (m_pFrame) {  // the program without its option form cannot save
            SetProjectPath({});
            return 0;
        }
    } else if (const int32_t id = SelectedTaskId(); id >= 0) {
        StoreFormTask(id);
    }
    if (theProjectReadOnly)
        return 1;
    return theProject.Save() == 1 ? 1 : 0;
}

int CDockingWnd::CloseProject()
{
    if (m_strPath.empty())
        return 1;
    // An open project closes in this order: the run is aborted through the monitor, the search and
    // picture views are closed, and the project is saved. Then the recent path and the last folder
    // and number are stored, and finally the files, the partial-picture list and the internet
    // session are closed. The result is 1 in every case.
    if (CMonitorView* monitor = m_monitor ? m_monitor() : nullptr)
        monitor->AbortOnClose();
    if (const HWND search = m_searchWindow ? m_searchWindow() : nullptr)
        SendMessage(search, WM_CLOSE, 0, 0);
    if (const HWND pictures = m_picturesWindow ? m_picturesWindow() : nullptr)
        SendMessage(pictures, WM_CLOSE, 0, 0);
    SaveProject();
    theSettings().WriteString("PROJECT", "RECENT", m_strPath);
    theSettings().WriteString("PROJECT", "LASTPATH", m_strLastPath);
    theSettings().WriteInt("PROJECT", "LASTNUM", m_nLastNum);
    theProject.CloseFiles();
    // The partial pictures listed are the closed project's (its run's end
    // has dropped or saved them): no later project's start may take them.
    thePartialFiles.Clear();
    CXInternet::CloseSession();
    return 1;
}

int CDockingWnd::NewTask()
{
    // A link dropped on the Drop Box is held while the wizard is open (later
    // drops are refused meanwhile) and let go however the command ends.
    std::string droppedUrl;
    std::string droppedTitle;
    const bool dropped = TakeDroppedUrl(droppedUrl, droppedTitle);
    // Its destructor releases the dropped link on every return below.
    struct Release {
        ~Release() { ReleaseDroppedUrl(); }
    } release;

    // In the program the new task's values start from the option form's.
    if (m_pFrame && !(m_optionForm && m_optionForm()))
        return 0;
    // With the root selected, the form's current values are first stored into the default record,
    // so the wizard starts from what the form shows.
    if (SelectedTaskId() == 0)
        StoreFormTask(0);
    const TaskRecord* defaults = theProject.FindTask(0);
    if (!defaults)
        return 0;
    TaskRecord start;
    start.CopyFrom(*defaults);
    // The default name numbers the task after the highest id: with ids 0, 3 and 7 it uses 8.
    int32_t lastId = 0;
    for (const TaskRecord& task : theProject.GetTaskList().Tasks())
        lastId = std::max(lastId, task.id);
    char name[96];
    std::snprintf(name, sizeof name, LoadString(60009).c_str(), long(lastId + 1));
    start.name = name;
    if (dropped) {
        start.startUrl = droppedUrl;
        // A dropped link's title, trimmed, replaces the numbered name when it is not empty.
        if (const std::string title = Trimmed(droppedTitle); !title.empty())
            start.name = title;
    } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        const std::string text = clipboard->text().toStdString();
        std::string probe = Trimmed(text);
        std::transform(probe.begin(), probe.end(), probe.begin(), [](unsigned char c) { return std::tolower(c); });
        if (probe.compare(0, 4, "http") == 0)
            start.startUrl = text;
    }

    CDlgTaskWizard wizard(m_pFrame);
    wizard.AddTaskPages(&m_profileList);
    wizard.FillPages(start);
    // Cancelling the wizard still returns 1.
    if (m_runTaskWizard(wizard) != IDOK)
        return 1;
    TaskRecord task;
    // The task starts as a copy of the start record, so the fields the pages do not show keep
    // their defaults. The id 1 is replaced by the one AddTask returns.
    task.CopyFrom(start);
    wizard.ReadPages(task);
    task.id = 1;
    task.checkState = 0;
    task.MakeFolderName();
    const int32_t id = theProject.AddTask(task);
    // An id of 0 or less adds no tree item.
    if (id > 0) {
        task.id = id;
        m_tasks->setCurrentItem(AddTaskItem(task, CStateTreeCtrl::STATE_ENABLED));
    }
    return 1;
}

int CDockingWnd::RemoveTask()
{
    // While the tree is being rebuilt, no task is removed.
    if (m_bRebuilding)
        return 1;
    // The root stands for the whole project: it is never removed, and its
    // pictures (every task's) are never dropped.
    const int32_t id = SelectedTaskId();
    if (id <= 0)
        return 0;
    CDlgDelTask dialog(m_pFrame);
    if (m_runDelTask(dialog) != IDOK)
        return 0;
    // The pictures view drops or keeps the task's pictures first. An answer of 0 stops before the
    // task leaves the project.
    if (const HWND pictures = m_picturesWindow ? m_picturesWindow() : nullptr) {
        if (SendMessage(pictures, WM_DELETE_TASK_PICTURES, WPARAM(dialog.m_bKeepPics), 0) == 0)
            return 0;
    }
    if (theProject.DeleteTask(id) < 0)
        return 0;
    m_tasks->DeleteItem(m_tasks->FindTaskItem(uint32_t(id)));
    // The new selection, or the root when there is none, is shown. The selection notice is then
    // sent by hand, with the removed id as the old one.
    const int32_t now = std::max(SelectedTaskId(), 0);
    ShowFormTask(now);
    OnTaskSelChanged(uint32_t(id), uint32_t(now));
    return 1;
}

int CDockingWnd::RenameTask()
{
    QTreeWidgetItem* item = m_tasks->currentItem();
    if (!item)
        return 0;
    // The new name arrives later through OnTaskRenamed.
    m_tasks->editItem(item);
    return 1;
}

void CDockingWnd::EnableAllTasks(bool enable)
{
    if (enable)
        m_tasks->EnableAll();
    else
        m_tasks->DisableAll();
}

int CDockingWnd::NewProfile()
{
    if (m_profileList.Profiles().empty())
        return 0;
    // A new profile copies the first profile and is numbered after the count: with 3 profiles its
    // name uses 4. The id 1 gives way to the one AddProfile returns.
    ProfileRecord profile = m_profileList.Profiles().front();
    char name[96];
    std::snprintf(name, sizeof name, LoadString(60015).c_str(), long(m_profileList.ProfileCount() + 1));
    profile.name = name;
    profile.id = 1;
    const int32_t id = m_profileList.AddProfile(profile);
    if (id < 0)
        return 0;
    if (CSiteOption* form = m_optionForm ? m_optionForm() : nullptr)
        form->AddProfile(name, id);
    QTreeWidgetItem* root = m_profiles->topLevelItem(0);
    // The item goes under the root, or at top level when the tree has none, with the matching
    // icon.
    auto* item = new QTreeWidgetItem(root ? root : m_profiles->invisibleRootItem());
    item->setText(0, QString::fromStdString(name));
    item->setData(0, Qt::UserRole, id);
    item->setIcon(0, ProfileTreeImage(root ? 1 : 0));
    m_profiles->setCurrentItem(item);
    m_profiles->EditLabel(item, 63);
    return 1;
}

int CDockingWnd::RemoveProfile()
{
    QTreeWidgetItem* item = m_profiles->currentItem();
    // This command never removes the root profile.
    if (!item || item == m_profiles->topLevelItem(0))
        return 0;
    const int32_t id = CProfileTree::ProfileId(item);
    // A profile that any task uses is kept. The default record and other tasks get different
    // messages, and the second message names the task.
    for (const TaskRecord& task : theProject.GetTaskList().Tasks()) {
        if (task.options.profileId != id)
            continue;
        if (task.id == 0) {
            theCoreUi().ShowMessage(LoadString(60017));
        } else {
            char text[256];
            std::snprintf(text, sizeof text, LoadString(60018).c_str(), task.name.str().c_str());
            theCoreUi().ShowMessage(text);
        }
        return 0;
    }
    // The option form may refuse the removal; in that case the list and the tree are left alone.
    if (CSiteOption* form = m_optionForm ? m_optionForm() : nullptr; form && !form->RemoveProfile(id)) {
        theCoreUi().ShowMessage(LoadString(60017));
        return 0;
    }
    m_profileList.DeleteProfile(id);
    delete item;
    return 1;
}

int CDockingWnd::RenameProfile()
{
    QTreeWidgetItem* item = m_profiles->currentItem();
    if (!item)
        return 0;
    m_profiles->EditLabel(item, 63);
    return 1;
}

void CDockingWnd::FillProfilesTree()
{
    m_profiles->clear();
    const auto& profiles = m_profileList.Profiles();
    if (profiles.empty())
        return;
    // The first profile becomes the root, stored with data 0 rather than its id, and is loaded
    // into the editor. The other profiles keep their ids.
    auto* root = new QTreeWidgetItem(m_profiles);
    root->setText(0, QString::fromStdString(profiles.front().name.str()));
    root->setData(0, Qt::UserRole, 0);
    root->setIcon(0, ProfileTreeImage(0));
    if (CProfileView* editor = m_profileEditor ? m_profileEditor() : nullptr)
        editor->LoadProfile(profiles.front());
    for (size_t i = 1; i < profiles.size(); ++i) {
        auto* item = new QTreeWidgetItem(root);
        item->setText(0, QString::fromStdString(profiles[i].name.str()));
        item->setData(0, Qt::UserRole, profiles[i].id);
        item->setIcon(0, ProfileTreeImage(1));
    }
    root->setExpanded(true);
    m_profiles->setCurrentItem(root);
}

void CDockingWnd::SortTasks(int kind, int order)
{
    const int32_t keep = std::max(SelectedTaskId(), 0);
    // Notices the tree sends while it is rebuilt are ignored until the flag drops.
    m_bRebuilding = 1;
    theProject.SortTasks(kind, order == 1);
    FillTasksTree();
    MarkRunningTasks();
    // The task selected before sorting is selected again. The root is selected when it was
    // selected before, or when nothing was.
    QTreeWidgetItem* item = keep ? m_tasks->FindTaskItem(uint32_t(keep)) : nullptr;
    m_tasks->setCurrentItem(item ? item : m_tasks->topLevelItem(0));
    m_bRebuilding = 0;
}

void CDockingWnd::SetTaskName(int32_t taskId, const std::string& text)
{
    if (m_bRebuilding)
        return;
    TaskRecord* task = theProject.FindTask(taskId);
    if (!task)
        return;
    TaskRecord record;
    record.CopyFrom(*task);
    // The name is stored trimmed. For the default record, the root's text is set too.
    record.name = Trimmed(text);
    theProject.UpdateTask(taskId, record);
    if (CSiteOption* form = m_optionForm ? m_optionForm() : nullptr)
        form->SetCaptionText(record.name.str());
    if (taskId == 0)
        if (QTreeWidgetItem* root = m_tasks->topLevelItem(0))
            root->setText(0, QString::fromStdString(record.name.str()));
}

void CDockingWnd::MarkRunningTasks()
{
    // Only a run's tasks are in the running list: a refused start empties it.
    for (const TaskRecord& task : theProject.GetTaskList().Tasks()) {
        if (task.id == 0)
            continue;
        QTreeWidgetItem* item = m_tasks->FindTaskItem(uint32_t(task.id));
        if (item && theRunningTaskList.FindTask(task.id))
            m_tasks->SetState(item, CStateTreeCtrl::STATE_RUNNING);
    }
    // The change flag is cleared once the tree matches the running list.
    theRunningTaskList.SetChanged(false);
}

int CDockingWnd::StartProject()
{
    ProjectRunStart start;
    start.monitor = m_monitor ? m_monitor() : nullptr;
    start.picturesWindow = m_picturesWindow ? m_picturesWindow() : nullptr;
    if (m_pFrame && !dynamic_cast<IPictureView*>(m_pFrame->View(CMainFrame::TAB_PICTURES)))
        start.picturesWindow = nullptr;  // no picture view: the pictures are stored only
    start.hooks.profiles = &m_profileList;
    start.hooks.manualLogin = [this](const TaskRecord& task) { return ManualLogin(task) == 1; };
    // A save counts only if it returned 1 and left a project open, since SaveProject can clear the
    // path.
    start.saveProject = [this] { return SaveProject() == 1 && !m_strPath.empty() ? 1 : 0; };
    if (!StartProjectRun(start))
        return 0;
    m_tasks->MarkRunning();
    return 1;
}

int CDockingWnd::ManualLogin(const TaskRecord& task)
{
    CDlgManualLogin dialog;
    dialog.m_strUrl = task.loginUrl.str();
    return m_runManualLogin(dialog) == IDOK ? 1 : 0;
}

void CDockingWnd::PauseProject()
{
    if (CMonitorView* monitor = m_monitor ? m_monitor() : nullptr)
        monitor->PauseRun();
}

void CDockingWnd::AbortProject()
{
    if (CMonitorView* monitor = m_monitor ? m_monitor() : nullptr)
        monitor->AbortRun();
}

void CDockingWnd::OnRunFinished()
{
    m_tasks->UnmarkRunning();
}

void CDockingWnd::OnTaskStateChanged(uint32_t taskId, int oldState, int newState)
{
    if (m_bRebuilding || taskId == 0)
        return;
    // Only a change between 0 and 1 is stored; other state changes, and any change to the root,
    // are ignored.
    const bool toggled = (oldState == 0 && newState == 1) || (oldState == 1 && newState == 0);
    TaskRecord* task = theProject.FindTask(int32_t(taskId));
    if (!toggled || !task)
        return;
    // The form shows the selected task: it keeps that task's new state.
    if (CSiteOption* form = m_optionForm ? m_optionForm() : nullptr; form && SelectedTaskId() == int32_t(taskId))
        form->SetTreeCheckState(uint8_t(newState));
    TaskRecord record;
    record.CopyFrom(*task);
    record.checkState = uint8_t(newState);
    theProject.UpdateTask(int32_t(taskId), record);
}

void CDockingWnd::OnTaskRenamed(uint32_t itemData, const QString& text)
{
    SetTaskName(int32_t(itemData), text.toStdString());
}

void CDockingWnd::OnTaskSelChanged(uint32_t oldData, uint32_t newData)
{
    if (m_bRebuilding)
        return;
    // The old task is stored before the new one is shown. In the other order, the form's unsaved
    // edits would be overwritten.
    StoreFormTask(int32_t(oldData));
    ShowFormTask(int32_t(newData));
    ShowTaskViews(0, int32_t(newData));
}

void CDockingWnd::OnTabSelected(int index)
{
    if (index < 0)
        return;
    // Tab ids count from 1: Tasks is 1 and Profiles is 2. The first notice, from adding the Tasks
    // tab, only records the id, with no view switch.
    const int newId = index + 1;
    if (m_nCurTabId != 0 && m_pFrame)
        m_pFrame->ShowClientView(m_nCurTabId, newId);
    m_nCurTabId = newId;
}

void CDockingWnd::OnProfileRenamed(int32_t profileId, const std::string& text)
{
    ProfileRecord* profile = m_profileList.FindProfile(profileId);
    if (!profile)
        return;
    ProfileRecord record = *profile;
    record.name = text;
    m_profileList.UpdateProfile(profileId, record);
    // The editor's caption and the option form's profile name follow the new name.
    if (CProfileView* editor = m_profileEditor ? m_profileEditor() : nullptr)
        editor->SetCaptionText(record.name.str());
    if (CSiteOption* form = m_optionForm ? m_optionForm() : nullptr)
        form->RenameProfile(profileId, record.name.str());
}

void CDockingWnd::StoreEditorProfile()
{
    CProfileView* editor = m_profileEditor ? m_profileEditor() : nullptr;
    QTreeWidgetItem* item = m_profiles->currentItem();
    // The current profile item's id decides which profile the editor's values go back to.
    if (editor && item)
        StoreEditorProfile(*editor, CProfileTree::ProfileId(item));
}

void CDockingWnd::StoreEditorProfile(CProfileView& editor, int32_t profileId)
{
    // Only the profile the editor shows goes back under its id.
    ProfileRecord record = editor.ReadProfile();
    if (record.id == profileId)
        m_profileList.UpdateProfile(profileId, record);
}

void CDockingWnd::OnProfileSelChanged(int32_t oldId, int32_t newId)
{
    CProfileView* editor = m_profileEditor ? m_profileEditor() : nullptr;
    if (!editor)
        return;
    StoreEditorProfile(*editor, oldId);
    // If the new id is not found, the editor keeps showing the values it had.
    if (const ProfileRecord* profile = m_profileList.FindProfile(newId))
        editor->LoadProfile(*profile);
}

LRESULT CDockingWnd::WndProc(UINT message, WPARAM wParam, LPARAM)
{
    // Only the mark-running command is handled, and every message returns 0.
    if (message == WM_COMMAND && LOWORD(wParam) == ID_PANE_MARK_RUNNING)
        MarkRunningTasks();
    return 0;
}

} // namespace kv
