/*
 * Tests how CPageScriptHook analyses a page for a running task, using the task's script if it has
 * one and the built-in analysis if not. Found links go to a RecordingSink. The fixture wires that
 * sink and a FakeRunner into a CAnalystWin and registers task 1 with no script. The hook looks
 * tasks up in the global theRunningTaskList, which is emptied before and after each test. A
 * scripted run returns 0 and leaves its error text in LastScriptError, while a built-in run
 * returns 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/RunningTaskList.h"
#include "engine/AnalystWin.h"
#include "engine/PageScriptHook.h"
#include "engine/PageScriptAnalyser.h"
#include "tests/engine/AnalysisFakes.h"

namespace {

const char kPage[] = "http://example.com/dir/page.html";
const char kReferrer[] = "http://example.com/index.html";
const char kContent[] = "<a href=a.html>Link to the first page</a><img src=b.jpg>";

class PageScriptHook : public ::testing::Test {
protected:
    RecordingSink sink;
    FakeRunner runner;
    CAnalystWin window;
    CPageScriptHook hook{window, &sink};

    void SetUp() override
    {
        // The task list is global, so tasks from an earlier test must be freed; otherwise Add
        // would not hand back the requested id.
        theRunningTaskList.FreeRecords();
        window.SetLinkSink(&sink);
        window.BindScriptParser(&runner);
        AddTask(1, "");
    }
    void TearDown() override { theRunningTaskList.FreeRecords(); }

    void AddTask(int id, const std::string& script)
    {
        RunningTask task;
        task.id = id;
        task.options.script = script;
        // The hook decides between built-in and scripted analysis by whether the script text is
        // empty.
        task.options.scriptSupport = 0;
        ASSERT_EQ(theRunningTaskList.Add(task), id);
    }
    int Analyse(int taskId, std::string_view content = kContent)
    {
        return hook.AnalysePage(content, kPage, kReferrer, "Title of the link", taskId, 2);
    }
};

TEST_F(PageScriptHook, TaskWithoutScriptUsesTheBuiltInAnalysis)
{
    EXPECT_EQ(Analyse(1), 1);
    EXPECT_EQ(sink.Urls(), (std::vector<std::string>{"http://example.com:80/dir/a.html",
                                                      "http://example.com:80/dir/b.jpg"}));
    sink.links.clear();
    // An id missing from the task list makes AnalysePage return 0 without adding any link.
    EXPECT_EQ(Analyse(99), 0);  // not a running task
    EXPECT_TRUE(sink.links.empty());
}

// The worker's analyser tells a page the hidden browser failed from one it
// analysed, page by page, so that the worker records the failed one.
TEST_F(PageScriptHook, APageTheBrowserFailedIsAFailedPageOfTheWorkersAnalyser)
{
    // With scriptSupport set, the analyser reports a page the browser failed to load as failed: it
    // returns 0 and PageFailed is true. The same page analysed after a good load returns 1 and
    // clears the flag.
    RunningTask task;
    task.id = 3;
    task.options.scriptSupport = 1;
    ASSERT_EQ(theRunningTaskList.Add(task), 3);
    FakeRunner browser;
    browser.loaded = false;
    browser.answer = {{"x.html", "", ""}};
    PageScriptAnalyser analyser(nullptr);
    analyser.Window().SetLinkSink(&sink);
    analyser.Window().BindScriptParser(&browser);
    const char page[] = "<p>page</p><script>go()</script>";
    EXPECT_EQ(analyser.AnalysePage(page, kPage, kReferrer, "", 3, 2), 0);
    EXPECT_TRUE(analyser.PageFailed());
    browser.loaded = true;
    EXPECT_EQ(analyser.AnalysePage(page, kPage, kReferrer, "", 3, 2), 1);
    EXPECT_FALSE(analyser.PageFailed());
    EXPECT_EQ(sink.Urls(), std::vector<std::string>{"http://example.com:80/dir/x.html"});
}

TEST_F(PageScriptHook, DefaultParserWithTheHtmlFieldsGivesTheSameLinks)
{
    Analyse(1);
    const auto withoutScript = sink.links;
    sink.links.clear();

    AddTask(2, "DefaultParser(HTML.Content, HTML.Url, HTML.Title, HTML.TaskID, HTML.Level)");
    // A scripted task returns 0 even when it adds links, so only the links are compared. They
    // carry the script task's id, 2.
    EXPECT_EQ(Analyse(2), 0);
    ASSERT_EQ(sink.links.size(), withoutScript.size());
    for (size_t i = 0; i < sink.links.size(); ++i) {
        EXPECT_EQ(sink.links[i].url, withoutScript[i].url);
        EXPECT_EQ(sink.links[i].title, withoutScript[i].title);
        EXPECT_EQ(sink.links[i].level, withoutScript[i].level);
        EXPECT_EQ(sink.links[i].taskId, 2);
    }
    EXPECT_EQ(hook.LastScriptError(), "");
}

TEST_F(PageScriptHook, HtmlTableAndAddLink)
{
    AddTask(2, "AddLink(HTML.Url, HTML.Referer, HTML.Title, HTML.Content, HTML.TaskID, HTML.Level)"
               "AddLink('http://example.com/x.jpg', HTML.Url, 't', '', 5, 2.9)"
               "AddLink('http://example.com/y.jpg', HTML.Url, 't', '', 5, -1.5)");
    // sizeof minus one drops only the literal's terminating zero, so the view holds all 12 bytes,
    // including the zero in the middle.
    const char content[] = "first\0second";
    EXPECT_EQ(Analyse(2, std::string_view(content, sizeof content - 1)), 0);
    ASSERT_EQ(sink.links.size(), 3u);
    const LinkItem& l = sink.links[0];
    EXPECT_EQ(l.url, kPage);
    EXPECT_EQ(l.referrer, kReferrer);
    EXPECT_EQ(l.title, "Title of the link");
    EXPECT_EQ(l.postData, "first");  // the page up to its first zero byte
    EXPECT_EQ(l.taskId, 2);
    EXPECT_EQ(l.level, 2);
    EXPECT_EQ(l.kind, LINK_UNKNOWN);
    // The task id passed to AddLink is used as given. Levels are truncated toward zero: 2.9
    // becomes 2 and -1.5 becomes -1.
    EXPECT_EQ(sink.links[1].taskId, 5);
    EXPECT_EQ(sink.links[1].level, 2);
    EXPECT_EQ(sink.links[2].level, -1);
}

TEST_F(PageScriptHook, BadArgumentStopsTheScriptAtThatCall)
{
    // The fifth argument of the second call is a string, so that call raises an error. The link
    // from the first call stays, and the third call never runs.
    AddTask(2, "AddLink('http://e.com/1.jpg', HTML.Url, '', '', 2, 1)"
               "AddLink('http://e.com/2.jpg', HTML.Url, '', '', '2', 1)"
               "AddLink('http://e.com/3.jpg', HTML.Url, '', '', 2, 1)");
    EXPECT_EQ(Analyse(2), 0);
    EXPECT_EQ(sink.Urls(), (std::vector<std::string>{"http://e.com/1.jpg"}));
    EXPECT_NE(hook.LastScriptError().find("bad argument #5 to 'AddLink'"), std::string::npos)
        << hook.LastScriptError();

    sink.links.clear();
    AddTask(3, "DefaultParser(HTML.Content, HTML.Url, 1, HTML.TaskID, HTML.Level)");
    EXPECT_EQ(Analyse(3), 0);
    EXPECT_TRUE(sink.links.empty());
    EXPECT_NE(hook.LastScriptError().find("bad argument #3 to 'DefaultParser'"), std::string::npos);
}

TEST_F(PageScriptHook, ScriptsThatAnalyseNothing)
{
    // Each script is registered under its own task id, starting at 10, so no run sees another's
    // script.
    const char* scripts[] = {
        "AddLink(",                                                       // syntax error
        "DefaultParser(HTML.Content, HTML.Url, HTML.Title, 99, 0)",       // no such task
        "local f = io.open('x', 'w')",                                    // no io
        "os.execute('touch pwned')",                                      // no os.execute
        "require('socket')",                                              // no require
    };
    int id = 10;
    for (const char* script : scripts) {
        AddTask(id, script);
        EXPECT_EQ(Analyse(id), 0) << script;
        EXPECT_TRUE(sink.links.empty()) << script;
        ++id;
    }
}

TEST_F(PageScriptHook, LoopingScriptEndsOnItsBudgetAndOnStop)
{
    AddTask(2, "AddLink('http://e.com/1.jpg', HTML.Url, '', '', 2, 1) while true do end");
    // The link added before the endless loop is kept when the 100 ms budget ends the run.
    hook.SetTimeBudget(std::chrono::milliseconds(100));
    EXPECT_EQ(Analyse(2), 0);
    EXPECT_EQ(sink.links.size(), 1u);
    EXPECT_NE(hook.LastScriptError().find("time budget exceeded"), std::string::npos);

    // An hour-long budget leaves the stop flag, set from another thread after 50 ms, as the only
    // thing that can end the loop.
    hook.SetTimeBudget(std::chrono::hours(1));
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        window.SetStopFlag(1);
    });
    EXPECT_EQ(Analyse(2), 0);
    stopper.join();
    EXPECT_NE(hook.LastScriptError().find("the run is stopping"), std::string::npos);
}

} // namespace
