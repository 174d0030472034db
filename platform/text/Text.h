#pragma once
// Text helpers shared by every layer.
//
// A string is a std::string of bytes. Text the program makes is UTF-8; bytes
// from pages, URLs and files of the Windows program are kept as they come
// (often Windows-1252). Where text is shown, valid UTF-8 is shown as UTF-8 and
// anything else as Windows-1252: DisplayUtf8() is that one rule.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

bool IsValidUtf8(std::string_view s);

// The longest prefix of at most maxBytes bytes. When the text is valid UTF-8
// the cut never falls inside a multi-byte sequence; other text is cut by bytes.
std::string_view CutToFieldSize(std::string_view s, size_t maxBytes);

// Windows-1252 bytes as UTF-8. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value.
std::string Windows1252ToUtf8(std::string_view s);

// Appends a code point (at most U+10FFFF) in UTF-8.
void AppendUtf8(std::string& out, uint32_t cp);

// The text as it is shown: valid UTF-8 unchanged, anything else read as
// Windows-1252.
std::string DisplayUtf8(std::string_view s);

// ASCII-only case helpers (the program's keys, names and extensions).
char ToLowerAscii(char c);
std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);

// Removes leading and trailing space characters (' ' only).
std::string TrimBlanks(std::string_view s);

// The value of a hex digit (0-9, a-f, A-F), or -1 for any other character.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace kv
