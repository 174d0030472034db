// The stored program options reach the windows of the real main frame that
// must obey them.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <optional>
#include <string>

#include "browser/qt/ThumbView.h"
#include "core/AppOptions.h"
#include "core/Project.h"
#include "engine/LinkBase.h"
#include "engine/qt/BrowserEngine.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/settings/SettingsStore.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MainFrameViews.h"
#include "tests/shell/MainFrameFakes.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

class OptionsWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareBrowserEngine();
        kvtest::TestApp();
        SetProcessSettings(MakeMemorySettingsStore());
        SetCoreUi(&ui);
        savedOptions = theOptions;
        // As at program start: the record holds its built-in values until
        // the frame loads the stored ones.
        theOptions = CAppOptions();
        theProject.Reset();
        theLinkBase.Clear();
        dataHome.emplace("XDG_DATA_HOME", dir.path().string());
        SetFrameWindowFactory({});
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

    void MakeFrame()
    {
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        frame->show();
        QApplication::processEvents();
    }

    kvtest::TempDir dir{"kv-options-wiring"};
    kvtest::RecordingUi ui;
    CAppOptions savedOptions;
    std::optional<kvtest::ScopedEnv> dataHome;  // the user's data folder is the test's
    std::unique_ptr<CMainFrame> frame;
};

// Pictures per page and the thumbnail size are taken by the picture views
// when they are first set up: the values stored by the last session must be
// the ones they use, not the built-in defaults.
TEST_F(OptionsWiring, PictureViewsUseTheStoredPageAndThumbnailSizes)
{
    theSettings().WriteInt("BROWSER", "PICPERPAGE", 7);
    theSettings().WriteInt("BROWSER", "THUMBWIDTH", 130);
    theSettings().WriteInt("BROWSER", "THUMBHEIGHT", 120);
    MakeFrame();

    for (const int tab : {int(CMainFrame::TAB_PICTURES), int(CMainFrame::TAB_SEARCH)}) {
        SCOPED_TRACE(tab);
        auto* view = dynamic_cast<CThumbView*>(frame->View(tab));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->PageSize(), 7);
        const HWND hwnd = WidgetHandle(view);
        EXPECT_EQ(SendMessage(hwnd, WM_GET_THUMB_WIDTH, 0, 0), 120);
        EXPECT_EQ(SendMessage(hwnd, WM_GET_THUMB_HEIGHT, 0, 0), 110);
    }
}

} // namespace
} // namespace kv
