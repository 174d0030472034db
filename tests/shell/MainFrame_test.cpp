// The main frame with fake panes and views: every user message and forwarded
// command reaches its receiver with the designed parameters (checked against
// the message layer's record of posts and sends), the accelerators reach
// their commands, the run start and end, the status figures, and the close.
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTest>
#include <QWhatsThis>

#include <gtest/gtest.h>

#include <algorithm>

#include "core/AppOptions.h"
#include "core/Project.h"
#include "core/ProjectReadOnly.h"
#include "core/PictureDatabase.h"
#include "engine/LinkBase.h"
#include "engine/RunController.h"
#include "engine/RunCounters.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/UserMessages.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "res/CommandTable.h"
#include "res/Strings.h"
#include "shell/RunStatusText.h"
#include "shell/qt/KestrovanaApp.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MainFrameViews.h"
#include "tests/shell/MainFrameFakes.h"
#include "tests/shell/QtTestApp.h"
#include "tests/shell/TextFitChecks.h"
#include "tests/support/TempDir.h"

using namespace kv;
using kvtest::Received;

namespace {

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::TestApp();
        SetProcessSettings(MakeMemorySettingsStore());
        SetCoreUi(&ui);
        theOptions = CAppOptions();
        theProjectReadOnly = false;
        FrameWindowFactory factory;
        factory.view = [this](int tab, QWidget* parent) { return views[tab] = new kvtest::FakeView(tab, parent); };
        factory.projectPane = [this](QWidget* parent) { return pane = new kvtest::FakeProjectPane(parent); };
        factory.previewPane = [this](QWidget* parent) { return preview = new kvtest::FakePreviewPane(parent); };
        SetFrameWindowFactory(std::move(factory));
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        // The run's figures as the controller gives them; whether a run is
        // on, the pane's.
        frame->SetRunStatusSource([this] {
            RunStatus status = theRunController.GetStatus();
            status.state = pane->status.state;
            status.starting = pane->status.starting;
            status.active = pane->status.active;
            return status;
        });
        frame->show();
        F = frame->FrameHandle();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        frame.reset();
        SetFrameWindowFactory({});
        SetCoreUi(nullptr);
        kvtest::DrainQuit();
        g_dTotalKBytes = 0;
    }

    HWND H(QWidget* w) const { return WidgetHandle(w); }
    LRESULT Command(UINT id, unsigned code = 0) { return SendMessage(F, WM_COMMAND, MAKEWPARAM(id, code), 0); }

    kvtest::RecordingUi ui;
    std::unique_ptr<CMainFrame> frame;
    HWND F = nullptr;
    kvtest::FakeView* views[6] = {};
    kvtest::FakeProjectPane* pane = nullptr;
    kvtest::FakePreviewPane* preview = nullptr;
};

struct Route {
    MessageRoute route;
    HWND target;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// True when `want` appears in `records`, in order, each sent or posted while
// the frame's handler ran (its sender) unless it is the message to the frame.
::testing::AssertionResult Routed(const std::vector<MessageTraceRecord>& records, const std::vector<Route>& want,
                                  HWND frame)
{
    size_t next = 0;
    for (const MessageTraceRecord& r : records) {
        if (next == want.size())
            break;
        const Route& w = want[next];
        if (r.route == w.route && r.target == w.target && r.message == w.message && r.wParam == w.wParam &&
            r.lParam == w.lParam && (w.target == frame || r.sender == frame))
            ++next;
    }
    if (next == want.size())
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "missing route " << next << " (message 0x" << std::hex
                                                 << want[next].message << std::dec << ", wParam "
                                                 << want[next].wParam << "); recorded:";
    for (const MessageTraceRecord& r : records)
        failure << " [" << (r.route == MessageRoute::Sent ? "send" : "post") << " 0x" << std::hex << r.message
                << std::dec << " " << r.wParam << "," << r.lParam << "]";
    return failure;
}

} // namespace

