// The program's own windows in the main frame, driven as the user drives
// them: what one window does must reach the others (the option form's
// profiles, the toolbar's states at idle, the trees' context menus, the
// task box, the Report view, context help, the tray's tip).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <optional>
#include <string>

#include "core/AppOptions.h"
#include "core/ProfileList.h"
#include "core/Project.h"
#include "core/ProjectReadOnly.h"
#include "core/TaskRecord.h"
#include "engine/LinkBase.h"
#include "engine/qt/BrowserEngine.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/qt/CommandActions.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "shell/qt/DlgNewProject.h"
#include "shell/qt/DockingWnd.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MainFrameViews.h"
#include "shell/qt/PrefsStatic.h"
#include "shell/qt/ProfileView.h"
#include "shell/qt/SiteOption.h"
#include "tests/shell/MainFrameFakes.h"
#include "tests/shell/QtTestApp.h"
#include "tests/shell/RealFrame.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

QAction* FindCommandAction(const QList<QAction*>& actions, UINT id)
{
    for (QAction* a : actions) {
        if (QMenu* sub = a->menu()) {
            if (QAction* found = FindCommandAction(sub->actions(), id))
                return found;
        } else if (ActionCommandId(a) == id) {
            return a;
        }
    }
    return nullptr;
}

// Right-clicks `widget` at `pos` and returns the popup menu it opened.
QMenu* RightClickMenu(QWidget* widget, QPoint pos)
{
    QTest::mousePress(widget, Qt::RightButton, Qt::NoModifier, pos);
    QApplication::processEvents();
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

class FrameWiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareBrowserEngine();
        kvtest::TestApp();
        SetProcessSettings(MakeMemorySettingsStore());
        SetCoreUi(&ui);
        savedOptions = theOptions;
        theOptions = CAppOptions();
        theProjectReadOnly = false;
        theProject.Reset();
        theLinkBase.Clear();

        // The program's profiles: the Profiles tree's root and two more.
        dataHome.emplace("XDG_DATA_HOME", dir.path().string());
        CProfileList profiles;
        for (const char* name : {"Profile", "Faces", "Landscapes"}) {
            ProfileRecord p;
            p.id = 1;
            p.name = name;
            profiles.AddProfile(p);
        }
        ASSERT_EQ(profiles.Save(), 1);

        ASSERT_NO_FATAL_FAILURE(kvtest::ShowRealFrame(frame, pane));
        form = dynamic_cast<CSiteOption*>(frame->View(CMainFrame::TAB_OPTION));
        ASSERT_NE(form, nullptr);
        pane->m_runNewProject = [this](CDlgNewProject& dialog) {
            if (cancelNewProject)
                return IDCANCEL;
            dialog.m_strName = projectName;
            dialog.m_strPicFolder = dir.file("pictures") + "/";
            dialog.m_strProjectPath = dir.file(projectName == "Site" ? "site.kvp" : projectName + ".kvp");
            return IDOK;
        };
    }

    void TearDown() override
    {
        if (frame) {
            frame->close();
            frame.reset();
        }
        SetCoreUi(nullptr);
        theOptions = savedOptions;
        theProject.Reset();
        theLinkBase.Clear();
        dataHome.reset();
        kvtest::DrainQuit();
    }

    void Command(UINT id) { SendMessage(frame->FrameHandle(), WM_COMMAND, id, 0); }

    // A new enabled task from the project's default options (AddTask gives
    // it the next id).
    static TaskRecord TaskFromDefaults(const char* name)
    {
        TaskRecord task;
        task.CopyFrom(*theProject.FindTask(0));
        task.id = 1;
        task.name = name;
        task.checkState = 0;
        return task;
    }

    QAction* ToolbarButton(UINT id) { return FindCommandAction(frame->ToolBar()->actions(), id); }

    // Answers the open-file dialog with `openFile`.
    class OpeningUi : public kvtest::RecordingUi {
    public:
        std::string ChooseOpenFile(const std::string&, const std::string&, const std::string&) override
        {
            return openFile;
        }
        std::string openFile;
    };

    kvtest::TempDir dir{"kv-frame-wiring"};
    OpeningUi ui;
    std::string projectName = "Site";
    CAppOptions savedOptions;
    std::optional<kvtest::ScopedEnv> dataHome;  // the user's data folder is the test's
    std::unique_ptr<CMainFrame> frame;
    CDockingWnd* pane = nullptr;
    CSiteOption* form = nullptr;
    bool cancelNewProject = false;
};

