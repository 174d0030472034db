#pragma once
// The memory of the hidden pages' renderers, watched while their pages run.
//
// A page's script can make its renderer take gigabytes in a few seconds (a
// few thousand links sharing one large text cost the engine gigabytes), and
// nothing in the engine bounds it. A page registers its renderer when the
// renderer begins the page (Watch) and leaves when the page ends (Unwatch).
// One thread of its own reads the resident size of each renderer watched
// every kSampleMs (one small /proc read a renderer, at most
// kMaxRendererProcesses renderers; it sleeps while none is watched) and ends
// a renderer past the bound at once. The page that began its work in that
// renderer last is the likeliest to have grown it (a renderer runs one page's
// script at a time, and a page's write cannot begin while another's script
// holds it): that page is told it was ended for its size (EndedForSize); the
// other pages of that renderer see it ended from outside and are loaded
// again (XBrowser.h). What a renderer holds is not only the newest page's,
// though: a page that finished there, or one working beside it, may have left
// most of it. So the page told is tried again in a fresh renderer, and only
// a page that grew a renderer past the bound alone there, no other page
// having worked in it (EndedForSizeAlone), fails for its size.
//
// The renderers at work together are bounded too (TotalBoundKB): a
// machine's memory holds a few renderers at their own bound, not eight. When
// the sum of their resident sizes at a sample passes it, the renderer whose
// page grew the sum past it (the one that grew the most since the last
// sample; when none grew, the largest) is ended, and the next ones in that
// order while the sum is still past it. Its page is told and tried again in
// a fresh renderer, as with a renderer's own bound, and fails for its size
// only when it grows the sum past the bound from a renderer where no other
// page worked. Pages whose renderers only keep what they took are not ended
// while another one grows: a page that builds a large document grows its
// renderer by some 0.2 GB a second, one that grows without end by more than
// 1 GB.
//
// The same reads tell each page's own work (WorkMs): the processor time its
// renderer spent (user and system, from its stat) while the page's work ran
// there, which its budgets count (ScriptPageRunner.h). A renderer may hold
// several pages at work, and runs their scripts on one thread by turns with
// no way to tell from outside whose turn it is: what it spent is split
// evenly between the pages at work there, except a page that waits for the
// one beside it to end (WaitsForNeighbour), which takes no share. A page
// alone in its renderer, as each page is while the renderers are not shared
// (BrowserEngine.h), is charged all of it.
//
// The process is held by a pidfd taken when it is watched, so a renderer
// that ended and whose process id was given to another process is never
// signalled in its place.
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kv {

// Ends a renderer process at once (SIGKILL), and has its memory freed at
// once too, without waiting for its own threads to run their exit. True when
// it was told to end.
bool EndRendererProcess(pid_t pid);

class CRendererWatch {
public:
    // A renderer is some 90 MB with a few small pages. Honest pages whose
    // scripts build large documents take it much further: 84,000 elements
    // with 16 MB of text, some 530 MB (headless Chromium 570 MB); the bound
    // leaves a page alone about half as much again. A page that grows
    // without end is ended within about 100 MB past it, under 1 GB.
    static constexpr long kBoundKB = 768 * 1024;
    // A renderer grows by 1.2 to 1.8 GB a second at most (measured with a
    // script that gives 3,000 links one 1 MB text): read every 50 ms, it is
    // ended within about 100 MB past its bound.
    static constexpr int kSampleMs = 50;
    // The renderers at work together: a quarter of the machine's memory, and
    // never under two renderers at their own bound (two honest pages that
    // build large documents take 1.1 GB). KV_RENDERERS_BOUND_MB, when set,
    // stands for it (to see what a smaller machine would do).
    static long DefaultTotalBoundKB();

    static CRendererWatch& Instance();
    ~CRendererWatch();

    // Any thread. `page` runs its own work in renderer `pid` from now on (a
    // page has one renderer at a time; a second Watch replaces the first).
    // alone: no other page has worked in that renderer before; a page
    // watched there later makes both not alone.
    void Watch(const void* page, pid_t pid, bool alone = true);
    void Unwatch(const void* page);
    // The renderer of `page` was ended because it grew past the bound while
    // this page was the last to begin its work there.
    bool EndedForSize(const void* page) const;
    // ... and no other page had worked in that renderer.
    bool EndedForSizeAlone(const void* page) const;

    // The milliseconds of processor time charged to `page` since it was
    // watched (0: not watched). Read afresh.
    long long WorkMs(const void* page);
    // `page` waits for another page at work in its renderer to end: it is
    // charged nothing more while it is watched there.
    void WaitsForNeighbour(const void* page);

    // Tests: bounds of their own (0: kBoundKB, DefaultTotalBoundKB).
    void SetBoundKB(long kb);
    long BoundKB() const;
    void SetTotalBoundKB(long kb);
    long TotalBoundKB() const;
    // Renderers ended for their size, or for the sum, since the process
    // started.
    int Ended() const;
    int EndedForTotal() const;

private:
    CRendererWatch() = default;
    struct Entry {
        const void* page;
        pid_t pid;
        int pidfd;      // -1: pidfds unavailable, the process id is signalled
        uint64_t order; // when the page began its work there
        bool alone;     // no other page has worked in its renderer
        bool endedForSize;
        bool waiting = false;  // for a neighbour: charged nothing
        double workMs = 0;
    };
    // A renderer where pages are watched: the processor time it had spent
    // when last read, and its resident size at the last sample.
    struct Renderer {
        pid_t pid;
        long long ticks;  // -1: not read yet
        long residentKB = 0;
    };
    const Entry* Find(const void* page) const;
    Renderer* FindRenderer(pid_t pid);
    // Splits what renderer `pid` spent since it was last read between its
    // pages at work (under m_lock).
    void Charge(Renderer& renderer);
    // Ends the renderer `pid` and tells its newest page (under m_lock).
    bool EndForSize(pid_t pid);
    void Sample();
    static void Release(Entry& entry);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;  // under m_lock
    std::vector<Renderer> m_renderers;  // under m_lock, one for each pid of m_entries
    uint64_t m_order = 0;
    long m_boundKB = 0;
    long m_totalBoundKB = 0;
    int m_ended = 0;
    int m_endedForTotal = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace kv
