#include "engine/AnalystProcess.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "engine/AnalystWire.h"

namespace {

using Clock = std::chrono::steady_clock;

// A hello is a few bytes; anything larger is not one.
constexpr uint32_t kMaxHelloPayload = 256;

ScriptPageResult Failure(ScriptPageFailure why)
{
    ScriptPageResult result;
    result.failure = why;
    return result;
}

// Reads and drops `size` bytes of the child's output; false at its end.
bool Skip(kv::ChildProcess& child, uint64_t size)
{
    std::string chunk(std::min<uint64_t>(size, 1u << 16), '\0');
    while (size > 0) {
        const size_t n = size_t(std::min<uint64_t>(size, chunk.size()));
        if (!child.Read(chunk.data(), n))
            return false;
        size -= n;
    }
    return true;
}

} // namespace

CAnalystProcess::CAnalystProcess(std::string program) : CAnalystProcess(std::move(program), Limits{}) {}

CAnalystProcess::CAnalystProcess(std::string program, Limits limits)
    : m_program(std::move(program)), m_limits(limits)
{
}

CAnalystProcess::~CAnalystProcess()
{
    std::shared_ptr<Channel> channels[2];
    {
        std::lock_guard guard(m_lock);
        channels[0] = std::move(m_channel);
        channels[1] = std::move(m_alone);
    }
    for (const std::shared_ptr<Channel>& channel : channels) {
        if (!channel)
            continue;
        bool mine = false;
        {
            std::lock_guard guard(channel->lock);
            mine = !channel->retired;
            channel->retired = true;
        }
        if (mine) {
            // Its input closed, the analyst ends; the reader then sees the
            // end of the stream.
            channel->child.Stop();
            if (channel->reader.joinable())
                channel->reader.join();
        }
    }
    ReapRetired(true);
}

CAnalystProcess::Channel::~Channel()
{
    if (reader.joinable()) {
        if (reader.get_id() == std::this_thread::get_id())
            reader.detach();
        else
            reader.join();
    }
}

void CAnalystProcess::Channel::Fail(bool atStart, const std::string& why, bool sendAgain)
{
    std::map<uint32_t, std::shared_ptr<Pending>> waiting;
    bool notStarted = false;
    {
        std::lock_guard guard(lock);
        if (state != State::Dead) {
            startFailed = atStart && state == State::Starting;
            failure = why;
            state = State::Dead;
        }
        notStarted = startFailed;
        waiting.swap(pending);
    }
    changed.notify_all();
    for (auto& [id, p] : waiting) {
        std::lock_guard guard(p->lock);
        p->result = Failure(notStarted ? ScriptPageFailure::NotStarted : ScriptPageFailure::Failed);
        p->ended = sendAgain && !notStarted;
        p->finished = true;
        p->done.notify_all();
    }
}

void CAnalystProcess::Channel::Abort()
{
    std::lock_guard guard(lock);
    if (!retired)
        child.Abort();
}

void CAnalystProcess::Retire(const std::shared_ptr<Channel>& channel)
{
    // The analyst is killed now; its reaping (and the reader's end) runs on
    // a thread of its own, so that no worker waits for it.
    channel->child.Abort();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread reaper([channel, done] {
        channel->child.Stop(0);
        if (channel->reader.joinable())
            channel->reader.join();
        done->store(true);
    });
    std::lock_guard guard(m_lock);
    m_reapers.push_back(Reaper{std::move(reaper), std::move(done)});
}

void CAnalystProcess::ReapRetired(bool all)
{
    std::vector<Reaper> finished;
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_reapers.begin(); it != m_reapers.end();) {
            if (all || it->done->load()) {
                finished.push_back(std::move(*it));
                it = m_reapers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Reaper& r : finished)
        r.thread.join();
}

void CAnalystProcess::RetireWhenIdle(const std::shared_ptr<Channel>& channel)
{
    bool go = false;
    {
        std::lock_guard guard(channel->lock);
        if (channel->retiring && channel->pending.empty() && !channel->retired) {
            channel->retired = true;
            go = true;
        }
    }
    if (go)
        Retire(channel);
}

void CAnalystProcess::ReplaceLate(const std::shared_ptr<Channel>& channel)
{
    NoteStartFailure(m_program + " did not answer a page within its time budget");
    Replace(channel);
}

