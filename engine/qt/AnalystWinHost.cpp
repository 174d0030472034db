#include "engine/qt/AnalystWinHost.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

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
    std::vector<ScriptPageProgress> told;  // under lock, until the waiting thread tells them
    // GUI thread: since when the page waits for a renderer to begin it (none
    // while one runs its work).
    std::optional<std::chrono::steady_clock::time_point> waitingSince = std::chrono::steady_clock::now();

    void Tell(ScriptPageProgress progress)
    {
        waitingSince = progress == ScriptPageProgress::Waiting
                           ? std::optional(std::chrono::steady_clock::now())
                           : std::nullopt;
        {
            std::lock_guard<std::mutex> guard(lock);
            told.push_back(progress);
        }
        doneSignal.notify_all();
    }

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

using Clock = std::chrono::steady_clock;

// GUI thread only: the hidden pages alive (running or kept), the hosts whose
// pages run now and since when, hosts waiting for a turn, the hosts alive,
// and the pages kept for the next script page with the time each was given
// back (the last host deletes them).
int g_pages = 0;
std::vector<std::pair<CAnalystWinHost*, Clock::time_point>> g_running;
std::deque<QPointer<CAnalystWinHost>> g_waitingHosts;
int g_hosts = 0;
std::vector<std::pair<CXBrowser*, Clock::time_point>> g_keptPages;

// Throws a page away; one cut off while a script of its own may still run
// has its renderer ended first, or that script would hold the renderer, and
// whatever page is placed in it next, for good.
void DropPage(CXBrowser* page, bool later)
{
    --g_pages;
    page->Abandon();
    if (page->RendererMayBeBusy())
        page->EndRenderer();
    if (later)
        page->deleteLater();
    else
        delete page;
}

// The time until a page may be started (zero: now): at once on a kept page
// or while fewer than kFewPages pages are alive; a further page, with a
// renderer of its own, once every page alive has run its script page for
// kSlowPageMs; never past kMaxConcurrentPages pages.
Clock::duration TimeToStart()
{
    if (!g_keptPages.empty() || g_pages < CAnalystWinHost::kFewPages)
        return Clock::duration::zero();
    if (g_pages >= CAnalystWinHost::kMaxConcurrentPages || g_running.empty())
        return Clock::duration::max();
    Clock::time_point youngest = g_running.front().second;
    for (const auto& running : g_running)
        youngest = std::max(youngest, running.second);
    return std::max(Clock::duration::zero(),
                    youngest + std::chrono::milliseconds(CAnalystWinHost::kSlowPageMs) - Clock::now());
}

} // namespace

CAnalystWinHost::CAnalystWinHost(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DontShowOnScreen);
    setFocusPolicy(Qt::NoFocus);
    hide();
    ++g_hosts;
    m_tick.setInterval(kWaitSliceMs);
    connect(&m_tick, &QTimer::timeout, this, &CAnalystWinHost::Tick);
}

CAnalystWinHost::~CAnalystWinHost()
{
    if (m_current) {
        m_current->Complete({});
        m_current.reset();
        std::erase_if(g_running, [this](const auto& running) { return running.first == this; });
    }
    for (auto& job : m_queue)
        job->Complete({});
    m_queue.clear();
    if (m_page != nullptr)
        DropPage(m_page, false);
    if (--g_hosts == 0) {
        for (const auto& kept : g_keptPages)
            delete kept.first;
        g_pages -= static_cast<int>(g_keptPages.size());
        g_keptPages.clear();
    }
    StartWaiting();
}

ScriptPageResult CAnalystWinHost::Run(std::string_view scriptPage, std::string_view pageUrl,
                                      const std::atomic<int>& stop)
{
    return RunTold(scriptPage, pageUrl, stop, {});
}

ScriptPageResult CAnalystWinHost::RunTold(std::string_view scriptPage, std::string_view pageUrl,
                                          const std::atomic<int>& stop, const Told& told)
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
    std::vector<ScriptPageProgress> progress;
    while (!job->done) {
        if (!job->told.empty()) {
            progress.swap(job->told);
            guard.unlock();
            for (ScriptPageProgress p : progress)
                if (told)
                    told(p);
            progress.clear();
            guard.lock();
            continue;
        }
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
    job->waitingSince = Clock::now();
    m_queue.push_back(job);
    m_tick.start();
    StartNext();
}

