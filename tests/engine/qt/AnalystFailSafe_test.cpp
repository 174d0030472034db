// An analyst that misbehaves cannot hold a run: a page whose answer does not
// come in time fails and the analyst is replaced, a stop reaches every
// worker whatever the analyst does, and an analyst that cannot be started
// (not runnable, ends at once, of another build) leaves the run's script
// pages to the program's own hidden browser, said once; so does one that is
// missing, and one that leaves a few pages in a row without an answer in
// time. An answer the program cannot take fails its own page only. The pages
// in flight in an analyst that ended go again, alone: the page that ended it
// fails alone, the others are read.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/AnalystProcess.h"
#include "engine/ErrorLog.h"
#include "engine/LinkBase.h"
#include "engine/qt/RunAnalysts.h"
#include "tests/engine/qt/BrowserTestApp.h"
#include "tests/support/ErrorRows.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kUrl = "http://127.0.0.1:9/dir/page.html";
const std::string kPage =
    "<html><body><script>document.write('<a href=\"made.html\">made</a>');</script></body></html>";

// Far above a page's budget in these tests (1 s) and a stop's slice, far
// below what a run that never ends shows.
constexpr auto kBound = std::chrono::seconds(15);
constexpr auto kStopBound = std::chrono::seconds(2);

// The stand-in analyst that behaves as `mode` says, under that name.
std::string StandIn(const kvtest::TempDir& dir, const std::string& mode)
{
    const std::string path = dir.file(mode);
    fs::create_symlink(KV_STANDIN_ANALYST_EXE, path);
    return path;
}

// The page's result, or none when it had not come after `bound` (the worker
// is then stopped, so that the test ends).
std::optional<ScriptPageResult> RunBounded(IScriptPageRunner& runner, const std::string& page = kPage,
                                           std::chrono::milliseconds bound = kBound)
{
    std::atomic<int> stop{0};
    auto result = std::async(std::launch::async, [&] { return runner.Run(page, kUrl, stop); });
    if (result.wait_for(bound) == std::future_status::ready)
        return result.get();
    stop = 1;
    result.wait();
    return std::nullopt;
}

// The analyst's first page fails as `why` says, and the next page goes to a
// fresh analyst.
void ExpectFailsAndIsReplaced(CAnalystProcess& analyst, ScriptPageFailure why)
{
    const std::optional<ScriptPageResult> first = RunBounded(analyst);
    ASSERT_TRUE(first) << "the page never ended";
    EXPECT_FALSE(first->loaded);
    EXPECT_EQ(first->failure, why);
    EXPECT_EQ(analyst.Starts(), 1);
    ASSERT_TRUE(RunBounded(analyst));
    EXPECT_EQ(analyst.Starts(), 2);
}

// The analyst's first page is read, and the analyst kept.
void ExpectReadByTheFirstAnalyst(CAnalystProcess& analyst)
{
    const std::optional<ScriptPageResult> result = RunBounded(analyst);
    ASSERT_TRUE(result) << "the page never ended";
    EXPECT_TRUE(result->loaded);
    EXPECT_EQ(result->failure, ScriptPageFailure::None);
    EXPECT_EQ(analyst.Starts(), 1);
}