// The user messages of the design, each with its sender, receiver and
// parameters.
TEST_F(MainFrameTest, UserMessagesReachTheirReceiversWithTheirParameters)
{
    pane->path = "/p/x.kvp";
    kvtest::TraceRecorder trace;
    const HWND full = preview->fullScreen.hwnd;
    const auto view = [&](int i) { return PtrToWParam(static_cast<QWidget*>(views[i])); };
    const auto S = MessageRoute::Sent;
    const auto P = MessageRoute::Posted;

    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<Route> routes;
    };
    const std::vector<Case> cases = {
        {"random picture", [&] { SendMessage(F, WM_SHOW_RANDOM_PICTURE, view(0), 1); },
         {{S, F, WM_SHOW_RANDOM_PICTURE, view(0), 1}, {P, H(views[0]), WM_SHOW_RANDOM_PICTURE, 0, 1}}},
        {"previous picture", [&] { SendMessage(F, WM_SHOW_PREV_PICTURE, view(1), 0); },
         {{S, F, WM_SHOW_PREV_PICTURE, view(1), 0}, {P, H(views[1]), WM_SHOW_PREV_PICTURE, 0, 0}}},
        {"next picture", [&] { SendMessage(F, WM_SHOW_NEXT_PICTURE, view(0), 1); },
         {{S, F, WM_SHOW_NEXT_PICTURE, view(0), 1}, {P, H(views[0]), WM_SHOW_NEXT_PICTURE, 0, 1}}},
        {"open full screen", [&] { SendMessage(F, WM_OPEN_FULLSCREEN, 0, 0); },
         {{P, full, WM_FULLSCREEN_COMMAND, 0, 0}}},
        {"tab 1 selected", [&] { SendMessage(F, WM_TAB_SELECTED, 1, 0); },
         {{S, H(views[1]), WM_SYNC_CURRENT_PICTURE, 0, 0}}},
        {"view", [&] { Command(ID_PICTURE_VIEW); }, {{P, full, WM_FULLSCREEN_COMMAND, 0, 0}}},
        {"close full screen", [&] { Command(ID_FULLSCREEN_CLOSE); }, {{P, full, WM_FULLSCREEN_COMMAND, 0, 0}}},
        {"slide show", [&] { Command(ID_PICTURE_SLIDE_SHOW); }, {{P, full, WM_FULLSCREEN_COMMAND, 1, 0}}},
        {"flip", [&] { Command(ID_FULLSCREEN_FLIP); }, {{P, full, WM_FULLSCREEN_COMMAND, 2, 0}}},
        {"mirror", [&] { Command(ID_FULLSCREEN_MIRROR); }, {{P, full, WM_FULLSCREEN_COMMAND, 3, 0}}},
        {"rotate left", [&] { Command(ID_FULLSCREEN_ROTATE_LEFT); }, {{P, full, WM_FULLSCREEN_COMMAND, 4, 0}}},
        {"rotate right", [&] { Command(ID_FULLSCREEN_ROTATE_RIGHT); }, {{P, full, WM_FULLSCREEN_COMMAND, 5, 0}}},
        {"show in browser", [&] { Command(ID_PICTURE_SHOW_IN_BROWSER); },
         {{S, H(views[0]), WM_GOTO_PICTURE, 0, 77}}},
        {"mark running", [&] { Command(ID_PANE_MARK_RUNNING); },
         {{S, H(pane), WM_COMMAND, ID_PANE_MARK_RUNNING, 0}}},
    };
    for (const Case& c : cases) {
        trace.Take();
        c.act();
        EXPECT_TRUE(Routed(trace.Take(), c.routes, F)) << c.what;
    }

    // The checked-picture commands are sent to the active tab's view as 4000x.
    frame->ActivateTab(1);
    const std::pair<UINT, UINT> checked[] = {{32858, 40000}, {32859, 40001}, {32860, 40002}, {32862, 40003},
                                             {32864, 40004}, {32869, 40005}, {32927, 40007}};
    for (const auto& [id, sent] : checked) {
        trace.Take();
        Command(id);
        EXPECT_TRUE(Routed(trace.Take(), {{S, H(views[1]), WM_COMMAND, sent, 0}}, F)) << id;
    }

    // The current-picture commands are posted to the preview pane as they are.
    for (UINT id : {32843u, 32845u, 32846u, 32847u, 32848u, 32849u, 32921u, 32922u, 32923u, 32924u, 32925u,
                    32926u}) {
        trace.Take();
        Command(id);
        EXPECT_TRUE(Routed(trace.Take(), {{P, H(preview), WM_COMMAND, id, 0}}, F)) << id;
    }
    // Delete asks first.
    ui.answer = IDNO;
    trace.Take();
    Command(ID_PICTURE_DELETE);
    EXPECT_FALSE(Routed(trace.Take(), {{P, H(preview), WM_COMMAND, ID_PICTURE_DELETE, 0}}, F));
    ui.answer = IDYES;
    Command(ID_PICTURE_DELETE);
    EXPECT_TRUE(Routed(trace.Take(), {{P, H(preview), WM_COMMAND, ID_PICTURE_DELETE, 0}}, F));
    EXPECT_EQ(ui.questions, (std::vector<std::string>{"Delete this picture?", "Delete this picture?"}));
    QApplication::processEvents();

    // Show in browser activates the Pictures tab; tab 2 has no picture view.
    Command(ID_PICTURE_SHOW_IN_BROWSER);
    EXPECT_EQ(frame->CurrentTab(), 0);
    trace.Take();
    SendMessage(F, WM_TAB_SELECTED, 2, 0);
    for (const MessageTraceRecord& r : trace.Take())
        EXPECT_NE(r.message, WM_SYNC_CURRENT_PICTURE);
    EXPECT_EQ(frame->CurrentTab(), 2);
    EXPECT_EQ(std::count(views[1]->calls.begin(), views[1]->calls.end(), "SetListChanged"), 2);
    EXPECT_EQ(std::vector<int>{}, preview->wallpapers);
}

