#include "engine/qt/RendererWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

} // namespace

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
    {
        std::lock_guard guard(m_lock);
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
    for (Entry& entry : m_entries)
        if (entry.page == page)
            Release(entry);
    std::erase_if(m_entries, [page](const Entry& entry) { return entry.page == page; });
}

const CRendererWatch::Entry* CRendererWatch::Find(const void* page) const
{
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [page](const Entry& entry) { return entry.page == page; });
    return found == m_entries.end() ? nullptr : &*found;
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

int CRendererWatch::Ended() const
{
    std::lock_guard guard(m_lock);
    return m_ended;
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
        std::vector<pid_t> seen;
        for (const Entry& entry : m_entries) {
            if (entry.endedForSize || std::find(seen.begin(), seen.end(), entry.pid) != seen.end())
                continue;
            seen.push_back(entry.pid);
            // An ended renderer is not read: its parent is reaping it, and
            // lookups in its /proc folder only make that slower.
            if (HasEnded(entry.pidfd) || ResidentKB(entry.pid) <= bound)
                continue;
            // The page that began its work there last is told.
            Entry* newest = nullptr;
            for (Entry& other : m_entries)
                if (other.pid == entry.pid && !other.endedForSize && (!newest || other.order > newest->order))
                    newest = &other;
            if (newest != nullptr && EndProcess(newest->pid, newest->pidfd)) {
                newest->endedForSize = true;
                ++m_ended;
            }
        }
        m_changed.wait_for(guard, std::chrono::milliseconds(kSampleMs), [this] { return m_stop; });
    }
}

} // namespace kv
