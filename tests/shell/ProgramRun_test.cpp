// The program as the user drives it, offscreen, against a local site: a new
// project, a task for the site from the clipboard, then start, pause, resume
// and abort through the main window's commands; then what the run left on
// disk, in the picture database and in the error database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/AppOptions.h"
#include "core/Project.h"
#include "core/RunningTaskList.h"
#include "engine/LinkBase.h"
#include "engine/RunController.h"
#include "engine/RunCounters.h"
#include "engine/XInternet.h"
#include "engine/qt/BrowserEngine.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/UserMessages.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "shell/qt/DlgNewProject.h"
#include "shell/qt/DlgTaskWizard.h"
#include "shell/qt/DockingWnd.h"
#include "shell/qt/ProfileView.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MainFrameViews.h"
#include "shell/qt/MonitorView.h"
#include "tests/shell/MainFrameFakes.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/ErrorRows.h"
#include "tests/support/GallerySite.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

constexpr int kPages = 30;

TEST(ProgramRun, NewProjectTaskStartPauseResumeAbort)
{
    // The program's windows may start the browser engine: its switches (as
    // root it runs without its sandbox) are read when it starts.
    PrepareBrowserEngine();
    kvtest::TestApp();
    SetProcessSettings(MakeMemorySettingsStore());
    kvtest::RecordingUi ui;
    SetCoreUi(&ui);
    const CAppOptions savedOptions = theOptions;
    theOptions = CAppOptions();
    theOptions.threadCount = 3;
    theOptions.freeSpace = 0;
    theProject.Reset();
    theLinkBase.Clear();

    // kPages slow pages, each with a picture of its own; one picture is missing.
    kvtest::GallerySite gallery(kPages, true);
    const std::string site = gallery.IndexUrl();

    kvtest::TempDir dir{"kv-program-run"};
    SetFrameWindowFactory({});
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame());
    frame->show();
    QApplication::processEvents();
    const HWND F = frame->FrameHandle();
    theOptions.threadCount = 3;  // the frame read the program's options
    auto command = [&](UINT id) { SendMessage(F, WM_COMMAND, id, 0); };
    auto* pane = dynamic_cast<CDockingWnd*>(frame->ProjectPane());
    ASSERT_NE(pane, nullptr);
    auto* monitor = dynamic_cast<CMonitorView*>(frame->View(CMainFrame::TAB_MONITOR));
    ASSERT_NE(monitor, nullptr);

    // File > New: the dialog's answers.
    const std::string projectPath = dir.file("site.kvp");
    pane->m_runNewProject = [&](CDlgNewProject& dialog) {
        dialog.m_strName = "Site";
        dialog.m_strPicFolder = dir.file("pictures") + "/";
        dialog.m_nFolderMode = 1;
        dialog.m_strProjectPath = projectPath;
        return IDOK;
    };
    command(ID_FILE_NEW);
    ASSERT_EQ(pane->ProjectPath(), projectPath);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Kestrovane-" + projectPath);

    // The pane's Profiles tab puts the profile editor in the client area,
    // showing the first profile; the Tasks tab brings the views back.
    auto* paneTabs = pane->findChild<QTabWidget*>();
    ASSERT_NE(paneTabs, nullptr);
    QWidget* const picturesView = frame->ActiveView();
    paneTabs->setCurrentIndex(1);
    auto* editor = dynamic_cast<CProfileView*>(frame->ActiveView());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->CaptionText(), pane->Profiles().Profiles().front().name.str());
    ASSERT_NE(pane->ProfilesTree()->currentItem(), nullptr);
    paneTabs->setCurrentIndex(0);
    EXPECT_EQ(frame->ActiveView(), picturesView);

    // Task > New with the site's address on the clipboard: the wizard shows
    // it as the start URL and the user presses Finish.
    QGuiApplication::clipboard()->setText(QString::fromStdString(site));
    std::string wizardUrl;
    pane->m_runTaskWizard = [&](CDlgTaskWizard& wizard) {
        TaskRecord shown;
        wizard.ReadPages(shown);
        wizardUrl = shown.startUrl.str();
        return IDOK;
    };
    command(ID_TASK_NEW);
    EXPECT_EQ(wizardUrl, site);
    ASSERT_EQ(theProject.GetTaskList().Tasks().size(), 2u);
    const int32_t taskId = theProject.GetTaskList().Tasks()[1].id;
    ASSERT_EQ(pane->SelectedTaskId(), taskId);

    // Start.
    command(ID_TASK_START);
    ASSERT_EQ(monitor->Run().GetStatus().state, CRunController::RUN_RUNNING);
    EXPECT_EQ(pane->TasksTree()->GetState(pane->TasksTree()->FindTaskItem(uint32_t(taskId))),
              CStateTreeCtrl::STATE_RUNNING);
    ASSERT_TRUE(QTest::qWaitFor([] { return g_nPicturesSaved.load() >= 3; }, 60000));

    // Pause: the wait dialog ends by itself once the workers let go.
    ui.messages.clear();
    command(ID_TASK_PAUSE);
    ASSERT_FALSE(monitor->Run().GetStatus().active);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Project Paused by user: ", 0), 0u) << ui.messages[0];
    const std::string pauseBase = theProject.DataFolder() + "Pause";
    EXPECT_TRUE(FileExists(pauseBase + ".m01"));
    EXPECT_TRUE(FileExists(pauseBase + ".m02"));
    EXPECT_TRUE(theRunController.GetStatus().resumeQueue);
    EXPECT_EQ(pane->TasksTree()->GetState(pane->TasksTree()->FindTaskItem(uint32_t(taskId))),
              CStateTreeCtrl::STATE_ENABLED);
    const int32_t afterPause = theProject.GetPictureDatabase().GetCount();
    EXPECT_GE(afterPause, 3);
    EXPECT_GT(theLinkBase.QueuedCount(), 0);
    EXPECT_EQ(kvtest::ReadErrorTexts(theProject.DataFolder() + "Project.log"),
              std::vector<std::string>{gallery.BaseUrl() + "/missing.jpg 404:Object not found"});

    // Resume: the queue goes on where it stopped.
    command(ID_TASK_START);
    ASSERT_EQ(monitor->Run().GetStatus().state, CRunController::RUN_RUNNING);
    ASSERT_TRUE(QTest::qWaitFor([&] { return g_nPicturesSaved.load() >= 2; }, 60000));

    // Abort.
    ui.messages.clear();
    command(ID_TASK_ABORT);
    ASSERT_FALSE(monitor->Run().GetStatus().active);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Project Aborted by user: ", 0), 0u) << ui.messages[0];
    EXPECT_FALSE(FileExists(pauseBase + ".m01"));
    EXPECT_FALSE(FileExists(pauseBase + ".m02"));
    EXPECT_EQ(theLinkBase.QueuedCount(), 0);
    EXPECT_EQ(theRunningTaskList.Size(), 0u);
    EXPECT_FALSE(g_hInternetSession.load());

    // What is left: every picture recorded has its file and no more files
    // are there; the missing picture is the one error row; no page and no
    // picture was fetched twice across the pause.
    const int32_t records = theProject.GetPictureDatabase().GetCount();
    EXPECT_GE(records, afterPause + 2);
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("pictures")))
        files += entry.is_regular_file() && entry.path().extension() == ".jpg";
    EXPECT_EQ(files, size_t(records));
    // The Report starts each run afresh: the resumed run failed nowhere.
    EXPECT_TRUE(kvtest::ReadErrorTexts(theProject.DataFolder() + "Project.log").empty());
    {
        // Links in the workers' hands at the pause are fetched again after
        // it; nothing else is.
        std::map<std::string, int> requests = gallery.Requests();
        EXPECT_EQ(requests["/index.html"], 1);
        EXPECT_EQ(requests["/missing.jpg"], 1);
        int again = 0;
        for (const auto& [path, count] : requests) {
            EXPECT_LE(count, 2) << path;
            again += count - 1;
        }
        EXPECT_LE(again, int(theOptions.threadCount));
    }

    // The project closes with the window, saved.
    frame->close();
    frame.reset();
    SetCoreUi(nullptr);
    theOptions = savedOptions;
    theProject.Reset();
    kvtest::DrainQuit();
}

} // namespace
} // namespace kv
