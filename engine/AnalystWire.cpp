#include "engine/AnalystWire.h"

#include <cstring>

namespace analyst {
namespace {

void PutU32(std::string& out, uint32_t v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void PutText(std::string& out, std::string_view text)
{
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
    out.reserve(scriptPage.size() + pageUrl.size() + 8);
    PutText(out, pageUrl);
    PutText(out, scriptPage);
    return out;
}

bool ParseRunPayload(std::string_view payload, std::string& scriptPage, std::string& pageUrl)
{
    return TakeText(payload, pageUrl) && TakeText(payload, scriptPage) && payload.empty();
}

std::string ResultPayload(const ScriptPageResult& result)
{
    std::string out;
    PutU32(out, result.loaded ? 1u : 0u);
    PutU32(out, uint32_t(result.links.size()));
    for (const CapturedLink& link : result.links) {
        PutText(out, link.url);
        PutText(out, link.title);
        PutText(out, link.post);
    }
    return out;
}

std::optional<ScriptPageResult> ParseResultPayload(std::string_view payload)
{
    ScriptPageResult result;
    uint32_t loaded = 0;
    uint32_t count = 0;
    if (!TakeU32(payload, loaded) || !TakeU32(payload, count) || loaded > 1)
        return std::nullopt;
    // Each link takes at least its three sizes: a count the payload cannot
    // hold is refused before anything is reserved for it.
    if (count > payload.size() / 12)
        return std::nullopt;
    result.loaded = loaded == 1;
    result.links.resize(count);
    for (CapturedLink& link : result.links) {
        if (!TakeText(payload, link.url) || !TakeText(payload, link.title) || !TakeText(payload, link.post))
            return std::nullopt;
    }
    if (!payload.empty())
        return std::nullopt;
    return result;
}

std::string Frame(FrameKind kind, uint32_t id, std::string_view payload)
{
    std::string out;
    out.reserve(sizeof(FrameHeader) + payload.size());
    PutU32(out, kind);
    PutU32(out, id);
    PutU32(out, uint32_t(payload.size()));
    out.append(payload);
    return out;
}

} // namespace analyst
