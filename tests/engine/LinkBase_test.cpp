/*
 * Tests CLinkBase as the crawl's link queue. AddLink refuses or normalises raw links and drops
 * repeats by URL plus post data, with fragments removed. Pictures are popped before pages, and
 * each queued link is counted on its task's use count and on the global page and picture counters.
 * The tests also cover the notices sent to a queue view, stopping, waking idle waiters, selection
 * and removal by position, and fifty threads at once. The fixture registers task 7 and attaches a
 * RecordingQueueView whose recorded commands are compared. The counters are global, so each test
 * zeroes them first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/LinkItem.h"
#include "engine/LinkBase.h"
#include "engine/RunCounters.h"
#include "tests/engine/LinkTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

constexpr const char* kRef = "http://www.example.com/gallery/index.html";

// Builds a level-1 link for the given task, with kRef as its referrer. Tests change the level or
// task where a case needs it.
LinkItem Link(std::string url, int32_t taskId = 7, std::string post = {})
{
    LinkItem link;
    link.url = std::move(url);
    link.postData = std::move(post);
    link.referrer = kRef;
    link.taskId = taskId;
    link.level = 1;
    return link;
}

// The queued counters are globals shared by every CLinkBase, so a test that checks them must zero
// them before adding.
void ResetCounters()
{
    g_nQueuedPages = 0;
    g_nQueuedPictures = 0;
}

class LinkBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCounters();
        // The pointer into tasks lets tests change task 7's options and read its use count after
        // adding links.
        task = &tasks.Add(kvtest::MakeRunningTask(7, kRef));
        // The view receives each push, pop and reset notice; TearDown detaches it again.
        base.SetQueueView(&view, view.hwnd);
        // The base is unstopped before use; a stopped base neither adds nor pops, as
        // StoppedBaseNeitherAddsNorPops shows.
        base.SetStopped(false);
    }
    void TearDown() override { base.SetQueueView(nullptr, nullptr); }

    int Add(const std::string& url, std::string post = {})
    {
        LinkItem link = Link(url, 7, std::move(post));
        return base.AddLink(link);
    }
    std::string Pop()
    {
        LinkItem link;
        base.PopLink(link);
        return link.taskId == -2 ? std::string("<none>") : link.url;
    }

    kvtest::RunningTasks tasks;
    RunningTask* task = nullptr;
    kvtest::RecordingQueueView view;
    CLinkBase base;
};

TEST_F(LinkBaseTest, RefusesScriptMarkupAndAnchorLinksAndNormalisesTheRest)
{
    struct Case {
        const char* url;
        int want;
    };
    const Case cases[] = {
        {"javascript:go()", 0},
        {"vbscript:go", 0},
        {"jscript:go", 0},
        {"<a href>x.html", 0},
        {"#top", 0},
        {"http://www.example.com/javascript:x.html", 1},  // "cript:" too far in
        {"http://www.example.com/a>b.html", 1},            // ">" too far in
    };
    for (const Case& c : cases) {
        LinkItem link = Link(c.url);
        EXPECT_EQ(base.AddLink(link), c.want) << c.url;
    }

    LinkItem bare = Link("www.example.com/bare.html");
    ASSERT_EQ(base.AddLink(bare), 1);
    EXPECT_EQ(bare.url, "http://www.example.com/bare.html");
    EXPECT_EQ(bare.kind, LINK_PAGE);

    // The trailing &amp;lt; comes out as "<": once &amp; becomes '&', the resulting &lt; is
    // decoded as well.
    LinkItem entities = Link("http://www.example.com/a.php?x=1&amp;y=&lt;2&gt;&amp;lt;");
    ASSERT_EQ(base.AddLink(entities), 1);
    EXPECT_EQ(entities.url, "http://www.example.com/a.php?x=1&y=<2><");
}

TEST_F(LinkBaseTest, DropsRepeatsByUrlAndPostData)
{
    EXPECT_EQ(Add("http://www.example.com/form.php"), 1);
    EXPECT_EQ(Add("http://www.example.com/form.php", "a=1"), 1);
    EXPECT_EQ(Add("http://www.example.com/form.php", "a=1"), 0);
    EXPECT_EQ(Add("http://www.example.com/form.php"), 0);
    // URL and post data run together: a different split is the same link.
    EXPECT_EQ(Add("http://www.example.com/form.php?", "a=1"), 1);
    EXPECT_EQ(Add("http://www.example.com/form.php?a", "=1"), 0);
    // Three of the six adds were new, so three links are queued and three digests remembered.
    EXPECT_EQ(base.QueuedCount(), 3);
    EXPECT_EQ(base.VisitedCount(), 3u);

    // A refused link leaves no digest: it may come in later.
    task->options.depth = 1;
    // With depth 1, CheckLink refuses the level-2 page before any digest is stored, so the same
    // URL at level 1 is then accepted.
    LinkItem deep = Link("http://www.example.com/deep.html");
    deep.level = 2;
    EXPECT_EQ(base.AddLink(deep), 0);
    deep.level = 1;
    EXPECT_EQ(base.AddLink(deep), 1);
}

// A fragment names a place in a page: every fragment of a page is the page,
// queued once and kept without the fragment in the queue and the pause files.
TEST_F(LinkBaseTest, FragmentIsNoPartOfALink)
{
    EXPECT_EQ(Add("http://www.example.com/manual/page.html#section-1"), 1);
    EXPECT_EQ(Add("http://www.example.com/manual/page.html#section-2"), 0);
    EXPECT_EQ(Add("http://www.example.com/manual/page.html"), 0);
    EXPECT_EQ(Add("http://www.example.com/manual/page.html#"), 0);
    // Everything from the first '#' is dropped; no queued URL keeps one, as the loop below checks.
    EXPECT_EQ(Add("http://www.example.com/manual/other.html#a#b"), 1);
    EXPECT_EQ(Add("http://www.example.com/manual/pic.png#x"), 1);
    EXPECT_EQ(Add("http://www.example.com/manual/pic.png"), 0);
    // The query stays part of the link; a "#" inside post data is data.
    EXPECT_EQ(Add("http://www.example.com/manual/page.html?v=2#top"), 1);
    EXPECT_EQ(Add("http://www.example.com/form.php", "q=#1"), 1);
    EXPECT_EQ(Add("http://www.example.com/form.php", "q=#2"), 1);
    // The six distinct links are page.html, other.html, pic.png, page.html?v=2 and the two posts
    // to form.php.
    EXPECT_EQ(base.QueuedCount(), 6);
    EXPECT_EQ(base.VisitedCount(), 6u);
    for (int32_t i = 0; i < base.QueuedCount(); ++i)
        EXPECT_EQ(base.GetLinkUrlAt(i).find('#'), std::string::npos) << base.GetLinkUrlAt(i);

    // SaveQueue writes pause files under the given stem, and the .m02 one holds no fragment. The
    // loaded base still treats a fragment variant of a saved page as a repeat.
    kvtest::TempDir dir;
    const std::string pause = dir.file("Pause");
    ASSERT_EQ(base.SaveQueue(pause), 1);
    EXPECT_EQ(kvtest::ReadFileBytes(pause + ".m02").find("#section"), std::string::npos);
    CLinkBase loaded;
    ASSERT_EQ(loaded.LoadQueue(pause, nullptr), CLinkBase::PAUSE_LOADED);
    loaded.SetStopped(false);
    LinkItem again = Link("http://www.example.com/manual/page.html#section-9");
    EXPECT_EQ(loaded.AddLink(again), 0);
}

TEST_F(LinkBaseTest, PopsPicturesBeforePages)
{
    ASSERT_EQ(Add("http://www.example.com/p1.html"), 1);
    ASSERT_EQ(Add("http://www.example.com/i1.jpg"), 1);
    ASSERT_EQ(Add("http://www.example.com/p2.html"), 1);
    ASSERT_EQ(Add("http://www.example.com/view.php?f=i2.jpg"), 1);  // a page, queued at the head
    ASSERT_EQ(Add("http://www.example.com/i3.gif"), 1);
    // view.php?f=i2.jpg is counted as a page although it was pushed to the head.
    EXPECT_EQ(g_nQueuedPages.load(), 3);
    EXPECT_EQ(g_nQueuedPictures.load(), 2);

    // Links pushed to the front come out newest first: i3, then view.php, then i1. The pages
    // queued at the back follow in the order they were added.
    EXPECT_EQ(Pop(), "http://www.example.com/i3.gif");
    EXPECT_EQ(Pop(), "http://www.example.com/view.php?f=i2.jpg");
    EXPECT_EQ(Pop(), "http://www.example.com/i1.jpg");
    EXPECT_EQ(Pop(), "http://www.example.com/p1.html");
    EXPECT_EQ(Pop(), "http://www.example.com/p2.html");
    EXPECT_EQ(Pop(), "<none>");
    EXPECT_EQ(g_nQueuedPages.load(), 0);
    EXPECT_EQ(g_nQueuedPictures.load(), 0);
    EXPECT_EQ(base.QueuedCount(), 0);

    // Each add sends one push notice, front or back as traced above, and each of the five
    // successful pops sends one POP_FRONT; the empty pop sends nothing.
    const std::vector<uint32_t> want = {
        ID_QUEUE_PUSH_BACK, ID_QUEUE_PUSH_FRONT, ID_QUEUE_PUSH_BACK, ID_QUEUE_PUSH_FRONT,
        ID_QUEUE_PUSH_FRONT, ID_QUEUE_POP_FRONT, ID_QUEUE_POP_FRONT, ID_QUEUE_POP_FRONT,
        ID_QUEUE_POP_FRONT, ID_QUEUE_POP_FRONT,
    };
    EXPECT_EQ(view.Commands(), want);
}

TEST_F(LinkBaseTest, CountsUsesOfTasksAndPutsLinksBack)
{
    ASSERT_EQ(Add("http://www.example.com/a.html"), 1);
    ASSERT_EQ(Add("http://www.example.com/b.jpg"), 1);
    // Each queued link adds one use to its task, and popping takes one off.
    EXPECT_EQ(task->useCount.load(), 2);

    LinkItem link;
    base.PopLink(link);
    EXPECT_EQ(link.url, "http://www.example.com/b.jpg");
    EXPECT_EQ(task->useCount.load(), 1);
    EXPECT_EQ(g_nQueuedPictures.load(), 0);

    // A worker stopped in the middle puts its link back: the head again, and
    // the task's use count as it was.
    EXPECT_EQ(base.PutBackLink(link), 1);
    EXPECT_EQ(task->useCount.load(), 1);
    EXPECT_EQ(g_nQueuedPictures.load(), 1);
    EXPECT_EQ(base.QueuedCount(), 2);
    EXPECT_EQ(view.Commands().back(), ID_QUEUE_PUSH_FRONT);
    // The put-back picture is at the head again, so it is popped first.
    EXPECT_EQ(Pop(), "http://www.example.com/b.jpg");
}

TEST_F(LinkBaseTest, NoticesToAWindowThatIsGoneAreDropped)
{
    // The view is destroyed at the end of this block, so its handle names no live window.
    kv::HWND gone;
    {
        kvtest::RecordingQueueView closed;
        gone = closed.hwnd;
    }
    // With no view pointer and a dead handle, adding, popping and Clear still work, and the
    // fixture's view records nothing.
    base.SetQueueView(nullptr, gone);
    EXPECT_EQ(Add("http://www.example.com/a.jpg"), 1);
    EXPECT_EQ(Pop(), "http://www.example.com/a.jpg");
    EXPECT_TRUE(base.Clear());
    EXPECT_TRUE(view.Commands().empty());
}

TEST_F(LinkBaseTest, StoppedBaseNeitherAddsNorPops)
{
    ASSERT_EQ(Add("http://www.example.com/a.html"), 1);
    base.SetStopped(true);
    EXPECT_EQ(Add("http://www.example.com/b.html"), 0);
    LinkItem link;
    base.PopLink(link);
    // The stopped base returns the empty value -2 although a.html is still queued.
    EXPECT_EQ(link.taskId, -2);
    base.SetStopped(false);
    EXPECT_EQ(Pop(), "http://www.example.com/a.html");
    // Nothing was remembered of the link refused while stopped.
    EXPECT_EQ(Add("http://www.example.com/b.html"), 1);
}

TEST_F(LinkBaseTest, IdleWaitEndsWhenALinkIsQueuedPutBackOrTheBaseStops)
{
    // A refused link or a repeat wakes nobody.
    uint64_t seen = base.WorkGeneration();
    // The refused link leaves the generation unchanged, so a zero-timeout wait returns false.
    EXPECT_EQ(Add("javascript:go()"), 0);
    EXPECT_FALSE(base.WaitForWork(seen, 0));

    // Each of these ends a wait that began before it, whichever thread runs
    // first (the wait would otherwise last ten minutes).
    const std::vector<std::function<void()>> wakers = {
        [this] { EXPECT_EQ(Add("http://www.example.com/a.html"), 1); },
        [this] { base.PutBackLink(Link("http://www.example.com/b.html")); },
        [this] { base.SetStopped(true); },
    };
    for (const auto& wake : wakers) {
        // The generation is read before the thread starts, so a wake that lands before WaitForWork
        // begins is still seen as a change.
        seen = base.WorkGeneration();
        std::thread other(wake);
        EXPECT_TRUE(base.WaitForWork(seen, 600000));
        other.join();
    }
    seen = base.WorkGeneration();
    // a.html is already visited, so this repeat does not change the generation.
    EXPECT_EQ(Add("http://www.example.com/a.html"), 0);
    EXPECT_FALSE(base.WaitForWork(seen, 0));
}

TEST_F(LinkBaseTest, ClearForgetsVisitedLinksAndResetsTheView)
{
    ASSERT_EQ(Add("http://www.example.com/a.html"), 1);
    EXPECT_EQ(Add("http://www.example.com/a.html"), 0);
    EXPECT_TRUE(base.Clear());
    // Clear sends the view one reset and forgets the digests, so a.html is new again.
    EXPECT_EQ(view.resets, 1);
    EXPECT_EQ(base.QueuedCount(), 0);
    EXPECT_EQ(base.VisitedCount(), 0u);
    EXPECT_EQ(Pop(), "<none>");
    EXPECT_EQ(Add("http://www.example.com/a.html"), 1);
}

TEST_F(LinkBaseTest, PositionOperationsForTheQueueView)
{
    for (const char* url : {"http://www.example.com/0.html", "http://www.example.com/1.html",
                            "http://www.example.com/2.html", "http://www.example.com/3.html"})
        ASSERT_EQ(Add(url), 1);

    base.SetSelection(2, 9, 2);  // runs to the end of the queue
    // Position 1 lies before the selected range and stays 0, while position 3 lies inside it.
    EXPECT_EQ(base.GetLinkAt(1).selected, 0);
    EXPECT_EQ(base.GetLinkAt(3).selected, 2);
    // A position outside the queue gives an item with taskId -2 and, below, an empty URL.
    EXPECT_EQ(base.GetLinkAt(4).taskId, -2);
    EXPECT_EQ(base.GetLinkAt(-1).taskId, -2);
    EXPECT_EQ(base.GetLinkUrlAt(1), "http://www.example.com/1.html");
    EXPECT_EQ(base.GetLinkUrlAt(4), "");

    // A selected link stays selected as links ahead of it are taken.
    EXPECT_EQ(Pop(), "http://www.example.com/0.html");
    EXPECT_EQ(base.GetLinkAt(1).url, "http://www.example.com/2.html");
    EXPECT_EQ(base.GetLinkAt(1).selected, 2);
    base.ClearSelection();
    EXPECT_EQ(base.GetLinkAt(1).selected, 0);

    // Removing by position: pages go off the page counter while it is above
    // 0, then off the picture counter; use counts stay.
    g_nQueuedPages = 1;
    g_nQueuedPictures = 5;
    // Positions 0 and 2 are removed; 7 is past the three links and ignored, so 2 is returned. The
    // first removal takes the page counter from 1 to 0, so the second falls on the picture
    // counter, 5 to 4.
    EXPECT_EQ(base.RemoveLinksAt({0, 2, 7}), 2);
    EXPECT_EQ(base.QueuedCount(), 1);
    EXPECT_EQ(base.GetLinkUrlAt(0), "http://www.example.com/2.html");
    EXPECT_EQ(g_nQueuedPages.load(), 0);
    EXPECT_EQ(g_nQueuedPictures.load(), 4);
    EXPECT_EQ(task->useCount.load(), 3);
}

TEST(LinkBaseThreads, CountersAddUpWithFiftyThreadsAddingAndPopping)
{
    ResetCounters();
    kvtest::RunningTasks tasks;
    RunningTask& task = tasks.Add(kvtest::MakeRunningTask(7, kRef));
    CLinkBase base;
    base.SetStopped(false);
    kvtest::RecordingQueueView view;
    base.SetQueueView(&view, view.hwnd);

    constexpr int kThreads = 50;
    constexpr int kLinksPerThread = 400;
    std::atomic<int> added{0};
    std::vector<std::vector<LinkItem>> popped(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLinksPerThread; ++i) {
                // Every third link of a thread is a picture, so both counters are exercised.
                const char* ext = (i % 3 == 0) ? ".jpg" : ".html";
                LinkItem link = Link("http://www.example.com/t" + std::to_string(t) + "/" +
                                     std::to_string(i) + ext);
                // AddLink returns 1 only for a new link, so added counts the links actually
                // queued.
                added += base.AddLink(link);
                // Every thread also repeats a link another thread adds.
                LinkItem repeat = Link("http://www.example.com/shared/" + std::to_string(i) + ".html");
                // All 50 threads add the same 400 shared URLs, but each is queued once, adding 400
                // to the total.
                added += base.AddLink(repeat);
                if (i % 2 == 1) {
                    LinkItem out;
                    base.PopLink(out);
                    if (out.taskId >= 0)
                        popped[t].push_back(out);
                }
                (void)base.QueuedCount();  // read without a lock, as the monitor does
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    base.SetQueueView(nullptr, nullptr);

    // The expected total is 50 × 400 own links plus 400 shared ones, or 20400.
    EXPECT_EQ(added.load(), kThreads * kLinksPerThread + kLinksPerThread);
    EXPECT_EQ(base.VisitedCount(), static_cast<size_t>(added.load()));
    std::set<std::string> seen;
    size_t pictures = 0;
    size_t total = 0;
    for (const auto& list : popped)
        for (const LinkItem& link : list) {
            EXPECT_TRUE(seen.insert(link.url).second) << link.url << " taken twice";
            pictures += link.kind == LINK_PICTURE;
            ++total;
        }
    const int32_t left = base.QueuedCount();
    EXPECT_EQ(static_cast<int32_t>(total) + left, added.load());
    // The two queue counters together, and task 7's use count, each equal the number of links left
    // in the queue.
    EXPECT_EQ(g_nQueuedPages.load() + g_nQueuedPictures.load(), left);
    EXPECT_EQ(task.useCount.load(), left);

    LinkItem out;
    // Draining the rest must yield only URLs not yet taken, so every admitted link is popped
    // exactly once.
    for (base.PopLink(out); out.taskId >= 0; base.PopLink(out))
        EXPECT_TRUE(seen.insert(out.url).second);
    EXPECT_EQ(seen.size(), static_cast<size_t>(added.load()));
    EXPECT_EQ(base.QueuedCount(), 0);
    EXPECT_EQ(g_nQueuedPages.load(), 0);
    EXPECT_EQ(g_nQueuedPictures.load(), 0);
    EXPECT_EQ(task.useCount.load(), 0);
    EXPECT_GT(pictures, 0u);
    // Every add and every pop told the view.
    EXPECT_EQ(view.Commands().size(), static_cast<size_t>(added.load()) + total);
}

} // namespace