TEST_F(MainFrameTest, PictureSelectionReachesThePreviewAndTheStatusBar)
{
    SendMessage(F, WM_PICTURE_SELECTED, PtrToWParam(static_cast<QWidget*>(views[1])), 1234);
    ASSERT_EQ(preview->shown.size(), 1u);
    EXPECT_EQ(preview->shown[0], "/pics/a1.jpg|20001|1234|" +
                                     std::to_string(reinterpret_cast<uintptr_t>(static_cast<QWidget*>(views[1]))));
    EXPECT_EQ(frame->StatusText(0), "picture of tab 1");

    for (UINT id : {ID_WALLPAPER_CENTERED, ID_WALLPAPER_TILED, ID_WALLPAPER_RESTORE})
        Command(id);
    EXPECT_EQ(preview->wallpapers, (std::vector<int>{0, 1, 2}));
}

// Without a current picture the picture commands are dropped; the frame's
// close box, menus and keys all go through the rules.
TEST_F(MainFrameTest, DisabledCommandsAreDroppedAndStateFollowsTheRules)
{
    preview->current = false;
    kvtest::TraceRecorder trace;
    Command(ID_PICTURE_VIEW);
    Command(ID_PICTURE_PROPERTIES);
    for (const MessageTraceRecord& r : trace.Take())
        EXPECT_EQ(r.target, F) << "nothing leaves the frame";

    EXPECT_FALSE(frame->CommandUI(ID_TASK_START).IsEnabled());  // no project
    pane->path = "/p/x.kvp";
    EXPECT_TRUE(frame->CommandUI(ID_TASK_START).IsEnabled());
    theProjectReadOnly = true;
    EXPECT_FALSE(frame->CommandUI(ID_TASK_START).IsEnabled());
    theProjectReadOnly = false;
    pane->profilesTab = true;
    EXPECT_FALSE(frame->CommandUI(ID_TASK_NEW).IsEnabled());
    EXPECT_TRUE(frame->CommandUI(ID_PROFILE_NEW).IsEnabled());
    // The views' own commands are off while no view handles them.
    EXPECT_FALSE(frame->CommandUI(ID_VIEW_THUMBNAILS).IsEnabled());
    EXPECT_FALSE(frame->CommandUI(ID_QUEUE_OPEN_BROWSER).IsEnabled());
    EXPECT_TRUE(frame->CommandUI(ID_VIEW_PROJECT_WINDOW).Check());
    Command(ID_VIEW_PROJECT_WINDOW);
    EXPECT_FALSE(frame->CommandUI(ID_VIEW_PROJECT_WINDOW).Check());

    // Auto-select flips and is written at once.
    const int before = int(theOptions.autoSelect);
    Command(ID_VIEW_AUTO_SELECT);
    EXPECT_EQ(theSettings().GetInt("BROWSER", "AUTOSEL", -1), 1 - before);

    // The toolbar follows on the idle update.
    frame->UpdateCommandItems();
    for (QAction* a : frame->ToolBar()->actions()) {
        if (a->objectName() == QString::number(ID_TASK_NEW)) {
            EXPECT_FALSE(a->isEnabled());
        }
    }
}

