#pragma once
// The hidden browser in a process of its own (the analyst program): script
// pages of every worker of a run go to it over one socket and come back as
// the links the browser found. The browser engine's start and its pages then
// never hold up the program's user-interface thread, and a page that crashes
// its browser takes only the analyst with it.
//
// Run is called by the workers, on their own threads, all at once; the
// answers are told apart by their ids. Every wait is short and bounded:
// - a worker whose stop flag is set returns within a wait slice, whatever the
//   analyst does (no lock is held across a wait, a send or a reap);
// - an analyst must answer the program's hello within the start limit, with
//   its own hello of this build's wire version; one that cannot be run, ends
//   first, stays silent or speaks another version is a failed start, and its
//   pages come back NotStarted (the caller then runs them elsewhere);
// - a page's answer must come within what the analyst may spend on it: its
//   bounded wait for a renderer (kScriptPageStartWaitMs) until the analyst
//   tells that a renderer began it, then the page's own budget in the hidden
//   browser (ScriptPageWorkMs) from there, and the wait again when the
//   analyst tells that the page waits for a renderer anew (a reload), at
//   most kMaxDeadlineMoves times; the time the analyst tells its GUI thread
//   was held (the browser engine holds it at times) puts the deadline off,
//   by kScriptPageStallCreditMs in all for the page, across its moves and
//   its sends. A page that waited behind others is thereby late only when
//   its own work is. A late page comes back Late, and the analyst is
//   replaced (it takes no new page and goes when its last page ends; the
//   next page starts another);
// - an analyst that holds a page kScriptPageHeldResendMs in all since the
//   page last moved (the held time it tells) is replaced as well, and the
//   page goes to the next analyst, kScriptPageHeldResends times at most;
//   the held analyst is ended once its last page has left it. A page whose
//   analyst was replaced, or ended, before the page reached it goes to the
//   next one too (within the same count);
// - when the analyst ends under its pages (its browser crashed, the system
//   ended it), the pages in flight in it are sent again, each once and
//   alone: one at a time, in the order they came, to an analyst of their
//   own, while the next page starts the analyst of the others again. The
//   page that ended its analyst thereby ends only that one, alone, and fails
//   (Failed); an analyst ended for no page of its own has them all read.
//   Sent alone is one of the page's sends (within the same count, and only
//   while one is left), and its last; it waits for its turn only while its
//   worst case still leaves a whole send and what is left of its credit
//   after it (Limits::SendMs), and is Late past that;
// - whatever the analyst tells, a page comes back within its worst case
//   (Limits::WorstPageMs), Late at the latest there.
// An analyst that was never ready fails the pages waiting for it
// (NotStarted), and one that tells what no analyst tells is ended and fails
// its pages; the next page starts it again. A result frame too large to take,
// or one that cannot be read, fails its own page only: the analyst goes on
// with the others.
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/ScriptPageRunner.h"
#include "platform/process/ChildProcess.h"

class CAnalystProcess final : public IScriptPageRunner {
public:
    static constexpr int kWaitSliceMs = 25;
    static constexpr int kStartLimitMs = 20000;
    // The frames and the results take their time on top of what the
    // analyst's browser allows a page, and the analyst's own timers may run
    // late on a busy machine.
    static constexpr int kTransferMarginMs = 5000;
    // How often what the analyst tells of a page may move its deadline: its
    // browser loads a page again at most 4 times (XBrowser), each load a wait
    // for a renderer and a begin, with a few to spare. Past that, what it
    // tells moves the deadline no more.
    static constexpr int kMaxDeadlineMoves = 12;

    struct Limits {
        int startMs = kStartLimitMs;  // from the start to the analyst's hello
        // A page's own work from when a renderer begins it (0: ScriptPageWorkMs
        // of its size), and its wait before (0: kScriptPageStartWaitMs); the
        // defaults with a margin for the frames.
        long long pageMs = 0;
        long long waitMs = 0;
        // How far the time the analyst's GUI thread was held puts a page's
        // deadline off, in all for the page (0: kScriptPageStallCreditMs).
        long long stallCreditMs = 0;
        // How long an analyst may hold a page before the page goes to a
        // fresh one (0: kScriptPageHeldResendMs).
        long long heldResendMs = 0;