void CAnalystWinHost::Tick()
{
    // A page that waited for a renderer past its bound fails alone, as one
    // whose worker stopped waiting ends at once.
    const auto waitedOut = [now = Clock::now()](const Job& job) {
        return job.waitingSince && now - *job.waitingSince > std::chrono::milliseconds(kScriptPageStartWaitMs);
    };
    if (m_current && (m_current->abandoned.load() || waitedOut(*m_current))) {
        m_page->Abandon();
        Done(false);
    }
    std::erase_if(m_queue, [&](const std::shared_ptr<Job>& job) {
        if (job->abandoned.load())
            return true;
        if (!waitedOut(*job))
            return false;
        ScriptPageResult failed;
        failed.failure = ScriptPageFailure::Failed;
        job->Complete(std::move(failed));
        return true;
    });
    if (!m_current && m_queue.empty())
        m_tick.stop();
}

void CAnalystWinHost::StartNext()
{
    while (!m_current && !m_queue.empty()) {
        std::shared_ptr<Job> job = m_queue.front();
        if (job->abandoned.load()) {
            m_queue.pop_front();
            continue;
        }
        if (TimeToStart() != Clock::duration::zero()) {
            if (std::find(g_waitingHosts.begin(), g_waitingHosts.end(), this) == g_waitingHosts.end())
                g_waitingHosts.push_back(this);
            WakeWaitingLater();
            return;
        }
        m_queue.pop_front();
        Start(job);
    }
}

void CAnalystWinHost::StartWaiting()
{
    while (!g_waitingHosts.empty() && TimeToStart() == Clock::duration::zero()) {
        QPointer<CAnalystWinHost> host = g_waitingHosts.front();
        g_waitingHosts.pop_front();
        if (host)
            host->StartNext();
    }
    if (!g_waitingHosts.empty())
        WakeWaitingLater();
}

void CAnalystWinHost::WakeWaitingLater()
{
    // Pages that turn slow let a further page start; a page that ends wakes
    // the waiting hosts itself.
    const Clock::duration wait = TimeToStart();
    if (wait == Clock::duration::max())
        return;
    const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count() + 1);
    // One timer serves every waiting host: a wake already due as soon stays,
    // so the wakes do not pile up with the pages that end while hosts wait.
    static QPointer<QTimer> wake;
    if (!wake) {
        wake = new QTimer(qApp);
        wake->setSingleShot(true);
        QObject::connect(wake, &QTimer::timeout, qApp, [] { StartWaiting(); });
    }
    if (!wake->isActive() || wake->remainingTime() > ms)
        wake->start(ms);
}

void CAnalystWinHost::Start(const std::shared_ptr<Job>& job)
{
    g_running.emplace_back(this, Clock::now());
    m_current = job;
    if (!g_keptPages.empty()) {
        m_page = g_keptPages.back().first;
        g_keptPages.pop_back();
        m_page->SetOwner(this);
    } else {
        ++g_pages;
        m_page = new CXBrowser(kv::HiddenBrowserProfile(), false, this);
    }
    connect(m_page, &CXBrowser::Loaded, this, &CAnalystWinHost::Done);
    connect(m_page, &CXBrowser::Begun, this, [job] { job->Tell(ScriptPageProgress::Begun); });
    connect(m_page, &CXBrowser::Waiting, this, [job] { job->Tell(ScriptPageProgress::Waiting); });
    m_page->SetWriteBudgetMs(m_writeBudgetMs);
    m_page->LoadHtml(job->scriptPage, job->pageUrl);
    job->scriptPage.clear();
    job->scriptPage.shrink_to_fit();
    m_tick.start();  // a worker that stopped waiting frees the page at once
}

void CAnalystWinHost::KeepPage(CXBrowser* page)
{
    const Clock::time_point now = Clock::now();
    g_keptPages.emplace_back(page, now);
    // A page beyond the few that stays idle is let go, and its renderer
    // with it, once the work that needed it has passed.
    QTimer::singleShot(kIdlePageMs, qApp, [page, now] {
        const auto kept = std::find(g_keptPages.begin(), g_keptPages.end(), std::make_pair(page, now));
        if (kept != g_keptPages.end() && g_pages > kFewPages) {
            g_keptPages.erase(kept);
            DropPage(page, true);
        }
    });
}

void CAnalystWinHost::Done(bool ok)
{
    std::shared_ptr<Job> job = std::move(m_current);
    if (!job)
        return;
    std::erase_if(g_running, [this](const auto& running) { return running.first == this; });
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
        result.failure = m_page->TooLarge() ? ScriptPageFailure::TooLarge : ScriptPageFailure::Failed;
    }
    m_page->disconnect(this);
    if (recycle) {
        ++m_pagesRecycled;
        DropPage(m_page, true);
    } else {
        KeepPage(m_page);
    }
    m_page = nullptr;
    job->Complete(std::move(result));
    StartNext();
    StartWaiting();
}
