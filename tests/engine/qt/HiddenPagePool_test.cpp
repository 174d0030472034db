// The pool of hidden pages alone: stand-in pages and hosts, and a clock the
// test moves, so no window, browser or renderer is made.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "engine/qt/HiddenPagePool.h"
#include "tests/engine/qt/BrowserTestApp.h"

namespace {

struct StandinClock {
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<StandinClock>;
    static constexpr bool is_steady = true;
    static time_point now() { return current; }
    static void Pass(int ms) { current += std::chrono::milliseconds(ms); }
    static inline time_point current{};
};

struct StandinPage {
    static inline int alive = 0;
    static inline std::vector<bool> dropped;  // each drop: whether later
    StandinPage() { ++alive; }
    ~StandinPage() { --alive; }
};

void DropPooledPage(StandinPage* page, bool later)
{
    StandinPage::dropped.push_back(later);
    delete page;
}

using Pool = kv::CPagePool<StandinPage, StandinClock>;

// A host that starts its page as soon as the pool lets it, and waits
// otherwise.
struct StandinHost final : Pool::Host {
    explicit StandinHost(Pool& pool) : pool(pool) {}
    ~StandinHost() { pool.Leave(this, std::exchange(page, nullptr)); }
    void Ask()
    {
        if (pool.MayStart())
            page = pool.Begin(this, [this] {
                ++made;
                return new StandinPage;
            });
        else
            pool.Wait(this);
    }
    void TakeTurn() override
    {
        ++turns;
        Ask();
    }
    void End(bool keep)
    {
        pool.End(this, std::exchange(page, nullptr), keep);
        pool.WakeWaiting();
    }
    Pool& pool;
    StandinPage* page = nullptr;
    int made = 0;
    int turns = 0;
};

class HiddenPagePool : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kvtest::BrowserTestApp(); }
    void SetUp() override
    {
        StandinPage::dropped.clear();
        StandinClock::current = {};
    }
    void TearDown() override
    {
        // Whatever a test leaves, the pool and its hosts take with them.
        hosts.clear();
        pool.reset();
        EXPECT_EQ(StandinPage::alive, 0);
    }
    StandinHost& NewHost()
    {
        hosts.push_back(std::make_unique<StandinHost>(*pool));
        return *hosts.back();
    }
    std::unique_ptr<Pool> pool = std::make_unique<Pool>();
    std::vector<std::unique_ptr<StandinHost>> hosts;
};

TEST_F(HiddenPagePool, APageGivenBackServesTheNextScriptPageAndOneThrownAwayGoesAtOnce)
{
    StandinHost& first = NewHost();
    StandinHost& second = NewHost();
    first.Ask();
    ASSERT_NE(first.page, nullptr);
    StandinPage* const page = first.page;
    first.End(true);
    EXPECT_EQ(pool->Pages(), 1);
    EXPECT_EQ(pool->Kept(), 1);

    second.Ask();
    EXPECT_EQ(second.page, page);  // the kept page, not a new one
    EXPECT_EQ(second.made, 0);
    EXPECT_EQ(pool->Kept(), 0);
    second.End(false);
    EXPECT_EQ(pool->Pages(), 0);
    EXPECT_EQ(StandinPage::dropped, std::vector<bool>{true});  // once the event loop comes back
    EXPECT_EQ(StandinPage::alive, 0);

    // A host that goes with its page drops it at once; pages kept when the
    // last host has gone stay until the pool goes.
    first.Ask();
    second.Ask();
    second.End(true);
    hosts.front().reset();
    EXPECT_EQ(StandinPage::dropped, (std::vector<bool>{true, false}));
    hosts.clear();
    EXPECT_EQ(StandinPage::alive, 1);
    pool.reset();
    EXPECT_EQ(StandinPage::alive, 0);
}

TEST_F(HiddenPagePool, AFurtherPageWaitsUntilThePagesRunningTurnSlowOrOneEnds)
{
    StandinHost& a = NewHost();
    StandinHost& b = NewHost();
    StandinHost& c = NewHost();
    a.Ask();
    b.Ask();
    ASSERT_NE(b.page, nullptr);  // the few pages start at once

    c.Ask();
    c.Ask();  // asking again does not queue it twice
    EXPECT_EQ(c.page, nullptr);
    EXPECT_EQ(pool->Waiting(), 1);
    StandinClock::Pass(Pool::kSlowPageMs - 1);
    pool->WakeWaiting();
    EXPECT_EQ(c.turns, 0);

    StandinClock::Pass(1);  // both have run kSlowPageMs: a third page may start
    pool->WakeWaiting();
    EXPECT_EQ(c.turns, 1);
    ASSERT_NE(c.page, nullptr);
    EXPECT_EQ(pool->Pages(), 3);

    // A page that ends is kept and wakes the next host waiting at once.
    StandinHost& d = NewHost();
    d.Ask();
    EXPECT_EQ(d.page, nullptr);
    a.End(true);
    EXPECT_EQ(d.turns, 1);
    EXPECT_NE(d.page, nullptr);
    EXPECT_EQ(d.made, 0);
}

TEST_F(HiddenPagePool, NoPageIsMadePastTheBoundHowEverLongThePagesRun)
{
    for (int i = 0; i < Pool::kMaxConcurrentPages; ++i) {
        NewHost().Ask();
        ASSERT_NE(hosts.back()->page, nullptr) << i;
        StandinClock::Pass(Pool::kSlowPageMs);
    }
    StandinHost& beyond = NewHost();
    beyond.Ask();
    StandinClock::Pass(60 * 60 * 1000);
    pool->WakeWaiting();
    EXPECT_EQ(beyond.page, nullptr);
    EXPECT_EQ(pool->TimeToStart(), StandinClock::duration::max());
    EXPECT_EQ(pool->Pages(), Pool::kMaxConcurrentPages);

    // A host that goes leaves its turn to the one waiting.
    hosts.front().reset();
    EXPECT_EQ(beyond.turns, 1);
    EXPECT_NE(beyond.page, nullptr);
    EXPECT_EQ(pool->Pages(), Pool::kMaxConcurrentPages);
}

TEST_F(HiddenPagePool, TheHostsWaitingAreWokenByThePoolOnceThePagesRunningTurnSlow)
{
    StandinHost& a = NewHost();
    StandinHost& b = NewHost();
    StandinHost& c = NewHost();
    a.Ask();
    b.Ask();
    c.Ask();
    StandinClock::Pass(Pool::kSlowPageMs);  // the pool's own timer finds them slow
    ASSERT_TRUE(kvtest::SpinUntil([&] { return c.page != nullptr; }));
    EXPECT_EQ(c.turns, 1);
}

TEST_F(HiddenPagePool, AKeptPageBeyondTheFewThatIdlesIsLetGo)
{
    std::vector<StandinHost*> running;
    for (int i = 0; i < Pool::kFewPages + 1; ++i) {
        running.push_back(&NewHost());
        running.back()->Ask();
        StandinClock::Pass(Pool::kSlowPageMs);
    }
    for (StandinHost* host : running)
        host->End(true);
    EXPECT_EQ(pool->Kept(), Pool::kFewPages + 1);
    // One goes once its idle time has passed; the few stay.
    ASSERT_TRUE(kvtest::SpinUntil([&] { return pool->Kept() == Pool::kFewPages; }, 30000));
    EXPECT_EQ(pool->Pages(), Pool::kFewPages);
    EXPECT_EQ(StandinPage::dropped, std::vector<bool>{true});
}

} // namespace
