/*
 * Implements the locked picture list: a vector of records with three derived structures beside it.
 * The unique-string index is updated on every change. The map from id to first position and the
 * cached walk of non-deleted positions are rebuilt lazily. Any step that moves records must end in
 * Reordered(), which marks the last two stale and raises the layout count. Sorting builds a
 * permutation of positions and applies it in place; a task filter then regroups by task with a
 * second, stable sort. Public methods take m_lock, and the private helpers assume it is held.
 */
#include "core/PictureList.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/PictureSortKeys.h"

CPictureList theSearchPictureList;
// Starts false; views set and clear it across threads, hence atomic.
std::atomic<bool> thePictureListsChanged{false};

namespace {

// The first 8 bytes of a text with ASCII capitals made small, big-endian, so
// that comparing two prefixes orders the texts as CompareNoCaseAscii does
// whenever the prefixes differ.
uint64_t FoldedPrefix(std::string_view s)
{
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) {
        // Missing bytes count as 0, so "Ab" gives 0x6162000000000000 and sorts before "abc" at
        // 0x6162630000000000, as a shorter text does when it is a prefix of a longer one.
        unsigned char c = i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + 32);
        v = (v << 8) | c;
    }
    return v;
}

// Moves the records into the order `from` gives (from[j] = the position whose
// record goes to position j), following each cycle once.
void ApplyOrder(std::vector<PictureRecord>& records, std::vector<uint32_t>& from)
{
    const size_t n = records.size();
    for (size_t i = 0; i < n; ++i) {
        if (from[i] == i)
            continue;
        // Example with from = {2,0,1}: held = r0, then position 0 gets r2 and position 2 gets r1;
        // when k comes back to 0, position 1 gets r0, giving {r2,r0,r1}.
        PictureRecord held = std::move(records[i]);
        size_t j = i;
        for (;;) {
            const size_t k = from[j];
            // Each visited slot is set to itself so the outer loop skips it and no cycle is moved
            // twice.
            from[j] = static_cast<uint32_t>(j);
            if (k == i) {
                records[j] = std::move(held);
                break;
            }
            records[j] = std::move(records[k]);
            j = k;
        }
    }
}

} // namespace

// --- indexes ------------------------------------------------------------------

void CPictureList::IndexUnique(const PictureRecord& r)
{
    m_unique.Add(r.uniqueString.data());
}

void CPictureList::UnindexUnique(const PictureRecord& r)
{
    m_unique.Remove(r.uniqueString.data());
}

void CPictureList::RebuildIndexes()
{
    // Only the unique-string index is rebuilt eagerly; Reordered() leaves the id map and the walk
    // to be rebuilt on first use.
    m_unique.Clear();
    m_unique.Reserve(m_records.size());
    for (const PictureRecord& r : m_records)
        IndexUnique(r);
    Reordered();
}

void CPictureList::Reordered()
{
    // VisitStretch hands this count out so that callers can tell their positions no longer hold.
    ++m_layout;
    m_idPosValid = false;
    m_walkValid = false;
}

void CPictureList::EnsureIdIndex() const
{
    if (m_idPosValid)
        return;
    m_idPos.clear();
    m_idPos.reserve(m_records.size());
    m_repeatedIds = false;
    // try_emplace keeps the first position of a repeated id and only raises m_repeatedIds, which
    // turns on the slower scans in FindRecordPos and FindPageOf.
    for (size_t i = 0; i < m_records.size(); ++i)
        if (!m_idPos.try_emplace(m_records[i].pictureId, static_cast<uint32_t>(i)).second)
            m_repeatedIds = true;
    m_idPosValid = true;
}

size_t CPictureList::FindRecordPos(int32_t taskId, int32_t pictureId) const
{
    EnsureIdIndex();
    const auto it = m_idPos.find(pictureId);
    if (it == m_idPos.end())
        return npos;
    if (m_records[it->second].taskId == taskId)
        return it->second;
    // A damaged file may hold an id twice, under other tasks: walk on from
    // the first one then.
    if (!m_repeatedIds)
        return npos;
    // Linear scan past the first position; it runs only when some id is repeated.
    for (size_t i = it->second + 1; i < m_records.size(); ++i)
        if (m_records[i].pictureId == pictureId && m_records[i].taskId == taskId)
            return i;
    return npos;
}

