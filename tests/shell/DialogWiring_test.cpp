// The dialogs and controls of the project pane as the running program
// reaches them: through the real main frame, its commands and its views.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/AppOptions.h"
#include "core/Project.h"
#include "core/ProfileList.h"
#include "core/RunningTaskList.h"
#include "engine/LinkBase.h"
#include "engine/qt/BrowserEngine.h"
#include "platform/messages/WindowMessages.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "shell/qt/DlgManualLogin.h"
#include "shell/qt/DlgNewProject.h"
#include "shell/qt/DlgTaskWizard.h"
#include "shell/qt/DockingWnd.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MainFrameViews.h"
#include "shell/qt/MonitorView.h"
#include "shell/qt/SiteOption.h"
#include "tests/shell/MainFrameFakes.h"
#include "tests/shell/QtTestApp.h"
#include "tests/shell/RealFrame.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace kv {
namespace {

// The real frame with its real pane and views, a new project made through
// File > New, and the program's profiles file holding `profiles` below its
// first record.
class DialogWiring : public ::testing::Test {
protected:
    // Order matters. The browser engine is prepared before the application exists, and global
    // options, project and link base are reset before the frame is built so that no earlier test
    // leaks in. The profiles file is written before the frame reads it.
    void SetUp() override
    {
        // A run may start the browser engine: its switches are read first.
        PrepareBrowserEngine();
        kvtest::TestApp();
        SetProcessSettings(MakeMemorySettingsStore());
        SetCoreUi(&ui);
        savedOptions = theOptions;
        theOptions = CAppOptions();
        theProject.Reset();
        theLinkBase.Clear();

        CProfileList stored;
        // Deletes any left-over profiles file, so the list holds exactly the three records added
        // here.
        std::remove(stored.Path().c_str());
        ProfileRecord root;
        root.name = "All";
        stored.AddProfile(root);
        for (const char* name : {"Faces", "Big"}) {
            ProfileRecord p;
            p.id = 1;
            p.name = name;
            // AddProfile returns each record's id, which the tests later match against the profile
            // saved on a task.
            ids.push_back(stored.AddProfile(p));
        }
        // Save must return 1 here, otherwise the frame would start without the profiles.
        ASSERT_EQ(stored.Save(), 1);

        ASSERT_NO_FATAL_FAILURE(kvtest::ShowRealFrame(frame, pane));
        form = dynamic_cast<CSiteOption*>(frame->View(CMainFrame::TAB_OPTION));
        ASSERT_NE(form, nullptr);

        // This hook stands in for the modal New Project dialog. It fills the fields and answers
        // IDOK, so File > New creates the project in the temp directory.
        pane->m_runNewProject = [this](CDlgNewProject& dialog) {
            dialog.m_strName = "Wiring";
            dialog.m_strPicFolder = dir.file("pictures") + "/";
            dialog.m_nFolderMode = 1;
            dialog.m_strProjectPath = dir.file("wiring.kvp");
            return IDOK;
        };
        Command(ID_FILE_NEW);
        // The project path shows that the scripted dialog, not a real one, produced the project.
        ASSERT_EQ(pane->ProjectPath(), dir.file("wiring.kvp"));
    }

    // The frame is closed and destroyed before the global options and project are restored, and
    // the profiles file is deleted so the next test writes its own.
    void TearDown() override
    {
        frame->close();
        frame.reset();
        SetCoreUi(nullptr);
        theOptions = savedOptions;
        theProject.Reset();
        theLinkBase.Clear();
        std::remove(CProfileList().Path().c_str());
        kvtest::DrainQuit();
    }

    // Sends WM_COMMAND to the frame's handle, so commands take the same route as menu picks.
    void Command(UINT id) { SendMessage(frame->FrameHandle(), WM_COMMAND, id, 0); }

