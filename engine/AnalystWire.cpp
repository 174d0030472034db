/*
 * Builds and reads the payloads and frames exchanged with the analyst process. Every number is a
 * 32-bit or 64-bit value copied byte by byte in the machine's own order. A text is its 32-bit size
 * followed by its bytes. Each reader takes its fields from the front of a string_view and refuses
 * a payload that is too short or has bytes left over. A result payload is a flags word, a link
 * count and then the url, title and post texts of each link.
 */
#include "engine/AnalystWire.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace analyst {
namespace {

void PutU32(std::string& out, uint32_t v)
{
    // The raw bytes of v are copied, so the byte order is the machine's own; both ends are the
    // same program.
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void PutText(std::string& out, std::string_view text)
{
    // For example, "ab" becomes six bytes: a size field holding 2, then 'a' and 'b'.
    PutU32(out, uint32_t(text.size()));
    out.append(text);
}

// Reads from the front of `in`; false when it is too short.
bool TakeU32(std::string_view& in, uint32_t& v)
{
    if (in.size() < sizeof v)
        return false;
    std::memcpy(&v, in.data(), sizeof v);
    in.remove_prefix(sizeof v);
    return true;
}

bool TakeText(std::string_view& in, std::string& text)
{
    uint32_t size = 0;
    // The size is checked against what is left, so a size field larger than the rest of the
    // payload fails instead of reading past it.
    if (!TakeU32(in, size) || in.size() < size)
        return false;
    text.assign(in.data(), size);
    in.remove_prefix(size);
    return true;
}

} // namespace

std::string RunPayload(std::string_view scriptPage, std::string_view pageUrl)
{
    std::string out;
    // The extra 8 bytes are the two size fields.
    out.reserve(scriptPage.size() + pageUrl.size() + 8);
    PutText(out, pageUrl);
    PutText(out, scriptPage);
    return out;
}

bool ParseRunPayload(std::string_view payload, std::string& scriptPage, std::string& pageUrl)
{
    // The page URL comes first, then the script page; trailing bytes make the payload invalid.
    return TakeText(payload, pageUrl) && TakeText(payload, scriptPage) && payload.empty();
}

std::string StalledPayload(uint64_t totalMs)
{
    return std::string(reinterpret_cast<const char*>(&totalMs), sizeof totalMs);
}

bool ParseStalledPayload(std::string_view payload, uint64_t& totalMs)
{
    // The payload must be exactly the 8 bytes of the total.
    if (payload.size() != sizeof totalMs)
        return false;
    std::memcpy(&totalMs, payload.data(), sizeof totalMs);
    return true;
}

std::string HelloPayload(std::string_view side, uint32_t version)
{
    std::string out;
    PutU32(out, version);
    PutText(out, side);
    return out;
}

bool ParseHelloPayload(std::string_view payload, std::string& side, uint32_t& version)
{
    return TakeU32(payload, version) && TakeText(payload, side) && payload.empty();
}

namespace {

constexpr uint32_t kResultLoaded = 1;
constexpr uint32_t kResultCapped = 2;
constexpr uint32_t kResultTooLarge = 4;

} // namespace

std::string ResultPayload(const ScriptPageResult& result)
{
    const size_t most = std::min(result.links.size(), kMaxPageLinks);
    size_t count = 0;
    // Bytes starts at 8 for the flags and count fields; each link adds 12 for its three size
    // fields plus its texts, so a 20-byte URL, a 5-byte title and no post data take 37 bytes.
    size_t bytes = 8;
    for (const CapturedLink& link : std::span(result.links).first(most)) {
        const size_t size = 12 + link.url.size() + link.title.size() + link.post.size();
        // The first link that does not fit ends the list, even when later links are smaller; the
        // subtraction cannot underflow because bytes never exceeds kMaxResultPayload.
        if (size > kMaxResultPayload - bytes)
            break;
        bytes += size;
        ++count;
    }
    std::string out;
    out.reserve(bytes);
    // Capped is also set when links were cut here, and TooLarge is sent only for a page that did
    // not load.
    PutU32(out, (result.loaded ? kResultLoaded : 0u) |
                    (result.capped || result.links.size() > count ? kResultCapped : 0u) |
                    (!result.loaded && result.failure == ScriptPageFailure::TooLarge ? kResultTooLarge : 0u));
    PutU32(out, uint32_t(count));
    for (const CapturedLink& link : std::span(result.links).first(count)) {
        PutText(out, link.url);
        PutText(out, link.title);
        PutText(out, link.post);
    }
    return out;
}

std::optional<ScriptPageResult> ParseResultPayload(std::string_view payload)
{
    ScriptPageResult result;
    uint32_t flags = 0;
    uint32_t count = 0;
    // Unknown flag bits, or loaded and TooLarge set together, make the payload invalid.
    if (!TakeU32(payload, flags) || !TakeU32(payload, count) ||
        (flags & ~(kResultLoaded | kResultCapped | kResultTooLarge)) != 0 ||
        (flags & (kResultLoaded | kResultTooLarge)) == (kResultLoaded | kResultTooLarge))
        return std::nullopt;
    // Each link takes at least its three sizes: a count the payload cannot
    // hold, or more links than a page hands over, is refused before anything
    // is reserved for it.
    if (count > payload.size() / 12 || count > kMaxPageLinks)
        return std::nullopt;
    result.loaded = (flags & kResultLoaded) != 0;
    result.capped = (flags & kResultCapped) != 0;
    if ((flags & kResultTooLarge) != 0)
        result.failure = ScriptPageFailure::TooLarge;
    result.links.resize(count);
    for (CapturedLink& link : result.links) {
        if (!TakeText(payload, link.url) || !TakeText(payload, link.title) || !TakeText(payload, link.post))
            return std::nullopt;
    }
    // Every byte must belong to a link; anything left over refuses the whole result.
    if (!payload.empty())
        return std::nullopt;
    return result;
}

std::string FrameHead(FrameKind kind, uint32_t id, size_t payloadSize)
{
    std::string out;
    // The header is 12 bytes: kind, id and payload size, each 32 bits.
    PutU32(out, kind);
    PutU32(out, id);
    PutU32(out, uint32_t(payloadSize));
    return out;
}

std::string Frame(FrameKind kind, uint32_t id, std::string_view payload)
{
    std::string out = FrameHead(kind, id, payload.size());
    out.reserve(sizeof(FrameHeader) + payload.size());
    out.append(payload);
    return out;
}

} // namespace analyst