bool CPictureList::GroupRange(int32_t task, size_t& begin, size_t& end) const
{
    if (m_records.empty())
        return false;
    if (task == 0) {
        begin = 0;
        end = m_records.size();
        return true;
    }
    // Relies on records being grouped by task: only the first run of the task is taken, so
    // ungrouped records would give just part of it.
    size_t i = 0;
    while (i < m_records.size() && m_records[i].taskId != task)
        ++i;
    if (i == m_records.size())
        return false;
    begin = i;
    while (i < m_records.size() && m_records[i].taskId == task)
        ++i;
    end = i;
    return true;
}

const std::vector<uint32_t>& CPictureList::Walk(int32_t task, bool& found) const
{
    // One cached walk, keyed by task; asking for another task or any invalidation rebuilds it.
    // Positions are pushed in ascending order, which FindPageOf's binary search needs.
    if (!m_walkValid || m_walkTask != task) {
        m_walk.clear();
        size_t begin = 0;
        size_t end = 0;
        m_walkFound = GroupRange(task, begin, end);
        if (m_walkFound) {
            m_walk.reserve(end - begin);
            for (size_t i = begin; i < end; ++i)
                if (!m_records[i].IsDeleted())
                    m_walk.push_back(static_cast<uint32_t>(i));
        }
        m_walkTask = task;
        m_walkValid = true;
    }
    found = m_walkFound;
    return m_walk;
}

// --- changes ------------------------------------------------------------------

void CPictureList::PushBack(const PictureRecord& record)
{
    const size_t pos = m_records.size();
    m_records.push_back(record);
    IndexUnique(record);
    // The id map is kept current only when it is already built; a repeated id does not overwrite
    // the earlier position.
    if (m_idPosValid && !m_idPos.try_emplace(record.pictureId, static_cast<uint32_t>(pos)).second)
        m_repeatedIds = true;
    // For task 0 the new position is the largest, so appending keeps the walk ascending; a task's
    // group may grow or move, so that walk is simply dropped.
    if (m_walkValid) {
        if (m_walkTask == 0) {
            if (!record.IsDeleted())
                m_walk.push_back(static_cast<uint32_t>(pos));
            // The list is no longer empty, so a walk for task 0 now finds records.
            m_walkFound = true;
        } else {
            m_walkValid = false;
        }
    }
}

bool CPictureList::Add(const PictureRecord& record)
{
    std::lock_guard lock(m_lock);
    // The append can throw on allocation; the failure is reported as false instead.
    try {
        PushBack(record);
    } catch (const std::exception&) {
        return false;
    }
    // Marks the order stale so the next Sort or SetTaskFilter resorts.
    m_unsorted = true;
    return true;
}

void CPictureList::Assign(std::vector<PictureRecord> records)
{
    std::lock_guard lock(m_lock);
    m_records = std::move(records);
    // The page held copies of the old records, so it is dropped.
    m_page.clear();
    RebuildIndexes();
    m_unsorted = true;
    // Counts are taken for the filter that was already set.
    Recount();
}

void CPictureList::Clear()
{
    std::lock_guard lock(m_lock);
    m_records.clear();
    // Releases the memory as well as the records.
    m_records.shrink_to_fit();
    m_page.clear();
    m_unique.Clear();
    m_idPos.clear();
    Reordered();
    m_shown = 0;
    m_checked = 0;
    m_unsorted = false;
}

std::optional<PictureRecord> CPictureList::FindPicture(int32_t pictureId) const
{
    std::lock_guard lock(m_lock);
    if (m_records.empty())
        return std::nullopt;
    // Only the first position is looked at, so a deleted first record hides later ones with the
    // same id.
    EnsureIdIndex();  // the first position of each id
    const auto it = m_idPos.find(pictureId);
    if (it == m_idPos.end() || m_records[it->second].IsDeleted())
        return std::nullopt;
    return m_records[it->second];
}