    template <typename T>
    T* FormControl(int id)
    {
        // Controls are found by an object name equal to their numeric id. A missing control is
        // reported but returns null, so callers must check it.
        auto* control = form->findChild<T*>(QString::number(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }

    // Task > New; the wizard is finished as it opens.
    int32_t NewTask(const std::string& url, TaskRecord* shown = nullptr)
    {
        // The URL is placed on the clipboard before Task > New; the wizard hook itself never sets
        // it.
        QGuiApplication::clipboard()->setText(QString::fromStdString(url));
        pane->m_runTaskWizard = [shown](CDlgTaskWizard& wizard) {
            // When asked, the hook copies the wizard's pages into shown, so the test can see what
            // the new task started from.
            if (shown)
                wizard.ReadPages(*shown);
            return IDOK;
        };
        Command(ID_TASK_NEW);
        // The new task's id is read back as the pane's selected task.
        return pane->SelectedTaskId();
    }

    QTreeWidgetItem* TaskItem(int32_t id) { return pane->TasksTree()->FindTaskItem(uint32_t(id)); }

    kvtest::RecordingUi ui;
    CAppOptions savedOptions;
    kvtest::TempDir dir{"kv-dialog-wiring"};
    std::vector<int32_t> ids;  // Faces, Big
    std::unique_ptr<CMainFrame> frame;
    CDockingWnd* pane = nullptr;
    CSiteOption* form = nullptr;
};

TEST_F(DialogWiring, OptionFormListsTheProfilesAndTasksKeepTheirProfile)
{
    // The Option tab's drop-down lists the profiles below the first.
    frame->ActivateTab(CMainFrame::TAB_OPTION);
    // The combo must hold exactly the two records added below the first, in the order they were
    // added.
    auto* profiles = FormControl<QComboBox>(1043);
    ASSERT_NE(profiles, nullptr);
    ASSERT_EQ(profiles->count(), 2);
    EXPECT_EQ(profiles->itemText(0), "Faces");
    EXPECT_EQ(profiles->itemText(1), "Big");

    // The project's defaults take "Big"; a new task starts from them.
    profiles->setCurrentIndex(1);
    TaskRecord shown;
    const int32_t task = NewTask("http://127.0.0.1/a.html", &shown);
    ASSERT_GT(task, 0);
    EXPECT_EQ(shown.options.profileId, ids[1]);
    ASSERT_NE(theProject.FindTask(task), nullptr);
    EXPECT_EQ(theProject.FindTask(task)->options.profileId, ids[1]);

    // Moving between the project and the task keeps both profiles.
    pane->TasksTree()->setCurrentItem(pane->TasksTree()->topLevelItem(0));
    pane->TasksTree()->setCurrentItem(TaskItem(task));
    EXPECT_EQ(profiles->currentText(), "Big");
    pane->TasksTree()->setCurrentItem(pane->TasksTree()->topLevelItem(0));
    EXPECT_EQ(theProject.FindTask(task)->options.profileId, ids[1]);
    EXPECT_EQ(theProject.FindTask(0)->options.profileId, ids[1]);

    // A profile made on the Profiles tab joins the list.
    pane->findChild<QTabWidget*>()->setCurrentIndex(1);
    Command(ID_PROFILE_NEW);
    EXPECT_EQ(profiles->count(), 3);
}

TEST_F(DialogWiring, StartShowsTheManualLoginDialogForTasksThatAskForIt)
{
    // A local server that serves only index.html. The login URL typed below is never fetched by
    // the test.
    kvtest::TestServer http;
    http.Server().Get("/index.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>nothing</body></html>", "text/html");
    });
    http.Start();
    const int32_t task = NewTask(http.BaseUrl() + "/index.html");
    ASSERT_GT(task, 0);

    // On the task's form: "Site requires a password", "Manual Login URL:".
    frame->ActivateTab(CMainFrame::TAB_OPTION);
    QApplication::processEvents();
    // Both boxes are clicked before the login field is asserted enabled, which shows the field
    // depends on them.
    FormControl<QCheckBox>(1046)->click();
    FormControl<QCheckBox>(1066)->click();
    auto* loginUrl = FormControl<QLineEdit>(1182);
    ASSERT_TRUE(loginUrl->isEnabled());
    const std::string login = http.BaseUrl() + "/login.html";
    // keyClicks types character by character, so the form sees real edits rather than a setText
    // call.
    QTest::keyClicks(loginUrl, QString::fromStdString(login));

    std::vector<std::string> shownUrls;
    std::vector<bool> busyMeanwhile;  // the frame holds the project while the start asks
    int answer = IDCANCEL;
    // The hook stands in for the manual login dialog. It records the URL shown and whether the
    // frame already reported an active run, then returns the scripted answer.
    pane->m_runManualLogin = [&](CDlgManualLogin& dialog) {
        shownUrls.push_back(dialog.m_strUrl);
        busyMeanwhile.push_back(frame->RunActive());
        return answer;
    };
    auto* monitor = dynamic_cast<CMonitorView*>(frame->View(CMainFrame::TAB_MONITOR));
    ASSERT_NE(monitor, nullptr);

    // Cancel: no run.
    Command(ID_TASK_START);
    EXPECT_EQ(shownUrls, std::vector<std::string>{login});
    EXPECT_NE(monitor->Run().GetStatus().state, CRunController::RUN_RUNNING);
    EXPECT_EQ(theRunningTaskList.Size(), 0u);
    EXPECT_FALSE(frame->RunActive());

    // OK: the run starts.
    answer = IDOK;
    Command(ID_TASK_START);
    EXPECT_EQ(shownUrls.size(), 2u);
    ASSERT_EQ(monitor->Run().GetStatus().state, CRunController::RUN_RUNNING);
    EXPECT_TRUE(frame->RunActive());
    // Aborting must clear both the controller's active flag and the frame's run state.
    Command(ID_TASK_ABORT);
    EXPECT_FALSE(monitor->Run().GetStatus().active);
    EXPECT_FALSE(frame->RunActive());
    // Both times the dialog was open, RunActive was already true, including the cancelled start.
    EXPECT_EQ(busyMeanwhile, (std::vector<bool>{true, true}));
}

TEST_F(DialogWiring, ProfileMenuReachesTheFrameWhenThePaneFloats)
{
    // Floating the dock gives the profile tree a top-level window other than the frame, which the
    // later assertion confirms.
    auto* dock = frame->findChild<QDockWidget*>("ProjectWindow");
    ASSERT_NE(dock, nullptr);
    dock->setFloating(true);
    auto* tabs = pane->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    QApplication::processEvents();

    CProfileTree* tree = pane->ProfilesTree();
    ASSERT_NE(tree->window(), frame.get());
    const int32_t before = pane->Profiles().ProfileCount();
    const QRect r = tree->visualItemRect(tree->topLevelItem(0));
    // A right-click at the first item's centre opens its context menu as the active popup.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, r.center());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->actions()[0]->trigger();  // "&New Profile"
    // The menu is closed after triggering, so no popup is left open for later tests.
    menu->close();
    EXPECT_EQ(pane->Profiles().ProfileCount(), before + 1);
}

} // namespace
} // namespace kv
