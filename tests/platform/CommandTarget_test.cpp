/*
 * Checks how a command id travels through a chain of CommandTarget objects, using test doubles for
 * the application, a view and a frame that record each handler they run in a shared Log. OnCommand
 * decodes the id and source from the packed word and hands them to the target, while update rules
 * set through OnUpdate decide whether a command may run. UpdateCommandUI asks the same chain for a
 * command's enabled, checked and radio state without running any handler.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/messages/CommandTarget.h"

namespace kv {
namespace {

// A frame that routes to its active view first, then itself, then the
// application, as the main window does.
struct Log {
    // Handler names in the order they ran, so a test can compare the whole route at once.
    std::vector<std::string> calls;
};

struct App : CommandTarget {
    explicit App(Log& log)
    {
        OnCommandId(111, [&log] { log.calls.push_back("app 111"); });
    }
};

struct View : CommandTarget {
    explicit View(Log& log)
    {
        // One handler covers ids 32871 to 32882 inclusive and gets the id it was called with.
        OnCommandRange(32871, 32882, [&log](UINT id) { log.calls.push_back("view " + std::to_string(id)); });
        // Marks the item for sortId as the radio choice; with sortId 32874, only 32874 reports
        // Check 1.
        OnUpdateRange(32871, 32882, [this](CmdUI& ui) { ui.SetRadio(ui.Id() == sortId); });
        OnCommandId(32843, [&log] { log.calls.push_back("view 32843"); });
    }
    UINT sortId = 32874;
};

struct Frame : CommandTarget {
    Frame(Log& log, App& app) : app(app)
    {
        OnCommandId(32843, [&log] { log.calls.push_back("frame 32843"); });
        OnCommandId(32895, [&log] { log.calls.push_back("frame 32895"); });
        OnUpdate(32895, [this](CmdUI& ui) { ui.Enable(!runActive && projectOpen); });
        OnCommandId(32792, [&log] { log.calls.push_back("frame 32792"); });
        OnUpdate(32792, [this](CmdUI& ui) { ui.Enable(runActive); });
    }
    // The order decides who wins: with a view set, the view's 32843 handler runs and the frame's
    // never does.
    bool OnCmdMsg(UINT id, int code, CmdUI* ui) override
    {
        if (activeView && activeView->OnCmdMsg(id, code, ui))
            return true;
        if (CommandTarget::OnCmdMsg(id, code, ui))
            return true;
        return app.OnCmdMsg(id, code, ui);
    }
    App& app;
    CommandTarget* activeView = nullptr;
    bool runActive = false;
    bool projectOpen = false;
};

TEST(CommandTarget, EncodingKeepsIdAndSource)
{
    // 32821 is 0x8035 in the low word and source 1 in the high word, so the packed value is
    // 0x18035.
    EXPECT_EQ(MAKEWPARAM(32821, 1), 0x18035u);
    EXPECT_EQ(LOWORD(MAKEWPARAM(32821, 1)), 32821u);
    EXPECT_EQ(HIWORD(MAKEWPARAM(32821, 1)), 1u);
}

TEST(CommandTarget, RoutesToTheActiveViewThenFrameThenApplication)
{
    Log log;
    App app(log);
    View view(log);
    Frame frame(log, app);
    EXPECT_TRUE(OnCommand(frame, MAKEWPARAM(32843, 0), 0));
    frame.activeView = &view;
    EXPECT_TRUE(OnCommand(frame, MAKEWPARAM(32843, 0), 0));
    EXPECT_TRUE(OnCommand(frame, MAKEWPARAM(111, 1), 0));
    EXPECT_TRUE(OnCommand(frame, MAKEWPARAM(32877, 0), 0));
    // With no handler anywhere, OnCommand reports false.
    EXPECT_FALSE(OnCommand(frame, MAKEWPARAM(32903, 1), 0));  // no handler: nothing happens
    EXPECT_EQ(log.calls, (std::vector<std::string>{"frame 32843", "view 32843", "app 111", "view 32877"}));
}

TEST(CommandTarget, DisabledMenuAndAcceleratorCommandsAreDropped)
{
    Log log;
    App app(log);
    Frame frame(log, app);
    struct Case {
        bool runActive, projectOpen;
        UINT id;
        bool runs;
    };
    const Case cases[] = {
        {false, false, 32895, false},  // slide show sent when the project failed to open
        {false, true, 32895, true},
        {true, true, 32895, false},
        {false, true, 32792, false},  // pause posted by the monitor timer after the run
        {true, true, 32792, true},
    };
    for (const Case& c : cases) {
        log.calls.clear();
        frame.runActive = c.runActive;
        frame.projectOpen = c.projectOpen;
        // OnCommand reports true even when the rule disables the command; only the log shows that
        // the handler did not run.
        EXPECT_TRUE(OnCommand(frame, MAKEWPARAM(c.id, 0), 0));
        EXPECT_EQ(log.calls.size(), c.runs ? 1u : 0u) << c.id << " run " << c.runActive;
    }
    // A control's click skips the rule, as the framework does for controls.
    log.calls.clear();
    EXPECT_TRUE(OnCommand(frame, MAKEWPARAM(32792, 0), 0x1234));
    EXPECT_EQ(log.calls.size(), 1u);
    // Other control notifications are not commands.
    EXPECT_FALSE(OnCommand(frame, MAKEWPARAM(32792, 5), 0x1234));
}

TEST(CommandTarget, UpdateRulesAndAutoDisableOfUnhandledCommands)
{
    Log log;
    App app(log);
    View view(log);
    Frame frame(log, app);
    frame.activeView = &view;
    // With no handler, the command is disabled automatically.
    EXPECT_FALSE(UpdateCommandUI(frame, 32903).IsEnabled());  // no handler anywhere
    EXPECT_TRUE(UpdateCommandUI(frame, 111).IsEnabled());     // handler, no rule
    EXPECT_FALSE(UpdateCommandUI(frame, 32895).IsEnabled());
    const CmdUI bySize = UpdateCommandUI(frame, 32874);
    EXPECT_TRUE(bySize.IsRadio());
    EXPECT_EQ(bySize.Check(), 1);
    EXPECT_EQ(UpdateCommandUI(frame, 32871).Check(), 0);
    EXPECT_TRUE(log.calls.empty());  // updating runs no handler
}

} // namespace
} // namespace kv