// The Profiles tab swaps in the profile editor, made once; the pane then fills
// its Profiles tree, which hands the editor its first profile.
TEST_F(MainFrameTest, TheProfileEditorIsMadeOnceAndThePaneFillsItsTree)
{
    EXPECT_EQ(frame->ProfileEditor(), nullptr);
    frame->ShowClientView(1, 2);
    QWidget* editor = frame->ProfileEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(frame->ActiveView(), editor);
    frame->ShowClientView(2, 1);
    EXPECT_NE(frame->ActiveView(), editor);
    frame->ShowClientView(1, 2);
    EXPECT_EQ(frame->ProfileEditor(), editor);
    EXPECT_EQ(std::count(pane->calls.begin(), pane->calls.end(), "FillProfilesTree"), 1);
}

// Each key of accelerator table 128 sends its command to the frame as an
// accelerator command.
TEST_F(MainFrameTest, AcceleratorsReachTheirCommands)
{
    pane->path = "/p/x.kvp";
    // During a run the commands that open modal dialogs (Ctrl+K) are
    // dropped; the keys still reach the frame.
    pane->status.active = true;
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    kvtest::TraceRecorder trace;
    for (const Accelerator& acc : Accelerators()) {
        trace.Take();
        QTest::keySequence(frame.get(), QKeySequence(acc.key));
        QWhatsThis::leaveWhatsThisMode();
        const auto records = trace.Take();
        const bool sent = std::any_of(records.begin(), records.end(), [&](const MessageTraceRecord& r) {
            return r.target == F && r.message == WM_COMMAND && r.wParam == MAKEWPARAM(acc.id, 1);
        });
        EXPECT_TRUE(sent) << acc.key;
    }
    EXPECT_EQ(std::count(pane->calls.begin(), pane->calls.end(), "NewTask"), 1);  // Ctrl+T
    EXPECT_EQ(std::count(pane->calls.begin(), pane->calls.end(), "RenameTask"), 1);  // F2

    // A key whose command is disabled does nothing.
    pane->path.clear();
    QTest::keySequence(frame.get(), QKeySequence("Ctrl+T"));
    EXPECT_EQ(std::count(pane->calls.begin(), pane->calls.end(), "NewTask"), 1);
}

