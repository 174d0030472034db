#pragma once
// The frames between the program and its analyst process (the hidden browser
// in a process of its own): a script page to run, the cancel of one, and the
// result. Both ends are this program on one machine, so numbers travel in the
// machine's own byte order. A frame is a header (kind, id, payload size) and
// its payload.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ScriptPageRunner.h"

namespace analyst {

// The program opens with a hello frame that carries its wire version; the
// analyst answers with a hello of its own version before anything else, and
// ends at a hello of another version. An analyst of another build (or one
// that speaks no hello) is thereby a failed start, never a source of
// misread frames.
//
// While a page runs, the analyst tells when a renderer begins the page's own
// work (FRAME_BEGUN) and when the page waits for one again (FRAME_WAITING,
// after its renderer was ended under it); neither has a payload. The program
// counts the page's own budget from the first, and the analyst's bounded
// wait from the second (ScriptPageRunner.h).
//
// While the browser's GUI thread is held up, the analyst tells how long it
// has been held in all since it started (FRAME_STALLED, id 0, the total in
// milliseconds), every quarter of a second or so while it grows: the pages'
// deadlines stand still with its pages' budgets (kScriptPageStallCreditMs).
enum FrameKind : uint32_t {
    FRAME_RUN = 1,
    FRAME_CANCEL = 2,
    FRAME_RESULT = 3,
    FRAME_HELLO = 4,
    FRAME_BEGUN = 5,
    FRAME_WAITING = 6,
    FRAME_STALLED = 7,
};
inline constexpr uint32_t kWireVersion = 4;

struct FrameHeader {
    uint32_t kind = 0;
    uint32_t id = 0;
    uint32_t size = 0;  // of the payload
};

// No payload is larger: a script page is at most about 2 MB, and a result
// holds at most kMaxPageLinks links in at most kMaxResultPayload bytes.
inline constexpr uint32_t kMaxPayload = 64u << 20;
// A result is cut to this many bytes, as it is cut to kMaxPageLinks links:
// its first links stay, and it says that it was capped. Links whose URL the
// program would not record are dropped before (DropUnrecordedLinks), so only
// a page of very long titles or post data comes near it.
inline constexpr size_t kMaxResultPayload = 32u << 20;

std::string RunPayload(std::string_view scriptPage, std::string_view pageUrl);
bool ParseRunPayload(std::string_view payload, std::string& scriptPage, std::string& pageUrl);

// A hello names its side, so that a program that only echoes its input is
// never taken for an analyst.
inline constexpr char kProgramSide[] = "kestrovane";
inline constexpr char kAnalystSide[] = "kestrovane-analyst";
std::string HelloPayload(std::string_view side, uint32_t version = kWireVersion);
bool ParseHelloPayload(std::string_view payload, std::string& side, uint32_t& version);

// The time the analyst's GUI thread was held, in milliseconds.
std::string StalledPayload(uint64_t totalMs);
bool ParseStalledPayload(std::string_view payload, uint64_t& totalMs);

// A result holds at most kMaxPageLinks links in at most kMaxResultPayload
// bytes: the links past either are left out and the result is capped. A
// payload with more links is refused. Of the failures, only TooLarge travels
// (the others are the program's own to tell); a page that failed otherwise
// comes back Failed.
std::string ResultPayload(const ScriptPageResult& result);
std::optional<ScriptPageResult> ParseResultPayload(std::string_view payload);

// A whole frame: header and payload.
std::string Frame(FrameKind kind, uint32_t id, std::string_view payload = {});
// The header alone, for a payload sent after it.
std::string FrameHead(FrameKind kind, uint32_t id, size_t payloadSize);

} // namespace analyst
