// Fuzzes the pause-file reader with arbitrary ".m01" and ".m02" contents.
//
// An input is two bytes (big-endian) giving the length of the digest file,
// the digest file, then the link file; a real pair of pause files makes a
// seed as it stands.
//
// What must hold: a load takes both files whole or nothing at all; what it
// loaded stays within the fields a save writes; and it is a fixed point of a
// pause: saved, it loads back to the same links and visited set, and saved
// again it gives the same bytes.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

std::string ReadAll(const std::string& path)
{
    std::string bytes;
    if (kv::FileExists(path))
        Check(kv::ReadWholeFile(path, size_t(1) << 30, bytes));
    return bytes;
}

bool SameLink(const LinkItem& a, const LinkItem& b)
{
    return a.taskId == b.taskId && a.kind == b.kind && a.level == b.level && a.title == b.title &&
           a.url == b.url && a.postData == b.postData && a.referrer == b.referrer;
}

std::vector<LinkItem> Links(CLinkBase& links)
{
    std::vector<LinkItem> out;
    for (int32_t i = 0; i < links.QueuedCount(); ++i)
        out.push_back(links.GetLinkAt(i));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t split = std::min<size_t>(size - 2, (static_cast<size_t>(data[0]) << 8 | data[1]));
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string base = Folder() + "/Pause";
    for (const auto& [ext, bytes] : {std::pair{".m01", rest.substr(0, split)}, std::pair{".m02", rest.substr(split)}}) {
        std::ofstream out(base + ext, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        Check(out.good());
    }

    CLinkBase links;
    const int loaded = links.LoadQueue(base, nullptr);
    Check(loaded == CLinkBase::PAUSE_LOADED || loaded == CLinkBase::PAUSE_DAMAGED);
    if (loaded == CLinkBase::PAUSE_DAMAGED) {
        // Damaged files load nothing at all.
        Check(links.QueuedCount() == 0 && links.VisitedCount() == 0);
        return 0;
    }

    // Whole records only, each within what a save writes; without a dialog
    // every link is a page.
    const std::vector<LinkItem> first = Links(links);
    const size_t linkBytes = rest.size() - split;
    Check(first.size() * pausefile::kOldRecordSize <= linkBytes);
    Check(links.VisitedCount() <= split / pausefile::kDigestSize + first.size());
    for (const LinkItem& link : first) {
        Check(link.taskId >= 0 && link.kind == LINK_PAGE && link.level >= 0 && !link.url.empty());
        Check(link.title.size() < pausefile::kTitleSize && link.url.size() < pausefile::kUrlSize &&
              link.postData.size() < pausefile::kPostSize && link.referrer.size() < pausefile::kReferrerSize);
    }
    if (first.empty())
        return 0;  // a save of no links writes nothing

    // A pause of what was loaded, and the next run's load of it.
    const std::string once = Folder() + "/Once";
    Check(links.SaveQueue(once) == 1);
    CLinkBase again;
    Check(again.LoadQueue(once, nullptr) == CLinkBase::PAUSE_LOADED);
    const std::vector<LinkItem> second = Links(again);
    Check(second.size() == first.size());
    Check(again.VisitedCount() == links.VisitedCount());
    for (size_t i = 0; i < first.size(); ++i)
        Check(SameLink(first[i], second[i]));

    // And a second pause writes the first one's bytes.
    const std::string twice = Folder() + "/Twice";
    Check(again.SaveQueue(twice) == 1);
    Check(ReadAll(once + ".m01") == ReadAll(twice + ".m01"));
    Check(ReadAll(once + ".m02") == ReadAll(twice + ".m02"));
    return 0;
}
