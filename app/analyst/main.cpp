// The analyst: Kestrovane's hidden browser in a process of its own. The
// program starts it and sends it script pages over its standard input; it runs
// each in a hidden page (the same analysis windows a run uses in the program)
// and writes the links found to its standard output (engine/AnalystWire.h).
// Up to kSlots pages run at once, one per analysis window; a cancel frame
// stops the page of its id. While a page runs, it tells when a renderer
// begins the page and when the page waits for one again, and how long its GUI
// thread was held while the engine held it. It ends at the end
// of its input, which comes when the program closes it or ends, however it
// ends. Before anything else both sides say hello with their wire version
// (engine/AnalystWire.h).
#include <QApplication>
#include <QMetaObject>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/AnalystWire.h"
#include "engine/CtrlThread.h"
#include "engine/ScriptParser.h"
#include "engine/qt/AnalystWinHost.h"
#include "engine/qt/BrowserEngine.h"
#include "engine/qt/GuiStall.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/process/ChildProcess.h"

namespace {

// As many as a run has workers.
constexpr int kSlots = CCtrlThread::kMaxWorkers;
// The GUI thread's held time is told when it grew by this much.
constexpr int kTellStallMs = 250;

struct Job {
    uint32_t id = 0;
    std::string page;
    std::string url;
    std::atomic<int> stop{0};
};

// Hands each page to the idle analysis window of the lowest number, so that
// pages one after another reuse the same few hidden pages (a window's first
// page costs the most), and queues pages while every window is busy.
class Jobs {
public:
    explicit Jobs(int windows) : m_assigned(size_t(windows)), m_busy(size_t(windows), false) {}

    void Push(std::shared_ptr<Job> job)
    {
        std::lock_guard guard(m_lock);
        m_byId[job->id] = job;
        for (size_t i = 0; i < m_busy.size(); ++i) {
            if (!m_busy[i]) {
                m_busy[i] = true;
                m_assigned[i] = std::move(job);
                m_ready.notify_all();
                return;
            }
        }
        m_queue.push_back(std::move(job));
    }
    // The next page of window `slot`; null once closed.
    std::shared_ptr<Job> Pop(size_t slot)
    {
        std::unique_lock guard(m_lock);
        m_ready.wait(guard, [&] { return m_closed || m_assigned[slot]; });
        return std::move(m_assigned[slot]);
    }
    // Window `slot` is done with page `id`: it takes the oldest page waiting.
    void Finished(size_t slot, uint32_t id)
    {
        std::lock_guard guard(m_lock);
        m_byId.erase(id);
        if (!m_closed && !m_queue.empty()) {
            m_assigned[slot] = std::move(m_queue.front());
            m_queue.pop_front();
        } else {
            m_busy[slot] = false;
        }
    }
    void Cancel(uint32_t id)
    {
        std::lock_guard guard(m_lock);
        if (auto it = m_byId.find(id); it != m_byId.end())
            it->second->stop = 1;
    }
    // No more jobs: the waiting ones are dropped, the running ones stopped.
    void Close()
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
        m_queue.clear();
        for (auto& job : m_assigned)
            job.reset();
        for (auto& [id, job] : m_byId)
            job->stop = 1;
        m_ready.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::vector<std::shared_ptr<Job>> m_assigned;  // by window, not yet taken
    std::vector<bool> m_busy;
    std::deque<std::shared_ptr<Job>> m_queue;
    std::map<uint32_t, std::shared_ptr<Job>> m_byId;
    bool m_closed = false;
};

} // namespace

