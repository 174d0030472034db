/*
 * Runs script pages for other threads on the GUI thread, one at a time per host, in pages lent by
 * the shared pool. A caller wraps its page in a shared Job, and the GUI thread queues it. The job
 * waits for the pool to give a turn, loads into a page, and gets its answer from Done. Meanwhile
 * the caller waits on the Job's condition variable in kWaitSliceMs slices. The two threads meet
 * only in the Job: abandoned, done, result and told carry the state between them. m_tick runs
 * while a job runs or waits; it ends jobs whose caller gave up or that waited too long for a
 * renderer.
 */
#include "engine/qt/AnalystWinHost.h"

#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/qt/BrowserEngine.h"
#include "engine/qt/GuiStall.h"
#include "engine/qt/XBrowser.h"

// Both threads hold a shared_ptr to the Job, so it lives until the later of the caller's return
// and the GUI thread's last use.
struct CAnalystWinHost::Job {
    std::string scriptPage;
    std::string pageUrl;
    // Set by the caller when it gives up; the GUI thread reads it without the lock to drop or end
    // the job.
    std::atomic<bool> abandoned{false};
    std::mutex lock;
    std::condition_variable doneSignal;
    bool done = false;  // under lock
    ScriptPageResult result;
    std::vector<ScriptPageProgress> told;  // under lock, until the waiting thread tells them
    // GUI thread: since when the page waits for a renderer to begin it (none
    // while one runs its work).
    std::optional<kv::StallMark> waitingSince = kv::StallMark::Now();

    void Tell(ScriptPageProgress progress)
    {
        // Waiting restarts the start-wait clock, and Begun clears it, so Tick counts only the time
        // spent without a renderer at work.
        waitingSince =
            progress == ScriptPageProgress::Waiting ? std::optional(kv::StallMark::Now()) : std::nullopt;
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
            // Done, Tick and the destructor may all complete one job; the first answer stays and
            // later ones are dropped.
            if (done)
                return;
            result = std::move(answer);
            done = true;
        }
        doneSignal.notify_all();
    }
};

CAnalystWinHost::CAnalystWinHost(CHiddenPagePool& pool, QWidget* parent) : QWidget(parent), m_pool(pool)
{
    setAttribute(Qt::WA_DontShowOnScreen);
    setFocusPolicy(Qt::NoFocus);
    hide();
    m_tick.setInterval(kWaitSliceMs);
    connect(&m_tick, &QTimer::timeout, this, &CAnalystWinHost::Tick);
}

CAnalystWinHost::~CAnalystWinHost()
{
    // Jobs still running or queued get an empty result, so their callers stop waiting at once
    // instead of at their deadline.
    if (m_current) {
        m_current->Complete({});
        m_current.reset();
    }
    for (auto& job : m_queue)
        job->Complete({});
    m_queue.clear();
    // m_page is nulled as it is handed over, so nothing here touches the page afterwards.
    m_pool.Leave(this, std::exchange(m_page, nullptr));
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
    // A caller already stopped gets an empty result, and nothing is queued.
    if (stop.load() != 0)
        return {};

    // On the GUI thread, blocking on the condition variable would stop the very thread that has to
    // run the job. Instead a local event loop runs, polled every slice, until the job is done or
    // stopped; the wait below then either finds done set or returns at once on stop.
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
        // The QPointer drops the call if the host is gone before it runs; the caller then waits
        // until its stop flag or its deadline.
        QMetaObject::invokeMethod(this, [self, job] {
            if (self)
                self->Enqueue(job);
        }, Qt::QueuedConnection);
    }

    // The GUI thread held up by the engine stops this wait as it stops the
    // page's budgets.
    const kv::StallMark since = kv::StallMark::Now();
    std::unique_lock<std::mutex> guard(job->lock);
    std::vector<ScriptPageProgress> progress;
    while (!job->done) {
        // The callback runs outside the lock, so a slow callback never holds up Tell or Complete
        // on the GUI thread.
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
        if (stop.load() != 0 || since.Elapsed() >= std::chrono::milliseconds(MaxWaitMs(scriptPage.size()))) {
            job->abandoned.store(true);
            ScriptPageResult late;
            // A stopped caller gets an empty result with no failure; only one that ran out of time
            // is reported Late.
            if (stop.load() == 0)
                late.failure = ScriptPageFailure::Late;
            return late;
        }
        // The sliced wait rechecks the stop flag and the deadline at least every kWaitSliceMs,
        // even with no notify.
        job->doneSignal.wait_for(guard, std::chrono::milliseconds(kWaitSliceMs));
    }
    return std::move(job->result);
}

