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

enum FrameKind : uint32_t { FRAME_RUN = 1, FRAME_CANCEL = 2, FRAME_RESULT = 3 };

struct FrameHeader {
    uint32_t kind = 0;
    uint32_t id = 0;
    uint32_t size = 0;  // of the payload
};

// No payload is larger: a script page is at most about 2 MB, and a result's
// links are bounded by what such a page can hold.
inline constexpr uint32_t kMaxPayload = 64u << 20;

std::string RunPayload(std::string_view scriptPage, std::string_view pageUrl);
bool ParseRunPayload(std::string_view payload, std::string& scriptPage, std::string& pageUrl);

std::string ResultPayload(const ScriptPageResult& result);
std::optional<ScriptPageResult> ParseResultPayload(std::string_view payload);

// A whole frame: header and payload.
std::string Frame(FrameKind kind, uint32_t id, std::string_view payload = {});

} // namespace analyst
