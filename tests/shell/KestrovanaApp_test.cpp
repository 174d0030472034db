// The start-up sequence with fake panes: failures of the early steps, the
// browser test, the command line, and what the exit writes.
#include <QApplication>

#include <gtest/gtest.h>

#include "core/AppOptions.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/UserMessages.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "res/Strings.h"
#include "shell/qt/KestrovanaApp.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MainFrameViews.h"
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
    }
    void TearDown() override
    {
        SetFrameWindowFactory({});
        SetCoreUi(nullptr);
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
