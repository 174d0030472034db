// The picture limit reached during a run of the program's windows: Pause and
// Abort are off while the run stops; with a worker that will not stop the
// wait dialog comes up in pause mode and its Cancel ends the run as a user's
// Pause would; the limit's message is the one shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <string>
#include <vector>

#include "core/AppOptions.h"
#include "core/Project.h"
#include "engine/LinkBase.h"
#include "engine/RunController.h"
#include "engine/RunCounters.h"
#include "engine/qt/BrowserEngine.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/UserMessages.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "res/Strings.h"
#include "shell/qt/DlgNewProject.h"
#include "shell/qt/DlgTaskWizard.h"
#include "shell/qt/DlgWaitting.h"
#include "shell/qt/DockingWnd.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MainFrameViews.h"
#include "shell/qt/MonitorView.h"
#include "tests/support/HeldWorker.h"
#include "tests/core/FakeCoreUi.h"
#include "tests/shell/QtTestApp.h"
#include "tests/shell/RealFrame.h"
#include "tests/support/GallerySite.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

// The program's frame with a new project whose task is a local gallery; the
// picture limit is 2.
class LimitStopProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareBrowserEngine();
        kvtest::TestApp();
        SetProcessSettings(MakeMemorySettingsStore());
        theOptions = CAppOptions();
        theProject.Reset();
        theLinkBase.Clear();
        kvtest::DrainQuit();  // a quit an earlier frame left would end the wait dialog at once

        ASSERT_NO_FATAL_FAILURE(kvtest::ShowRealFrame(frame, pane));
        monitor = dynamic_cast<CMonitorView*>(frame->View(CMainFrame::TAB_MONITOR));
        ASSERT_NE(monitor, nullptr);
        // The frame read the program's options: the run's come after.
        theOptions.threadCount = 2;
        theOptions.freeSpace = 0;
        theOptions.maxPicture = 2;

        const std::string projectPath = dir.file("limit.kvp");
        pane->m_runNewProject = [&](CDlgNewProject& dialog) {
            dialog.m_strName = "Limit";
            dialog.m_strPicFolder = dir.file("pictures") + "/";
            dialog.m_nFolderMode = 1;
            dialog.m_strProjectPath = projectPath;
            return IDOK;
        };
        Command(ID_FILE_NEW);
        ASSERT_EQ(pane->ProjectPath(), projectPath);
        QGuiApplication::clipboard()->setText(QString::fromStdString(gallery.IndexUrl()));
        pane->m_runTaskWizard = [](CDlgTaskWizard&) { return IDOK; };
        Command(ID_TASK_NEW);
    }
    void TearDown() override
    {
        if (frame)
            frame->close();
        frame.reset();
        theOptions = saved;
        theProject.Reset();
        kvtest::DrainQuit();
    }
    void Command(UINT id) { SendMessage(frame->FrameHandle(), WM_COMMAND, id, 0); }
    // The toolbar as the user sees it: the frame updates it when the loop
    // falls idle, and the wait for a stopping run serves that update too.
    bool ToolbarEnabled(UINT id)
    {
        for (QAction* a : frame->ToolBar()->actions())
            if (a->objectName() == QString::number(id))
                return a->isEnabled();
        ADD_FAILURE() << id << " is not on the toolbar";
        return false;
    }
    // The three run commands' state on the toolbar, and by their rule.
    struct Commands {
        bool start = true, pause = true, abort = true;
        bool startButton = true, pauseButton = true, abortButton = true;
    };
    Commands ReadCommands()
    {
        return {frame->CommandUI(ID_TASK_START).IsEnabled(), frame->CommandUI(ID_TASK_PAUSE).IsEnabled(),
                frame->CommandUI(ID_TASK_ABORT).IsEnabled(),  ToolbarEnabled(ID_TASK_START),
                ToolbarEnabled(ID_TASK_PAUSE),                ToolbarEnabled(ID_TASK_ABORT)};
    }

    const CAppOptions saved = theOptions;
    kvtest::FakeCoreUi ui;
    kvtest::GallerySite gallery{30, false, 100};
    kvtest::TempDir dir{"kv-limit-stop"};
    std::unique_ptr<CMainFrame> frame;
    CDockingWnd* pane = nullptr;
    CMonitorView* monitor = nullptr;
};

