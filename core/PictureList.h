#pragma once
// A locked list of picture records with paging, thirteen sort keys and a task
// filter. The process has two: the project's list of all its pictures, held by
// its picture database, and the search results, theSearchPictureList.
//
// Every public operation takes the list's lock for its whole walk, so the
// user-interface thread, the thumbnail loaders and the download workers (the
// duplicate test) may use one list at once. The picture database changes
// records while it holds its own lock: that lock is always taken before a
// list's lock, never after it.
//
// Records are handed out as copies: a copy stays valid whatever the list does
// next, which matters to callers on other threads.
//
// While the task filter is a task id, the records are grouped by task id
// (ascending), each group in the order of the current sort method; paging,
// lookups and counts for a task walk only that task's group.
//
// Beside the vector the list keeps a hash index of the unique strings (the
// duplicate test), an index from picture id to position and the positions of
// the records a page walk visits, so that lookups and pages cost no walk over
// all records. The indexes give exactly what the plain walks would give.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/PictureRecord.h"
#include "core/UniqueStringIndex.h"

class CPictureList {
public:
    CPictureList() = default;
    ~CPictureList() = default;
    CPictureList(const CPictureList&) = delete;
    CPictureList& operator=(const CPictureList&) = delete;

    // Appends a copy and sets the unsorted flag; false when the append fails.
    bool Add(const PictureRecord& record);
    // Replaces all records by `records` (in that order), as an open does; sets
    // the unsorted flag and recounts. Method and filter stay.
    void Assign(std::vector<PictureRecord> records);
    // Empties the records and the page; counts 0.
    void Clear();

    // The first record with the id, when it is not deleted; a deleted first
    // record gives none (the walk does not go on).
    std::optional<PictureRecord> FindPicture(int32_t pictureId) const;
    // The first record with the task id and picture id, deleted or not.
    std::optional<PictureRecord> FindRecord(int32_t taskId, int32_t pictureId) const;
    // Assigns all fields of `record` to the first record with the same task id
    // and picture id: 1 when found, else 0.
    int ReplacePicture(const PictureRecord& record);
    // Lets `change` edit the stored record with the task id and picture id in
    // place, under the lock (the ids stay as they are). `change` returns false
    // to leave the record unchanged. The changed record, or none when it was
    // not found or not changed.
    std::optional<PictureRecord> ModifyPicture(int32_t taskId, int32_t pictureId,
                                               const std::function<bool(PictureRecord&)>& change);

    // 1 when any record, deleted ones included, has the same characters at
    // positions 3 to 19 of its unique string (1-based) as `uniqueString`;
    // the first two characters and the twentieth are not compared.
    int HasUniqueString(std::string_view uniqueString) const;

    // Fills the current page with copies of page `page` (1-based) of `size`
    // records, deleted records skipped; task 0 pages all records, a task id
    // only its group. Returns the number copied. A size below 1 counts as 1.
    int LoadPage(int32_t task, int32_t size, int32_t page);
    // The last record of that page when the page holds exactly `size`
    // records; else none.
    std::optional<PictureRecord> GetLastOfPage(int32_t task, int32_t size, int32_t page) const;
    // The 1-based page that shows the first not-deleted record with the id:
    // the count of not-deleted records before it, divided by size, plus 1;
    // -1 when there is none.
    int FindPageOf(int32_t task, int32_t size, int32_t pictureId) const;

    // Sorts by one of the thirteen sort kinds; another kind changes nothing.
    void Sort(int kind, bool ascending);
    // Sets the task filter (0 for all tasks), groups or ungroups, recounts.
    void SetTaskFilter(int32_t task);

    // The page last loaded (copies).
    std::vector<PictureRecord> GetPage() const;
    // Copies of all records in the current order.
    std::vector<PictureRecord> GetRecords() const;
    // Calls `visit` for every record in the current order, under the lock.
    // `visit` must not call back into the list.
    void ForEach(const std::function<void(const PictureRecord&)>& visit) const;
    // Visits up to `count` records from position `from` on, in the current
    // order, under the lock; the number visited (0 past the end). `layout`
    // gets the list's layout count, which changes whenever records change
    // places (sort, task filter, assign, clear) and not on appends, so that a
    // walk that lets go of the lock between stretches can tell when its
    // positions no longer hold.
    size_t VisitStretch(size_t from, size_t count, const std::function<void(const PictureRecord&)>& visit,
                        uint64_t& layout) const;

    size_t Size() const;
    int ShownCount() const;    // records not deleted, within the task filter
    int CheckedCount() const;  // records in state 1, within the task filter
    int32_t TaskFilter() const;
    int SortMethod() const;    // 0 before the first sort, else 1..28
    bool IsUnsorted() const;

private:
    // Helpers that expect the lock to be held.
    void PushBack(const PictureRecord& record);
    void SortByMethod(int method);
    void GroupByTask();
    void Resort();
    void Recount();
    void IndexUnique(const PictureRecord& r);
    void UnindexUnique(const PictureRecord& r);
    void RebuildIndexes();
    void Reordered();  // the positions changed: the id index and the walk are stale
    void EnsureIdIndex() const;
    size_t FindRecordPos(int32_t taskId, int32_t pictureId) const;  // npos when none
    // The positions a page walk for `task` visits (records not deleted), and
    // whether there is anything to walk (a task with no record gives false).
    const std::vector<uint32_t>& Walk(int32_t task, bool& found) const;
    // Start and end of the task's group: from its first record on, while the
    // records have its task id. Task 0 is the whole list.
    bool GroupRange(int32_t task, size_t& begin, size_t& end) const;

    static constexpr size_t npos = static_cast<size_t>(-1);

    std::vector<PictureRecord> m_records;  // deleted ones included, in the current order
    std::vector<PictureRecord> m_page;     // copies of the page last loaded
    int m_shown = 0;
    int m_checked = 0;
    bool m_unsorted = false;
    int m_method = 0;
    int32_t m_filter = 0;

    UniqueStringIndex m_unique;
    mutable std::unordered_map<int32_t, uint32_t> m_idPos;  // id -> first position
    mutable bool m_idPosValid = false;
    mutable bool m_repeatedIds = false;  // some id is held by more than one record
    mutable std::vector<uint32_t> m_walk;
    mutable int32_t m_walkTask = 0;
    mutable bool m_walkFound = false;
    mutable bool m_walkValid = false;
    uint64_t m_layout = 0;  // raised by every change of the records' places

    mutable std::mutex m_lock;
};

// The search results of the search view.
extern CPictureList theSearchPictureList;
// Set when records changed behind the picture views' backs; a view reloads
// its page when it sees it set, and clears it.
extern std::atomic<bool> thePictureListsChanged;