        // The limits in force for a page of `bytes` bytes.
        constexpr long long PageMs(size_t bytes) const
        {
            return pageMs > 0 ? pageMs : ScriptPageWorkMs(bytes) + kTransferMarginMs;
        }
        constexpr long long WaitMs() const { return waitMs > 0 ? waitMs : kScriptPageStartWaitMs + kTransferMarginMs; }
        constexpr long long StallCreditMs() const
        {
            return stallCreditMs > 0 ? stallCreditMs : kScriptPageStallCreditMs;
        }
        constexpr long long HeldResendMs() const
        {
            return heldResendMs > 0 ? heldResendMs : kScriptPageHeldResendMs;
        }
        // The longest one send of a page of `bytes` bytes takes, but for the
        // time its analyst was held: the analyst's start, the page's wait for
        // a renderer and kMaxDeadlineMoves moves of its deadline, each by the
        // longer of its own work and the wait.
        constexpr long long SendMs(size_t bytes) const
        {
            return startMs + WaitMs() + kMaxDeadlineMoves * std::max(PageMs(bytes), WaitMs());
        }
        // The longest a page of `bytes` bytes takes, whatever the analyst
        // does: each of its sends (the first and kScriptPageHeldResends
        // more; a page sent alone waits for its turn only while this still
        // leaves its send alone whole), and once, the time its analysts were
        // held, up to its credit. Run ends the page Late there.
        constexpr long long WorstPageMs(size_t bytes) const
        {
            return (1 + kScriptPageHeldResends) * SendMs(bytes) + StallCreditMs();
        }
    };

    explicit CAnalystProcess(std::string program);
    CAnalystProcess(std::string program, Limits limits);
    ~CAnalystProcess() override;
    CAnalystProcess(const CAnalystProcess&) = delete;
    CAnalystProcess& operator=(const CAnalystProcess&) = delete;

    // Starts the analyst unless it runs; any thread, never waits for it.
    // False when the program cannot be run.
    bool Start();
    ScriptPageResult Run(std::string_view scriptPage, std::string_view pageUrl,
                         const std::atomic<int>& stop) override;

    // The analyst's process id (0: none running) and how often it was
    // started (with the analysts of the pages sent alone).
    pid_t Pid() const;
    int Starts() const { return m_starts.load(); }
    // Why the analyst last failed, in words ("" when it never did): why a
    // start failed, or that a page's answer did not come in time.
    std::string StartFailure() const;

private:
    struct Pending {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        ScriptPageResult result;
        // When the answer is due: moved by what the analyst tells of the page.
        std::chrono::steady_clock::time_point deadline;
        std::chrono::milliseconds workMs{0};
        std::chrono::milliseconds waitMs{0};
        int moves = 0;  // how often what the analyst told moved the deadline
        // The analyst's held time (Channel::stalledMs) when the deadline last
        // moved: what it was held since puts the deadline off, up to what the
        // page's credit left then.
        long long stalledAtMove = 0;
        long long creditMs = 0;  // what the page's credit left then
        // The page's hard end (Limits::WorstPageMs from its Run).
        std::chrono::steady_clock::time_point end;
        // Its analyst ended under it (the page was in it): it may go again.
        bool ended = false;

        // The time the analyst was held since the deadline last moved, of
        // which the page's credit takes.
        long long HeldMs(long long stalledMs) const;
        // The deadline moves to `to`: the held time since it last moved is
        // spent from the credit.
        void Move(std::chrono::steady_clock::time_point to, long long stalledMs);
    };
    struct Channel {
        enum class State { Starting, Ready, Dead };
        kv::ChildProcess child;
        std::thread reader;
        std::timed_mutex writeLock;
        std::mutex lock;  // guards what follows
        std::condition_variable changed;
        State state = State::Starting;
        bool startFailed = false;
        bool retiring = false;  // late: takes no new page, goes when its last page ends
        bool retired = false;   // handed to Retire, which ends and reaps it
        std::chrono::steady_clock::time_point startedAt;
        std::chrono::steady_clock::time_point startDeadline;
        // How long the analyst told its GUI thread was held in all.
        std::atomic<long long> stalledMs{0};
        std::string failure;
        std::map<uint32_t, std::shared_ptr<Pending>> pending;

        // The analyst is gone (or never came): every waiting page ends
        // unloaded, and when it ended under them (`sendAgain`), each may go
        // again.
        void Fail(bool atStart, const std::string& why, bool sendAgain = false);
        // Kills the analyst and ends every read and write on it at once
        // (not once it is retired: it is being reaped then).
        void Abort();
        ~Channel();
    };
    enum class SendEnd { Sent, Stopped, Late, Broken };

