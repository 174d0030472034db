// The start-up sequence with fake panes: failures of the early steps, the
// browser test, the command line, and what the exit writes.
#include <QApplication>
#include <QPointer>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "core/AppOptions.h"
#include "core/Project.h"
#include "platform/messages/MessageClock.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/UserMessages.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "res/Strings.h"
#include "shell/qt/DlgStartup.h"
#include "shell/qt/DragDialog.h"
#include "shell/qt/KestrovanaApp.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MainFrameViews.h"
#include "shell/qt/SplashWnd.h"
#include "shell/qt/TipDlg.h"
#include "tests/shell/MainFrameFakes.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::TestApp();
        SetProcessSettings(MakeMemorySettingsStore());
        SetCoreUi(&ui);
        FrameWindowFactory factory;
        factory.projectPane = [this](QWidget* parent) { return pane = new kvtest::FakeProjectPane(parent); };
        factory.previewPane = [this](QWidget* parent) { return preview = new kvtest::FakePreviewPane(parent); };
        SetFrameWindowFactory(std::move(factory));
        // The welcome dialog and the tip of the day stay away unless a test
        // asks for them (and answers them through the application's hooks).
        theSettings().WriteInt("PROJECT", "NPDSTARTUP", 0);
        theSettings().WriteInt("PROJECT", "TIPS", 0);
        theSettings().WriteInt("PROJECT", "SHOWSPLASH", 0);
    }
    void TearDown() override
    {
        SetFrameWindowFactory({});
        SetCoreUi(nullptr);
        // Windows closed at the exit (a splash among them) are gone before
        // the next test starts its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    kvtest::RecordingUi ui;
    kvtest::FakeProjectPane* pane = nullptr;
    kvtest::FakePreviewPane* preview = nullptr;
};

} // namespace

TEST_F(AppTest, EarlyFailuresEndTheStartWithTheirMessages)
{
    struct Case {
        bool socket, ole;
        int generation;
        int message;
    };
    const Case cases[] = {{false, true, 7, 104}, {true, false, 7, 129}, {true, true, 3, 60050}, {true, true, 0, 60050}};
    for (const Case& c : cases) {
        ui.messages.clear();
        CKestrovanaApp app;
        app.m_hooks.socketInit = [&] { return c.socket; };
        app.m_hooks.oleInit = [&] { return c.ole; };
        app.m_hooks.browserGeneration = [&] { return c.generation; };
        EXPECT_FALSE(app.InitInstance({}));
        EXPECT_EQ(app.MainFrame(), nullptr) << "nothing after the failed step";
        EXPECT_EQ(ui.messages, std::vector<std::string>{LoadString(c.message)});
        app.ExitInstance();
    }
    EXPECT_EQ(LoadString(129), "OLE initialization failed.  Make sure that the OLE libraries are the correct version.");
}

TEST_F(AppTest, OlderBrowserIsRecommendedAnUpgradeOnTheFirstRunOnly)
{
    for (int run = 0; run < 2; ++run) {
        ui.messages.clear();
        CKestrovanaApp app;
        app.m_hooks.browserGeneration = [] { return 5; };
        ASSERT_TRUE(app.InitInstance({}));
        EXPECT_EQ(ui.messages.size(), run == 0 ? 1u : 0u);
        EXPECT_EQ(theSettings().GetInt("DEFAULT", "FIRSTRUN", 1), 0);
        app.ExitInstance();
    }
    const std::string& text = LoadString(60051);
    EXPECT_NE(text.find("we recommand you upgrade your Internet Explorer to 6.0.\r\nYou can  download"),
              std::string::npos);
}

TEST_F(AppTest, CommandLineProjectOpensAndTheSlideShowSwitchStartsTheShow)
{
    kvtest::TempDir dir;
    const std::string project = dir.file("Cats.kvp");
    ASSERT_TRUE(kvtest::WriteFileBytes(project, "KVF0160"));
    const std::string full = std::filesystem::canonical(project).string();

    {
        kvtest::TraceRecorder trace;
        CKestrovanaApp app;
        ASSERT_TRUE(app.InitInstance({project, "/S"}));
        EXPECT_EQ(app.m_strCommandLineFile, full);
        EXPECT_EQ(pane->calls.front(), "OpenProject(" + full + ")");
        EXPECT_EQ(app.MainFrame()->windowTitle().toStdString(), "Kestrovane-" + full);
        bool slideShow = false;
        for (const MessageTraceRecord& r : trace.Take())
            slideShow |= r.target == app.MainFrame()->FrameHandle() && r.message == WM_COMMAND &&
                         r.wParam == ID_PICTURE_SLIDE_SHOW;
        EXPECT_TRUE(slideShow);
        ASSERT_EQ(preview->fullScreen.received.size(), 0u);  // posted: not yet handled
        QApplication::processEvents();
        ASSERT_EQ(preview->fullScreen.received.size(), 1u);
        EXPECT_EQ(preview->fullScreen.received[0], (kvtest::Received{WM_FULLSCREEN_COMMAND, 1, 0}));
        app.AddToRecentFileList(full);
        app.ExitInstance();
    }
    EXPECT_EQ(theSettings().GetString("Recent File List", "File1"), full) << "the exit writes the recent list";

    // A path that does not exist is no file: nothing is opened.
    CKestrovanaApp app;
    ASSERT_TRUE(app.InitInstance({dir.file("missing.kvp")}));
    EXPECT_EQ(app.m_strCommandLineFile, "");
    EXPECT_TRUE(pane->calls.empty());
    EXPECT_EQ(app.RecentFiles().Entries(), std::vector<std::string>{full});
    // The application's own commands are the last in the route.
    EXPECT_TRUE(app.MainFrame()->CommandUI(ID_APP_ABOUT).IsEnabled());
    app.ExitInstance();
}

