#pragma once
// The crawl frontier of a download run (one process-wide instance,
// theLinkBase): the queue of links still to fetch, the set of links already
// admitted, the run's error database and the pause files.
//
// Every link found enters through AddLink, which admits it by its task's
// rules (CheckLink), drops repeats and queues pictures before pages; every
// worker takes its next link with PopLink.
//
// Locks. Lock A (the queue lock) guards the queue, the second list, the
// visited set, the pattern caches and the running-task cache. It is recursive:
// reloading the queue clears it under the lock, and the Queue view, called
// directly under the lock, reads rows back through the position operations.
// Where the running-task list's lock is also taken, lock A comes first.
// Lock B guards the error database only and is never held with lock A.
// The stopped flag and the queued count are read without a lock.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/CppSQLite3DB.h"
#include "core/LinkItem.h"
#include "engine/DigestSet.h"
#include "engine/PatternCache.h"
#include "engine/URLParser.h"
#include "platform/messages/MessageTypes.h"

class IQueueView;
struct RunningTask;
namespace kv {
class IProgress;
}

class CLinkBase {
public:
    CLinkBase();
    // Closes the error database and empties the lists.
    virtual ~CLinkBase();
    CLinkBase(const CLinkBase&) = delete;
    CLinkBase& operator=(const CLinkBase&) = delete;

    // --- queue --------------------------------------------------------------

    // 1 when the link was queued, 0 when it was refused. The URL is
    // normalised in place (its fragment dropped: see LinkIdentity.h) and the
    // kind set. A refused link leaves no trace,
    // so it may be admitted later (from another page, at a lower depth).
    int AddLink(LinkItem& link);
    // Fills link from the head of the queue and removes it. Task id -2: nothing
    // was taken (queue empty or base stopped); -1: a failure.
    void PopLink(LinkItem& link);
    // Puts a link back at the head (a worker stopped in the middle of it); its
    // task's use count is not touched. 1, or 0 on failure.
    int PutBackLink(const LinkItem& link);
    // Empties the queue, the second list and the visited set and resets the
    // pattern caches. User-interface thread.
    bool Clear();

    // For the Queue view, by position from the head (0 is fetched next).
    void SetSelection(int32_t first, int32_t last, int32_t value);
    void ClearSelection();
    // A copy of the link; task id -2 past the end.
    LinkItem GetLinkAt(int32_t position);
    // Copies of up to `count` links from `first` on, fewer at the end of the
    // queue; one lock for a screenful of rows.
    std::vector<LinkItem> GetLinksAt(int32_t first, int32_t count);
    // Empty past the end.
    std::string GetLinkUrlAt(int32_t position);
    // Removes the links at the given positions (ascending; positions past the
    // end are ignored) as the Queue view's remove command does: the queued
    // counters and the queued count go down, the tasks' use counts stay.
    // Returns the number removed.
    int32_t RemoveLinksAt(const std::vector<int32_t>& ascendingPositions);
    // Removes every link whose selected flag is set, the same way. The flag
    // travels with the link, so this removes what the user selected even when
    // workers have taken or added links since the view last painted.
    int32_t RemoveSelectedLinks();
    // The position of the first link whose selected flag is set, or -1.
    int32_t FirstSelectedPosition();
    // Lock A, for the Queue view to hold across several calls.
    std::recursive_mutex& QueueLock() { return m_lockA; }

    // The Queue view and its window, or none. The window gets the posted
    // notices while it exists; the view is called directly on the
    // user-interface thread. Set it to none before the view goes.
    void SetQueueView(IQueueView* view, kv::HWND window);

    bool IsStopped() const { return m_bStopped.load() != 0; }
    void SetStopped(bool stopped)
    {
        m_bStopped.store(stopped ? 1 : 0);
        NotifyWork();
    }
    // Links in the queue, as the monitor and the Queue view show it.
    int32_t QueuedCount() const { return m_nQueued.load(); }
    size_t VisitedCount();

    // An idle worker's wait: it reads WorkGeneration before it finds the
    // queue empty, then waits at most `ms` for a link to be queued, the base
    // to stop or start, or the last busy worker to finish (NotifyWork).
    // True when something changed, false when the time ran out.
    uint64_t WorkGeneration() const { return m_workGeneration.load(); }
    bool WaitForWork(uint64_t seen, int ms);
    void NotifyWork();

    // --- admission ----------------------------------------------------------

    // 0 reject, 1 page, 2 picture. hint: 0 find the kind from the extension,
    // 1 a known page, 2 a known picture. Level 0 (a start URL) is always a
    // page. Runs under lock A.
    int CheckLink(std::string_view url, std::string_view referrer, int32_t taskId, int32_t level,
                  int32_t hint);
    // The type index of a URL's extension (0 to 39, see engine/UrlType.h).
    static int GetUrlTypeIndex(std::string_view url);

