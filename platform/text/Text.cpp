/*
 * Byte-level text checks and conversions. Utf8SequenceLength validates one UTF-8 sequence and
 * drives IsValidUtf8. IsValidUtf8 in turn decides how CutToFieldSize cuts, and whether DisplayUtf8
 * passes text through or reads it as Windows-1252 via Windows1252ToUtf8 and AppendUtf8. The case
 * and trim helpers change ASCII bytes only, so bytes from 0x80 up pass through unchanged.
 */
#include "platform/text/Text.h"

#include <cstdint>

namespace kv {

namespace {

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not a valid
// (shortest-form, non-surrogate, <= U+10FFFF) sequence.
size_t Utf8SequenceLength(std::string_view s, size_t i)
{
    // The caller keeps i < s.size(). A lead byte that is a continuation byte (0x80-0xBF) or 0xF8
    // and above falls to the final branch and gives 0.
    const auto b0 = static_cast<uint8_t>(s[i]);
    if (b0 < 0x80)
        return 1;
    size_t len;
    uint32_t cp;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid.
    if (s.size() - i < len)
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // kMin is indexed by length and rejects overlong forms. C0 80 decodes to 0, which is below
    // 0x80, so it gives 0. A lead byte such as F5 decodes above 0x10FFFF and is rejected by the
    // second test.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Code points of bytes 0x80-0x9F in Windows-1252.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

bool IsValidUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8SequenceLength(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string_view CutToFieldSize(std::string_view s, size_t maxBytes)
{
    if (s.size() <= maxBytes)
        return s;
    if (!IsValidUtf8(s))
        return s.substr(0, maxBytes);
    size_t cut = maxBytes;
    // s[cut] exists because s is longer than maxBytes. Stepping back over continuation bytes lands
    // on the lead byte of the sequence that would be split, and that sequence is left out. For
    // example, "a\xC3\xA9" cut to 2 bytes steps back from index 2 to index 1 and keeps "a". A
    // maxBytes of 0 gives "".
    while (cut > 0 && (static_cast<uint8_t>(s[cut]) & 0xC0) == 0x80)
        --cut;
    return s.substr(0, cut);
}

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // For example, cp 0x800 gives E0 A0 80.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Windows1252ToUtf8(std::string_view s)
{
    std::string out;
    // Each byte from 0x80 up grows to two or three bytes; the extra quarter is only a first guess
    // for the reserve.
    out.reserve(s.size() + s.size() / 4);
    // Bytes 0xA0-0xFF keep their value as the code point (0xE9 becomes C3 A9); only 0x80-0x9F go
    // through kCp1252High.
    for (char c : s) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80)
            out.push_back(c);
        else if (b < 0xA0)
            AppendUtf8(out, kCp1252High[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

std::string DisplayUtf8(std::string_view s)
{
    return IsValidUtf8(s) ? std::string(s) : Windows1252ToUtf8(s);
}

char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ToLowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = ToLowerAscii(c);
    return out;
}

std::string ToUpperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // Only ASCII letters fold, so two different non-ASCII bytes never compare equal.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

std::string TrimBlanks(std::string_view s)
{
    size_t b = 0, e = s.size();
    // Only ' ' is trimmed; tabs stay, and a text of spaces alone gives "".
    while (b < e && s[b] == ' ')
        ++b;
    while (e > b && s[e - 1] == ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

} // namespace kv
