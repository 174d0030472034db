/*
 * Turns task records into what a run starts from. ExpandUrlRanges recursively rewrites a start
 * URL's bracketed ranges into concrete URLs, and SeedStartUrl hands each result to theLinkBase
 * under the task's id. MakeRunningTask copies the record's fields and chosen profile into a
 * RunningTask. The call counter passed through the recursion is shared by every branch of one
 * expansion, so one budget bounds the whole tree.
 */
#include "engine/RunTasks.h"

#include <climits>
#include <memory>

#include "core/LinkItem.h"
#include "core/ProfileList.h"
#include "core/TaskRecord.h"
#include "engine/LinkBase.h"
#include "engine/URLParser.h"

namespace {

bool IsAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool AllDigits(std::string_view text)
{
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The value of a digit run as a 32-bit long holds it: saturated, never wrapped.
int64_t RangeNumber(std::string_view digits)
{
    int64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
        // Stopping at INT32_MAX keeps a long digit run from overflowing: "99999999999" reads as
        // 2147483647.
        if (value >= INT32_MAX)
            return INT32_MAX;
    }
    return value;
}

} // namespace

void ExpandUrlRanges(std::string_view url, int32_t& calls, std::vector<std::string>& out)
{
    // The count rises before anything else, so even a URL without a range uses one call.
    if (++calls > kMaxSeedCalls)
        return;
    const size_t open = url.find('[');
    // Each search starts past the previous find, so the range is the first '[' with a later '-'
    // and then a later ']'; npos carries down the chain.
    const size_t dash = open == std::string_view::npos ? open : url.find('-', open + 1);
    const size_t close = dash == std::string_view::npos ? dash : url.find(']', dash + 1);
    // A '[' at the very start, or a range never closed, leaves the URL as written.
    if (open == 0 || close == std::string_view::npos) {
        out.emplace_back(url);
        return;
    }
    const std::string_view prefix = url.substr(0, open);
    std::string_view low = url.substr(open + 1, dash - open - 1);
    std::string_view high = url.substr(dash + 1, close - dash - 1);
    const std::string_view suffix = url.substr(close + 1);

    // Each value is put in place of the range and the result expanded again for later ranges;
    // false once the shared budget is spent, which ends this range's loop.
    auto expand = [&](std::string_view middle) {
        std::string next;
        next.reserve(prefix.size() + middle.size() + suffix.size());
        next.append(prefix).append(middle).append(suffix);
        ExpandUrlRanges(next, calls, out);
        return calls <= kMaxSeedCalls;
    };

    if (low.size() == 1 && high.size() == 1 && IsAsciiLetter(low[0]) && IsAsciiLetter(high[0])) {
        unsigned char first = static_cast<unsigned char>(low[0]);
        unsigned char second = static_cast<unsigned char>(high[0]);
        if (first > second)
            std::swap(first, second);
        std::string letters;
        // A mixed-case pair wraps around: [a-Z] swaps to first 'Z', second 'a' and gives a to z,
        // then A to Z.
        if (first >= 'A' && first <= 'Z' && second >= 'a' && second <= 'z') {
            for (unsigned char c = second; c <= 'z'; ++c)
                letters.push_back(static_cast<char>(c));
            for (unsigned char c = 'A'; c <= first; ++c)
                letters.push_back(static_cast<char>(c));
        } else {
            // Both letters share one case here, so this walks first to second: [c-f] gives c, d,
            // e, f.
            for (unsigned c = first; c <= second; ++c) {
                if (IsAsciiLetter(static_cast<unsigned char>(c)))
                    letters.push_back(static_cast<char>(c));
            }
        }
        for (const char letter : letters) {
            if (!expand(std::string_view(&letter, 1)))
                break;
        }
        return;
    }

    // An empty side passes AllDigits and reads as 0, so "[-3]" gives 0 to 3; any other non-digit
    // keeps the URL as written.
    if (!AllDigits(low) || !AllDigits(high)) {
        out.emplace_back(url);
        return;
    }
    int64_t from = RangeNumber(low);
    int64_t to = RangeNumber(high);
    // A reversed range is walked upward: [10-1] gives 1 to 10.
    if (to < from) {
        std::swap(low, high);
        std::swap(from, to);
    }
    // The width is the longer side written with a leading zero: [01-10] gives 01 to 10, [1-010]
    // pads to 3 digits, and [1-10] pads nothing.
    size_t width = low.starts_with('0') ? low.size() : 0;
    if (high.starts_with('0') && high.size() > width)
        width = high.size();
    for (int64_t n = from; n <= to; ++n) {
        std::string number = std::to_string(n);
        if (number.size() < width)
            number.insert(0, width - number.size(), '0');
        if (!expand(number))
            break;
    }
}

int32_t SeedStartUrl(int32_t taskId, std::string_view url)
{
    int32_t calls = 0;
    std::vector<std::string> urls;
    ExpandUrlRanges(url, calls, urls);
    for (std::string& seed : urls) {
        // Only url and taskId are set; the rest of the link keeps LinkItem's defaults.
        LinkItem link;
        link.url = std::move(seed);
        link.taskId = taskId;
        theLinkBase.AddLink(link);
    }
    // The count is of URLs handed to AddLink; its answer is not looked at.
    return static_cast<int32_t>(urls.size());
}

RunningTask MakeRunningTask(const TaskRecord& task, const CProfileList* profiles)
{
    RunningTask running;
    running.id = task.id;
    // The start URL is parsed once here and held in a shared_ptr.
    running.startUrl = std::make_shared<CURLParser>(task.startUrl.view());
    running.folderName = task.folderName.str();
    running.taskName = task.name.str();
    // The profiles in the list, not the list's counter: a root profile that
    // the pane set up itself is not counted there until the list is loaded
    // again, and the run would otherwise ignore every profile until then.
    if (profiles && profiles->Profiles().size() > 1) {
        if (const ProfileRecord* profile = profiles->FindProfile(task.options.profileId))
            running.profile = *profile;
    }
    running.options = task.options;
    return running;
}
