// Fuzzes the pause-file reader with arbitrary ".m01" and ".m02" contents:
// a load never reads outside a record, takes only whole records, and what it
// loaded saves and reloads to the same queue.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/LinkItem.h"
#include "engine/LinkBase.h"
#include "engine/PauseFile.h"
#include "platform/file/CoreFile.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

const std::string& Folder()
{
    static const std::string folder = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("kv-pause-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes say how much of the rest is the digest file.
    const size_t split = std::min<size_t>(size - 2, (static_cast<size_t>(data[0]) << 8 | data[1]));
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string base = Folder() + "/Pause";
    Check(kv::WriteFileAtomic(base + ".m01", rest.substr(0, split)));
    Check(kv::WriteFileAtomic(base + ".m02", rest.substr(split)));

    CLinkBase links;
    const int loaded = links.LoadQueue(base, nullptr);
    Check(loaded == CLinkBase::PAUSE_LOADED || loaded == CLinkBase::PAUSE_DAMAGED);
    // Damaged files load nothing at all.
    if (loaded == CLinkBase::PAUSE_DAMAGED)
        Check(links.QueuedCount() == 0 && links.VisitedCount() == 0);
    const int32_t count = links.QueuedCount();
    const size_t linkBytes = rest.size() - split;
    Check(static_cast<size_t>(count) * pausefile::kOldRecordSize <= linkBytes);
    Check(links.VisitedCount() <= split / pausefile::kDigestSize);
    for (int32_t i = 0; i < count; ++i) {
        const LinkItem link = links.GetLinkAt(i);
        Check(link.taskId != -1 && link.kind == LINK_PAGE);
        Check(link.url.size() < pausefile::kUrlSize + 1 && link.postData.size() <= pausefile::kPostSize);
    }

    if (count > 0) {
        const std::string copy = Folder() + "/Copy";
        Check(links.SaveQueue(copy) == 1);
        CLinkBase again;
        Check(again.LoadQueue(copy, nullptr) == CLinkBase::PAUSE_LOADED);
        Check(again.QueuedCount() == count);
        Check(again.VisitedCount() == links.VisitedCount());
        for (int32_t i = 0; i < count; ++i) {
            const LinkItem a = links.GetLinkAt(i);
            const LinkItem b = again.GetLinkAt(i);
            // Texts without a terminator in their field lose their last byte
            // when written back; everything else survives.
            Check(a.taskId == b.taskId && a.level == b.level);
            Check(a.url.compare(0, b.url.size(), b.url) == 0);
        }
    }
    return 0;
}
