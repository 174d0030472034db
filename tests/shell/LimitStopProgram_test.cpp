// The picture limit reached during a run of the program's windows, with a
// worker that will not stop: the wait dialog comes up in pause mode while
// the frame's Pause and Abort are off, its Cancel ends the run as a user's
// Pause would, and the limit's message is the one shown.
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
#include "engine/RunCounters.h"
#include "engine/qt/BrowserEngine.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/UserMessages.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "res/Strings.h"
#include "shell/RunFigures.h"
#include "shell/qt/DlgNewProject.h"
#include "shell/qt/DlgTaskWizard.h"
#include "shell/qt/DlgWaitting.h"
#include "shell/qt/DockingWnd.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MainFrameViews.h"
#include "shell/qt/MonitorView.h"
#include "tests/shell/HeldWorker.h"
#include "tests/shell/MainFrameFakes.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/GallerySite.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

TEST(LimitStopProgram, ThePictureLimitWaitsWithTheDialogAndPauseAndAbortOff)
{
    PrepareBrowserEngine();
    kvtest::TestApp();
    SetProcessSettings(MakeMemorySettingsStore());
    kvtest::RecordingUi ui;
    SetCoreUi(&ui);
    const CAppOptions savedOptions = theOptions;
    theOptions = CAppOptions();
    theProject.Reset();
    theLinkBase.Clear();

    kvtest::GallerySite gallery(30, false, 100);
    kvtest::TempDir dir{"kv-limit-stop"};
    SetFrameWindowFactory({});
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame());
    frame->show();
    QApplication::processEvents();
    const HWND F = frame->FrameHandle();
    auto command = [&](UINT id) { SendMessage(F, WM_COMMAND, id, 0); };
    auto* pane = dynamic_cast<CDockingWnd*>(frame->ProjectPane());
    ASSERT_NE(pane, nullptr);
    auto* monitor = dynamic_cast<CMonitorView*>(frame->View(CMainFrame::TAB_MONITOR));
    ASSERT_NE(monitor, nullptr);
    // The frame read the program's options: the run's come after.
    theOptions.threadCount = 2;
    theOptions.freeSpace = 0;
    theOptions.maxPicture = 2;

    // A new project with a task for the site.
    const std::string projectPath = dir.file("limit.kvp");
    pane->m_runNewProject = [&](CDlgNewProject& dialog) {
        dialog.m_strName = "Limit";
        dialog.m_strPicFolder = dir.file("pictures") + "/";
        dialog.m_nFolderMode = 1;
        dialog.m_strProjectPath = projectPath;
        return IDOK;
    };
    command(ID_FILE_NEW);
    ASSERT_EQ(pane->ProjectPath(), projectPath);
    QGuiApplication::clipboard()->setText(QString::fromStdString(gallery.IndexUrl()));
    pane->m_runTaskWizard = [](CDlgTaskWizard&) { return IDOK; };
    command(ID_TASK_NEW);

    kvtest::HeldWorker held;
    monitor->m_makeServices = [&](std::shared_ptr<PictureAnnouncer> announcer) {
        return held.Services(std::move(announcer));
    };
    auto toolbarEnabled = [&](UINT id) {
        frame->UpdateCommandItems();
        for (QAction* a : frame->ToolBar()->actions())
            if (a->objectName() == QString::number(id))
                return a->isEnabled();
        ADD_FAILURE() << id << " is not on the toolbar";
        return false;
    };

    // What the user sees while the run waits: the wait dialog, Pause and
    // Abort off (pressing them changes nothing); then Cancel.
    int dialogs = 0;
    QString group;
    bool pauseOn = true, abortOn = true, pauseButtonOn = true, abortButtonOn = true, startOn = true;
    bool stillWaiting = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CDlgWaitting*>(QApplication::activeModalWidget());
        if (!dialog || dialogs > 0)
            return;
        ++dialogs;
        group = dialog->findChild<QGroupBox*>(QStringLiteral("1127"))->title();
        pauseOn = frame->CommandUI(ID_TASK_PAUSE).IsEnabled();
        abortOn = frame->CommandUI(ID_TASK_ABORT).IsEnabled();
        startOn = frame->CommandUI(ID_TASK_START).IsEnabled();
        pauseButtonOn = toolbarEnabled(ID_TASK_PAUSE);
        abortButtonOn = toolbarEnabled(ID_TASK_ABORT);
        command(ID_TASK_PAUSE);
        command(ID_TASK_ABORT);
        stillWaiting = QApplication::activeModalWidget() == dialog && !monitor->IsStopped();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
    });
    user.start(20);

    ui.messages.clear();
    command(ID_TASK_START);
    ASSERT_TRUE(frame->RunActive());
    const bool stopped = QTest::qWaitFor([&] { return monitor->IsStopped(); }, 30000);
    user.stop();
    held.Release();
    EXPECT_TRUE(stopped);

    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(group, "Waitting for Pause...");
    EXPECT_FALSE(pauseOn);
    EXPECT_FALSE(abortOn);
    EXPECT_FALSE(startOn);
    EXPECT_FALSE(pauseButtonOn);
    EXPECT_FALSE(abortButtonOn);
    EXPECT_TRUE(stillWaiting);
    EXPECT_EQ(ui.messages, std::vector<std::string>{LoadString(60114)});
    EXPECT_TRUE(FileExists(theProject.DataFolder() + "Pause.m01"));
    EXPECT_EQ(g_bResumeQueue, 1);
    EXPECT_FALSE(frame->RunActive());
    EXPECT_TRUE(frame->CommandUI(ID_TASK_START).IsEnabled());
    EXPECT_FALSE(frame->CommandUI(ID_TASK_PAUSE).IsEnabled());

    // The given-up worker ends once let go; then the window closes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor->Run().ReapAbandoned(); }, 30000));
    frame->close();
    frame.reset();
    SetCoreUi(nullptr);
    theOptions = savedOptions;
    theProject.Reset();
    kvtest::DrainQuit();
}

} // namespace
} // namespace kv
