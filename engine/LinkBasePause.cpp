// The pause files: the visited set and the queue of a paused run, written on
// Pause (and every few minutes while a run is on) and read when the project
// is opened again. Layout in engine/PauseFile.h.
#include "engine/LinkBase.h"

#include <cstring>
#include <exception>

#include "core/CoreUi.h"
#include "core/ProjectFileNames.h"
#include "core/RunningTaskList.h"
#include "engine/IQueueView.h"
#include "engine/LinkIdentity.h"
#include "engine/PauseFile.h"
#include "engine/PauseState.h"
#include "engine/RunCounters.h"
#include "engine/UrlType.h"
#include "platform/fields/LeFields.h"
#include "platform/file/CoreFile.h"
#include "platform/progress/IProgress.h"
#include "res/Strings.h"

namespace {

static_assert(sizeof(DigestSet::Digest) == pausefile::kDigestSize);

// Tells the user that the pause files were damaged and set aside.
constexpr int kPauseFilesDamagedString = 62001;

// Records written or read per system call.
constexpr size_t kRecordsPerBlock = 256;

// Reads a file in large blocks and hands it out in pieces of a given size;
// a piece that the file ends inside of is not handed out.
class BlockReader {
public:
    explicit BlockReader(kv::CoreFile& file) : m_file(file), m_buffer(kRecordsPerBlock * pausefile::kRecordSize) {}

    // False when fewer than n bytes are left (or on a read error).
    bool Next(uint8_t* out, size_t n)
    {
        while (m_end - m_pos < n) {
            if (m_eof)
                return false;
            // Keep what is left and fill up behind it.
            std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
            m_end -= m_pos;
            m_pos = 0;
            if (m_end == m_buffer.size())
                m_buffer.resize(m_buffer.size() * 2);
            const int64_t got = m_file.Read(m_buffer.data() + m_end, m_buffer.size() - m_end);
            if (got <= 0)
                m_eof = true;
            else
                m_end += static_cast<size_t>(got);
        }
        std::memcpy(out, m_buffer.data() + m_pos, n);
        m_pos += n;
        return true;
    }

private:
    kv::CoreFile& m_file;
    std::vector<uint8_t> m_buffer;
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_eof = false;
};

bool WriteRecords(kv::AtomicFileWriter& out, const std::deque<LinkItem>& links, std::vector<uint8_t>& block)
{
    size_t used = 0;
    for (const LinkItem& link : links) {
        pausefile::EncodeLink(link, block.data() + used);
        used += pausefile::kRecordSize;
        if (used == block.size()) {
            if (!out.Write(block.data(), used))
                return false;
            used = 0;
        }
    }
    return used == 0 || out.Write(block.data(), used);
}

} // namespace

int64_t CLinkBase::PauseFilesSize()
{
    std::lock_guard lock(m_lockA);
    if (m_queue.empty() && m_secondList.empty())
        return 0;
    const auto records = static_cast<int64_t>(m_secondList.size() + m_queue.size());
    return static_cast<int64_t>(m_visited.Size() * pausefile::kDigestSize + pausefile::kHeaderSize) +
           records * static_cast<int64_t>(pausefile::kRecordSize);
}

