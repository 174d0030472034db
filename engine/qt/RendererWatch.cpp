#include "engine/qt/RendererWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kv {

namespace {

int OpenPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Frees the memory of a process that was just killed, on a thread of our
// own, and closes `pidfd`. A killed renderer gives its memory back only when
// its last thread runs its exit, and that may be a thread the engine runs at
// a low priority: on a busy machine its exit then takes many seconds, and
// the engine's browser process, which waits for the renderer to be gone
// before it starts another, waits that long with it. The kernel frees the
// memory here at our own priority instead; the renderer's last thread then
// has little left to do.
void ReleaseKilled(int pidfd)
{
#ifdef SYS_process_mrelease
    std::thread([pidfd] {
        ::syscall(SYS_process_mrelease, pidfd, 0);
        ::close(pidfd);
    }).detach();
#else
    ::close(pidfd);
#endif
}

bool EndProcess(pid_t pid, int pidfd)
{
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0) {
        if (::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) != 0)
            return false;
        const int own = ::fcntl(pidfd, F_DUPFD_CLOEXEC, 0);
        if (own >= 0)
            ReleaseKilled(own);
        return true;
    }
#endif
    return ::kill(pid, SIGKILL) == 0;
}

// The process behind `pidfd` has ended (its pidfd reads as ready then).
bool HasEnded(int pidfd)
{
    pollfd ready{pidfd, POLLIN, 0};
    return pidfd >= 0 && ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0;
}

// The resident size of a process in KB (0: unknown): the second field of
// its statm, in pages.
long ResidentKB(pid_t pid)
{
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    char* end = nullptr;
    std::strtol(text, &end, 10);
    const long pages = std::strtol(end, nullptr, 10);
    static const long pageKB = std::max(1L, ::sysconf(_SC_PAGESIZE) / 1024);
    return pages * pageKB;
}

// The processor time a process spent, its threads' user and system time
// together, in clock ticks (-1: unknown): the 14th and 15th fields of its
// stat, counted after its name, which may hold blanks and parentheses.
long long ProcessTicks(pid_t pid)
{
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    const char* field = std::strrchr(text, ')');
    if (field == nullptr)
        return -1;
    // Fields 3 to 13 come first, each after a blank.
    for (int skip = 0; skip < 12; ++skip) {
        field = std::strchr(field + 1, ' ');
        if (field == nullptr)
            return -1;
    }
    char* end = nullptr;
    const long long user = std::strtoll(field + 1, &end, 10);
    if (end == field + 1)
        return -1;
    const char* next = end;
    const long long system = std::strtoll(next, &end, 10);
    if (end == next)
        return -1;
    return user + system;
}

double TicksToMs(long long ticks)
{
    static const double msPerTick = 1000.0 / static_cast<double>(std::max(1L, ::sysconf(_SC_CLK_TCK)));
    return static_cast<double>(ticks) * msPerTick;
}

} // namespace

long CRendererWatch::DefaultTotalBoundKB()
{
    static const long bound = [] {
        if (const char* text = std::getenv("KV_RENDERERS_BOUND_MB")) {
            const long mb = std::strtol(text, nullptr, 10);
            if (mb > 0)
                return mb * 1024;
        }
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageKB = std::max(1L, ::sysconf(_SC_PAGESIZE) / 1024);
        const long quarter = pages > 0 ? pages / 4 * pageKB : 0;
        return std::max(quarter, 2 * kBoundKB);
    }();
    return bound;
}

bool EndRendererProcess(pid_t pid)
{
    if (pid <= 0)
        return false;
    const int pidfd = OpenPidfd(pid);
    const bool ended = EndProcess(pid, pidfd);
    if (pidfd >= 0)
        ::close(pidfd);
    return ended;
}

CRendererWatch& CRendererWatch::Instance()
{
    static CRendererWatch watch;
    return watch;
}

CRendererWatch::~CRendererWatch()
{
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    for (Entry& entry : m_entries)
        Release(entry);
}