// Whether `holds` became true within kBound.
template <typename Condition>
bool WithinBound(Condition holds)
{
    for (const auto until = Clock::now() + kBound; Clock::now() < until;) {
        if (holds())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return holds();
}

// Longer than a page may take under `limits`, whatever the analyst does.
std::chrono::milliseconds WorstCase(const CAnalystProcess::Limits& limits)
{
    return std::chrono::milliseconds(limits.WorstPageMs(kPage.size())) + kBound;
}

CAnalystProcess::Limits ShortPages()
{
    CAnalystProcess::Limits limits;
    limits.pageMs = 1000;
    limits.waitMs = 1000;
    return limits;
}

TEST(AnalystFailSafe, APageThatWaitedForARendererIsLateOnlyWhenItsOwnWorkIs)
{
    // The stand-in's page takes 5 s in all, never more than 0.5 s between
    // what it tells: a renderer began it, it waits for one again (a reload),
    // five times over. Allowed 4 s for each wait and each work, it is read,
    // and the analyst kept, though its answer came later than that after its
    // send.
    kvtest::TempDir dir{"kv-standin"};
    CAnalystProcess::Limits limits;
    limits.pageMs = 4000;
    limits.waitMs = 4000;
    CAnalystProcess analyst(StandIn(dir, "waits"), limits);
    const auto sent = Clock::now();
    ExpectReadByTheFirstAnalyst(analyst);
    EXPECT_GT(Clock::now() - sent, std::chrono::milliseconds(limits.waitMs));
    EXPECT_EQ(analyst.StartFailure(), "");
}

TEST(AnalystFailSafe, TheTimeTheAnalystWasHeldPutsThePageOffUpToItsCredit)
{
    kvtest::TempDir dir{"kv-standin"};
    {
        // Its GUI thread held for 4 s after its page began, the analyst
        // then answers: allowed 2 s of the page's own work, the page is read
        // and the analyst kept.
        CAnalystProcess::Limits limits = ShortPages();
        limits.pageMs = 2000;
        CAnalystProcess analyst(StandIn(dir, "held"), limits);
        ExpectReadByTheFirstAnalyst(analyst);
    }
    {
        // Held for good, it never answers: the page is late once its
        // credit is spent, and the analyst is replaced.
        CAnalystProcess::Limits limits = ShortPages();
        limits.stallCreditMs = 2000;
        CAnalystProcess analyst(StandIn(dir, "held-long"), limits);
        ExpectFailsAndIsReplaced(analyst, ScriptPageFailure::Late);
    }
}

// Limits under which a page goes on only by what the analyst tells: its wait
// and its work far longer than the analyst is held before the page goes to
// the next one.
CAnalystProcess::Limits HeldPages()
{
    CAnalystProcess::Limits limits;
    limits.pageMs = 5000;
    limits.waitMs = 5000;
    limits.heldResendMs = 500;
    return limits;
}

TEST(AnalystFailSafe, APageHeldTooLongGoesToAFreshAnalystAFewTimesAtMost)
{
    kvtest::TempDir dir{"kv-standin"};
    {
        // The first analyst is held for good, well within the page's
        // credit: once it has been held for a while, the page goes to a
        // fresh analyst, which reads it, and the held one is ended.
        CAnalystProcess::Limits limits = HeldPages();
        limits.stallCreditMs = 60000;
        CAnalystProcess analyst(StandIn(dir, "held-once"), limits);
        std::atomic<int> stop{0};
        auto result = std::async(std::launch::async, [&] { return analyst.Run(kPage, kUrl, stop); });
        pid_t held = 0;
        ASSERT_TRUE(WithinBound([&] { return (held = analyst.Pid()) != 0; }));
        if (result.wait_for(kBound) != std::future_status::ready)
            stop = 1;
        const ScriptPageResult read = result.get();
        EXPECT_TRUE(read.loaded);
        EXPECT_EQ(read.failure, ScriptPageFailure::None);
        EXPECT_EQ(analyst.Starts(), 2);
        EXPECT_NE(analyst.Pid(), held);
        EXPECT_TRUE(WithinBound([&] { return ::kill(held, 0) != 0; })) << "the held analyst was left running";
    }
    {
        // Every analyst holds it for good: the page goes on a bounded number
        // of times, and is late at the last one once its credit is spent (on
        // the analysts before, here) and its own work is.
        CAnalystProcess::Limits limits = HeldPages();
        limits.stallCreditMs = 2 * limits.heldResendMs;
        CAnalystProcess analyst(StandIn(dir, "held-long"), limits);
        const std::optional<ScriptPageResult> result = RunBounded(analyst, kPage, WorstCase(limits));
        ASSERT_TRUE(result) << "the page outlasted its worst case";
        EXPECT_FALSE(result->loaded);
        EXPECT_EQ(result->failure, ScriptPageFailure::Late);
        EXPECT_EQ(analyst.Starts(), 1 + kScriptPageHeldResends);
    }
}

TEST(AnalystFailSafe, APageHasOneCreditHoweverOftenItsAnalystMovesIt)
{
    // Held for good, the analyst tells every 2.5 s that a renderer began the
    // page anew: later than the page's 2 s of work, so that only the held
    // time keeps the page going from one begin to the next. The page's 4 s
    // of credit are spent across those begins: it is late after the first
    // few (a credit anew at each would keep it until the analyst's moves run
    // out), and within its worst case.
    kvtest::TempDir dir{"kv-standin"};
    CAnalystProcess::Limits limits;
    limits.pageMs = 2000;
    limits.waitMs = 2000;
    limits.stallCreditMs = 4000;
    CAnalystProcess analyst(StandIn(dir, "held-moving"), limits);
    const std::optional<ScriptPageResult> result = RunBounded(analyst, kPage, WorstCase(limits));
    ASSERT_TRUE(result) << "the page outlasted its worst case";
    EXPECT_FALSE(result->loaded);
    EXPECT_EQ(result->failure, ScriptPageFailure::Late);
    EXPECT_EQ(analyst.Starts(), 1);
    // Each begin the analyst told is a byte there.
    const uintmax_t begins = fs::file_size(dir.file("held-moving.begun"));
    EXPECT_GE(begins, 2u) << "the page did not outlast a move";
    EXPECT_LT(begins, uintmax_t(CAnalystProcess::kMaxDeadlineMoves));
}

TEST(AnalystFailSafe, AnAnalystThatTellsAHeldTimeItCannotHaveHadEnds)
{
    // An hour held by an analyst that ran a moment, or a held time that goes
    // back: its pages fail at once (not at their deadline, put off by it),
    // and the next page starts a fresh analyst.
    kvtest::TempDir dir{"kv-standin"};
    for (const char* mode : {"overheld", "backwards"}) {
        SCOPED_TRACE(mode);
        CAnalystProcess::Limits limits = ShortPages();
        limits.pageMs = 600000;
        CAnalystProcess analyst(StandIn(dir, mode), limits);
        ExpectFailsAndIsReplaced(analyst, ScriptPageFailure::Failed);
    }
}

TEST(AnalystFailSafe, APageWhoseAnswerIsLateFailsAndTheAnalystIsReplaced)
{
    kvtest::TempDir dir{"kv-standin"};
    for (const char* mode : {"hang", "late", "other-id", "restless"}) {
        SCOPED_TRACE(mode);
        CAnalystProcess analyst(StandIn(dir, mode), ShortPages());
        ExpectFailsAndIsReplaced(analyst, ScriptPageFailure::Late);
    }
}

// Pages beside a page that ends its analyst, on the stand-in "ends-on": it
// answers a page 1 s after it was given it and ends 0.5 s after it was given
// such a page. Each of 10 workers runs `pagesEach` pages one after another;
// the first page of the first `enders` workers ends its analyst.
struct Crowd {
    int enders = 0;
    int pagesEach = 1;
};

std::string CrowdUrl(int worker, int page)
{
    return "http://127.0.0.1:9/w" + std::to_string(worker) + "/p" + std::to_string(page) + ".html";
}

// How often the stand-ins were given each address.
std::map<std::string, int> Given(const kvtest::TempDir& dir)
{
    std::map<std::string, int> given;
    std::ifstream in(dir.file("ends-on.given"));
    for (std::string line; std::getline(in, line);)
        ++given[line];
    return given;
}

// Runs the crowd; `whileInFlight` is called once every worker's first page
// was given to the analyst. The results by address.
std::map<std::string, ScriptPageResult> RunCrowd(CAnalystProcess& analyst, const kvtest::TempDir& dir,
                                                 const Crowd& crowd, const std::function<void()>& whileInFlight = {})
{
    constexpr int kWorkers = 10;
    std::mutex lock;
    std::map<std::string, ScriptPageResult> results;
    std::atomic<int> stop{0};
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int n = 0; n < crowd.pagesEach; ++n) {
                const std::string page = w < crowd.enders && n == 0 ? "<!-- ends its analyst -->" + kPage : kPage;
                ScriptPageResult result = analyst.Run(page, CrowdUrl(w, n), stop);
                std::lock_guard guard(lock);
                results[CrowdUrl(w, n)] = std::move(result);
            }
            done.fetch_add(1);
        });
    if (whileInFlight) {
        EXPECT_TRUE(WithinBound([&] { return Given(dir).size() >= size_t(kWorkers); }));
        whileInFlight();
    }
    // Each page sent alone takes its 1 s one after another: far longer than
    // that means pages that never end.
    for (const auto until = Clock::now() + 4 * kBound; done.load() < kWorkers && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(done.load(), kWorkers) << "pages never ended";
    stop = 1;
    for (auto& w : workers)
        w.join();
    return results;
}