void CAnalystWinHost::Enqueue(const std::shared_ptr<Job>& job)
{
    // The start-wait clock begins here, when the GUI thread gets the job, not when the caller made
    // it.
    job->waitingSince = kv::StallMark::Now();
    m_queue.push_back(job);
    m_tick.start();
    StartNext();
}

void CAnalystWinHost::Tick()
{
    // A page that waited for a renderer past its bound fails alone, as one
    // whose worker stopped waiting ends at once.
    const auto waitedOut = [](const Job& job) {
        return job.waitingSince && job.waitingSince->Elapsed() > std::chrono::milliseconds(kScriptPageStartWaitMs);
    };
    // Abandon comes before Done(false), so the job counts as failed and its page is thrown away
    // rather than kept.
    if (m_current && (m_current->abandoned.load() || waitedOut(*m_current))) {
        m_page->Abandon();
        Done(false);
    }
    // Abandoned queued jobs are dropped without an answer, since no one waits for them. Jobs past
    // the start-wait bound are completed as Failed.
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
    // Loops so that every abandoned job at the head is skipped in one call.
    while (!m_current && !m_queue.empty()) {
        std::shared_ptr<Job> job = m_queue.front();
        if (job->abandoned.load()) {
            m_queue.pop_front();
            continue;
        }
        // Without a turn the host waits in the pool; a later turn arrives through TakeTurn, which
        // calls back into StartNext.
        if (!m_pool.MayStart()) {
            m_pool.Wait(this);
            return;
        }
        m_queue.pop_front();
        Start(job);
    }
}

void CAnalystWinHost::Start(const std::shared_ptr<Job>& job)
{
    m_current = job;
    // The factory makes a fresh hidden page, owned by this host, when the pool has none to give.
    m_page = m_pool.Begin(this, [this] { return new CXBrowser(kv::HiddenBrowserProfile(), false, this); });
    m_page->SetOwner(this);
    connect(m_page, &CXBrowser::Loaded, this, &CAnalystWinHost::Done);
    // The lambdas hold the job itself, not m_current, so a signal always reaches the job its page
    // was started for.
    connect(m_page, &CXBrowser::Begun, this, [job] { job->Tell(ScriptPageProgress::Begun); });
    connect(m_page, &CXBrowser::Waiting, this, [job] { job->Tell(ScriptPageProgress::Waiting); });
    m_page->SetWriteBudgetMs(m_writeBudgetMs);
    m_page->LoadHtml(job->scriptPage, job->pageUrl);
    // The page text is released once handed over, though the caller may hold the Job until its
    // answer comes.
    job->scriptPage.clear();
    job->scriptPage.shrink_to_fit();
    m_tick.start();  // a worker that stopped waiting frees the page at once
}

void CAnalystWinHost::Done(bool ok)
{
    // Moving m_current out first makes a later Done for the same page do nothing, for example a
    // Loaded after Tick already ended it.
    std::shared_ptr<Job> job = std::move(m_current);
    if (!job)
        return;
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
    // Removes every connection from the page to this host, including the progress lambdas whose
    // context is this, before the page goes back to the pool.
    m_page->disconnect(this);
    if (recycle)
        ++m_pagesRecycled;
    // The pool keeps the page only when it is not recycled.
    m_pool.End(this, std::exchange(m_page, nullptr), !recycle);
    job->Complete(std::move(result));
    // The caller is answered before the next job starts, and StartNext may reuse the page just
    // returned.
    StartNext();
    m_pool.WakeWaiting();
}