TEST_F(LimitStopProgram, AWorkerThatWillNotStopIsWaitedForWithTheDialogAndPauseAndAbortOff)
{
    kvtest::HeldWorker held;
    monitor->m_makeServices = [&](std::shared_ptr<PictureAnnouncer> announcer) {
        return held.Services(std::move(announcer));
    };

    // What the user sees while the run waits: the wait dialog, Pause and
    // Abort off (pressing them changes nothing); then Cancel.
    int dialogs = 0;
    QString group;
    Commands during;
    bool stillWaiting = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CDlgWaitting*>(QApplication::activeModalWidget());
        if (!dialog || dialogs > 0)
            return;
        ++dialogs;
        group = dialog->findChild<QGroupBox*>(QStringLiteral("1127"))->title();
        during = ReadCommands();
        Command(ID_TASK_PAUSE);
        Command(ID_TASK_ABORT);
        stillWaiting = QApplication::activeModalWidget() == dialog && monitor->Run().GetStatus().active;
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
    });
    user.start(20);

    Command(ID_TASK_START);
    ASSERT_TRUE(frame->RunActive());
    const bool stopped = QTest::qWaitFor([&] { return !monitor->Run().GetStatus().active; }, 30000);
    user.stop();
    const RunStatus status = monitor->Run().GetStatus();
    held.Release();
    EXPECT_TRUE(stopped) << "held " << held.Held() << ", state " << status.state << ", limit stop "
                         << status.limitStop << ", " << status.picturesSaved << " saved, " << status.pagesRead
                         << " pages";

    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(group, "Waitting for Pause...");
    EXPECT_FALSE(during.pause);
    EXPECT_FALSE(during.abort);
    EXPECT_FALSE(during.start);
    EXPECT_FALSE(during.pauseButton);
    EXPECT_FALSE(during.abortButton);
    EXPECT_FALSE(during.startButton) << "the toolbar was updated since the start";
    EXPECT_TRUE(stillWaiting);
    EXPECT_EQ(ui.messages, std::vector<std::string>{LoadString(60114)});
    EXPECT_TRUE(FileExists(theProject.DataFolder() + "Pause.m01"));
    EXPECT_TRUE(theRunController.GetStatus().resumeQueue);
    EXPECT_FALSE(frame->RunActive());
    EXPECT_TRUE(frame->CommandUI(ID_TASK_START).IsEnabled());
    EXPECT_FALSE(frame->CommandUI(ID_TASK_PAUSE).IsEnabled());

    // The given-up worker ends once let go.
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor->Run().ReapAbandoned(); }, 30000));
}

// Workers that let go at once end the run as soon as the limit stops it:
// while the limit's message is shown, the toolbar's Pause and Abort are off,
// as after a user's Pause.
TEST_F(LimitStopProgram, WorkersThatStopAtOnceEndWithTheLimitsMessageAndPauseAndAbortOff)
{
    std::vector<Commands> shown;
    ui.whileShown = [&] { shown.push_back(ReadCommands()); };
    Command(ID_TASK_START);
    ASSERT_TRUE(frame->RunActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor->Run().GetStatus().active; }, 30000));

    EXPECT_EQ(ui.messages, std::vector<std::string>{LoadString(60114)});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].pauseButton);
    EXPECT_FALSE(shown[0].abortButton);
    EXPECT_FALSE(shown[0].startButton);
    EXPECT_TRUE(FileExists(theProject.DataFolder() + "Pause.m01"));
    EXPECT_TRUE(theRunController.GetStatus().resumeQueue);
}

} // namespace
} // namespace kv