TEST(AnalystFailSafe, APageThatEndsItsAnalystFailsAloneAndThePagesBesideItAreRead)
{
    // One page that ends every analyst it is given, among honest pages that
    // go on coming after it; two such pages among the first 10.
    for (const Crowd crowd : {Crowd{1, 3}, Crowd{2, 1}}) {
        SCOPED_TRACE(crowd.enders);
        kvtest::TempDir dir{"kv-standin"};
        CAnalystProcess analyst(StandIn(dir, "ends-on"));
        const std::map<std::string, ScriptPageResult> results = RunCrowd(analyst, dir, crowd);
        const std::map<std::string, int> given = Given(dir);
        int honestGivenAgain = 0;
        for (const auto& [url, result] : results) {
            SCOPED_TRACE(url);
            const bool ender = url == CrowdUrl(0, 0) || (crowd.enders > 1 && url == CrowdUrl(1, 0));
            ASSERT_EQ(given.count(url), 1u);
            if (ender) {
                EXPECT_FALSE(result.loaded);
                EXPECT_EQ(result.failure, ScriptPageFailure::Failed);
                EXPECT_EQ(given.at(url), 2) << "sent again alone, once";
                continue;
            }
            ASSERT_TRUE(result.loaded);
            ASSERT_EQ(result.links.size(), 1u);
            EXPECT_EQ(result.links[0].url, url);
            EXPECT_LE(given.at(url), 2);
            honestGivenAgain += given.at(url) - 1;
        }
        EXPECT_EQ(results.size(), size_t(10 * crowd.pagesEach));
        // Only the pages beside the first end went again: the page that ended
        // it went alone, and ended only its own analyst after.
        EXPECT_LE(honestGivenAgain, 10 - crowd.enders);
    }
}