void CAnalystProcess::Replace(const std::shared_ptr<Channel>& channel)
{
    {
        std::lock_guard guard(m_lock);
        if (m_channel == channel)
            m_channel.reset();
        if (m_alone == channel)
            m_alone.reset();
    }
    {
        std::lock_guard guard(channel->lock);
        channel->retiring = true;
    }
    RetireWhenIdle(channel);
}

void CAnalystProcess::NoteStartFailure(const std::string& why)
{
    std::lock_guard guard(m_lock);
    m_startFailure = why;
}

std::string CAnalystProcess::StartFailure() const
{
    std::lock_guard guard(m_lock);
    return m_startFailure;
}

std::shared_ptr<CAnalystProcess::Channel> CAnalystProcess::Live(bool alone, std::string& failure)
{
    ReapRetired(false);
    std::shared_ptr<Channel> dead;
    std::shared_ptr<Channel> live;
    {
        std::lock_guard guard(m_lock);
        std::shared_ptr<Channel>& slot = alone ? m_alone : m_channel;
        if (slot) {
            std::lock_guard channelGuard(slot->lock);
            if (slot->state != Channel::State::Dead && !slot->retiring)
                return slot;
            if (slot->state == Channel::State::Dead && !slot->retired) {
                slot->retired = true;
                dead = slot;
            }
        }
        slot.reset();
        auto channel = std::make_shared<Channel>();
        if (::access(m_program.c_str(), X_OK) != 0) {
            failure = m_program + " cannot be run (" + std::strerror(errno) + ")";
        } else if (!channel->child.Start(m_program, {}, {"QT_QPA_PLATFORM=offscreen"})) {
            failure = m_program + " cannot be started";
        } else {
            m_starts.fetch_add(1);
            channel->startedAt = Clock::now();
            channel->startDeadline = channel->startedAt + std::chrono::milliseconds(m_limits.startMs);
            // The hello goes first, into an empty socket: it never waits.
            const std::string hello =
                analyst::Frame(analyst::FRAME_HELLO, 0, analyst::HelloPayload(analyst::kProgramSide));
            channel->child.Write(hello.data(), hello.size());
            channel->reader = std::thread([channel] { ReadResults(channel); });
            slot = channel;
            live = channel;
        }
    }
    if (dead)
        Retire(dead);
    return live;
}

void CAnalystProcess::ReadResults(const std::shared_ptr<Channel>& channel)
{
    // The analyst's hello: this build's analyst, of this build's wire.
    analyst::FrameHeader header;
    if (!channel->child.Read(&header, sizeof header)) {
        channel->Fail(true, "it ended before it was ready");
        return;
    }
    std::string side;
    uint32_t version = 0;
    std::string payload;
    if (header.kind == analyst::FRAME_HELLO && header.size <= kMaxHelloPayload) {
        payload.resize(header.size);
        if (!channel->child.Read(payload.data(), payload.size()) ||
            !analyst::ParseHelloPayload(payload, side, version))
            side.clear();
    }
    if (side != analyst::kAnalystSide) {
        channel->Fail(true, "it is not this program's analyst");
        return;
    }
    if (version != analyst::kWireVersion) {
        channel->Fail(true, "it is of another build (wire version " + std::to_string(version) + ", this program's " +
                                std::to_string(analyst::kWireVersion) + ")");
        return;
    }
    {
        std::lock_guard guard(channel->lock);
        if (channel->state == Channel::State::Starting)
            channel->state = Channel::State::Ready;
    }
    channel->changed.notify_all();

    // A result that is too large or cannot be read fails its own page: the
    // frame's size still says where the next one starts, so the analyst and
    // its other pages go on.
    const auto answer = [&](uint32_t id, std::optional<ScriptPageResult> result) {
        std::shared_ptr<Pending> p;
        {
            std::lock_guard guard(channel->lock);
            auto it = channel->pending.find(id);
            if (it == channel->pending.end())
                return;  // cancelled or given up meanwhile
            p = std::move(it->second);
            channel->pending.erase(it);
        }
        std::lock_guard guard(p->lock);
        p->result = result ? std::move(*result) : Failure(ScriptPageFailure::Failed);
        p->finished = true;
        p->done.notify_all();
    };
    // How long the analyst's GUI thread was held in all: it only grows, and
    // never past the time the analyst has run (it started after the
    // channel). A total it could not have had ends the stream.
    const auto stalled = [&](std::string_view told) {
        uint64_t total = 0;
        if (!analyst::ParseStalledPayload(told, total))
            return false;
        const auto lived = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - channel->startedAt);
        if (total < uint64_t(channel->stalledMs.load()) || total > uint64_t(lived.count()))
            return false;
        channel->stalledMs.store(static_cast<long long>(total));
        return true;
    };
    // A renderer began a page, or the page waits for one again: its answer
    // is due within its own budget, or within the wait, from now.
    const auto progress = [&](uint32_t id, bool begun) {
        std::shared_ptr<Pending> p;
        {
            std::lock_guard guard(channel->lock);
            auto it = channel->pending.find(id);
            if (it == channel->pending.end())
                return;
            p = it->second;
        }
        std::lock_guard guard(p->lock);
        // The analyst loads a page again a few times at most, each a wait and
        // a begin: past that, what it tells moves the deadline no more, so an
        // analyst that keeps telling is late all the same.
        if (p->moves < kMaxDeadlineMoves) {
            ++p->moves;
            p->Move(Clock::now() + (begun ? p->workMs : p->waitMs), channel->stalledMs.load());
        }
    };
    // The stream ends with the analyst (its pages may go to another), or
    // at what no analyst tells (the analyst is then ended with its pages).
    bool told = true;
    for (;;) {
        if (!channel->child.Read(&header, sizeof header))
            break;
        if ((header.kind == analyst::FRAME_BEGUN || header.kind == analyst::FRAME_WAITING) && header.size == 0) {
            progress(header.id, header.kind == analyst::FRAME_BEGUN);
            continue;
        }
        if (header.kind == analyst::FRAME_STALLED && header.size == sizeof(uint64_t)) {
            payload.assign(header.size, '\0');
            if (!channel->child.Read(payload.data(), payload.size()))
                break;
            if (!(told = stalled(payload)))
                break;
            continue;
        }
        if (header.kind != analyst::FRAME_RESULT) {
            told = false;
            break;
        }
        if (header.size > analyst::kMaxPayload) {
            answer(header.id, std::nullopt);
            if (!Skip(channel->child, header.size))
                break;
            continue;
        }
        payload.assign(header.size, '\0');
        if (!channel->child.Read(payload.data(), payload.size()))
            break;
        answer(header.id, analyst::ParseResultPayload(payload));
    }
    payload = {};
    channel->Fail(false, told ? "it ended" : "it told what no analyst tells", told);
}

