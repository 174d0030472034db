// Fuzzes link admission with arbitrary pattern lists (a project file may come
// from anyone) and arbitrary links: every verdict is 0, 1 or 2, no pattern
// hangs, and a link admitted once is a repeat the second time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/LinkItem.h"
#include "core/RunningTaskList.h"
#include "engine/LinkBase.h"
#include "engine/URLParser.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

// Splits at the next NUL byte.
std::string_view Take(std::string_view& rest)
{
    const size_t nul = rest.find('\0');
    const std::string_view piece = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    return piece;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    RunningTask task;
    task.id = 5;
    task.startUrl = std::make_shared<CURLParser>(Take(rest));
    task.options.pageScope = data[0] % 6;
    task.options.pictureScope = data[1] % 6;
    task.options.depth = static_cast<int8_t>(data[2]);
    task.options.pageInclude = Take(rest);
    task.options.pageExclude = Take(rest);
    task.options.pictureInclude = Take(rest);
    task.options.pictureExclude = Take(rest);
    theRunningTaskList.FreeRecords();
    theRunningTaskList.Add(task);

    CLinkBase links;
    links.SetStopped(false);
    while (!rest.empty()) {
        LinkItem link;
        link.url = Take(rest);
        link.referrer = "http://www.example.com/index.html";
        link.taskId = 5;
        link.level = 1 + static_cast<int32_t>(link.url.size() % 3);
        LinkItem copy = link;
        const int verdict = links.CheckLink(link.url, link.referrer, 5, link.level, 0);
        Check(verdict >= 0 && verdict <= 2);
        if (links.AddLink(link) == 1) {
            Check(link.kind == 1 || link.kind == 2);
            Check(links.AddLink(copy) == 0);
        }
    }
    theRunningTaskList.FreeRecords();
    return 0;
}