    // 1 when one pattern of the list matches text (see PatternCache).
    int MatchPageExclude(int32_t taskId, std::string_view text, std::string_view list);
    int MatchPageInclude(int32_t taskId, std::string_view text, std::string_view list);
    int MatchPictureExclude(int32_t taskId, std::string_view text, std::string_view list);
    int MatchPictureInclude(int32_t taskId, std::string_view text, std::string_view list);

    // --- error database ("Project.log") -------------------------------------

    // Deletes the file and creates it anew with an empty table err. When it
    // cannot be made (a full disk), the run's failures are kept as when a
    // row cannot be written (see AddError).
    bool OpenErrorLog(const std::string& path);
    void CloseErrorLog();
    // Records a link that failed for good with an HTTP status or a client
    // code. ERROR_RECORDED when a row was written; ERROR_NOT_RECORDED for 301
    // to 303 and while no database was opened; ERROR_KEPT when the row
    // could not be written, or the database could not be made (a full
    // disk): the link is then kept with the
    // queue for a later run (SaveQueue writes it first), and the failure
    // still counts.
    enum AddErrorResult : int { ERROR_NOT_RECORDED = 0, ERROR_RECORDED = 1, ERROR_KEPT = 2 };
    int AddError(const LinkItem& link, int32_t status);
    // True when failures are kept for a later run: the run's end must save
    // the pause state even when it was not paused.
    bool HasKeptFailures();
    // Puts a link from the error table back at the head of the queue, without
    // admission or visited test. 1, or 0 on failure.
    int RetryLink(const LinkItem& link);

    // --- pause files ("<base>.m01" and "<base>.m02") ---------------------------
    // The queue's two files of the pause state; the run's callers reach them
    // through CPauseState (PauseState.h), which keeps them in one set with
    // the partial pictures' list.

    // 1 on success (also when there is nothing to save: the files are then
    // left as they are), 0 when a file cannot be written. Each file is written
    // beside the old one and renamed over it.
    int SaveQueue(const std::string& base);
    // The bytes SaveQueue would write now, both files together; 0 when there
    // is nothing to save.
    int64_t PauseFilesSize();
    // PAUSE_LOADED when both files were read, PAUSE_MISSING when one is
    // missing, PAUSE_CANCELLED when the user cancelled (what was loaded stays
    // queued). PAUSE_DAMAGED when a file is not what SaveQueue writes (a
    // record count that does not match the records, a record out of bounds,
    // a digest cut short): nothing is loaded, the pause state is set aside
    // whole (CPauseState::SetAside: its files end in ".damaged") and the user
    // is told, so the next run starts from the
    // start URLs. A link's fragment is dropped as AddLink drops it.
    enum PauseLoadResult : int { PAUSE_MISSING = 0, PAUSE_LOADED = 1, PAUSE_CANCELLED = 2, PAUSE_DAMAGED = 3 };
    int LoadQueue(const std::string& base, kv::IProgress* dialog);
    // Runs admission again over the queue; returns the queued count.
    int32_t RecheckQueue();

private:
    // All under lock A.
    RunningTask* FindTaskCached(int32_t taskId);
    void ResetCaches();
    void PostNotice(uint32_t commandId);
    void ClearLocked();
    // Removes, in one pass under lock A, the links for which remove(position,
    // link) holds; counts them off the queued counters. The number removed.
    int32_t RemoveLinksIf(const std::function<bool(size_t, const LinkItem&)>& remove);

    std::atomic<int32_t> m_bStopped{1};
    std::atomic<uint64_t> m_workGeneration{0};
    std::mutex m_workLock;
    std::condition_variable m_workChanged;
    std::deque<LinkItem> m_queue;       // pictures at the head, taken from the head
    std::deque<LinkItem> m_secondList;  // failures whose error row could not be written; saved in the pause file
    IQueueView* m_queueView = nullptr;
    kv::HWND m_queueWindow = nullptr;
    std::recursive_mutex m_lockA;
    std::atomic<int32_t> m_nQueued{0};
    DigestSet m_visited;

    std::mutex m_lockB;
    CppSQLite3DB m_errorDb;
    bool m_errorLogFailed = false;  // the last OpenErrorLog could not make the database

    PatternCache m_pageExclude;
    PatternCache m_pageInclude;
    PatternCache m_pictureExclude;
    PatternCache m_pictureInclude;
    int32_t m_cachedTaskId = -1;
    RunningTask* m_cachedTask = nullptr;
    CURLParser m_parser;  // the link under test
    std::string m_listText;
};

extern CLinkBase theLinkBase;