CAnalystProcess::SendEnd CAnalystProcess::Send(Channel& channel, const std::string& frame,
                                               const std::atomic<int>& stop, Clock::time_point deadline)
{
    // Other workers' pages may be on their way: wait for the socket in
    // slices, watching the stop and the deadline.
    std::unique_lock write(channel.writeLock, std::defer_lock);
    while (!write.try_lock_for(std::chrono::milliseconds(kWaitSliceMs))) {
        if (stop.load() != 0)
            return SendEnd::Stopped;
        if (Clock::now() >= deadline)
            return SendEnd::Late;
    }
    const int fd = channel.child.Socket();
    size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const bool stopped = stop.load() != 0;
            if (stopped || Clock::now() >= deadline) {
                // Half a frame on the wire: nothing after it can be read
                // right, so this analyst goes.
                if (sent > 0) {
                    write.unlock();
                    channel.Fail(false, "a frame was cut off", true);
                    channel.Abort();
                }
                return stopped ? SendEnd::Stopped : SendEnd::Late;
            }
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, kWaitSliceMs);
            continue;
        }
        return SendEnd::Broken;
    }
    return SendEnd::Sent;
}

bool CAnalystProcess::Start()
{
    std::string failure;
    const bool started = Live(false, failure) != nullptr;
    if (!started)
        NoteStartFailure(failure);
    return started;
}

pid_t CAnalystProcess::Pid() const
{
    std::lock_guard guard(m_lock);
    return m_channel ? m_channel->child.Pid() : 0;
}