TEST_F(FrameWiringTest, ToolbarFollowsTheRulesWhenTheLoopFallsIdle)
{
    QAction* start = ToolbarButton(ID_TASK_START);
    QAction* newProject = ToolbarButton(ID_FILE_NEW);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(newProject, nullptr);

    RunIdleUntilBusy();
    EXPECT_FALSE(start->isEnabled());  // no project open
    EXPECT_TRUE(newProject->isEnabled());

    Command(ID_FILE_NEW);
    RunIdleUntilBusy();
    EXPECT_TRUE(start->isEnabled());

    // On the Profiles tab the project commands rest.
    pane->findChild<QTabWidget*>()->setCurrentIndex(1);
    RunIdleUntilBusy();
    EXPECT_FALSE(newProject->isEnabled());
}

TEST_F(FrameWiringTest, TreeContextMenusFollowTheRulesAndReachTheFrame)
{
    // The Tasks tree's menu without a project: nothing to act on.
    CStateTreeCtrl* tasks = pane->TasksTree();
    QMenu* menu = RightClickMenu(tasks->viewport(), QPoint(5, 5));
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(FindCommandAction(menu->actions(), ID_TASK_NEW), nullptr);
    EXPECT_FALSE(FindCommandAction(menu->actions(), ID_TASK_NEW)->isEnabled());
    EXPECT_FALSE(FindCommandAction(menu->actions(), ID_TASK_REMOVE)->isEnabled());
    menu->close();

    // With a project: New Task is on, and the sort the frame keeps is marked.
    Command(ID_FILE_NEW);
    Command(ID_TASK_SORT_BY_NAME);
    menu = RightClickMenu(tasks->viewport(), QPoint(5, 5));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(FindCommandAction(menu->actions(), ID_TASK_NEW)->isEnabled());
    EXPECT_FALSE(FindCommandAction(menu->actions(), ID_TASK_REMOVE)->isEnabled());  // the root is selected
    EXPECT_TRUE(FindCommandAction(menu->actions(), ID_TASK_SORT_BY_NAME)->isChecked());
    EXPECT_FALSE(FindCommandAction(menu->actions(), ID_TASK_SORT_BY_URL)->isChecked());
    menu->close();

    // The Profiles tree's menu: the root cannot be removed; a new profile,
    // selected, can.
    pane->findChild<QTabWidget*>()->setCurrentIndex(1);
    QApplication::processEvents();
    CProfileTree* profiles = pane->ProfilesTree();
    const int before = pane->Profiles().ProfileCount();
    menu = RightClickMenu(profiles->viewport(), profiles->visualItemRect(profiles->topLevelItem(0)).center());
    ASSERT_NE(menu, nullptr);
    QAction* remove = FindCommandAction(menu->actions(), ID_PROFILE_REMOVE);
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isEnabled());
    QAction* add = FindCommandAction(menu->actions(), ID_PROFILE_NEW);
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());
    add->trigger();
    menu->close();
    QApplication::processEvents();
    EXPECT_EQ(pane->Profiles().ProfileCount(), before + 1);

    // The new profile is selected: now Remove Profile is on.
    menu = RightClickMenu(profiles->viewport(), profiles->visualItemRect(profiles->currentItem()).center());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(FindCommandAction(menu->actions(), ID_PROFILE_REMOVE)->isEnabled());
    menu->close();
}

