// A stand-in for the analyst program that misbehaves in one way, chosen by
// the name it is run under (a link to it):
//   hang      says hello, reads pages, never answers
//   late      says hello, answers each page at 5 bytes a second
//   other-id  says hello, answers each page under another id
//   die       ends at once, before its hello
//   version   says hello with another wire version, then reads on
//   mute      says nothing, reads on
//   waits     says hello; tells of each page that a renderer began it and
//             that it waits for one again (a reload), 0.5 s apart, five
//             begins in all, and answers it 0.5 s after the last: 5 s in
//             all, never more than 0.5 s between what it tells of the page
//   restless  says hello; tells that a renderer began each page, again and
//             again every 200 ms (for two minutes at most), and never answers
//   held      says hello; tells that a renderer began each page, then that
//             its GUI thread is held (since the page began) every 250 ms for
//             4 s, and answers
//   held-long as held, for two minutes at most, and never answers
//   held-moving as held-long, and tells again every 2.5 s that a renderer
//             began the page; each time it told so is a byte in a file
//             beside its name (.begun)
//   held-once the first one started beside this name (it leaves a file
//             there) behaves as held-long; the later ones answer each page
//             at once
//   overheld  says hello; tells that a renderer began each page, then that
//             its GUI thread was held an hour, and never answers
//   backwards as held, but the held time it tells then goes back
//   huge      says hello; once two pages wait, answers the first with a frame
//             larger than the program takes and the second with a result
//             it cannot read, then answers every further page at once
//   ends-on   says hello; answers each page 1 s after it is given, with a
//             link to the page's own address, and ends 0.5 s after it is
//             given a page that holds "ends its analyst"; each page it is
//             given is a line in a file beside its name (.given): its address
// It ends at the end of its input.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/AnalystWire.h"
#include "platform/process/ChildProcess.h"

namespace {

bool Say(const std::string& frame)
{
    return kv::SendAll(STDOUT_FILENO, frame.data(), frame.size());
}

bool ReadFrame(analyst::FrameHeader& header, std::string& payload)
{
    if (!kv::RecvAll(STDIN_FILENO, &header, sizeof header) || header.size > analyst::kMaxPayload)
        return false;
    payload.assign(header.size, '\0');
    return kv::RecvAll(STDIN_FILENO, payload.data(), payload.size());
}

std::string Answer(const std::string& link = "http://127.0.0.1:9/answer.html")
{
    ScriptPageResult result;
    result.loaded = true;
    result.links = {{link, "answer", ""}};
    return analyst::ResultPayload(result);
}

bool Append(const std::string& path, const std::string& line)
{
    const int file = ::open(path.c_str(), O_CREAT | O_APPEND | O_WRONLY | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    const bool written = ::write(file, line.data(), line.size()) == ssize_t(line.size());
    ::close(file);
    return written;
}

// ends-on: the pages in flight beside it when it ends are those it was
// given less than 1 s before.
int EndsOn(const std::string& given)
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<Clock::time_point, std::pair<uint32_t, std::string>>> due;
    std::optional<Clock::time_point> end;
    analyst::FrameHeader header;
    std::string payload;
    for (;;) {
        std::optional<Clock::time_point> next = end;
        for (const auto& d : due)
            next = next ? std::min(*next, d.first) : d.first;
        int timeout = -1;
        if (next)
            timeout = int(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count() + 1));
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&in, 1, timeout);
        const auto now = Clock::now();
        if (end && now >= *end)
            return 0;
        for (auto it = due.begin(); it != due.end();) {
            if (it->first > now) {
                ++it;
                continue;
            }
            if (!Say(analyst::Frame(analyst::FRAME_RESULT, it->second.first, Answer(it->second.second))))
                return 0;
            it = due.erase(it);
        }
        if (ready <= 0)
            continue;
        if (!ReadFrame(header, payload))
            return 0;
        std::string page;
        std::string url;
        if (header.kind != analyst::FRAME_RUN || !analyst::ParseRunPayload(payload, page, url))
            continue;
        if (!Append(given, url + "\n"))
            return 1;
        if (!end && page.find("ends its analyst") != std::string::npos)
            end = now + std::chrono::milliseconds(500);
        due.push_back({now + std::chrono::seconds(1), {header.id, url}});
    }
}

} // namespace