struct CAnalystProcess::Turn {
    CAnalystProcess& owner;
    const uint64_t ticket;
    explicit Turn(CAnalystProcess& o) : owner(o), ticket(o.TakeTurn()) {}
    ~Turn() { owner.LeaveTurn(ticket); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
};

uint64_t CAnalystProcess::TakeTurn()
{
    std::lock_guard guard(m_lock);
    const uint64_t ticket = ++m_nextTurn;
    m_turns.push_back(ticket);
    return ticket;
}

std::optional<ScriptPageResult> CAnalystProcess::AwaitTurn(uint64_t ticket, const std::atomic<int>& stop,
                                                           Clock::time_point until)
{
    std::unique_lock guard(m_lock);
    while (m_turns.front() != ticket) {
        if (stop.load() != 0)
            return ScriptPageResult{};
        if (Clock::now() >= until)
            return Failure(ScriptPageFailure::Late);
        m_turnMoved.wait_for(guard, std::chrono::milliseconds(kWaitSliceMs));
    }
    return std::nullopt;
}

void CAnalystProcess::LeaveTurn(uint64_t ticket)
{
    std::shared_ptr<Channel> idle;
    {
        std::lock_guard guard(m_lock);
        std::erase(m_turns, ticket);
        // None waits: the analyst of the pages sent alone goes (the next
        // page sent alone starts another).
        if (m_turns.empty())
            idle = std::move(m_alone);
    }
    m_turnMoved.notify_all();
    if (idle)
        Replace(idle);
}

ScriptPageResult CAnalystProcess::Run(std::string_view scriptPage, std::string_view pageUrl,
                                      const std::atomic<int>& stop)
{
    if (stop.load() != 0)
        return {};
    std::string failure;
    // The page's credit and its hard end hold across its sends.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(m_limits.WorstPageMs(scriptPage.size()));
    long long creditMs = m_limits.StallCreditMs();
    // Held once its analyst ended under it: the page goes alone from then on.
    std::optional<Turn> turn;
    for (int resends = 0;; ++resends) {
        const bool alone = turn.has_value();
        const std::shared_ptr<Channel> channel = Live(alone, failure);
        if (!channel) {
            NoteStartFailure(failure);
            return Failure(ScriptPageFailure::NotStarted);
        }
        const uint32_t id = m_nextId.fetch_add(1) + 1;
        auto p = std::make_shared<Pending>();
        p->creditMs = creditMs;
        p->end = end;
        bool replaced = false;
        if (std::optional<ScriptPageResult> ended = AwaitHello(*channel, id, p, stop, replaced))
            return std::move(*ended);
        if (replaced) {
            if (resends < kScriptPageHeldResends)
                continue;
            return Failure(ScriptPageFailure::Failed);
        }
        if (std::optional<ScriptPageResult> ended = SendPage(channel, id, *p, scriptPage, pageUrl, stop))
            return std::move(*ended);
        std::optional<ScriptPageResult> answer =
            AwaitAnswer(channel, id, *p, stop, !alone && resends < kScriptPageHeldResends);
        bool endedUnder = false;
        {
            // What is left of its credit goes with the page: what its analyst
            // was held since the deadline last moved is spent.
            std::lock_guard guard(p->lock);
            if (p->ended)
                p->Move(p->deadline, channel->stalledMs.load());
            creditMs = p->creditMs;
            endedUnder = p->ended;
        }
        if (!answer)
            continue;  // its analyst held it too long: the page goes to the next one
        if (!endedUnder || alone || resends >= kScriptPageHeldResends)
            return std::move(*answer);
        // Its analyst ended under it: the page goes again alone, once the
        // pages before it have gone, while its send alone still fits whole in
        // its worst case.
        turn.emplace(*this);
        const auto sendMs = std::chrono::milliseconds(m_limits.SendMs(scriptPage.size()) + creditMs);
        if (std::optional<ScriptPageResult> ended = AwaitTurn(turn->ticket, stop, end - sendMs))
            return std::move(*ended);
    }
}

std::optional<ScriptPageResult> CAnalystProcess::AwaitHello(Channel& channel, uint32_t id,
                                                            const std::shared_ptr<Pending>& p,
                                                            const std::atomic<int>& stop, bool& replaced)
{
    // Until the analyst has said hello, nothing is sent.
    std::unique_lock guard(channel.lock);
    while (channel.state == Channel::State::Starting) {
        if (stop.load() != 0)
            return ScriptPageResult{};
        if (Clock::now() >= channel.startDeadline) {
            guard.unlock();
            channel.Fail(true, "it did not answer within " + std::to_string(m_limits.startMs / 1000) + " s");
            channel.Abort();
            guard.lock();
            break;
        }
        channel.changed.wait_for(guard, std::chrono::milliseconds(kWaitSliceMs));
    }
    // Replaced, or ended after it was ready, since the page took it: it may
    // be ended any moment, and it never had this page.
    replaced = channel.retiring || (channel.state == Channel::State::Dead && !channel.startFailed);
    if (replaced)
        return std::nullopt;
    if (channel.state == Channel::State::Dead) {
        const std::string why = channel.failure;
        guard.unlock();
        NoteStartFailure(m_program + " could not be started: " + why);
        return Failure(ScriptPageFailure::NotStarted);
    }
    channel.pending.emplace(id, p);
    return std::nullopt;
}

void CAnalystProcess::Forget(const std::shared_ptr<Channel>& channel, uint32_t id)
{
    {
        std::lock_guard guard(channel->lock);
        channel->pending.erase(id);
    }
    RetireWhenIdle(channel);
}

std::optional<ScriptPageResult> CAnalystProcess::SendPage(const std::shared_ptr<Channel>& channel, uint32_t id,
                                                          Pending& p, std::string_view scriptPage,
                                                          std::string_view pageUrl, const std::atomic<int>& stop)
{
    // Until the analyst tells that a renderer began the page, the page may
    // wait for one; from then on its own work counts.
    const auto workMs = std::chrono::milliseconds(m_limits.PageMs(scriptPage.size()));
    const auto waitMs = std::chrono::milliseconds(m_limits.WaitMs());
    const Clock::time_point deadline = std::min(Clock::now() + waitMs, p.end);
    {
        std::lock_guard guard(p.lock);
        p.workMs = workMs;
        p.waitMs = waitMs;
        p.deadline = deadline;
        p.stalledAtMove = channel->stalledMs.load();
    }
    switch (Send(*channel, analyst::Frame(analyst::FRAME_RUN, id, analyst::RunPayload(scriptPage, pageUrl)), stop,
                 deadline)) {
    case SendEnd::Sent:
        return std::nullopt;
    case SendEnd::Stopped:
        Forget(channel, id);
        return ScriptPageResult{};
    case SendEnd::Late:
        Forget(channel, id);
        ReplaceLate(channel);
        return Failure(ScriptPageFailure::Late);
    case SendEnd::Broken:
        // The analyst ended: the page, with the others in it, may go again
        // (AwaitAnswer finds it answered).
        channel->Fail(false, "it ended", true);
        return std::nullopt;
    }
    return std::nullopt;
}

long long CAnalystProcess::Pending::HeldMs(long long stalledMs) const
{
    return std::clamp(stalledMs - stalledAtMove, 0LL, creditMs);
}

void CAnalystProcess::Pending::Move(Clock::time_point to, long long stalledMs)
{
    creditMs -= HeldMs(stalledMs);
    stalledAtMove = stalledMs;
    deadline = to;
}

std::optional<ScriptPageResult> CAnalystProcess::AwaitAnswer(const std::shared_ptr<Channel>& channel, uint32_t id,
                                                             Pending& p, const std::atomic<int>& stop, bool mayResend)
{
    const long long resendMs = m_limits.HeldResendMs();
    std::unique_lock wait(p.lock);
    while (!p.finished) {
        if (stop.load() != 0) {
            wait.unlock();
            Forget(channel, id);
            // The analyst may let the page go; when the socket is busy, the
            // answer that comes is dropped instead.
            const std::string cancel = analyst::Frame(analyst::FRAME_CANCEL, id);
            std::atomic<int> now{1};
            Send(*channel, cancel, now, Clock::now());
            return ScriptPageResult{};
        }
        const long long stalledMs = channel->stalledMs.load();
        if (mayResend && stalledMs - p.stalledAtMove >= resendMs) {
            p.Move(p.deadline, stalledMs);  // what it was held is spent from the credit
            wait.unlock();
            Forget(channel, id);
            Replace(channel);
            return std::nullopt;
        }
        // Its deadline, put off by the held time its credit takes; never past
        // its hard end.
        if (Clock::now() >= std::min(p.deadline + std::chrono::milliseconds(p.HeldMs(stalledMs)), p.end)) {
            wait.unlock();
            Forget(channel, id);
            ReplaceLate(channel);
            return Failure(ScriptPageFailure::Late);
        }
        p.done.wait_for(wait, std::chrono::milliseconds(kWaitSliceMs));
    }
    ScriptPageResult result = std::move(p.result);
    wait.unlock();
    RetireWhenIdle(channel);
    return result;
}

namespace {

std::mutex g_sharedLock;
std::string g_program;
std::shared_ptr<CAnalystProcess> g_shared;

} // namespace

void SetAnalystProgram(std::string program)
{
    std::lock_guard guard(g_sharedLock);
    g_program = std::move(program);
    g_shared.reset();
}

std::shared_ptr<CAnalystProcess> SharedAnalystProcess()
{
    std::lock_guard guard(g_sharedLock);
    if (!g_shared && !g_program.empty())
        g_shared = std::make_shared<CAnalystProcess>(g_program);
    return g_shared;
}