void CRendererWatch::Release(Entry& entry)
{
    if (entry.pidfd >= 0)
        ::close(entry.pidfd);
    entry.pidfd = -1;
}

void CRendererWatch::Watch(const void* page, pid_t pid, bool alone)
{
    if (pid <= 0)
        return;
    Unwatch(page);
    const int pidfd = OpenPidfd(pid);
    const long long ticks = ProcessTicks(pid);
    {
        std::lock_guard guard(m_lock);
        // What the renderer spent so far goes to the pages already there.
        if (Renderer* renderer = FindRenderer(pid))
            Charge(*renderer);
        else
            m_renderers.push_back(Renderer{pid, ticks});
        for (Entry& other : m_entries) {
            if (other.pid == pid) {
                other.alone = false;
                alone = false;
            }
        }
        m_entries.push_back(Entry{page, pid, pidfd, ++m_order, alone, false});
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Sample(); });
    }
    m_changed.notify_all();
}

void CRendererWatch::Unwatch(const void* page)
{
    std::lock_guard guard(m_lock);
    const Entry* entry = Find(page);
    if (entry == nullptr)
        return;
    const pid_t pid = entry->pid;
    // The page's share of what its renderer spent until now stays its own.
    if (Renderer* renderer = FindRenderer(pid); renderer != nullptr && !entry->endedForSize)
        Charge(*renderer);
    for (Entry& each : m_entries)
        if (each.page == page)
            Release(each);
    std::erase_if(m_entries, [page](const Entry& each) { return each.page == page; });
    if (std::none_of(m_entries.begin(), m_entries.end(), [pid](const Entry& each) { return each.pid == pid; }))
        std::erase_if(m_renderers, [pid](const Renderer& renderer) { return renderer.pid == pid; });
}

const CRendererWatch::Entry* CRendererWatch::Find(const void* page) const
{
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [page](const Entry& entry) { return entry.page == page; });
    return found == m_entries.end() ? nullptr : &*found;
}

CRendererWatch::Renderer* CRendererWatch::FindRenderer(pid_t pid)
{
    const auto found = std::find_if(m_renderers.begin(), m_renderers.end(),
                                    [pid](const Renderer& renderer) { return renderer.pid == pid; });
    return found == m_renderers.end() ? nullptr : &*found;
}

void CRendererWatch::Charge(Renderer& renderer)
{
    // An ended renderer is not read: its parent is reaping it, and lookups
    // in its /proc folder only make that slower. Its pages keep what they
    // were charged.
    const auto there = [&renderer](const Entry& entry) { return entry.pid == renderer.pid; };
    const auto ended = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return there(entry) && (entry.endedForSize || HasEnded(entry.pidfd));
    });
    if (ended != m_entries.end())
        return;
    const long long ticks = ProcessTicks(renderer.pid);
    if (ticks < 0)
        return;
    const long long spent = renderer.ticks < 0 ? 0 : std::max(0LL, ticks - renderer.ticks);
    renderer.ticks = ticks;
    const auto charged = [&](const Entry& entry) { return there(entry) && !entry.waiting; };
    const auto pages = std::count_if(m_entries.begin(), m_entries.end(), charged);
    if (spent == 0 || pages == 0)
        return;
    const double share = TicksToMs(spent) / static_cast<double>(pages);
    for (Entry& entry : m_entries)
        if (charged(entry))
            entry.workMs += share;
}

long long CRendererWatch::WorkMs(const void* page)
{
    std::lock_guard guard(m_lock);
    const Entry* entry = Find(page);
    if (entry == nullptr)
        return 0;
    if (Renderer* renderer = FindRenderer(entry->pid))
        Charge(*renderer);
    return static_cast<long long>(entry->workMs);
}

void CRendererWatch::WaitsForNeighbour(const void* page)
{
    std::lock_guard guard(m_lock);
    const Entry* entry = Find(page);
    if (entry == nullptr)
        return;
    if (Renderer* renderer = FindRenderer(entry->pid))
        Charge(*renderer);
    for (Entry& each : m_entries)
        if (each.page == page)
            each.waiting = true;
}