TEST(AnalystFailSafe, AnAnalystEndedForNoPageOfItsOwnHasItsPagesRead)
{
    kvtest::TempDir dir{"kv-standin"};
    CAnalystProcess analyst(StandIn(dir, "ends-on"));
    const std::map<std::string, ScriptPageResult> results =
        RunCrowd(analyst, dir, Crowd{}, [&] { ASSERT_EQ(::kill(analyst.Pid(), SIGKILL), 0); });
    ASSERT_EQ(results.size(), 10u);
    for (const auto& [url, result] : results) {
        SCOPED_TRACE(url);
        ASSERT_TRUE(result.loaded);
        ASSERT_EQ(result.links.size(), 1u);
        EXPECT_EQ(result.links[0].url, url);
        EXPECT_LE(Given(dir).at(url), 2);
    }
    EXPECT_GE(analyst.Starts(), 2);
}

TEST(AnalystFailSafe, AStopReachesEveryWorkerWhateverTheAnalystDoes)
{
    kvtest::TempDir dir{"kv-standin"};
    // mute: it never says hello; hang: it never answers; late: its answers
    // trickle in. Pages are allowed far longer than the test waits.
    for (const char* mode : {"mute", "hang", "late"}) {
        SCOPED_TRACE(mode);
        CAnalystProcess::Limits limits;
        limits.pageMs = 600000;
        limits.startMs = 600000;
        CAnalystProcess analyst(StandIn(dir, mode), limits);
        std::atomic<int> stop{0};
        std::vector<std::thread> workers;
        std::atomic<int> returned{0};
        for (int i = 0; i < 6; ++i)
            workers.emplace_back([&, i] {
                analyst.Run(kPage + std::string(size_t(i) * 300000, ' '), kUrl, stop);  // some fill the socket
                returned.fetch_add(1);
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(returned.load(), 0);
        const auto stopped = Clock::now();
        stop = 1;
        for (auto& w : workers)
            w.join();
        EXPECT_LT(Clock::now() - stopped, kStopBound);
    }
}

TEST(AnalystFailSafe, AnAnalystThatCannotBeStartedIsAFailedStart)
{
    kvtest::BrowserTestApp();
    kvtest::TempDir dir{"kv-standin"};
    const std::string notRunnable = dir.file("kestrovane-analyst");
    fs::copy_file(KV_ANALYST_EXE, notRunnable);
    ::chmod(notRunnable.c_str(), 0644);
    for (const std::string& program : {StandIn(dir, "die"), StandIn(dir, "version"), notRunnable}) {
        SCOPED_TRACE(program);
        CAnalystProcess analyst(program);
        const std::optional<ScriptPageResult> result = RunBounded(analyst);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->loaded);
        EXPECT_EQ(result->failure, ScriptPageFailure::NotStarted);
        EXPECT_NE(analyst.StartFailure(), "");
    }
}

TEST(AnalystFailSafe, AfterAFailedStartTheRunsPagesGoToTheProgramsOwnBrowser)
{
    kvtest::BrowserTestApp();
    kvtest::TempDir dir{"kv-standin"};
    ASSERT_TRUE(theLinkBase.OpenErrorLog(dir.file("Project.log")));
    auto process = std::make_shared<CAnalystProcess>(StandIn(dir, "die"));
    CRunAnalysts analysts(process, 2);
    std::atomic<int> stop{0};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        // On this thread, the own browser's answer is awaited in a local
        // event loop.
        const ScriptPageResult result = analysts.Runner(page % 2)->Run(kPage, kUrl, stop);
        ASSERT_TRUE(result.loaded);
        ASSERT_EQ(result.links.size(), 1u);
        EXPECT_EQ(result.links[0].url, "http://127.0.0.1:9/dir/made.html");
    }
    EXPECT_TRUE(analysts.FellBack());
    EXPECT_EQ(process->Starts(), 1);  // not started again for every page
    // Said once, in the run's error database (the Report shows it), as a
    // note of the run: the page did not fail.
    theLinkBase.CloseErrorLog();
    EXPECT_TRUE(kvtest::ReadErrorTexts(dir.file("Project.log")).empty());
    EXPECT_EQ(kv::CErrorLog(dir.path().string() + "/", theLinkBase).Notes(),
              std::vector<std::string>{"The analyst program could not be started: script pages ran in the "
                                       "program's own browser"});
}

