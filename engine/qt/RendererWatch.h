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

    // Tests: a bound of their own (0: kBoundKB).
    void SetBoundKB(long kb);
    long BoundKB() const;
    // Renderers ended for their size since the process started.
    int Ended() const;

private:
    CRendererWatch() = default;
    struct Entry {
        const void* page;
        pid_t pid;
        int pidfd;      // -1: pidfds unavailable, the process id is signalled
        uint64_t order; // when the page began its work there
        bool alone;     // no other page has worked in its renderer
        bool endedForSize;
    };
    const Entry* Find(const void* page) const;
    void Sample();
    static void Release(Entry& entry);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;  // under m_lock
    uint64_t m_order = 0;
    long m_boundKB = 0;
    int m_ended = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace kv
