#include "engine/qt/AnalystWinHost.h"

#include <QEventLoop>
#include <algorithm>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "engine/qt/BrowserEngine.h"
#include "engine/qt/XBrowser.h"

struct CAnalystWinHost::Job {
    std::string scriptPage;
    std::string pageUrl;
    std::atomic<bool> abandoned{false};
    std::mutex lock;
    std::condition_variable doneSignal;
    bool done = false;  // under lock
    ScriptPageResult result;

    void Complete(ScriptPageResult answer)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (done)
                return;
            result = std::move(answer);
            done = true;
        }
        doneSignal.notify_all();
    }
};

namespace {

// GUI thread only: pages running now, and hosts waiting for a turn.
int g_runningPages = 0;
std::deque<QPointer<CAnalystWinHost>> g_waitingHosts;

} // namespace

CAnalystWinHost::CAnalystWinHost(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DontShowOnScreen);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

CAnalystWinHost::~CAnalystWinHost()
{
    if (m_current) {
        m_current->Complete({});
        m_current.reset();
        --g_runningPages;
    }
    for (auto& job : m_queue)
        job->Complete({});
    m_queue.clear();
    delete m_page;
    StartWaiting();
}

ScriptPageResult CAnalystWinHost::Run(std::string_view scriptPage, std::string_view pageUrl,
                                      const std::atomic<int>& stop)
{
    auto job = std::make_shared<Job>();
    job->scriptPage.assign(scriptPage);
    job->pageUrl.assign(pageUrl);
    if (stop.load() != 0)
        return {};

    if (QThread::currentThread() == thread()) {
        QEventLoop loop;
        QTimer slice;
        QObject::connect(&slice, &QTimer::timeout, &loop, [&] {
            std::lock_guard<std::mutex> guard(job->lock);
            if (job->done || stop.load() != 0)
                loop.quit();
        });
        slice.start(kWaitSliceMs);
        Enqueue(job);
        loop.exec();
    } else {
        QPointer<CAnalystWinHost> self(this);
        QMetaObject::invokeMethod(this, [self, job] {
            if (self)
                self->Enqueue(job);
        }, Qt::QueuedConnection);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMaxWaitMs);
    std::unique_lock<std::mutex> guard(job->lock);
    while (!job->done) {
        if (stop.load() != 0 || std::chrono::steady_clock::now() >= deadline) {
            job->abandoned.store(true);
            ScriptPageResult late;
            if (stop.load() == 0)
                late.failure = ScriptPageFailure::Late;
            return late;
        }
        job->doneSignal.wait_for(guard, std::chrono::milliseconds(kWaitSliceMs));
    }
    return std::move(job->result);
}

void CAnalystWinHost::Enqueue(const std::shared_ptr<Job>& job)
{
    m_queue.push_back(job);
    StartNext();
}

void CAnalystWinHost::StartNext()
{
    while (!m_current && !m_queue.empty()) {
        std::shared_ptr<Job> job = m_queue.front();
        if (job->abandoned.load()) {
            m_queue.pop_front();
            continue;
        }
        if (g_runningPages >= kMaxConcurrentPages) {
            if (std::find(g_waitingHosts.begin(), g_waitingHosts.end(), this) == g_waitingHosts.end())
                g_waitingHosts.push_back(this);
            return;
        }
        m_queue.pop_front();
        Start(job);
    }
}

void CAnalystWinHost::StartWaiting()
{
    while (g_runningPages < kMaxConcurrentPages && !g_waitingHosts.empty()) {
        QPointer<CAnalystWinHost> host = g_waitingHosts.front();
        g_waitingHosts.pop_front();
        if (host)
            host->StartNext();
    }
}

void CAnalystWinHost::Start(const std::shared_ptr<Job>& job)
{
    ++g_runningPages;
    m_current = job;
    if (m_page == nullptr) {
        m_page = new CXBrowser(kv::HiddenBrowserProfile(), false, this, this);
        connect(m_page, &CXBrowser::Loaded, this, &CAnalystWinHost::Done);
    }
    m_page->LoadHtml(job->scriptPage, job->pageUrl);
    job->scriptPage.clear();
    job->scriptPage.shrink_to_fit();

    // A worker that stopped waiting frees the page at once.
    auto* watch = new QTimer(m_page);
    watch->setInterval(kWaitSliceMs);
    connect(watch, &QTimer::timeout, this, [this, watch, weak = std::weak_ptr<Job>(job)] {
        std::shared_ptr<Job> current = weak.lock();
        if (!current || current != m_current) {
            watch->deleteLater();
        } else if (current->abandoned.load()) {
            watch->deleteLater();
            m_page->Abandon();
            Done(false);
        }
    });
    watch->start();
}

void CAnalystWinHost::Done(bool ok)
{
    std::shared_ptr<Job> job = std::move(m_current);
    if (!job)
        return;
    --g_runningPages;
    ++m_pagesRun;
    ScriptPageResult result;
    result.loaded = ok;
    bool recycle = !ok;
    if (ok) {
        result.links = m_page->CapturedLinks();
        result.capped = m_page->Capped();
        // A page that built a huge document leaves its renderer the larger
        // for it: the next page gets a fresh one.
        recycle = result.capped || m_page->RendererMemoryKB() > kRecycleRendererKB;
    } else {
        ++m_pagesFailed;
        result.failure = ScriptPageFailure::Failed;
    }
    if (recycle) {
        ++m_pagesRecycled;
        // A page that failed may still be running a script: its renderer
        // goes with it (ended, when the page's own script may hold it, for it
        // is shared with other pages), and the next page gets a fresh one.
        if (!ok && m_page->RendererMayBeBusy())
            m_page->EndRenderer();
        m_page->disconnect(this);
        m_page->deleteLater();
        m_page = nullptr;
    }
    job->Complete(std::move(result));
    StartNext();
    StartWaiting();
}
