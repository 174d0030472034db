// The project password digest (CProject's static helpers).
#include <cstring>
#include <optional>

#include "core/MD5.h"
#include "core/Project.h"
#include "platform/text/Text.h"

namespace {

// Code points of bytes 0x80-0x9F in Windows-1252; the five bytes the code
// page leaves undefined stand for the C1 controls of the same value.
constexpr uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::optional<char> ByteOf(uint32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp)
            return static_cast<char>(0x80 + i);
    return std::nullopt;
}

// The Windows-1252 form of valid UTF-8 text; none when a character has none.
std::optional<std::string> ToWindows1252(std::string_view utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<uint8_t>(utf8[i]);
        size_t len = 1;
        uint32_t cp = b0;
        if (b0 >= 0xF0) {
            len = 4;
            cp = b0 & 0x07;
        } else if (b0 >= 0xE0) {
            len = 3;
            cp = b0 & 0x0F;
        } else if (b0 >= 0xC0) {
            len = 2;
            cp = b0 & 0x1F;
        }
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        const std::optional<char> byte = ByteOf(cp);
        if (!byte)
            return std::nullopt;
        out.push_back(*byte);
        i += len;
    }
    return out;
}

} // namespace

std::array<uint8_t, CProject::kDigestSize> CProject::MakePasswordDigest(std::string_view password)
{
    std::array<uint8_t, kDigestSize> digest{};
    CMD5 md5;
    md5.Digest(password.data(), password.size(), digest.data());
    return digest;
}

bool CProject::PasswordMatches(const uint8_t* digest, std::string_view password)
{
    if (std::memcmp(MakePasswordDigest(password).data(), digest, kDigestSize) == 0)
        return true;
    if (!kv::IsValidUtf8(password))
        return false;
    const std::optional<std::string> cp1252 = ToWindows1252(password);
    return cp1252 && *cp1252 != password &&
           std::memcmp(MakePasswordDigest(*cp1252).data(), digest, kDigestSize) == 0;
}
