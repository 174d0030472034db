/*
 * Reproduces two text rules of the browser for the script-free page reading, or refuses.
 * DecodeInertPageReferences copies text and decodes only the character references it can match
 * exactly, returning false on any other. Utf16Prefix cuts a UTF-8 title to a count of UTF-16 code
 * units. Neither keeps state between calls.
 */
#include "engine/InertPageText.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/text/Text.h"

namespace {

bool IsAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Character references the browser's table holds that may stand without
// their semicolon: after one of them a reading can no longer tell what the
// browser makes of the text.
constexpr std::string_view kLegacyReferences[] = {
    "AElig", "AMP", "Aacute", "Acirc", "Agrave", "Aring", "Atilde", "Auml", "COPY", "Ccedil", "ETH", "Eacute",
    "Ecirc", "Egrave", "Euml", "GT", "Iacute", "Icirc", "Igrave", "Iuml", "LT", "Ntilde", "Oacute", "Ocirc",
    "Ograve", "Oslash", "Otilde", "Ouml", "QUOT", "REG", "THORN", "Uacute", "Ucirc", "Ugrave", "Uuml", "Yacute",
    "aacute", "acirc", "acute", "aelig", "agrave", "amp", "aring", "atilde", "auml", "brvbar", "ccedil", "cedil",
    "cent", "copy", "curren", "deg", "divide", "eacute", "ecirc", "egrave", "eth", "euml", "frac12", "frac14",
    "frac34", "gt", "iacute", "icirc", "iexcl", "igrave", "iquest", "iuml", "laquo", "lt", "macr", "micro",
    "middot", "nbsp", "not", "ntilde", "oacute", "ocirc", "ograve", "ordf", "ordm", "oslash", "otilde", "ouml",
    "para", "plusmn", "pound", "quot", "raquo", "reg", "sect", "shy", "sup1", "sup2", "sup3", "szlig", "thorn",
    "times", "uacute", "ucirc", "ugrave", "uml", "uuml", "yacute", "yen", "yuml"};

struct NamedReference {
    std::string_view name;
    uint32_t code;
};

// The references decoded here (with their semicolon); any other named
// reference sends the page to the browser.
constexpr NamedReference kNamedReferences[] = {
    {"amp", '&'},     {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
    {"nbsp", 0xA0},   {"copy", 0xA9},    {"reg", 0xAE},     {"trade", 0x2122}, {"hellip", 0x2026},
    {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C},
    {"rdquo", 0x201D}, {"laquo", 0xAB},   {"raquo", 0xBB},   {"middot", 0xB7},  {"bull", 0x2022},
    {"times", 0xD7},  {"deg", 0xB0},     {"sect", 0xA7},    {"para", 0xB6},
};

// A code point that a numeric reference gives unchanged.
bool IsPlainCodePoint(uint32_t cp)
{
    if (cp == '\t' || cp == '\n')
        return true;
    // Tab and line feed pass; other controls, 0x7F to 0x9F, surrogates, values past U+10FFFF and
    // noncharacters are refused, so "&#13;" sends the page to the browser. The mask below catches
    // U+FFFE, U+FFFF and their like in each plane.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF)
        return false;
    return !(cp >= 0xFDD0 && cp <= 0xFDEF) && (cp & 0xFFFE) != 0xFFFE;
}

} // namespace

bool DecodeInertPageReferences(std::string_view text, bool inAttribute, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out.push_back(text[i++]);
            continue;
        }
        const size_t start = i + 1;
        if (start < text.size() && text[start] == '#') {
            size_t j = start + 1;
            const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
            if (hex)
                ++j;
            uint32_t cp = 0;
            size_t digits = 0;
            for (; j < text.size(); ++j, ++digits) {
                const int v = kv::HexDigitValue(text[j]);
                // A decimal reference stops at a hex letter, so "&#1a;" lacks its semicolon and is
                // refused.
                if (v < 0 || (!hex && v > 9))
                    break;
                // Tested before multiplying, so cp never overflows 32 bits.
                if (cp > 0x10FFFF)
                    return false;
                cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
            }
            // "&#x41;" gives 4*16+1 = 65, "A"; "&#65" at the end of the text and "&#x;" are
            // refused.
            if (digits == 0 || j >= text.size() || text[j] != ';' || !IsPlainCodePoint(cp))
                return false;
            kv::AppendUtf8(out, cp);
            i = j + 1;
            continue;
        }
        size_t j = start;
        while (j < text.size() && IsAsciiAlnum(text[j]))
            ++j;
        const std::string_view name = text.substr(start, j - start);
        // A lone "&" stays as text and the scan resumes right after it.
        if (name.empty()) {
            out.push_back('&');
            i = start;
            continue;
        }
        // With a semicolon only the names of kNamedReferences decode: "&amp;" gives "&", while
        // "&euro;" is refused.
        if (j < text.size() && text[j] == ';') {
            const auto known = std::find_if(std::begin(kNamedReferences), std::end(kNamedReferences),
                                            [&](const NamedReference& r) { return r.name == name; });
            if (known == std::end(kNamedReferences))
                return false;
            kv::AppendUtf8(out, known->code);
            i = j + 1;
            continue;
        }
        // No semicolon: the browser decodes a leading legacy name, except in
        // an attribute value where a letter, digit or "=" follows it.
        for (const std::string_view legacy : kLegacyReferences) {
            // Each legacy name the run begins with is tried, so "&notin" tests "not". In text any
            // match refuses; in an attribute only one followed by a letter, digit or "=" passes.
            if (name.substr(0, legacy.size()) != legacy)
                continue;
            const size_t after = start + legacy.size();
            if (!inAttribute || after >= text.size() || !(IsAsciiAlnum(text[after]) || text[after] == '='))
                return false;
        }
        // The "&" and its name stay as written, e.g. "&copy2" in an attribute.
        out.append(text.substr(i, j - i));
        i = j;
    }
    return true;
}

bool Utf16Prefix(std::string_view text, size_t units, std::string& out)
{
    size_t count = 0;
    size_t i = 0;
    while (i < text.size() && count < units) {
        const auto b = static_cast<uint8_t>(text[i]);
        // Only a four-byte UTF-8 character, lead byte 0xF0 or above, takes two UTF-16 units.
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const size_t width = len == 4 ? 2 : 1;
        // A cut between the halves of a surrogate pair is refused. "a" then U+1F600 counts 1 then
        // 3, so a cut at 2 units fails and a cut at 3 gives both.
        if (count + width > units)
            return false;
        count += width;
        i += len;
    }
    // A text shorter than units comes back whole.
    out.assign(text.substr(0, i));
    return true;
}