TEST(AnalystFailSafe, AnAnswerTooLargeOrUnreadableFailsItsOwnPageOnly)
{
    kvtest::TempDir dir{"kv-standin"};
    CAnalystProcess analyst(StandIn(dir, "huge"));
    // Two pages wait at once: one gets a frame over the program's bound, the
    // other a result that cannot be read.
    std::optional<ScriptPageResult> first;
    std::optional<ScriptPageResult> second;
    std::thread a([&] { first = RunBounded(analyst); });
    std::thread b([&] { second = RunBounded(analyst); });
    a.join();
    b.join();
    for (const auto& result : {first, second}) {
        ASSERT_TRUE(result) << "the page never ended";
        EXPECT_FALSE(result->loaded);
        EXPECT_EQ(result->failure, ScriptPageFailure::Failed);
    }
    // The analyst was not taken as dead: it answers the next page.
    const std::optional<ScriptPageResult> next = RunBounded(analyst);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->loaded);
    EXPECT_EQ(analyst.Starts(), 1);
}

TEST(AnalystFailSafe, AfterAFewLatePagesInARowTheRunsPagesGoToTheProgramsOwnBrowser)
{
    kvtest::BrowserTestApp();
    kvtest::TempDir dir{"kv-standin"};
    ASSERT_TRUE(theLinkBase.OpenErrorLog(dir.file("Project.log")));
    auto process = std::make_shared<CAnalystProcess>(StandIn(dir, "hang"), ShortPages());
    CRunAnalysts analysts(process, 2);
    std::atomic<int> stop{0};
    for (int page = 0; page < CRunAnalysts::kLatePagesBeforeFallBack; ++page) {
        SCOPED_TRACE(page);
        EXPECT_FALSE(analysts.FellBack());
        const ScriptPageResult result = analysts.Runner(page % 2)->Run(kPage, kUrl, stop);
        EXPECT_FALSE(result.loaded);
        EXPECT_EQ(result.failure, ScriptPageFailure::Late);
    }
    EXPECT_TRUE(analysts.FellBack());
    for (int page = 0; page < 2; ++page) {
        const ScriptPageResult result = analysts.Runner(page)->Run(kPage, kUrl, stop);
        ASSERT_TRUE(result.loaded);
        ASSERT_EQ(result.links.size(), 1u);
    }
    EXPECT_EQ(process->Starts(), CRunAnalysts::kLatePagesBeforeFallBack);
    EXPECT_NE(process->StartFailure().find("did not answer"), std::string::npos);
    // Said once, as after a failed start, as a note of the run that names
    // what happened: the analyst started, but did not answer in time.
    theLinkBase.CloseErrorLog();
    EXPECT_TRUE(kvtest::ReadErrorTexts(dir.file("Project.log")).empty());
    EXPECT_EQ(kv::CErrorLog(dir.path().string() + "/", theLinkBase).Notes(),
              std::vector<std::string>{"The analyst program did not answer in time: script pages ran in the "
                                       "program's own browser"});
}

