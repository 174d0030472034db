#pragma once
// The Qt side of a worker's analysis window: a hidden widget, made on the GUI
// thread when the run starts, that holds the worker's hidden browser page and
// runs script pages in it for the worker (IScriptPageRunner).
//
// A worker hands a page over and waits for the answer in short slices,
// watching its stop flag; the GUI thread never waits on a worker. The hidden
// pages are shared by the hosts of one pool (HiddenPagePool.h), which the
// host's owner makes before it and lets go after it: a script page takes a
// page kept from an earlier script page, or a new one, when the pool gives
// it a turn, and gives it back when done. One that failed (its time budget
// ran out, its renderer crashed), that hit the page's link limit or whose
// renderer grew past kRecycleRendererKB is thrown away instead (a failed page
// that may still run a script of its own has its renderer ended with it;
// pages that only shared that renderer load again in a fresh one,
// XBrowser.h). Each page has a renderer of its own (BrowserEngine.h), so no
// page's time budget runs while another page's script holds its renderer.
//
// A script page's time is its own work, counted from when its renderer
// begins it; what it waits before (for a page, its blank document and its
// renderer, again after a reload) is bounded apart by
// kScriptPageStartWaitMs, past which it fails alone. Neither counts the time
// the engine held the GUI thread up, up to the page's credit (GuiStall.h).
// RunTold tells the caller, on the caller's thread, when a renderer begins
// the page and when it waits again. A renderer that grows past its memory
// bound while its page runs is ended at once (RendererWatch.h): a page that
// grows one past it alone fails TooLarge.
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>

#include "engine/ScriptPageRunner.h"
#include "engine/qt/BrowserEngine.h"
#include "engine/qt/HiddenPagePool.h"
#include "engine/qt/RendererWatch.h"

class CXBrowser;

class CAnalystWinHost final : public QWidget, public IScriptPageRunner, private CHiddenPagePool::Host {
    Q_OBJECT
public:
    // A worker gives up on a page of `bytes` bytes whose answer has not come
    // after this long: its wait for a renderer, and every step's bound by the
    // clock, with 20 s to spare (the page's own budgets end it sooner while
    // the GUI thread runs).
    static constexpr long long MaxWaitMs(size_t bytes)
    {
        return kScriptPageStartWaitMs + ScriptPageBudgetMs(bytes) + 20000;
    }
    static constexpr int kWaitSliceMs = 25;
    // A renderer is some 90 MB with a few small pages; past this, the page
    // that grew it is not kept (the bound it is held to while a page runs).
    static constexpr long kRecycleRendererKB = kv::CRendererWatch::kBoundKB;

    // pool: the hidden pages this host shares, alive as long as the host.
    explicit CAnalystWinHost(CHiddenPagePool& pool, QWidget* parent = nullptr);
    ~CAnalystWinHost() override;

    // Any thread. On the GUI thread itself, the answer is awaited in a local
    // event loop.
    ScriptPageResult Run(std::string_view scriptPage, std::string_view pageUrl,
                         const std::atomic<int>& stop) override;
    using Told = std::function<void(ScriptPageProgress)>;
    ScriptPageResult RunTold(std::string_view scriptPage, std::string_view pageUrl, const std::atomic<int>& stop,
                             const Told& told);

    // Tests: the budget of the write of this host's pages, where their
    // inline scripts run (0: by the page's size).
    void SetWriteBudgetMs(int ms) { m_writeBudgetMs = ms; }

    // Pages analysed and pages that failed since the host was made.
    int PagesRun() const { return m_pagesRun; }
    int PagesFailed() const { return m_pagesFailed; }
    // Pages thrown away after their script page (failed, or too large).
    int PagesRecycled() const { return m_pagesRecycled; }

    struct Job;

private:
    void Enqueue(const std::shared_ptr<Job>& job);
    void StartNext();
    void Start(const std::shared_ptr<Job>& job);
    void Done(bool ok);
    void Tick();
    void TakeTurn() override { StartNext(); }

    CHiddenPagePool& m_pool;
    CXBrowser* m_page = nullptr;
    std::shared_ptr<Job> m_current;
    std::deque<std::shared_ptr<Job>> m_queue;
    int m_pagesRun = 0;
    int m_pagesFailed = 0;
    int m_pagesRecycled = 0;
    int m_writeBudgetMs = 0;
    QTimer m_tick;  // while a page runs or waits: stops and start waits
};