TEST_F(FrameWiringTest, TaskBoxOfTheShownTaskReachesTheForm)
{
    Command(ID_FILE_NEW);
    const int32_t id = theProject.AddTask(TaskFromDefaults("One"));
    ASSERT_GT(id, 0);
    Command(ID_TASK_SORT_BY_NAME);  // refills the tree from the project
    CStateTreeCtrl* tasks = pane->TasksTree();
    QTreeWidgetItem* item = tasks->FindTaskItem(uint32_t(id));
    ASSERT_NE(item, nullptr);
    tasks->setCurrentItem(item);

    Command(ID_TASK_DISABLE_ALL);
    EXPECT_EQ(theProject.FindTask(id)->checkState, 1);
    EXPECT_EQ(form->ReadTask().checkState, 1);
}

TEST_F(FrameWiringTest, ReportShowsTheProjectOpenedFromTheMenu)
{
    QWidget* report = frame->View(CMainFrame::TAB_REPORT);
    auto* site = report->findChild<CPrefsStatic*>("1036");
    ASSERT_NE(site, nullptr);
    projectName = "Other";
    Command(ID_FILE_NEW);
    EXPECT_EQ(site->WindowText(), "Other");
    const std::string other = pane->ProjectPath();
    projectName = "Site";
    Command(ID_FILE_NEW);
    EXPECT_EQ(site->WindowText(), "Site");

    // File > Open of the other project.
    ui.openFile = other;
    Command(ID_FILE_OPEN);
    ASSERT_EQ(pane->ProjectPath(), other);
    EXPECT_EQ(site->WindowText(), "Other");
}

TEST_F(FrameWiringTest, EditorFollowsTheSelectionWhenAProfileGoes)
{
    pane->findChild<QTabWidget*>()->setCurrentIndex(1);
    auto* editor = dynamic_cast<CProfileView*>(frame->ActiveView());
    ASSERT_NE(editor, nullptr);
    CProfileTree* tree = pane->ProfilesTree();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), 2);
    tree->setCurrentItem(root->child(1));
    EXPECT_EQ(editor->CaptionText(), "Landscapes");

    Command(ID_PROFILE_REMOVE);
    ASSERT_EQ(root->childCount(), 1);
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(editor->CaptionText(), tree->currentItem()->text(0).toStdString());
}

TEST_F(FrameWiringTest, ContextHelpShowsTheTopicOfTheClickedCommand)
{
    Command(ID_FILE_NEW);
    auto* start = qobject_cast<QToolButton*>(frame->ToolBar()->widgetForAction(ToolbarButton(ID_TASK_START)));
    ASSERT_NE(start, nullptr);
    RunIdleUntilBusy();
    ASSERT_TRUE(start->isEnabled());

    // Shift+F1, then a click on Start: Start's topic, and Start does not run.
    ui.messages.clear();
    Command(ID_CONTEXT_HELP);
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(frame->LastHelpContext(), unsigned(ID_TASK_START));
    EXPECT_TRUE(ui.messages.empty());

    // The mode ends with the click: the next click on Start acts (the
    // project has no enabled task to run).
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_EQ(ui.messages.size(), 1u);

    // Escape leaves the mode without a topic.
    Command(ID_CONTEXT_HELP);
    QTest::keyClick(frame.get(), Qt::Key_Escape);
    QTest::qWait(0);
    auto* save = qobject_cast<QToolButton*>(frame->ToolBar()->widgetForAction(ToolbarButton(ID_FILE_SAVE)));
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(frame->LastHelpContext(), unsigned(ID_TASK_START));
}

TEST_F(FrameWiringTest, TrayTipFollowsTheCaption)
{
    Command(ID_FILE_NEW);
    EXPECT_EQ(frame->TrayToolTip(), frame->windowTitle().toStdString());
    EXPECT_EQ(frame->TrayToolTip(), "Kestrovane-" + dir.file("site.kvp"));
}

} // namespace
} // namespace kv