std::optional<PictureRecord> CPictureList::FindRecord(int32_t taskId, int32_t pictureId) const
{
    std::lock_guard lock(m_lock);
    const size_t pos = FindRecordPos(taskId, pictureId);
    if (pos == npos)
        return std::nullopt;
    return m_records[pos];
}

int CPictureList::ReplacePicture(const PictureRecord& record)
{
    std::lock_guard lock(m_lock);
    const size_t pos = FindRecordPos(record.taskId, record.pictureId);
    if (pos == npos)
        return 0;
    PictureRecord& stored = m_records[pos];
    // The unique index is touched only when the string changes; the ids match the found record, so
    // the id map stays valid.
    if (stored.uniqueString != record.uniqueString) {
        UnindexUnique(stored);
        IndexUnique(record);
    }
    // The walk lists only non-deleted records, so a flip of the deleted state makes it stale.
    if (stored.IsDeleted() != record.IsDeleted())
        m_walkValid = false;
    stored = record;
    return 1;
}

std::optional<PictureRecord> CPictureList::ModifyPicture(int32_t taskId, int32_t pictureId,
                                                         const std::function<bool(PictureRecord&)>& change)
{
    std::lock_guard lock(m_lock);
    const size_t pos = FindRecordPos(taskId, pictureId);
    if (pos == npos)
        return std::nullopt;
    // The edit works on a copy, so a false from `change` leaves the stored record untouched.
    PictureRecord changed = m_records[pos];
    if (!change(changed))
        return std::nullopt;
    // Restoring the ids keeps the id map and the task groups true whatever `change` did.
    changed.taskId = taskId;
    changed.pictureId = pictureId;
    PictureRecord& stored = m_records[pos];
    if (stored.uniqueString != changed.uniqueString) {
        UnindexUnique(stored);
        IndexUnique(changed);
    }
    if (stored.IsDeleted() != changed.IsDeleted())
        m_walkValid = false;
    stored = changed;
    return changed;
}

int CPictureList::HasUniqueString(std::string_view uniqueString) const
{
    // A zero-filled buffer of the index's length: longer strings are cut to it, shorter ones
    // padded with zeros. It is built before the lock is taken.
    std::array<char, PictureRecord::kUniqueLength> padded{};
    std::memcpy(padded.data(), uniqueString.data(), std::min(uniqueString.size(), padded.size()));
    std::lock_guard lock(m_lock);
    return m_unique.Contains(padded.data()) ? 1 : 0;
}

// --- pages --------------------------------------------------------------------

int CPictureList::LoadPage(int32_t task, int32_t size, int32_t page)
{
    std::lock_guard lock(m_lock);
    // Cleared first, so every failure below leaves an empty page.
    m_page.clear();
    bool found = false;
    const std::vector<uint32_t>& walk = Walk(task, found);
    if (!found)
        return 0;
    const int64_t perPage = std::max<int32_t>(size, 1);
    // Example: size 20, page 3 gives skip 40 and copies walk[40..59], fewer on the last page; page
    // 0 or below gives skip 0, the first page.
    const int64_t skip = std::max<int64_t>(0, (static_cast<int64_t>(page) - 1) * perPage);
    if (skip >= static_cast<int64_t>(walk.size()))
        return 0;
    const size_t first = static_cast<size_t>(skip);
    const size_t count = std::min<size_t>(static_cast<size_t>(perPage), walk.size() - first);
    m_page.reserve(count);
    for (size_t i = first; i < first + count; ++i)
        m_page.push_back(m_records[walk[i]]);
    return static_cast<int>(count);
}

std::optional<PictureRecord> CPictureList::GetLastOfPage(int32_t task, int32_t size, int32_t page) const
{
    std::lock_guard lock(m_lock);
    bool found = false;
    const std::vector<uint32_t>& walk = Walk(task, found);
    if (!found)
        return std::nullopt;
    const int64_t perPage = std::max<int32_t>(size, 1);
    const int64_t skip = std::max<int64_t>(0, (static_cast<int64_t>(page) - 1) * perPage);
    // Example: 45 walked records, size 20. Page 3 has 45 − 40 = 5 < 20 and gives none; page 2
    // gives walk[39].
    if (static_cast<int64_t>(walk.size()) - skip < perPage)
        return std::nullopt;
    return m_records[walk[static_cast<size_t>(skip + perPage - 1)]];
}