TEST_F(MainFrameTest, RunStartStatusFiguresAndRunEnd)
{
    kvtest::TempDir dir;
    pane->path = dir.file("x.kvp");
    theProject.Reset();
    theProject.SetPictureFolder(dir.file("pics") + "/");
    TaskRecord def;
    def.name = "Default";
    theProject.AddTask(def);
    TaskRecord off;
    off.id = 1;
    off.name = "Disabled";
    off.checkState = 1;
    theProject.AddTask(off);

    // No enabled task: the message, no run.
    Command(ID_TASK_START);
    EXPECT_EQ(ui.messages, std::vector<std::string>{LoadString(60029)});
    EXPECT_FALSE(frame->RunActive());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("pics")));

    TaskRecord on;
    on.id = 1;
    on.name = "Cats";
    on.checkState = 2;  // state 2 counts as enabled
    theProject.AddTask(on);
    Command(ID_TASK_START);
    EXPECT_TRUE(frame->RunActive());
    EXPECT_EQ(pane->calls.back(), "StartProject");
    EXPECT_EQ(views[2]->calls, (std::vector<std::string>{"ClearForRun", "DisableMove"}));
    EXPECT_GE(NextTimerDue(F), 0) << "status timer 2 runs";
    EXPECT_FALSE(frame->CommandUI(ID_TASK_START).IsEnabled());
    EXPECT_TRUE(frame->CommandUI(ID_TASK_PAUSE).IsEnabled());
    // While the run stops (a Pause, an Abort, or the stop a limit made) Pause
    // and Abort are off, on the toolbar too; the run is still on.
    auto toolbarEnabled = [&](UINT id) {
        frame->UpdateCommandItems();
        for (QAction* a : frame->ToolBar()->actions())
            if (a->objectName() == QString::number(id))
                return a->isEnabled();
        ADD_FAILURE() << id << " is not on the toolbar";
        return false;
    };
    for (const int stopping : {CRunController::RUN_PAUSING, CRunController::RUN_ABORTING}) {
        pane->status.state = stopping;
        for (const UINT id : {ID_TASK_PAUSE, ID_TASK_ABORT}) {
            EXPECT_FALSE(frame->CommandUI(id).IsEnabled()) << id << " in state " << stopping;
            EXPECT_FALSE(toolbarEnabled(id)) << id << " in state " << stopping;
        }
        EXPECT_FALSE(frame->CommandUI(ID_TASK_START).IsEnabled());
    }
    pane->status.state = CRunController::RUN_RUNNING;
    EXPECT_TRUE(toolbarEnabled(ID_TASK_ABORT));

    // A tick less than a second after the start divides by 1.
    uint32_t now = 10400;
    frame->SetTickSource([&] { return now; });
    g_dTotalKBytes = 1536;
    g_nRunStartTick = 10000;
    g_nPicturesSaved = 12;
    g_nPagesRead = 30;
    g_nQueuedPictures = 7;
    g_nQueuedPages = 100;
    SendMessage(F, WM_TIMER, CMainFrame::kStatusTimer, 0);
    EXPECT_EQ(frame->StatusText(1), "1536.00KB");
    EXPECT_EQ(frame->StatusText(2), "1536.00KB/sec");
    EXPECT_EQ(frame->StatusText(3), "12/42 loaded");
    EXPECT_EQ(frame->StatusText(4), "7/107 queued");
    now = 14000;
    SendMessage(F, WM_TIMER, CMainFrame::kStatusTimer, 0);
    EXPECT_EQ(frame->StatusText(2), "384.00KB/sec");
    SendMessage(F, WM_TRAY_NOTIFY, 1, 512);
    EXPECT_NE(frame->TrayToolTip().find("\r\nDownloaded:12/42 Queued:7/107"), std::string::npos);

    // Closing and opening are refused during the run.
    EXPECT_FALSE(frame->OnClose());
    EXPECT_EQ(ui.messages.back(), "Project still downloading,please Abort or Pause the project first.");
    EXPECT_EQ(frame->OpenProjectFile("/p/other.kvp"), 1);
    EXPECT_EQ(ui.messages.back(), "Current project is still running.");
    EXPECT_EQ(std::count(pane->calls.begin(), pane->calls.end(), "OpenProject(/p/other.kvp)"), 0);

    SendMessage(F, WM_RUN_FINISHED, 0, 0);
    EXPECT_FALSE(frame->RunActive());
    EXPECT_EQ(pane->calls.back(), "OnRunFinished");
    EXPECT_LT(NextTimerDue(F), 0) << "timer 2 is killed";
    EXPECT_EQ(views[2]->calls, (std::vector<std::string>{"ClearForRun", "DisableMove", "UpdateHeader",
                                                          "LoadErrors", "EnableMove"}));
    EXPECT_EQ(frame->StatusText(1), "1536.00KB") << "the figures stay after the run";
    theProject.Reset();
    g_nPicturesSaved = g_nPagesRead = g_nQueuedPictures = g_nQueuedPages = 0;
}

// In each desktop font installed, at 100% and 200%, the run's figures show
// whole in their status bar parts up to five-digit counts.
TEST_F(MainFrameTest, StatusFiguresShowWholeInEveryDesktopFont)
{
    RunFigures f;
    f.totalKBytes = 12345.67;
    f.runStartTick = 0;
    f.nowTick = 3000;
    f.picturesSaved = 12345;
    f.pagesRead = 12345;
    f.queuedPictures = 12345;
    f.queuedPages = 12345;
    const auto texts = FormatRunStatus(f);
    ASSERT_EQ(texts[3], "12345/24690 queued");
    const QFont before = QApplication::font();
    const QStringList fonts = kvtest::DesktopFonts();
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& family : fonts) {
        SCOPED_TRACE(family.toStdString());
        frame.reset();
        kvtest::DrainQuit();
        QApplication::setFont(QFont(family, 11));
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        frame->show();
        QApplication::processEvents();
        for (int part = 1; part <= 4; ++part)
            for (char d = '0'; d <= '9'; ++d) {
                const QString text =
                    kvtest::WithDigits(QString::fromStdString(texts[static_cast<size_t>(part - 1)]), QChar::fromLatin1(d));
                auto* label = frame->findChild<QLabel*>(QStringLiteral("StatusPart%1").arg(part));
                label->setText(text);
                EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(text))
                    << text.toStdString();
            }
    }
    QApplication::setFont(before);
    kvtest::AlsoAtDoubleScale();
}