int CLinkBase::SaveQueue(const std::string& base)
{
    try {
        std::lock_guard lock(m_lockA);
        if (m_queue.empty() && m_secondList.empty())
            return 1;

        // Both files are written completely beside the old ones before either
        // replaces its old one, so a crash or a full disk keeps the previous
        // pause state. The queue goes first: a new queue with the old visited
        // set may fetch a link twice, but never loses one.
        kv::AtomicFileWriter digests;
        if (!digests.Begin(base + kv::kPauseVisitedExtension))
            return 0;
        const std::vector<DigestSet::Digest>& ordered = m_visited.Ordered();
        if (!ordered.empty() &&
            !digests.Write(ordered.data(), ordered.size() * pausefile::kDigestSize))
            return 0;

        kv::AtomicFileWriter links;
        if (!links.Begin(base + kv::kPauseQueueExtension))
            return 0;
        uint8_t header[pausefile::kHeaderSize];
        kv::PutI32(header, 0, static_cast<int32_t>(m_secondList.size() + m_queue.size()));
        kv::PutI32(header, 4, pausefile::kMarker);
        std::vector<uint8_t> block(kRecordsPerBlock * pausefile::kRecordSize);
        if (!links.Write(header, sizeof header) || !WriteRecords(links, m_secondList, block) ||
            !WriteRecords(links, m_queue, block))
            return 0;

        if (!links.Commit() || !digests.Commit())
            return 0;
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

namespace {

// A record's fields within what the program writes: a known task (or -1,
// skipped), a kind of 0 to 2, a level from 0 up and, for a link to load, a
// URL.
bool RecordInBounds(const LinkItem& link)
{
    if (link.taskId == -1)
        return true;
    return link.taskId >= 0 && link.kind >= LINK_UNKNOWN && link.kind <= LINK_PICTURE && link.level >= 0 &&
           !link.url.empty();
}

} // namespace

int CLinkBase::LoadQueue(const std::string& base, kv::IProgress* dialog)
{
    std::lock_guard lock(m_lockA);
    Clear();
    // Everything is read aside first; the link base takes it only when both
    // files are whole (or the user cancelled), so a damaged file leaves
    // nothing half-loaded.
    std::vector<DigestSet::Digest> digests;
    std::vector<LinkItem> links;
    int result = PAUSE_LOADED;
    bool damaged = false;
    try {
        kv::CoreFile digestFile;
        if (!digestFile.Open(base + kv::kPauseVisitedExtension, kv::CoreFile::Mode::Read))
            return PAUSE_MISSING;
        const int64_t digestBytes = digestFile.Size();
        damaged = digestBytes < 0 || digestBytes % static_cast<int64_t>(pausefile::kDigestSize) != 0;
        if (!damaged) {
            digests.resize(static_cast<size_t>(digestBytes) / pausefile::kDigestSize);
            damaged = !digests.empty() && !digestFile.ReadExact(digests.data(), static_cast<size_t>(digestBytes));
        }
        digestFile.Close();

        kv::CoreFile linkFile;
        if (!linkFile.Open(base + kv::kPauseQueueExtension, kv::CoreFile::Mode::Read))
            return PAUSE_MISSING;
        const int64_t linkBytes = linkFile.Size();
        BlockReader reader(linkFile);
        uint8_t field[4];
        const int32_t count = !damaged && reader.Next(field, 4) ? kv::GetI32(field, 0) : -1;
        // The second integer is the marker of the current form, or in the
        // older form already the first record's task id.
        std::vector<uint8_t> record(pausefile::kRecordSize);
        bool oldForm = false;
        bool firstIdRead = false;
        if (count >= 0 && reader.Next(field, 4)) {
            oldForm = kv::GetI32(field, 0) != pausefile::kMarker;
            if (oldForm) {
                std::memcpy(record.data(), field, 4);
                firstIdRead = true;
            }
        }
        const size_t recordSize = oldForm ? pausefile::kOldRecordSize : pausefile::kRecordSize;
        // The header's count must match the records the file holds.
        const int64_t headerSize = oldForm ? 4 : static_cast<int64_t>(pausefile::kHeaderSize);
        damaged = damaged || count < 0 || linkBytes != headerSize + int64_t(count) * int64_t(recordSize);
        if (dialog && !damaged)
            dialog->Begin(count);

        for (int32_t i = 0; i < count && !damaged; ++i) {
            if (dialog) {
                dialog->PumpPending(5);
                if (dialog->Cancelled()) {
                    result = PAUSE_CANCELLED;
                    break;
                }
            }
            const size_t skip = firstIdRead ? 4 : 0;
            firstIdRead = false;
            if (!reader.Next(record.data() + skip, recordSize - skip)) {
                damaged = true;
                break;
            }
            LinkItem link = pausefile::DecodeLink(record.data(), oldForm);
            if (!RecordInBounds(link)) {
                damaged = true;
                break;
            }
            if (link.taskId == -1)
                continue;
            link.kind = dialog && GetUrlTypeIndex(link.url) >= URLTYPE_FIRST_PICTURE ? LINK_PICTURE
                                                                                       : LINK_PAGE;
            links.push_back(std::move(link));
            if (dialog)
                dialog->Step(0);
        }
    } catch (const std::exception&) {
        damaged = true;
    }

    if (damaged) {
        CPauseState(base).SetAside();
    } else {
        for (const DigestSet::Digest& digest : digests)
            m_visited.Insert(digest);
        // Files of older runs may hold links with a fragment: the page
        // behind them is one link, queued once.
        DigestSet queued;
        for (LinkItem& link : links) {
            DropFragment(link.url);
            const DigestSet::Digest digest = LinkDigest(link);
            m_visited.Insert(digest);
            if (!queued.Insert(digest))
                continue;
            const int32_t kind = link.kind;
            m_queue.push_back(std::move(link));
            m_nQueued.fetch_add(1);
            CountQueuedLinkAdded(kind);
        }
    }
    if (m_queueView)
        m_queueView->RefreshItemCount();
    if (damaged) {
        theCoreUi().ShowMessage(kv::LoadString(kPauseFilesDamagedString));
        return PAUSE_DAMAGED;
    }
    return result;
}

int32_t CLinkBase::RecheckQueue()
{
    std::lock_guard lock(m_lockA);
    ResetCaches();
    std::deque<LinkItem> kept;
    for (LinkItem& link : m_queue) {
        if (CheckLink(link.url, link.referrer, link.taskId, link.level, link.kind) != 0) {
            kept.push_back(std::move(link));
            continue;
        }
        m_nQueued.fetch_sub(1);
        theRunningTaskList.Release(link.taskId);
        CountQueuedLinkRemoved(link.kind);
    }
    m_queue.swap(kept);
    if (m_queueView)
        m_queueView->RefreshItemCount();
    return m_nQueued.load();
}
