#pragma once
// The hidden pages shared by the analysis windows (hosts, AnalystWinHost.h)
// of one owner: a run's analysts (RunAnalysts.h), the analyst process, a tool
// or a test. It owns the pages kept between script pages, counts every page
// alive (running in a host or kept), and knows which hosts run a page since
// when and which wait for a turn.
//
// GUI thread only: made there before the hosts that use it, called there
// alone, and let go there after the last of them; the kept pages left then
// are deleted with it.
//
// A script page takes a kept page, or a new one, and gives it back when done
// (Keep) or has it thrown away (Drop). Short script pages take turns on
// kFewPages pages; a further page is made only while every page alive has
// run its script page longer than kSlowPageMs, up to kMaxConcurrentPages
// pages (and renderers, BrowserEngine.h); the other hosts wait, and are told
// to take their turn when a page ends or once the pages running turn slow. A
// kept page beyond the few that idles for kIdlePageMs is let go.
//
// Page: CXBrowser (CHiddenPagePool); DropPooledPage(page, later) throws one
// away, at once or once the event loop comes back. Clock: steady_clock
// (tests: a clock of their own).
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <deque>
#include <utility>
#include <vector>

#include "engine/qt/BrowserEngine.h"

namespace kv {

template <class Page, class Clock = std::chrono::steady_clock>
class CPagePool {
public:
    static constexpr int kMaxConcurrentPages = kMaxRendererProcesses;
    static constexpr int kFewPages = 2;
    static constexpr int kSlowPageMs = 1000;
    static constexpr int kIdlePageMs = 5000;

    // A host of script pages, told when it may start the page it waits with.
    class Host {
    public:
        virtual void TakeTurn() = 0;

    protected:
        ~Host() = default;
    };

    CPagePool()
    {
        // One timer serves every waiting host.
        m_wake.setSingleShot(true);
        QObject::connect(&m_wake, &QTimer::timeout, &m_context, [this] { WakeWaiting(); });
    }
    ~CPagePool();
    CPagePool(const CPagePool&) = delete;
    CPagePool& operator=(const CPagePool&) = delete;

    // The time until a page may be started (zero: now): at once on a kept
    // page or while fewer than kFewPages pages are alive; a further page,
    // with a renderer of its own, once every page alive has run its script
    // page for kSlowPageMs; never past kMaxConcurrentPages pages.
    typename Clock::duration TimeToStart() const
    {
        using Duration = typename Clock::duration;
        if (!m_kept.empty() || m_pages < kFewPages)
            return Duration::zero();
        if (m_pages >= kMaxConcurrentPages || m_running.empty())
            return Duration::max();
        typename Clock::time_point youngest = m_running.front().second;
        for (const auto& running : m_running)
            youngest = std::max(youngest, running.second);
        return std::max(Duration::zero(), youngest + std::chrono::milliseconds(kSlowPageMs) - Clock::now());
    }
    bool MayStart() const { return TimeToStart() == Clock::duration::zero(); }

    // `host` waits for its turn (once, however often it asks).
    void Wait(Host* host)
    {
        if (std::find(m_waiting.begin(), m_waiting.end(), host) == m_waiting.end())
            m_waiting.push_back(host);
        WakeLater();
    }

    // `host` starts a script page now: on a kept page, or on one `make`
    // makes.
    template <class Make>
    Page* Begin(Host* host, Make make)
    {
        m_running.emplace_back(host, Clock::now());
        if (!m_kept.empty()) {
            Page* page = m_kept.back().first;
            m_kept.pop_back();
            return page;
        }
        ++m_pages;
        return make();
    }

    // `host`'s script page ended: its page is kept for the next one, or
    // thrown away. The host then takes its own next page, and WakeWaiting
    // lets the waiting hosts take theirs.
    void End(Host* host, Page* page, bool keep)
    {
        NotRunning(host);
        if (keep)
            Keep(page);
        else
            Drop(page, true);
    }

    // `host` goes: it no longer runs nor waits, its page (if any) goes with
    // it, and the waiting hosts may take the turn it leaves.
    void Leave(Host* host, Page* page)
    {
        NotRunning(host);
        std::erase(m_waiting, host);
        if (page != nullptr)
            Drop(page, false);
        WakeWaiting();
    }

    // Tells the waiting hosts, in the order they came, to take their turn
    // while a page may start.
    void WakeWaiting()
    {
        while (!m_waiting.empty() && MayStart()) {
            Host* host = m_waiting.front();
            m_waiting.pop_front();
            host->TakeTurn();
        }
        if (!m_waiting.empty())
            WakeLater();
    }

    // Pages alive (running or kept), pages kept, hosts waiting.
    int Pages() const { return m_pages; }
    int Kept() const { return static_cast<int>(m_kept.size()); }
    int Waiting() const { return static_cast<int>(m_waiting.size()); }

private:
    void NotRunning(Host* host)
    {
        std::erase_if(m_running, [host](const auto& running) { return running.first == host; });
    }

    void Drop(Page* page, bool later)
    {
        --m_pages;
        DropPooledPage(page, later);
    }

    void Keep(Page* page)
    {
        const typename Clock::time_point now = Clock::now();
        m_kept.emplace_back(page, now);
        // A page beyond the few that stays idle is let go, and its renderer
        // with it, once the work that needed it has passed.
        QTimer::singleShot(kIdlePageMs, &m_context, [this, page, now] {
            const auto kept = std::find(m_kept.begin(), m_kept.end(), std::make_pair(page, now));
            if (kept != m_kept.end() && m_pages > kFewPages) {
                m_kept.erase(kept);
                Drop(page, true);
            }
        });
    }

    void WakeLater()
    {
        // Pages that turn slow let a further page start; a page that ends
        // wakes the waiting hosts itself.
        const typename Clock::duration wait = TimeToStart();
        if (wait == Clock::duration::max())
            return;
        const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count() + 1);
        // A wake already due as soon stays, so the wakes do not pile up with
        // the pages that end while hosts wait.
        if (!m_wake.isActive() || m_wake.remainingTime() > ms)
            m_wake.start(ms);
    }

    QObject m_context;  // the timers' receiver: none fires once the pool is gone
    QTimer m_wake;
    int m_pages = 0;
    std::vector<std::pair<Host*, typename Clock::time_point>> m_running;
    std::deque<Host*> m_waiting;
    std::vector<std::pair<Page*, typename Clock::time_point>> m_kept;  // with when each was given back
};

// Out of the class: instantiated where the page type is complete.
template <class Page, class Clock>
CPagePool<Page, Clock>::~CPagePool()
{
    for (const auto& kept : m_kept)
        delete kept.first;
    m_pages -= static_cast<int>(m_kept.size());
    m_kept.clear();
}

} // namespace kv

class CXBrowser;

// Throws a hidden page away; one cut off while a script of its own may still
// run has its renderer ended first.
void DropPooledPage(CXBrowser* page, bool later);

using CHiddenPagePool = kv::CPagePool<CXBrowser>;
extern template class kv::CPagePool<CXBrowser>;