TEST_F(MainFrameTest, StatusFiguresFollowTheRunsEndMovesDeletesAndRequeues)
{
    kvtest::TempDir dir;
    pane->path = dir.file("x.kvp");
    theProject.Reset();
    theLinkBase.Clear();
    theProject.SetPictureFolder(dir.file("pics") + "/");
    TaskRecord def;
    def.name = "Default";
    theProject.AddTask(def);
    TaskRecord on;
    on.id = 1;
    on.name = "Cats";
    theProject.AddTask(on);
    CPictureDatabase& db = theProject.GetPictureDatabase();
    ASSERT_EQ(db.Create(dir.file("KestInfo.dat")), 1);
    auto store = [&](int n) {
        std::vector<int32_t> ids;
        for (int i = 0; i < n; ++i) {
            NewPicture p;
            p.taskId = 1;
            p.localName = "p" + std::to_string(db.GetLastPictureId() + 1) + ".jpg";
            p.SetUniqueString("U" + std::to_string(1000000 + db.GetLastPictureId()) + "xxxxxxxxxxxxxxxxxxx");
            ids.push_back(db.AddPicture(p, nullptr)->pictureId);
        }
        return ids;
    };
    const std::vector<int32_t> earlier = store(3);  // pictures of an earlier run

    uint32_t now = 10000;
    frame->SetTickSource([&] { return now; });
    Command(ID_TASK_START);
    ASSERT_TRUE(frame->RunActive());
    g_nRunStartTick = 10000;
    const std::vector<int32_t> run = store(12);
    g_nPicturesSaved = 12;
    g_nPagesRead = 30;
    g_dTotalKBytes = 1536;
    now = 13000;
    SendMessage(F, WM_TIMER, CMainFrame::kStatusTimer, 0);
    EXPECT_EQ(frame->StatusText(2), "512.00KB/sec");

    // The run ends (its queue used up): nothing is received any more.
    g_nQueuedPictures = g_nQueuedPages = 0;
    now = 20000;
    SendMessage(F, WM_RUN_FINISHED, 0, 0);
    EXPECT_EQ(frame->StatusText(1), "1536.00KB");
    EXPECT_EQ(frame->StatusText(2), "0.00KB/sec");
    EXPECT_EQ(frame->StatusText(3), "12/42 loaded");
    EXPECT_EQ(frame->StatusText(4), "0/0 queued");

    // Moving two of the run's pictures out and deleting one (each leaves
    // the collection), and deleting a picture of an earlier run.
    for (int32_t id : {run[0], run[5], run[11], earlier[1]}) {
        ASSERT_EQ(db.SetState(1, id, PICSTATE_DELETED), 1);
        RunIdle(0);
    }
    EXPECT_EQ(frame->StatusText(3), "9/39 loaded");
    EXPECT_EQ(frame->StatusText(2), "0.00KB/sec");

    // Two failed links moved back to the queue from the Report view.
    LinkItem link;
    link.taskId = 1;
    for (const char* url : {"http://127.0.0.1/a.html", "http://127.0.0.1/b.jpg"}) {
        link.url = url;
        ASSERT_EQ(theLinkBase.RetryLink(link), 1);
    }
    RunIdle(0);
    EXPECT_EQ(frame->StatusText(4), "1/2 queued");  // one picture link, one page link

    // Another project: the last run's figures go, its queue is what it is.
    g_nQueuedPictures = g_nQueuedPages = 0;
    pane->path = dir.file("other.kvp");
    RunIdle(0);
    for (int part = 1; part <= 4; ++part)
        EXPECT_EQ(frame->StatusText(part), "") << part;
    theLinkBase.Clear();
    theProject.Reset();
    g_nPicturesSaved = g_nPagesRead = g_nQueuedPictures = g_nQueuedPages = 0;
}