namespace {

std::string MakeProject(kvtest::TempDir& dir, const std::string& name)
{
    const std::string path = dir.file(name + ".kvp");
    CProject p;
    p.SetTitle(name);
    p.SetPictureFolder(dir.file(name) + "/");
    TaskRecord def;
    def.name = name;
    EXPECT_EQ(p.AddTask(def), 0);
    EXPECT_EQ(p.Create(path), 1);
    EXPECT_EQ(p.Save(), 1);
    p.CloseFiles();
    return path;
}

bool SentToFrame(const std::vector<MessageTraceRecord>& trace, const CKestrovanaApp& app, UINT id)
{
    for (const MessageTraceRecord& r : trace)
        if (r.target == app.MainFrame()->FrameHandle() && r.message == WM_COMMAND && LOWORD(r.wParam) == id)
            return true;
    return false;
}

} // namespace

TEST_F(AppTest, WelcomeDialogOutcomesReachTheFrameAndTheTipFollows)
{
    kvtest::TempDir dir;
    const std::string cats = std::filesystem::canonical(MakeProject(dir, "Cats")).string();
    const std::string gone = dir.file("gone.kvp");
    theSettings().WriteInt("PROJECT", "NPDSTARTUP", 1);
    theSettings().WriteInt("PROJECT", "TIPS", 1);

    enum class Answer { NewProject, MoreProject, RecentProject, Cancel };
    struct Case {
        const char* name;
        Answer answer;
        UINT command;          // the command the frame gets, 0 none
        std::string paneCall;  // what the project pane was asked, empty none
    };
    const Case cases[] = {
        {"new empty project", Answer::NewProject, ID_FILE_NEW, "NewProject"},
        {"More Project...", Answer::MoreProject, ID_FILE_OPEN, "OpenProject()"},
        {"a recent project", Answer::RecentProject, 0, "OpenProject(" + cats + ")"},
        {"cancelled", Answer::Cancel, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::TraceRecorder trace;
        CKestrovanaApp app;
        app.RecentFiles().Add(gone);
        app.RecentFiles().Add(cats);
        // The recent list is read at the start: write it where it is read from.
        app.RecentFiles().Save(theSettings());
        std::vector<std::pair<std::string, std::string>> offered;
        int tips = 0;
        app.m_hooks.welcomeDialog = [&](CDlgStartup& dlg) {
            offered = dlg.m_projects;
            dlg.Init();
            auto* list = dlg.findChild<QTableWidget*>("1164");
            switch (c.answer) {
            case Answer::NewProject: dlg.findChild<QRadioButton*>("1177")->click(); break;
            case Answer::MoreProject: break;  // "More Project..." is selected at first
            case Answer::RecentProject: list->selectRow(1); break;
            case Answer::Cancel: dlg.reject(); return int(IDCANCEL);
            }
            dlg.OnOK();
            return dlg.result() == QDialog::Accepted ? int(IDOK) : int(IDCANCEL);
        };
        app.m_hooks.tipDialog = [&](CTipDlg&) { return ++tips, int(IDCANCEL); };
        ASSERT_TRUE(app.InitInstance({}));
        // The missing project is not offered.
        EXPECT_EQ(offered, (std::vector<std::pair<std::string, std::string>>{{cats, "Cats"}}));
        const std::vector<MessageTraceRecord> records = trace.Take();
        EXPECT_EQ(SentToFrame(records, app, ID_FILE_NEW), c.command == ID_FILE_NEW);
        EXPECT_EQ(SentToFrame(records, app, ID_FILE_OPEN), c.command == ID_FILE_OPEN);
        const bool asked = std::find(pane->calls.begin(), pane->calls.end(), c.paneCall) != pane->calls.end();
        EXPECT_TRUE(c.paneCall.empty() || asked) << c.paneCall;
        if (c.paneCall.empty()) {
            for (const std::string& call : pane->calls)
                EXPECT_TRUE(call.rfind("OpenProject", 0) != 0 && call != "NewProject") << call;
        }
        EXPECT_EQ(tips, 1) << "the tip of the day follows in every case";
        app.ExitInstance();
    }
}

TEST_F(AppTest, WithoutTheWelcomeFlagOnlyTheTipShows)
{
    theSettings().WriteInt("PROJECT", "TIPS", 1);
    CKestrovanaApp app;
    int welcome = 0, tips = 0;
    app.m_hooks.welcomeDialog = [&](CDlgStartup&) { return ++welcome, int(IDCANCEL); };
    app.m_hooks.tipDialog = [&](CTipDlg&) { return ++tips, int(IDCANCEL); };
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_EQ(welcome, 0);
    EXPECT_EQ(tips, 1);
    app.ExitInstance();

    // "Show Tips on StartUp" off: no tip either.
    theSettings().WriteInt("PROJECT", "TIPS", 0);
    CKestrovanaApp quiet;
    quiet.m_hooks.tipDialog = [&](CTipDlg&) { return ++tips, int(IDCANCEL); };
    ASSERT_TRUE(quiet.InitInstance({}));
    EXPECT_EQ(tips, 1);
    quiet.ExitInstance();
}

TEST_F(AppTest, ACloseWhileTheSplashPumpsWaitsForTheWholeFrame)
{
    // A close that arrives while the frame is being built (a SIGTERM at
    // start-up, a click on the window) is carried out once the frame is whole.
    theSettings().WriteInt("PROJECT", "SHOWSPLASH", 1);
    QPointer<CMainFrame> seen;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* frame = qobject_cast<CMainFrame*>(w)) {
                seen = frame;
                frame->close();
            }
    });
    CKestrovanaApp app;
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_FALSE(seen.isNull()) << "the close came while the splash was up";
    EXPECT_TRUE(app.MainFrame()->isVisible());
    EXPECT_TRUE(PumpUntil([&] { return !app.MainFrame()->isVisible(); }, 5000));
    app.ExitInstance();
}