int CPictureList::FindPageOf(int32_t task, int32_t size, int32_t pictureId) const
{
    std::lock_guard lock(m_lock);
    bool found = false;
    const std::vector<uint32_t>& walk = Walk(task, found);
    if (!found || walk.empty())
        return -1;
    const int64_t perPage = std::max<int32_t>(size, 1);
    // The walk holds positions in order: the target is the first of them
    // whose record has the id.
    size_t target = npos;
    EnsureIdIndex();
    const auto it = m_idPos.find(pictureId);
    if (it == m_idPos.end())
        return -1;
    // The walk is ascending, so a binary search tells whether the first position of the id is
    // walked.
    const auto at = std::lower_bound(walk.begin(), walk.end(), it->second);
    if (at != walk.end() && *at == it->second) {
        target = static_cast<size_t>(at - walk.begin());
    } else if (m_repeatedIds) {
        // The first record with the id is deleted or outside the group: look
        // for a later one (a damaged file may repeat ids).
        for (size_t i = static_cast<size_t>(at - walk.begin()); i < walk.size(); ++i) {
            if (m_records[walk[i]].pictureId == pictureId) {
                target = i;
                break;
            }
        }
    }
    if (target == npos)
        return -1;
    // Example: target 45 with size 20 gives 45 / 20 + 1 = page 3.
    return static_cast<int>(static_cast<int64_t>(target) / perPage + 1);
}

// --- sorting ------------------------------------------------------------------

void CPictureList::SortByMethod(int method)
{
    if (method < 1 || method > kv::SORT_METHOD_COUNT)
        return;
    // Sorting again by the same method is skipped unless something marked the order stale.
    if (method == m_method && !m_unsorted)
        return;
    const size_t n = m_records.size();
    const bool ascending = kv::IsAscendingSortMethod(method);
    std::vector<uint32_t> from(n);
    // Sorting (key, position) pairs with the position as the last tie-break
    // is a stable sort of the records.
    if (kv::IsTextSortMethod(method)) {
        // The keys with ASCII capitals made small, side by side in one
        // buffer: byte comparison of the folded keys is the text order.
        struct Item {
            uint64_t prefix;
            size_t offset;
            uint32_t length;
            uint32_t pos;
        };
        std::string folded;
        std::vector<Item> items(n);
        for (size_t i = 0; i < n; ++i) {
            const std::string_view t = kv::TextSortKey(m_records[i], method);
            // The prefix is taken from the original text; FoldedPrefix folds the capitals itself.
            items[i] = Item{FoldedPrefix(t), folded.size(), static_cast<uint32_t>(t.size()), static_cast<uint32_t>(i)};
            for (char c : t)
                folded.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
        }
        const char* base = folded.data();
        auto less = [ascending, base](const Item& a, const Item& b) {
            int c = 0;
            // Differing prefixes decide alone; equal prefixes fall back to comparing the whole
            // folded texts, with the shorter text first when one is a prefix of the other.
            if (a.prefix != b.prefix) {
                c = a.prefix < b.prefix ? -1 : 1;
            } else {
                c = std::memcmp(base + a.offset, base + b.offset, std::min(a.length, b.length));
                if (c == 0 && a.length != b.length)
                    c = a.length < b.length ? -1 : 1;
            }
            // Only the key comparison is reversed; the position tie-break stays ascending, so
            // equal keys keep their order in both directions.
            if (!ascending)
                c = -c;
            return c != 0 ? c < 0 : a.pos < b.pos;
        };
        std::sort(items.begin(), items.end(), less);
        for (size_t i = 0; i < n; ++i)
            from[i] = items[i].pos;
    } else {
        std::vector<std::pair<int64_t, uint32_t>> items(n);
        for (size_t i = 0; i < n; ++i)
            items[i] = {kv::NumberSortKey(m_records[i], method), static_cast<uint32_t>(i)};
        // The pair's own order compares the position second, which gives the same stable
        // tie-break.
        if (ascending)
            std::sort(items.begin(), items.end());
        else
            std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first > b.first : a.second < b.second;
            });
        for (size_t i = 0; i < n; ++i)
            from[i] = items[i].second;
    }
    ApplyOrder(m_records, from);
    m_method = method;
    m_unsorted = false;
    Reordered();
}