TEST_F(MainFrameTest, PictureFolderThatCannotBeMadeStopsTheStart)
{
    kvtest::TempDir dir;
    pane->path = dir.file("x.kvp");
    theProject.Reset();
    theProject.SetPictureFolder(dir.file("missing/pics") + "/");  // one level only
    TaskRecord def;
    theProject.AddTask(def);
    TaskRecord on;
    on.id = 1;
    theProject.AddTask(on);
    Command(ID_TASK_START);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Can't create picture folder:[" + dir.file("missing/pics") + "/], error code [", 0),
              0u);
    EXPECT_NE(ui.messages[0].find("]\nYou can try to change the picture folder by select Main "
                                  "Menu->Project->Properties."),
              std::string::npos);
    EXPECT_FALSE(frame->RunActive());
    theProject.Reset();
}

TEST_F(MainFrameTest, OpeningSortsTasksAndReloadsTheReportAndTaskSortFlips)
{
    Command(ID_TASK_SORT_BY_NAME);  // no project: dropped
    EXPECT_EQ(frame->m_nSortKind, -1);
    pane->path = "/p/a.kvp";
    Command(ID_TASK_SORT_BY_NAME);
    Command(ID_TASK_SORT_BY_NAME);
    Command(ID_TASK_SORT_BY_URL);
    EXPECT_EQ(std::vector<std::string>(pane->calls.end() - 3, pane->calls.end()),
              (std::vector<std::string>{"SortTasks(1,1)", "SortTasks(1,0)", "SortTasks(2,1)"}));
    EXPECT_TRUE(frame->CommandUI(ID_TASK_SORT_BY_URL).Check());
    EXPECT_FALSE(frame->CommandUI(ID_TASK_SORT_BY_NAME).Check());

    views[2]->calls.clear();
    EXPECT_EQ(frame->OpenProjectFile("/p/b.kvp"), 1);
    EXPECT_EQ(std::vector<std::string>(pane->calls.end() - 2, pane->calls.end()),
              (std::vector<std::string>{"OpenProject(/p/b.kvp)", "SortTasks(2,1)"}));
    EXPECT_EQ(views[2]->calls, (std::vector<std::string>{"UpdateHeader", "LoadErrors"}));
    EXPECT_EQ(frame->windowTitle().toStdString(), "Kestrovane-/p/b.kvp");

    // A failed open still reloads the Report view, and sorts nothing.
    pane->openResult = 0;
    views[2]->calls.clear();
    EXPECT_EQ(frame->OpenProjectFile("/p/c.kvp"), 0);
    EXPECT_EQ(pane->calls.back(), "OpenProject(/p/c.kvp)");
    EXPECT_EQ(views[2]->calls, (std::vector<std::string>{"UpdateHeader", "LoadErrors"}));

    // New Task that fails, New Profile that works.
    pane->newTaskResult = 0;
    Command(ID_TASK_NEW);
    EXPECT_EQ(ui.messages.back(), "Sorry,can't add new start url,perhaps memory low.");
}

// The browser engine starts after a project whose tasks may run page scripts
// has opened, on a later turn of the event loop, never inside the open.
TEST_F(MainFrameTest, TheBrowserStartsAtIdleOnlyForAProjectWithScripts)
{
    int starts = 0;
    frame->SetBrowserStarter([&starts] { ++starts; });
    std::vector<TaskRecord>& tasks = theProject.GetTaskList().Tasks();
    tasks.assign(2, TaskRecord());
    tasks[0].id = 0;
    tasks[0].options.scriptSupport = 1;  // the default record runs nothing
    tasks[1].id = 1;
    tasks[1].options.scriptSupport = 0;
    EXPECT_EQ(frame->OpenProjectFile("/p/a.kvp"), 1);
    QApplication::processEvents();
    EXPECT_EQ(starts, 0);

    tasks[1].options.scriptSupport = 1;
    pane->openResult = 0;
    EXPECT_EQ(frame->OpenProjectFile("/p/b.kvp"), 0);
    QApplication::processEvents();
    EXPECT_EQ(starts, 0);  // a failed open starts nothing

    pane->openResult = 1;
    EXPECT_EQ(frame->OpenProjectFile("/p/c.kvp"), 1);
    EXPECT_EQ(starts, 0);
    QApplication::processEvents();
    EXPECT_EQ(starts, 1);
    tasks.clear();
}

