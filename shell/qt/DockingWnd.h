#pragma once
// The project pane ("Project Window"): the open project's identity, its tasks
// in the Tasks tree (101) and the program's picture-filter profiles in the
// Profiles tree (102), each on a tab, and the project, task and profile
// commands the main frame forwards to it. The start of a run is here too
// (ProjectRunStart.h); pause and abort go to the monitor view.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "core/ProfileList.h"
#include "platform/messages/MessageTarget.h"
#include "shell/qt/FramePanes.h"
#include "shell/qt/ProfileTree.h"
#include "shell/qt/StateTreeCtrl.h"

class CMainFrame;
class QTabWidget;
class QTreeWidgetItem;
struct TaskRecord;

namespace kv {

class CDlgDelTask;
class CDlgManualLogin;
class CDlgNewProject;
class CDlgTaskWizard;
class CMonitorView;
class CProfileView;
class CSiteOption;

class CDockingWnd : public QWidget,
                    public IProjectPane,
                    public MessageTarget,
                    public IStateTreeOwner,
                    public CProfileTree::Owner {
    Q_OBJECT
public:
    static constexpr const char* kCaptionBase = "Kestrovane-";
    static constexpr int kTasksTreeId = 101;
    static constexpr int kProfilesTreeId = 102;

    // `frame` may be null (the pane alone: no views to keep in step).
    explicit CDockingWnd(CMainFrame* frame, QWidget* parent = nullptr, std::string profilesPath = {});
    ~CDockingWnd() override;

    // --- IProjectPane ---
    QWidget* Widget() override { return this; }
    std::string ProjectPath() const override { return m_strPath; }
    std::string Caption() const override { return m_strCaption; }
    bool TasksTabShown() const override;
    bool ProfilesTabShown() const override;
    bool TaskSelected() const override;
    bool ProfileSelected() const override;
    int NewProject() override;
    int OpenProject(const std::string& path) override;
    int SaveProject() override;
    int CloseProject() override;
    int NewTask() override;
    int RemoveTask() override;
    int RenameTask() override;
    void EnableAllTasks(bool enable) override;
    int NewProfile() override;
    int RemoveProfile() override;
    int RenameProfile() override;
    void SortTasks(int kind, int order) override;
    void SetTaskName(int32_t taskId, const std::string& text) override;
    int StartProject() override;
    void PauseProject() override;
    void AbortProject() override;
    void OnRunFinished() override;

    int LoadProject(const std::string& path);
    void MarkRunningTasks();
    void FillProfilesTree() override;

    // --- tree notices ---
    void OnTaskStateChanged(uint32_t taskId, int oldState, int newState) override;
    void OnTaskRenamed(uint32_t itemData, const QString& text) override;
    void OnTaskSelChanged(uint32_t oldData, uint32_t newData) override;
    void OnProfileRenamed(int32_t profileId, const std::string& text) override;
    void OnProfileSelChanged(int32_t oldId, int32_t newId) override;
    // The pane's tab: the frame shows the tab window (1, Tasks) or the
    // profile editor (2, Profiles). The first notice only records the tab.
    void OnTabSelected(int index);

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CStateTreeCtrl* TasksTree() const { return m_tasks; }
    CProfileTree* ProfilesTree() const { return m_profiles; }
    CProfileList& Profiles() { return m_profileList; }
    int32_t SelectedTaskId() const;

    // Seams for the dialogs (tests answer them); the defaults run them.
    std::function<int(CDlgNewProject&)> m_runNewProject;
    std::function<int(CDlgTaskWizard&)> m_runTaskWizard;
    std::function<int(CDlgDelTask&)> m_runDelTask;
    std::function<int(CDlgManualLogin&)> m_runManualLogin;
    // The windows the pane keeps in step; from the frame unless set.
    std::function<CMonitorView*()> m_monitor;
    std::function<CSiteOption*()> m_optionForm;
    std::function<CProfileView*()> m_profileEditor;
    std::function<HWND()> m_picturesWindow;
    std::function<HWND()> m_searchWindow;

private:
    void FillTasksTree();
    void ForgetProjectPictures();
    // The profile editor's values go back into the list under the id of the
    // selected profile (or the one given) when the editor shows that profile.
    void StoreEditorProfile();
    void StoreEditorProfile(CProfileView& editor, int32_t profileId);
    QTreeWidgetItem* AddTaskItem(const TaskRecord& task, int state);
    void ShowCaption();
    void ShowTaskViews(WPARAM reload, int32_t taskId);
    void StoreFormTask(int32_t taskId);
    void ShowFormTask(int32_t taskId);
    void SetProjectPath(const std::string& path);
    // The login dialog at the task's manual-login URL before a run: 1 to go
    // on, 0 when the user cancelled it.
    int ManualLogin(const TaskRecord& task);

    CMainFrame* m_pFrame = nullptr;
    HWND hwnd_ = nullptr;
    QTabWidget* m_tabs = nullptr;
    int m_nCurTabId = 0;  // 0 before the first tab notice, then 1 or 2
    CStateTreeCtrl* m_tasks = nullptr;
    CProfileTree* m_profiles = nullptr;
    CProfileList m_profileList;
    std::string m_strPath;
    std::string m_strCaption;
    std::string m_strLastPath;
    int m_nLastNum = 0;
    int m_bRebuilding = 0;
};

} // namespace kv
