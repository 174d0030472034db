// Fuzzes the confined state's pattern functions: the input is a subject and
// a pattern (split at the first 0xFF byte, or in the middle), run through
// find, match, gsub and gmatch. Errors are fine; crashes, reads outside the
// strings and runs past the budget are not.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/script/LuaSandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t cut = input.find('\xff');
    if (cut == std::string_view::npos)
        cut = size / 2;
    const std::string_view subject = input.substr(0, cut);
    const std::string_view pattern = input.substr(cut < size ? cut + 1 : size);

    kv::ScriptLimits limits;
    limits.memoryBytes = size_t(32) << 20;
    limits.timeBudget = std::chrono::milliseconds(200);
    kv::LuaSandbox lua(std::move(limits));
    lua.SetGlobalTable("In", {{"s", subject}, {"p", pattern}}, {});
    lua.Run("local s, p = In.s, In.p "
            "pcall(string.find, s, p) pcall(string.find, s, p, -2) pcall(string.match, s, p) "
            "pcall(string.gsub, s, p, '%0%1') pcall(string.gsub, s, p, function(...) return select('#', ...) end) "
            "pcall(function() local n = 0 for a in string.gmatch(s, p) do n = n + 1 if n > 100 then break end end end)");
    return 0;
}