// The close saves what the design saves: Drop Box place and visibility, the
// task sort, the window layout; then the message loop ends.
TEST_F(MainFrameTest, CloseSavesTheDropBoxTaskSortAndLayout)
{
    QWidget dropBox(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    dropBox.setGeometry(340, 284, 120, 80);
    dropBox.show();
    frame->SetDropBox(&dropBox);
    EXPECT_TRUE(frame->CommandUI(ID_VIEW_DROP_BOX).Check());
    pane->path = "/p/a.kvp";
    Command(ID_TASK_SORT_BY_URL);
    Command(ID_VIEW_PREVIEW_WINDOW);  // hide the preview pane

    EXPECT_FALSE(QuitMessagePending());
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(QuitMessagePending());
    EXPECT_NE(std::find(pane->calls.begin(), pane->calls.end(), "CloseProject"), pane->calls.end());
    EXPECT_EQ(preview->viewerClosed, 1);
    SettingsStore& s = theSettings();
    EXPECT_EQ(s.GetInt("DragWindow", "Visible", -1), 1);
    EXPECT_EQ(s.GetInt("DragWindow", "Left", -1), dropBox.frameGeometry().left());
    EXPECT_EQ(s.GetInt("DragWindow", "Top", -1), dropBox.frameGeometry().top());
    EXPECT_EQ(s.GetInt("DEFAULT", "SortTasksBy", -9), 2);
    EXPECT_EQ(s.GetInt("DEFAULT", "SortTasksOrder", -9), 1);
    EXPECT_TRUE(s.HasValue("WindowsInfo", "State"));
    EXPECT_FALSE(dropBox.isVisible());
    kvtest::DrainQuit();

    // The next frame restores the layout (the preview pane stays hidden).
    frame.reset();
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame());
    EXPECT_EQ(frame->m_nSortKind, 2);
    ASSERT_TRUE(frame->RestoreLayout());
    frame->show();
    EXPECT_FALSE(frame->CommandUI(ID_VIEW_PREVIEW_WINDOW).Check());
    EXPECT_TRUE(frame->CommandUI(ID_VIEW_PROJECT_WINDOW).Check());
}

TEST_F(MainFrameTest, WithoutATrayShowHideOnlyBringsTheWindowUpAndTheCaptionFollowsTheProject)
{
    EXPECT_FALSE(frame->TrayIconInUse());  // the offscreen platform has no tray
    frame->showMinimized();
    QApplication::processEvents();
    SendMessage(F, WM_TRAY_NOTIFY, 2, 515);  // not icon 1: nothing
    EXPECT_TRUE(frame->isMinimized());
    SendMessage(F, WM_TRAY_NOTIFY, 1, 515);
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_TRUE(frame->isVisible());

    Command(ID_FRAME_SET_TITLE);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Kestrovane-");
    pane->path = "/home/me/Cats.kvp";
    Command(ID_FRAME_SET_TITLE);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Kestrovane-/home/me/Cats.kvp");
    SendMessage(F, WM_TRAY_NOTIFY, 1, 512);
    EXPECT_EQ(frame->TrayToolTip(), "Kestrovane-/home/me/Cats.kvp");
}

// Tabs, menus and toolbar come from the tables.
TEST_F(MainFrameTest, TabsMenusAndToolbarAsDesigned)
{
    auto* tabs = frame->findChild<QTabWidget*>("TabWindow");
    ASSERT_NE(tabs, nullptr);
    QStringList labels;
    for (int i = 0; i < tabs->count(); ++i)
        labels << tabs->tabText(i);
    EXPECT_EQ(labels, (QStringList{"Pictures", "Search", "Report", "Option", "Monitor", "Queue"}));

    QStringList top;
    for (QAction* a : frame->menuBar()->actions())
        top << a->text();
    EXPECT_EQ(top, (QStringList{"&Project", "&Task", "Pro&file", "Pi&cture", "&View", "&Help"}));

    int buttons = 0;
    int separators = 0;
    for (QAction* a : frame->ToolBar()->actions())
        a->isSeparator() ? ++separators : ++buttons;
    EXPECT_EQ(buttons, 18);
    EXPECT_EQ(separators, 6);
    auto* start = frame->ToolBar()->findChild<QAction*>(QString::number(ID_TASK_START));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->toolTip(), "Start");
    EXPECT_EQ(start->statusTip(), "Start download enabled sites.");

    QMenu* tray = frame->ContextMenu(386);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->actions().value(0)->text(), "Show/&Hide Kestrovane");
}
