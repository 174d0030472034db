#include "engine/AnalystProcess.h"

#include <chrono>
#include <cstring>

#include "engine/AnalystWire.h"
#include "platform/file/CoreFile.h"

CAnalystProcess::CAnalystProcess(std::string program) : m_program(std::move(program)) {}

CAnalystProcess::~CAnalystProcess()
{
    std::lock_guard guard(m_lock);
    Retire(m_channel);
}

void CAnalystProcess::Retire(std::shared_ptr<Channel>& channel)
{
    if (!channel)
        return;
    // Its input closed, the analyst ends; the reader then sees the end of
    // the stream and fails whatever still waits.
    channel->child.Stop();
    if (channel->reader.joinable())
        channel->reader.join();
    channel.reset();
}

bool CAnalystProcess::Channel::Send(const std::string& frame)
{
    std::lock_guard guard(writeLock);
    return child.Write(frame.data(), frame.size());
}

void CAnalystProcess::Channel::Fail()
{
    std::map<uint32_t, std::shared_ptr<Pending>> waiting;
    {
        std::lock_guard guard(lock);
        dead = true;
        waiting.swap(pending);
    }
    for (auto& [id, p] : waiting) {
        std::lock_guard guard(p->lock);
        p->finished = true;
        p->done.notify_all();
    }
}

std::shared_ptr<CAnalystProcess::Channel> CAnalystProcess::Live()
{
    std::lock_guard guard(m_lock);
    if (m_channel) {
        std::lock_guard channelGuard(m_channel->lock);
        if (!m_channel->dead)
            return m_channel;
    }
    Retire(m_channel);
    auto channel = std::make_shared<Channel>();
    if (!channel->child.Start(m_program, {}, {"QT_QPA_PLATFORM=offscreen"}))
        return nullptr;
    m_starts.fetch_add(1);
    channel->reader = std::thread([channel] { ReadResults(channel); });
    m_channel = channel;
    return channel;
}

void CAnalystProcess::ReadResults(const std::shared_ptr<Channel>& channel)
{
    for (;;) {
        analyst::FrameHeader header;
        if (!channel->child.Read(&header, sizeof header) || header.kind != analyst::FRAME_RESULT ||
            header.size > analyst::kMaxPayload)
            break;
        std::string payload(header.size, '\0');
        if (!channel->child.Read(payload.data(), payload.size()))
            break;
        std::optional<ScriptPageResult> result = analyst::ParseResultPayload(payload);
        if (!result)
            break;
        std::shared_ptr<Pending> p;
        {
            std::lock_guard guard(channel->lock);
            auto it = channel->pending.find(header.id);
            if (it == channel->pending.end())
                continue;  // cancelled meanwhile
            p = std::move(it->second);
            channel->pending.erase(it);
        }
        std::lock_guard guard(p->lock);
        p->result = std::move(*result);
        p->finished = true;
        p->done.notify_all();
    }
    channel->Fail();
}

bool CAnalystProcess::Start()
{
    return Live() != nullptr;
}

pid_t CAnalystProcess::Pid() const
{
    std::lock_guard guard(m_lock);
    return m_channel ? m_channel->child.Pid() : 0;
}

ScriptPageResult CAnalystProcess::Run(std::string_view scriptPage, std::string_view pageUrl,
                                      const std::atomic<int>& stop)
{
    if (stop.load() != 0)
        return {};
    const std::shared_ptr<Channel> channel = Live();
    if (!channel)
        return {};
    const uint32_t id = m_nextId.fetch_add(1) + 1;
    auto p = std::make_shared<Pending>();
    {
        std::lock_guard guard(channel->lock);
        if (channel->dead)
            return {};
        channel->pending.emplace(id, p);
    }
    if (!channel->Send(analyst::Frame(analyst::FRAME_RUN, id, analyst::RunPayload(scriptPage, pageUrl)))) {
        channel->Fail();
        return {};
    }
    std::unique_lock wait(p->lock);
    while (!p->finished) {
        if (stop.load() != 0) {
            wait.unlock();
            {
                std::lock_guard guard(channel->lock);
                channel->pending.erase(id);
            }
            channel->Send(analyst::Frame(analyst::FRAME_CANCEL, id));
            return {};
        }
        p->done.wait_for(wait, std::chrono::milliseconds(kWaitSliceMs));
    }
    return std::move(p->result);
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
    if (!g_shared && !g_program.empty() && kv::FileExists(g_program))
        g_shared = std::make_shared<CAnalystProcess>(g_program);
    return g_shared;
}