TEST(AnalystFailSafe, AMissingAnalystIsAFailedStartToldOnce)
{
    kvtest::BrowserTestApp();
    kvtest::TempDir dir{"kv-standin"};
    ASSERT_TRUE(theLinkBase.OpenErrorLog(dir.file("Project.log")));
    SetAnalystProgram(dir.file("kestrovane-analyst"));  // no such file
    const std::shared_ptr<CRunAnalysts> analysts = MakeRunAnalysts(ScriptPages::Analyst, 2);
    std::atomic<int> stop{0};
    for (int page = 0; page < 2; ++page) {
        const ScriptPageResult result = analysts->Runner(page)->Run(kPage, kUrl, stop);
        ASSERT_TRUE(result.loaded);
        ASSERT_EQ(result.links.size(), 1u);
    }
    EXPECT_TRUE(analysts->FellBack());
    ASSERT_TRUE(SharedAnalystProcess());
    EXPECT_NE(SharedAnalystProcess()->StartFailure().find("No such file"), std::string::npos);
    SetAnalystProgram("");
    theLinkBase.CloseErrorLog();
    EXPECT_TRUE(kvtest::ReadErrorTexts(dir.file("Project.log")).empty());
    EXPECT_EQ(kv::CErrorLog(dir.path().string() + "/", theLinkBase).Notes(),
              std::vector<std::string>{"The analyst program could not be started: script pages ran in the "
                                       "program's own browser"});
}

} // namespace
