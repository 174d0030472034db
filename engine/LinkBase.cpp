/*
 * Keeps one queue of links to fetch, shared through theLinkBase. AddLink refuses script, markup
 * and bare-anchor URLs and normalises the rest; it drops repeats by digest and lets CheckLink
 * decide the kind before queuing. PopLink hands links to workers from the front. Lock A guards the
 * queue, the visited digests and the view pointers. Adding, popping and removing adjust m_nQueued
 * and the per-kind counters; additions and pops also post a command to the queue window. Workers
 * sleep in WaitForWork until NotifyWork moves the work generation.
 */
#include "engine/LinkBase.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "core/RunningTaskList.h"
#include "engine/IQueueView.h"
#include "engine/LinkIdentity.h"
#include "engine/RunCounters.h"
#include "platform/messages/WindowMessages.h"

CLinkBase theLinkBase;

namespace {

// Script URL schemes ("javascript:", "vbscript:", "jscript:"), markup that a
// parser took for a link, and a bare in-page anchor are never links to fetch.
bool IsRefusedUrl(std::string_view url)
{
    // A "cript:" starting in the first ten characters covers "javascript:" (at 5) and "vbscript:"
    // (at 3).
    const size_t script = url.find("cript:");
    if (script != std::string_view::npos && script < 10)
        return true;
    const size_t angle = url.find('>');
    if (angle != std::string_view::npos && angle < 10)
        return true;
    // Only a URL that starts with "#" and holds no other "#", such as "#top", counts as an anchor
    // here.
    return url.find('#') == 0 && url.rfind('#') == 0;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // When the text is absent, the function returns at once without building a copy. Replaced text
    // is not rescanned, so "&amp;amp;" becomes "&amp;" in one call.
    size_t pos = text.find(from);
    if (pos == std::string::npos)
        return;
    std::string result;
    result.reserve(text.size());
    size_t done = 0;
    while (pos != std::string::npos) {
        result.append(text, done, pos - done);
        result.append(to);
        done = pos + from.size();
        pos = text.find(from, done);
    }
    result.append(text, done, std::string::npos);
    text.swap(result);
}

void NormaliseUrl(std::string& url)
{
    if (url.find("//") == std::string::npos) {
        std::string full;
        full.reserve(url.size() + 7);
        full.append("http://").append(url);
        url.swap(full);
    }
    ReplaceAll(url, "&amp;", "&");
    ReplaceAll(url, "&lt;", "<");
    ReplaceAll(url, "&gt;", ">");
}

// Pictures, and pages whose URL holds ".jpg" after its first character, are
// fetched first.
bool GoesToHead(const LinkItem& link)
{
    if (link.kind == LINK_PICTURE)
        return true;
    const size_t jpg = link.url.find(".jpg");
    return jpg != std::string::npos && jpg >= 1;
}

} // namespace

CLinkBase::CLinkBase() = default;

CLinkBase::~CLinkBase()
{
    CloseErrorLog();
    std::lock_guard lock(m_lockA);
    m_queueView = nullptr;
    m_queueWindow = nullptr;
    m_queue.clear();
    m_secondList.clear();
    m_visited.Clear();
}

void CLinkBase::SetQueueView(IQueueView* view, kv::HWND window)
{
    std::lock_guard lock(m_lockA);
    m_queueView = view;
    m_queueWindow = window;
}

void CLinkBase::PostNotice(uint32_t commandId)
{
    // A window that is gone refuses the post; handles are never reused.
    if (m_queueWindow)
        kv::PostMessage(m_queueWindow, kv::WM_COMMAND, kv::MAKEWPARAM(commandId, 0), 0);
}

size_t CLinkBase::VisitedCount()
{
    std::lock_guard lock(m_lockA);
    return m_visited.Size();
}