void CPictureList::GroupByTask()
{
    // A stable sort by task keeps each group in the current method's order. Restoring m_method
    // means Resort and later checks still see the user's method, not the task grouping.
    const int method = m_method;
    SortByMethod(kv::SORT_TASK_ASC);
    m_method = method;
}

void CPictureList::Resort()
{
    // Before the first sort m_method is 0 and the order is left as it was appended.
    if (m_method != 0)
        SortByMethod(m_method);
}

void CPictureList::Recount()
{
    bool found = false;
    // A filter naming no task gives an empty walk, so both counts become 0.
    const std::vector<uint32_t>& walk = Walk(m_filter, found);
    m_shown = static_cast<int>(walk.size());
    m_checked = 0;
    for (uint32_t pos : walk)
        if (m_records[pos].state == PICSTATE_CHECKED)
            ++m_checked;
}

void CPictureList::Sort(int kind, bool ascending)
{
    const int method = kv::SortMethodOfKind(kind, ascending);
    if (method == kv::SORT_NONE)
        return;
    std::lock_guard lock(m_lock);
    // Forces the sort even when the method is unchanged, since grouping may have changed the
    // order.
    m_unsorted = true;
    SortByMethod(method);
    // Sorting by method breaks the task grouping, so it is grouped again while a task is filtered.
    if (m_filter != 0)
        GroupByTask();
    Recount();
}

void CPictureList::SetTaskFilter(int32_t task)
{
    std::lock_guard lock(m_lock);
    // A stale order is sorted by the method first, then grouped when the new filter is a task.
    if (m_unsorted) {
        Resort();
        if (task != 0)
            GroupByTask();
    } else if (m_filter == 0 && task > 0) {
        GroupByTask();
    } else if (m_filter != 0 && task == 0) {
        m_unsorted = true;
        Resort();
    }
    m_filter = task;
    Recount();
}

// --- reading ------------------------------------------------------------------

std::vector<PictureRecord> CPictureList::GetPage() const
{
    std::lock_guard lock(m_lock);
    return m_page;
}

std::vector<PictureRecord> CPictureList::GetRecords() const
{
    std::lock_guard lock(m_lock);
    return m_records;
}

void CPictureList::ForEach(const std::function<void(const PictureRecord&)>& visit) const
{
    std::lock_guard lock(m_lock);
    for (const PictureRecord& r : m_records)
        visit(r);
}

size_t CPictureList::VisitStretch(size_t from, size_t count,
                                  const std::function<void(const PictureRecord&)>& visit, uint64_t& layout) const
{
    std::lock_guard lock(m_lock);
    // The layout is reported even when nothing is visited, so a caller past the end still learns
    // whether positions moved.
    layout = m_layout;
    if (from >= m_records.size())
        return 0;
    // Clamped to the records left, so from + count cannot run past the end.
    const size_t end = from + std::min(count, m_records.size() - from);
    for (size_t i = from; i < end; ++i)
        visit(m_records[i]);
    return end - from;
}

size_t CPictureList::Size() const
{
    std::lock_guard lock(m_lock);
    return m_records.size();
}

int CPictureList::ShownCount() const
{
    std::lock_guard lock(m_lock);
    return m_shown;
}

int CPictureList::CheckedCount() const
{
    std::lock_guard lock(m_lock);
    return m_checked;
}

int32_t CPictureList::TaskFilter() const
{
    std::lock_guard lock(m_lock);
    return m_filter;
}

int CPictureList::SortMethod() const
{
    std::lock_guard lock(m_lock);
    return m_method;
}

bool CPictureList::IsUnsorted() const
{
    std::lock_guard lock(m_lock);
    return m_unsorted;
}