bool CRendererWatch::EndedForSize(const void* page) const
{
    std::lock_guard guard(m_lock);
    const Entry* entry = Find(page);
    return entry != nullptr && entry->endedForSize;
}

bool CRendererWatch::EndedForSizeAlone(const void* page) const
{
    std::lock_guard guard(m_lock);
    const Entry* entry = Find(page);
    return entry != nullptr && entry->endedForSize && entry->alone;
}

void CRendererWatch::SetBoundKB(long kb)
{
    std::lock_guard guard(m_lock);
    m_boundKB = kb;
}

long CRendererWatch::BoundKB() const
{
    std::lock_guard guard(m_lock);
    return m_boundKB > 0 ? m_boundKB : kBoundKB;
}

void CRendererWatch::SetTotalBoundKB(long kb)
{
    std::lock_guard guard(m_lock);
    m_totalBoundKB = kb;
}

long CRendererWatch::TotalBoundKB() const
{
    std::lock_guard guard(m_lock);
    return m_totalBoundKB > 0 ? m_totalBoundKB : DefaultTotalBoundKB();
}

int CRendererWatch::Ended() const
{
    std::lock_guard guard(m_lock);
    return m_ended;
}

int CRendererWatch::EndedForTotal() const
{
    std::lock_guard guard(m_lock);
    return m_endedForTotal;
}

bool CRendererWatch::EndForSize(pid_t pid)
{
    // The page that began its work there last is told.
    Entry* newest = nullptr;
    for (Entry& other : m_entries)
        if (other.pid == pid && !other.endedForSize && (!newest || other.order > newest->order))
            newest = &other;
    if (newest == nullptr || !EndProcess(newest->pid, newest->pidfd))
        return false;
    newest->endedForSize = true;
    ++m_ended;
    return true;
}

void CRendererWatch::Sample()
{
    std::unique_lock guard(m_lock);
    while (!m_stop) {
        const bool any = std::any_of(m_entries.begin(), m_entries.end(),
                                     [](const Entry& entry) { return !entry.endedForSize; });
        if (!any) {
            m_changed.wait(guard);
            continue;
        }
        // A handful of small reads under the lock: Watch and Unwatch wait
        // for them at most, never for a sleep.
        const long bound = m_boundKB > 0 ? m_boundKB : kBoundKB;
        const long totalBound = m_totalBoundKB > 0 ? m_totalBoundKB : DefaultTotalBoundKB();
        struct Live {
            pid_t pid;
            long residentKB;
            long grownKB;  // since the last sample
        };
        std::vector<Live> live;
        long total = 0;
        for (Renderer& renderer : m_renderers) {
            const auto ended = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
                return entry.pid == renderer.pid && (entry.endedForSize || HasEnded(entry.pidfd));
            });
            if (ended != m_entries.end())
                continue;
            Charge(renderer);
            const long resident = ResidentKB(renderer.pid);
            if (resident <= 0)
                continue;
            const long grown = renderer.residentKB > 0 ? resident - renderer.residentKB : 0;
            renderer.residentKB = resident;
            if (resident > bound && EndForSize(renderer.pid))
                continue;
            live.push_back(Live{renderer.pid, resident, grown});
            total += resident;
        }
        if (total > totalBound) {
            // The renderers that grew the most since the last sample first:
            // those grew the sum past the bound.
            std::sort(live.begin(), live.end(), [](const Live& a, const Live& b) {
                return a.grownKB != b.grownKB ? a.grownKB > b.grownKB : a.residentKB > b.residentKB;
            });
            for (const Live& renderer : live) {
                if (total <= totalBound)
                    break;
                if (EndForSize(renderer.pid)) {
                    ++m_endedForTotal;
                    total -= renderer.residentKB;
                }
            }
        }
        m_changed.wait_for(guard, std::chrono::milliseconds(kSampleMs), [this] { return m_stop; });
    }
}

} // namespace kv