int CLinkBase::AddLink(LinkItem& link)
{
    if (IsStopped() || IsRefusedUrl(link.url))
        return 0;
    try {
        NormaliseUrl(link.url);
        DropFragment(link.url);
        // Taken after normalisation and fragment removal, so spellings that differ only there
        // share one digest; it is computed outside the lock.
        const DigestSet::Digest digest = LinkDigest(link);

        std::lock_guard lock(m_lockA);
        // A repeat is refused whatever admission would say, so test it first.
        if (m_visited.Contains(digest))
            return 0;
        // A link CheckLink rejects (kind 0) is not recorded as visited and can be offered again.
        // Stop is tested once more after the check.
        const int kind = CheckLink(link.url, link.referrer, link.taskId, link.level, LINK_UNKNOWN);
        if (kind == 0 || IsStopped())
            return 0;
        link.kind = kind;
        m_visited.Insert(digest);
        const bool head = GoesToHead(link);
        if (head)
            m_queue.push_front(link);
        else
            m_queue.push_back(link);
        // Each queued link holds a reference on its task; PopLink releases it.
        theRunningTaskList.AddRef(link.taskId);
        // The notice goes after the count: the view reads the count when it
        // handles the notice, which may be at once.
        m_nQueued.fetch_add(1);
        PostNotice(head ? ID_QUEUE_PUSH_FRONT : ID_QUEUE_PUSH_BACK);
        CountQueuedLinkAdded(kind);
        NotifyWork();
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

void CLinkBase::NotifyWork()
{
    {
        std::lock_guard lock(m_workLock);
        // Raised under m_workLock so a waiter that has just tested the generation cannot miss the
        // change; the notify needs no lock.
        m_workGeneration.fetch_add(1);
    }
    m_workChanged.notify_all();
}

bool CLinkBase::WaitForWork(uint64_t seen, int ms)
{
    std::unique_lock lock(m_workLock);
    // True once the generation differs from seen, the value the caller last read; false after ms
    // milliseconds with no change.
    return m_workChanged.wait_for(lock, std::chrono::milliseconds(ms),
                                  [&] { return m_workGeneration.load() != seen; });
}

void CLinkBase::PopLink(LinkItem& link)
{
    try {
        std::lock_guard lock(m_lockA);
        if (m_queue.empty() || IsStopped()) {
            // taskId -2 tells the caller nothing was taken because the queue was empty or stopped;
            // -1 below marks a failure.
            link.taskId = -2;
            return;
        }
        link = std::move(m_queue.front());
        m_queue.pop_front();
        m_nQueued.fetch_sub(1);
        PostNotice(ID_QUEUE_POP_FRONT);
        theRunningTaskList.Release(link.taskId);
        CountQueuedLinkRemoved(link.kind);
    } catch (const std::exception&) {
        link.taskId = -1;
    }
}

int CLinkBase::PutBackLink(const LinkItem& link)
{
    try {
        std::lock_guard lock(m_lockA);
        // Goes back to the front without the visited test or CheckLink.
        m_queue.push_front(link);
        m_nQueued.fetch_add(1);
        PostNotice(ID_QUEUE_PUSH_FRONT);
        CountQueuedLinkAdded(link.kind);
        NotifyWork();
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

void CLinkBase::ClearLocked()
{
    // The caller holds lock A. Swapping with fresh deques frees their storage, and clearing the
    // digests lets any link be added again.
    std::deque<LinkItem>().swap(m_queue);
    std::deque<LinkItem>().swap(m_secondList);
    m_visited.Clear();
    m_nQueued.store(0);
    // The caches are guarded by lock A like everything else here, so they are
    // reset before it is released.
    ResetCaches();
}

bool CLinkBase::Clear()
{
    try {
        std::lock_guard lock(m_lockA);
        ClearLocked();
        if (m_queueView)
            m_queueView->ResetItemCount();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CLinkBase::SetSelection(int32_t first, int32_t last, int32_t value)
{
    std::lock_guard lock(m_lockA);
    // A negative first starts at 0 and last is inclusive; the 64-bit index keeps ++i from
    // overflowing at INT32_MAX.
    if (first < 0)
        first = 0;
    for (int64_t i = first; i <= last && i < static_cast<int64_t>(m_queue.size()); ++i)
        m_queue[static_cast<size_t>(i)].selected = value;
}

void CLinkBase::ClearSelection()
{
    std::lock_guard lock(m_lockA);
    for (LinkItem& link : m_queue)
        link.selected = 0;
}

LinkItem CLinkBase::GetLinkAt(int32_t position)
{
    std::lock_guard lock(m_lockA);
    if (position < 0 || static_cast<size_t>(position) >= m_queue.size()) {
        LinkItem none;
        // Out of range gives an empty item with taskId -2, as PopLink does for an empty queue.
        none.taskId = -2;
        return none;
    }
    return m_queue[static_cast<size_t>(position)];
}

std::vector<LinkItem> CLinkBase::GetLinksAt(int32_t first, int32_t count)
{
    std::lock_guard lock(m_lockA);
    std::vector<LinkItem> links;
    if (first < 0 || count <= 0 || static_cast<size_t>(first) >= m_queue.size())
        return links;
    // Clipped at the end: with ten links, first 8 and count 5 give end min(10, 13) = 10, so two
    // links.
    const size_t end = std::min(m_queue.size(), static_cast<size_t>(first) + static_cast<size_t>(count));
    links.assign(m_queue.begin() + first, m_queue.begin() + static_cast<std::ptrdiff_t>(end));
    return links;
}

std::string CLinkBase::GetLinkUrlAt(int32_t position)
{
    std::lock_guard lock(m_lockA);
    if (position < 0 || static_cast<size_t>(position) >= m_queue.size())
        return {};
    return m_queue[static_cast<size_t>(position)].url;
}

int32_t CLinkBase::RemoveLinksIf(const std::function<bool(size_t, const LinkItem&)>& remove)
{
    std::lock_guard lock(m_lockA);
    // Compacts in place: the links kept move up over the ones removed.
    size_t kept = 0;
    for (size_t pos = 0; pos < m_queue.size(); ++pos) {
        // The predicate sees each link's original position and runs with lock A held; removals
        // post no notice. With a,b,c,d and b removed, c moves to 1, d to 2, and the last slot is
        // erased.
        if (remove(pos, m_queue[pos])) {
            CountQueuedLinkRemoved(m_queue[pos].kind);
            m_nQueued.fetch_sub(1);
        } else {
            if (kept != pos)
                m_queue[kept] = std::move(m_queue[pos]);
            ++kept;
        }
    }
    const auto removed = static_cast<int32_t>(m_queue.size() - kept);
    m_queue.erase(m_queue.begin() + static_cast<std::ptrdiff_t>(kept), m_queue.end());
    return removed;
}

int32_t CLinkBase::RemoveLinksAt(const std::vector<int32_t>& ascendingPositions)
{
    if (ascendingPositions.empty())
        return 0;
    size_t next = 0;
    const size_t count = ascendingPositions.size();
    return RemoveLinksIf([&](size_t pos, const LinkItem&) {
        // Positions must ascend; negatives and those already passed are skipped, so duplicates do
        // no harm. {-1, 1, 1, 3} on four links removes positions 1 and 3 and returns 2; positions
        // past the end are ignored.
        while (next < count && (ascendingPositions[next] < 0 || static_cast<size_t>(ascendingPositions[next]) < pos))
            ++next;
        return next < count && static_cast<size_t>(ascendingPositions[next]) == pos;
    });
}

int32_t CLinkBase::RemoveSelectedLinks()
{
    return RemoveLinksIf([](size_t, const LinkItem& link) { return link.selected != 0; });
}

int32_t CLinkBase::FirstSelectedPosition()
{
    std::lock_guard lock(m_lockA);
    for (size_t pos = 0; pos < m_queue.size(); ++pos)
        if (m_queue[pos].selected != 0)
            return static_cast<int32_t>(pos);
    // -1 when no link is selected.
    return -1;
}