TEST_F(AppTest, DropBoxIsPlacedFromTheSettingsAndKnowsTheFrame)
{
    {
        // Defaults: at 340, 284 and shown.
        CKestrovanaApp app;
        ASSERT_TRUE(app.InitInstance({}));
        auto* box = qobject_cast<CDragDialog*>(app.m_pDragDialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->pos(), QPoint(340, 284));
        EXPECT_FALSE(box->isHidden());
        EXPECT_EQ(app.MainFrame()->DropBox(), box);
        // A floating tool window of the frame, which the window manager
        // keeps above it: a click on the frame does not bury it.
        EXPECT_TRUE(box->isWindow());
        EXPECT_EQ(box->windowType(), Qt::Tool);
        ASSERT_NE(box->windowHandle(), nullptr);
        EXPECT_EQ(box->windowHandle()->transientParent(), app.MainFrame()->windowHandle());
        EXPECT_TRUE(box->isVisible());
        app.ExitInstance();
    }

    theSettings().WriteInt("DragWindow", "Left", 120);
    theSettings().WriteInt("DragWindow", "Top", 75);
    theSettings().WriteInt("DragWindow", "Visible", 0);
    CKestrovanaApp app;
    ASSERT_TRUE(app.InitInstance({}));
    QPointer<CDragDialog> box = qobject_cast<CDragDialog*>(app.m_pDragDialog);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->pos(), QPoint(120, 75));
    EXPECT_TRUE(box->isHidden());
    EXPECT_LT(box->windowOpacity(), 1.0);

    // The frame's "Show Drop Box" finds it; its double click reaches the frame.
    const HWND frame = app.MainFrame()->FrameHandle();
    SendMessage(frame, WM_COMMAND, ID_VIEW_DROP_BOX, 0);
    EXPECT_FALSE(box->isHidden());
    {
        kvtest::TraceRecorder trace;
        QTest::mouseDClick(box.data(), Qt::LeftButton);
        EXPECT_TRUE(SentToFrame(trace.Take(), app, ID_TRAY_SHOW_HIDE));
    }
    SendMessage(frame, WM_COMMAND, ID_VIEW_DROP_BOX, 0);
    EXPECT_TRUE(box->isHidden());

    app.ExitInstance();
    EXPECT_TRUE(box.isNull()) << "deleted at exit";
    EXPECT_EQ(app.m_pDragDialog, nullptr);
}

TEST_F(AppTest, SplashShowsWhileTheFrameIsBuiltWhenEnabled)
{
    // The splash goes at its first tick once the frame is ready: the clock
    // stands still, so that a start slower than a tick (a loaded machine)
    // does not close it before it is looked at.
    ManualClock clock;
    SetMessageClock(&clock);
    struct Restore {
        ~Restore() { SetMessageClock(nullptr); }
    } restore;
    theSettings().WriteInt("PROJECT", "SHOWSPLASH", 1);
    CKestrovanaApp app;
    ASSERT_TRUE(app.InitInstance({}));
    QPointer<CSplashWnd> splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    app.ExitInstance();
    QApplication::processEvents();
    EXPECT_TRUE(splash.isNull()) << "no splash outlives the frame";

    theSettings().WriteInt("PROJECT", "SHOWSPLASH", 0);
    CKestrovanaApp quiet;
    ASSERT_TRUE(quiet.InitInstance({}));
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    quiet.ExitInstance();
}