int main(int argc, char** argv)
{
    // The program's socket moves to a descriptor of our own that no
    // subprocess inherits; what the browser and its processes print goes to
    // the standard error, never into the frames.
    const int channel = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (channel < 0)
        return 2;
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    if (const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC); none >= 0) {
        ::dup2(none, STDIN_FILENO);
        ::close(none);
    }
    kv::PrepareBrowserEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kestrovane");
    QApplication::setOrganizationName("Tarnwik");
    QApplication::setQuitOnLastWindowClosed(false);
    kv::QtMessagePump::Install();  // the hidden pages' windows take window messages
    kv::StartBrowserEngine();      // up before the first page comes

    CHiddenPagePool pages;  // shared by the hosts, which go before it
    std::vector<std::unique_ptr<CAnalystWinHost>> hosts;
    for (int i = 0; i < kSlots; ++i)
        hosts.push_back(std::make_unique<CAnalystWinHost>(pages));

    Jobs jobs(kSlots);
    std::mutex writeLock;
    std::vector<std::thread> runners;
    for (int i = 0; i < kSlots; ++i) {
        runners.emplace_back([&, slot = size_t(i), host = hosts[size_t(i)].get()] {
            while (std::shared_ptr<Job> job = jobs.Pop(slot)) {
                // The program counts the page's budget from when a renderer
                // begins it, and its wait for one apart.
                const auto told = [&, id = job->id](ScriptPageProgress progress) {
                    const std::string frame = analyst::Frame(
                        progress == ScriptPageProgress::Begun ? analyst::FRAME_BEGUN : analyst::FRAME_WAITING, id);
                    std::lock_guard guard(writeLock);
                    kv::SendAll(channel, frame.data(), frame.size());
                };
                ScriptPageResult result = host->RunTold(job->page, job->url, job->stop, told);
                jobs.Finished(slot, job->id);
                // The answer holds what the program records, and no more
                // than it reads: links it would drop go here, and the rest
                // is cut to the payload's bound (the page then capped).
                DropUnrecordedLinks(result.links, job->url);
                const std::string payload = analyst::ResultPayload(result);
                result = {};
                const std::string head = analyst::FrameHead(analyst::FRAME_RESULT, job->id, payload.size());
                std::lock_guard guard(writeLock);
                kv::SendAll(channel, head.data(), head.size());
                kv::SendAll(channel, payload.data(), payload.size());
            }
        });
    }

    // Ready: the hello of this build's wire. The program's hello comes first
    // on the input; one of another build ends this analyst.
    {
        const std::string hello =
            analyst::Frame(analyst::FRAME_HELLO, 0, analyst::HelloPayload(analyst::kAnalystSide));
        std::lock_guard guard(writeLock);
        kv::SendAll(channel, hello.data(), hello.size());
    }
    // How long the GUI thread was held, told while it grows (the engine
    // holds it at times): the program's deadlines stand still with the
    // pages' budgets.
    std::mutex tellLock;
    std::condition_variable tellEnd;
    bool ended = false;
    std::thread teller([&] {
        uint64_t told = 0;
        std::unique_lock wait(tellLock);
        while (!tellEnd.wait_for(wait, std::chrono::milliseconds(kTellStallMs), [&] { return ended; })) {
            const auto total = uint64_t(kv::CGuiStall::Instance().Total().count());
            if (total < told + kTellStallMs)
                continue;
            told = total;
            const std::string frame = analyst::Frame(analyst::FRAME_STALLED, 0, analyst::StalledPayload(total));
            std::lock_guard guard(writeLock);
            kv::SendAll(channel, frame.data(), frame.size());
        }
    });
    std::thread reader([&] {
        analyst::FrameHeader hello;
        std::string side;
        uint32_t version = 0;
        bool greeted = false;
        if (kv::RecvAll(channel, &hello, sizeof hello) && hello.kind == analyst::FRAME_HELLO && hello.size <= 256) {
            std::string payload(hello.size, '\0');
            greeted = kv::RecvAll(channel, payload.data(), payload.size()) &&
                      analyst::ParseHelloPayload(payload, side, version) && side == analyst::kProgramSide &&
                      version == analyst::kWireVersion;
        }
        for (; greeted;) {
            analyst::FrameHeader header;
            if (!kv::RecvAll(channel, &header, sizeof header) || header.size > analyst::kMaxPayload)
                break;
            std::string payload(header.size, '\0');
            if (!kv::RecvAll(channel, payload.data(), payload.size()))
                break;
            if (header.kind == analyst::FRAME_CANCEL) {
                jobs.Cancel(header.id);
                continue;
            }
            auto job = std::make_shared<Job>();
            job->id = header.id;
            if (header.kind != analyst::FRAME_RUN || !analyst::ParseRunPayload(payload, job->page, job->url))
                break;
            jobs.Push(std::move(job));
        }
        jobs.Close();
        QMetaObject::invokeMethod(&app, [] { QApplication::quit(); }, Qt::QueuedConnection);
    });

    const int code = app.exec();
    reader.join();
    {
        std::lock_guard guard(tellLock);
        ended = true;
    }
    tellEnd.notify_all();
    teller.join();
    for (std::thread& runner : runners)
        runner.join();
    hosts.clear();
    return code;
}