    // The analyst of the pages sent alone (`alone`), or of the others.
    std::shared_ptr<Channel> Live(bool alone, std::string& failure);
    static void ReadResults(const std::shared_ptr<Channel>& channel);
    static SendEnd Send(Channel& channel, const std::string& frame, const std::atomic<int>& stop,
                        std::chrono::steady_clock::time_point deadline);
    void Retire(const std::shared_ptr<Channel>& channel);
    void RetireWhenIdle(const std::shared_ptr<Channel>& channel);
    // The analyst takes no new page and goes when its last page ends
    // (ReplaceLate also says why it was replaced).
    void Replace(const std::shared_ptr<Channel>& channel);
    void ReplaceLate(const std::shared_ptr<Channel>& channel);
    void NoteStartFailure(const std::string& why);
    // The steps of Run: each ends the page with its answer, or lets it go on
    // (nullopt). Forget lets a page that ends unanswered go. AwaitHello also
    // tells when the analyst was replaced, or ended, before the page
    // reached it (`replaced`: the page goes to the next one).
    std::optional<ScriptPageResult> AwaitHello(Channel& channel, uint32_t id, const std::shared_ptr<Pending>& p,
                                               const std::atomic<int>& stop, bool& replaced);
    std::optional<ScriptPageResult> SendPage(const std::shared_ptr<Channel>& channel, uint32_t id, Pending& p,
                                             std::string_view scriptPage, std::string_view pageUrl,
                                             const std::atomic<int>& stop);
    // Nullopt: the analyst held the page too long, and it was let go to be
    // sent again (only while `mayResend`); `p` then holds what is left of
    // its credit.
    std::optional<ScriptPageResult> AwaitAnswer(const std::shared_ptr<Channel>& channel, uint32_t id, Pending& p,
                                                const std::atomic<int>& stop, bool mayResend);
    void Forget(const std::shared_ptr<Channel>& channel, uint32_t id);
    void ReapRetired(bool all);
    // The turn of the pages sent alone: a page holds its place from when it
    // takes one (TakeTurn) until it leaves it (LeaveTurn, which lets the
    // analyst of those pages go once none waits). AwaitTurn ends the page
    // when it is stopped, or Late at `until`, before its turn comes.
    struct Turn;
    uint64_t TakeTurn();
    std::optional<ScriptPageResult> AwaitTurn(uint64_t ticket, const std::atomic<int>& stop,
                                              std::chrono::steady_clock::time_point until);
    void LeaveTurn(uint64_t ticket);

    const std::string m_program;
    const Limits m_limits;
    mutable std::mutex m_lock;
    std::shared_ptr<Channel> m_channel;
    std::shared_ptr<Channel> m_alone;  // the analyst of the pages sent alone
    std::deque<uint64_t> m_turns;      // the pages sent alone, in their order
    std::condition_variable m_turnMoved;
    uint64_t m_nextTurn = 0;
    struct Reaper {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Reaper> m_reapers;  // retired analysts being ended
    std::string m_startFailure;
    std::atomic<uint32_t> m_nextId{0};
    std::atomic<int> m_starts{0};
};

// The longest a script page takes in the program's analyst, for a page of
// under 1 MB: 3 sends of 20 s for the analyst's start, 65 s of wait and 12
// moves of the page's own work by the clock (3 times its 30.1 s budget, with
// 5 s for the frames: 95.3 s), and 300 s held; 66 min 25.8 s. Each MB more
// adds 18 min (12 moves of 3 times 10 s at each of 3 sends).
inline constexpr long long kAnalystPageWorstMs = CAnalystProcess::Limits{}.WorstPageMs(0);
static_assert(kAnalystPageWorstMs == 3 * (20000 + 65000 + 12 * (3 * 30100 + 5000)) + 300000);
static_assert(CAnalystProcess::Limits{}.WorstPageMs(5u << 20) - CAnalystProcess::Limits{}.WorstPageMs(4u << 20) ==
              3 * 12 * 3 * 10000);

// The program's analyst: the program named here (none: script pages run in
// the program's own hidden browser).
void SetAnalystProgram(std::string program);
// The analyst of the program's runs, made on first use; null when no analyst
// program is set. One whose file is missing fails its start, which the run
// tells as any failed start.
std::shared_ptr<CAnalystProcess> SharedAnalystProcess();