int main(int, char** argv)
{
    std::string_view mode = argv[0];
    if (const size_t slash = mode.rfind('/'); slash != std::string_view::npos)
        mode.remove_prefix(slash + 1);
    if (mode == "die")
        return 1;
    if (mode == "held-once") {
        const std::string mark = std::string(argv[0]) + ".started";
        const int first = ::open(mark.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        mode = first >= 0 ? "held-long" : "answers";
        if (first >= 0)
            ::close(first);
    }
    if (mode == "ends-on") {
        Say(analyst::Frame(analyst::FRAME_HELLO, 0, analyst::HelloPayload(analyst::kAnalystSide)));
        return EndsOn(std::string(argv[0]) + ".given");
    }
    if (mode == "version")
        Say(analyst::Frame(analyst::FRAME_HELLO, 0, analyst::HelloPayload(analyst::kAnalystSide, analyst::kWireVersion + 7)));
    else if (mode != "mute")
        Say(analyst::Frame(analyst::FRAME_HELLO, 0, analyst::HelloPayload(analyst::kAnalystSide)));

    analyst::FrameHeader header;
    std::string payload;
    std::vector<uint32_t> waiting;
    while (ReadFrame(header, payload)) {
        if (header.kind != analyst::FRAME_RUN)
            continue;
        if (mode == "huge") {
            if (waiting.size() < 2) {
                waiting.push_back(header.id);
                if (waiting.size() == 2) {
                    const std::string tooLarge(analyst::kMaxPayload + 1, '\0');
                    Say(analyst::FrameHead(analyst::FRAME_RESULT, waiting[0], tooLarge.size()) + tooLarge);
                    Say(analyst::Frame(analyst::FRAME_RESULT, waiting[1], "not a result"));
                }
                continue;
            }
            Say(analyst::Frame(analyst::FRAME_RESULT, header.id, Answer()));
        } else if (mode == "answers") {
            Say(analyst::Frame(analyst::FRAME_RESULT, header.id, Answer()));
        } else if (mode == "other-id") {
            Say(analyst::Frame(analyst::FRAME_RESULT, header.id + 1000, Answer()));
        } else if (mode == "waits") {
            for (int step = 0; step < 10; ++step) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                const analyst::FrameKind told = step == 9       ? analyst::FRAME_RESULT
                                                : step % 2 == 0 ? analyst::FRAME_BEGUN
                                                                : analyst::FRAME_WAITING;
                Say(analyst::Frame(told, header.id, told == analyst::FRAME_RESULT ? Answer() : std::string()));
            }
        } else if (mode == "restless") {
            for (int i = 0; i < 600 && Say(analyst::Frame(analyst::FRAME_BEGUN, header.id, std::string())); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return 0;
        } else if (mode == "held" || mode == "held-long" || mode == "held-moving" || mode == "backwards") {
            const std::string begunMark = std::string(argv[0]) + ".begun";
            const auto begin = [&] {
                if (!Say(analyst::Frame(analyst::FRAME_BEGUN, header.id, std::string())))
                    return false;
                if (mode == "held-moving") {
                    return Append(begunMark, "b");
                }
                return true;
            };
            if (!begin())
                return 0;
            // Held since the page began, by the clock: a beat that comes late
            // tells the time it was late too.
            const auto began = std::chrono::steady_clock::now();
            const int beats = mode == "held" || mode == "backwards" ? 16 : 480;
            for (int i = 1; i <= beats; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                const auto since =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
                const uint64_t held = mode == "backwards" && i > 4 ? 250 : uint64_t(since.count());
                if (!Say(analyst::Frame(analyst::FRAME_STALLED, 0, analyst::StalledPayload(held))))
                    return 0;
                if (mode == "held-moving" && i % 10 == 0 && !begin())
                    return 0;
            }
            if (mode == "held")
                Say(analyst::Frame(analyst::FRAME_RESULT, header.id, Answer()));
        } else if (mode == "overheld") {
            Say(analyst::Frame(analyst::FRAME_BEGUN, header.id, std::string()));
            Say(analyst::Frame(analyst::FRAME_STALLED, 0, analyst::StalledPayload(3600u * 1000u)));
        } else if (mode == "late") {
            const std::string frame = analyst::Frame(analyst::FRAME_RESULT, header.id, Answer());
            for (size_t i = 0; i < frame.size(); i += 5) {
                kv::SendAll(STDOUT_FILENO, frame.data() + i, std::min<size_t>(5, frame.size() - i));
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        }
    }
    return 0;
}
