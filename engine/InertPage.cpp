#include "engine/InertPage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "engine/BrowserLinks.h"
#include "platform/text/Text.h"

namespace {

// What the browser's parser treats as white space between attributes.
bool IsHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiAlnum(char c)
{
    return IsAsciiAlpha(c) || (c >= '0' && c <= '9');
}

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that run, fire, submit, navigate, hold another document or are
// built in another way than plain markup: the page goes to the browser.
bool RefusesPage(std::string_view tag)
{
    return IsOneOf(tag, {"script", "form", "input", "button", "select", "object", "embed", "applet", "iframe",
                         "frame", "frameset", "svg", "math", "template", "plaintext", "xmp", "image", "isindex",
                         "keygen", "portal", "fencedframe", "dialog", "details", "datalist"});
}

// Elements whose content is text up to their end tag, not markup.
bool HoldsRawText(std::string_view tag)
{
    return IsOneOf(tag, {"style", "noembed", "noframes", "noscript", "title", "textarea"});
}

// Elements that may stand inside a link without changing how its text is
// laid out as one line (the default style sheet gives them no block, no
// generated text and no white-space rule).
bool KeepsLinkTextInline(std::string_view tag)
{
    return IsOneOf(tag, {"b", "i", "em", "strong", "code", "tt", "span", "var", "samp", "kbd", "cite", "dfn",
                         "abbr", "small", "big", "sub", "sup", "u", "s", "strike", "font", "img", "wbr"});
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
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF)
        return false;
    return !(cp >= 0xFDD0 && cp <= 0xFDEF) && (cp & 0xFFFE) != 0xFFFE;
}

// Decodes the character references of text as the browser's parser does,
// in an attribute value or in text. False when the text holds a reference
// this reading does not know.
bool DecodeReferences(std::string_view text, bool inAttribute, std::string& out)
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
                if (v < 0 || (!hex && v > 9))
                    break;
                if (cp > 0x10FFFF)
                    return false;
                cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
            }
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
        if (name.empty()) {
            out.push_back('&');
            i = start;
            continue;
        }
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
            if (name.substr(0, legacy.size()) != legacy)
                continue;
            const size_t after = start + legacy.size();
            if (!inAttribute || after >= text.size() || !(IsAsciiAlnum(text[after]) || text[after] == '='))
                return false;
        }
        out.append(text.substr(i, j - i));
        i = j;
    }
    return true;
}

// The first `units` UTF-16 code units of a UTF-8 text, as a script's
// substring gives them; false when the cut would split a character.
bool Utf16Prefix(std::string_view text, size_t units, std::string& out)
{
    size_t count = 0;
    size_t i = 0;
    while (i < text.size() && count < units) {
        const auto b = static_cast<uint8_t>(text[i]);
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const size_t width = len == 4 ? 2 : 1;
        if (count + width > units)
            return false;
        count += width;
        i += len;
    }
    out.assign(text.substr(0, i));
    return true;
}

struct Attribute {
    std::string name;
    std::string_view value;  // raw, references not decoded
};

struct Tag {
    std::string name;
    bool end = false;
    std::vector<Attribute> attributes;
    size_t next = 0;  // just past the tag's ">"

    const Attribute* Find(std::string_view attr) const
    {
        for (const Attribute& a : attributes)
            if (a.name == attr)
                return &a;
        return nullptr;
    }
};

// Reads a tag whose name starts at p, as the browser's tokenizer does (names
// lower-cased, a repeated attribute ignored). False at the end of the text
// inside the tag.
bool ReadTag(std::string_view text, size_t p, bool end, Tag& tag)
{
    tag = Tag();
    tag.end = end;
    const size_t n = text.size();
    while (p < n && !IsHtmlSpace(text[p]) && text[p] != '/' && text[p] != '>')
        tag.name.push_back(kv::ToLowerAscii(text[p++]));
    for (;;) {
        while (p < n && (IsHtmlSpace(text[p]) || text[p] == '/'))
            ++p;
        if (p >= n)
            return false;
        if (text[p] == '>') {
            tag.next = p + 1;
            return true;
        }
        std::string name(1, kv::ToLowerAscii(text[p++]));
        while (p < n && !IsHtmlSpace(text[p]) && text[p] != '/' && text[p] != '>' && text[p] != '=')
            name.push_back(kv::ToLowerAscii(text[p++]));
        while (p < n && IsHtmlSpace(text[p]))
            ++p;
        std::string_view value;
        if (p < n && text[p] == '=') {
            ++p;
            while (p < n && IsHtmlSpace(text[p]))
                ++p;
            if (p >= n)
                return false;
            if (text[p] == '"' || text[p] == '\'') {
                const size_t close = text.find(text[p], p + 1);
                if (close == std::string_view::npos)
                    return false;
                value = text.substr(p + 1, close - p - 1);
                p = close + 1;
            } else if (text[p] != '>') {
                const size_t start = p;
                while (p < n && !IsHtmlSpace(text[p]) && text[p] != '>')
                    ++p;
                value = text.substr(start, p - start);
            }
        }
        if (tag.Find(name) == nullptr)
            tag.attributes.push_back(Attribute{std::move(name), value});
    }
}

// What a value holds once the browser's URL reader has dropped the white
// space and control characters it ignores: whether it names a script.
bool IsScriptAddress(std::string_view value)
{
    std::string squeezed;
    for (const char c : value) {
        if (static_cast<uint8_t>(c) > 0x20)
            squeezed.push_back(kv::ToLowerAscii(c));
    }
    return squeezed.find("script:") != std::string::npos;
}

bool AttributeRefusesPage(const Tag& tag)
{
    std::string value;
    for (const Attribute& a : tag.attributes) {
        if (a.name.size() >= 2 && a.name[0] == 'o' && a.name[1] == 'n')
            return true;  // an event handler
        if (!DecodeReferences(a.value, true, value) || IsScriptAddress(value))
            return true;
    }
    if (tag.name == "meta") {
        const Attribute* equiv = tag.Find("http-equiv");
        return equiv != nullptr && (!DecodeReferences(equiv->value, true, value) ||
                                    kv::EqualsNoCase(kv::TrimBlanks(value), "refresh"));
    }
    return false;
}

// Elements and attributes after which a link's laid-out text may differ
// from its markup's text: styles, hidden parts, content that is not laid
// out as text.
bool MayHideOrRestyleText(const Tag& tag)
{
    return IsOneOf(tag.name, {"style", "video", "audio", "canvas", "ruby", "meter", "progress", "map"}) ||
           tag.Find("style") != nullptr || tag.Find("hidden") != nullptr;
}

// Position of the end tag "</name" (followed by white space, "/" or ">") at
// or after p, or npos.
size_t FindEndTag(std::string_view text, size_t p, std::string_view name)
{
    for (;;) {
        p = text.find("</", p);
        if (p == std::string_view::npos)
            return p;
        const size_t after = p + 2 + name.size();
        if (after < text.size() && kv::EqualsNoCase(text.substr(p + 2, name.size()), name) &&
            (IsHtmlSpace(text[after]) || text[after] == '/' || text[after] == '>'))
            return p;
        p += 2;
    }
}

// The text a browser lays out for a link whose content runs from p to its
// end tag, when that content is text and well-nested inline elements only:
// white space collapsed to single blanks, references decoded. False
// otherwise.
bool LinkText(std::string_view text, size_t p, std::string& out)
{
    std::string raw;
    std::vector<std::string> open;
    for (;;) {
        const size_t lt = text.find('<', p);
        if (lt == std::string_view::npos)
            return false;
        raw.append(text.substr(p, lt - p));
        const bool end = lt + 1 < text.size() && text[lt + 1] == '/';
        const size_t nameAt = lt + (end ? 2 : 1);
        if (nameAt >= text.size() || !IsAsciiAlpha(text[nameAt]))
            return false;
        Tag tag;
        if (!ReadTag(text, nameAt, end, tag))
            return false;
        if (tag.name == "a") {
            // Its own end, or another link, which ends it.
            if (!open.empty())
                return false;
            break;
        }
        if (!KeepsLinkTextInline(tag.name))
            return false;
        const bool empty = tag.name == "img" || tag.name == "wbr";
        if (end) {
            if (empty || open.empty() || open.back() != tag.name)
                return false;
            open.pop_back();
        } else if (!empty) {
            open.push_back(tag.name);
        }
        p = tag.next;
    }
    std::string decoded;
    if (!DecodeReferences(raw, false, decoded))
        return false;
    out.clear();
    bool blank = false;
    for (size_t i = 0; i < decoded.size(); ++i) {
        const char c = decoded[i];
        // A form feed is not collapsed, and a no-break space may be laid out
        // as a blank.
        if (c == '\f' || (static_cast<uint8_t>(c) == 0xC2 && i + 1 < decoded.size() &&
                          static_cast<uint8_t>(decoded[i + 1]) == 0xA0))
            return false;
        if (c == ' ' || c == '\t' || c == '\n') {
            blank = true;
            continue;
        }
        if (blank)
            out.push_back(' ');
        blank = false;
        out.push_back(c);
    }
    if (blank)
        out.push_back(' ');
    return true;
}

// The title the browser's collector gives a link: the text cut to 64
// UTF-16 units, blanks trimmed. Unknown when the cut depends on the blanks
// that start and end the text, which depend on the layout around the link.
bool CollectedTitle(const std::string& text, std::string& title)
{
    std::string cut;
    if (!Utf16Prefix(text, kMaxLinkTitle, cut))
        return false;
    if (cut.size() != text.size() && (text.front() == ' ' || text.back() == ' '))
        return false;
    title = kv::TrimBlanks(cut);
    return true;
}

} // namespace

bool CollectInertPageLinks(std::string_view scriptPage, std::string_view pageUrl, std::vector<InertPageLink>& links)
{
    links.clear();
    // The page as the browser receives it: bytes that are not UTF-8 are read
    // as Windows-1252, and its parser turns CR LF and a lone CR into LF.
    const std::string display = kv::DisplayUtf8(scriptPage);
    std::string text;
    text.reserve(display.size());
    for (size_t i = 0; i < display.size(); ++i) {
        const char c = display[i];
        if (c == '\0')
            return false;
        if (c == '\r') {
            text.push_back('\n');
            if (i + 1 < display.size() && display[i + 1] == '\n')
                ++i;
        } else {
            text.push_back(c);
        }
    }

    // A link's laid-out text may be changed by a style or a hidden part
    // anywhere in the page: the titles that depend on it are settled at the end.
    bool restyled = false;
    std::vector<size_t> laidOutTitles;
    CBrowserLinkResolver resolver;
    resolver.SetPageUrl(pageUrl);
    int preformatted = 0;

    const auto add = [&](std::string_view rawUrl, std::string title, bool titleKnown) {
        std::string url;
        std::string decodedUrl;
        if (!DecodeReferences(rawUrl, true, decodedUrl))
            return false;
        url = resolver.CollectedUrl(decodedUrl);
        if (!url.empty())
            links.push_back(InertPageLink{CapturedLink{std::move(url), std::move(title), {}}, titleKnown});
        return true;
    };

    const size_t n = text.size();
    size_t pos = 0;
    // A declaration, a processing instruction or a stray end tag: passed
    // over to its ">".
    const auto skipBogus = [&](size_t from) {
        const size_t gt = text.find('>', from);
        pos = gt + 1;
        return gt != std::string::npos;
    };
    for (;;) {
        const size_t lt = text.find('<', pos);
        if (lt == std::string::npos || lt + 1 >= n)
            break;
        const char c = text[lt + 1];
        if (c == '!') {
            if (text.compare(lt, 4, "<!--") == 0) {
                const size_t body = lt + 4;
                if (text.compare(body, 1, ">") == 0 || text.compare(body, 2, "->") == 0)
                    return false;
                const size_t close = text.find("-->", body);
                const size_t bang = text.find("--!>", body);
                if (close == std::string::npos && bang == std::string::npos)
                    return false;
                pos = std::min(close == std::string::npos ? n : close + 3, bang == std::string::npos ? n : bang + 4);
                continue;
            }
            if (!skipBogus(lt))
                return false;
            continue;
        }
        if (c == '?') {
            if (!skipBogus(lt))
                return false;
            continue;
        }
        if (c == '/') {
            if (lt + 2 < n && IsAsciiAlpha(text[lt + 2])) {
                Tag tag;
                if (!ReadTag(text, lt + 2, true, tag))
                    return false;
                if ((tag.name == "pre" || tag.name == "listing") && preformatted > 0)
                    --preformatted;
                pos = tag.next;
            } else if (!skipBogus(lt)) {
                return false;
            }
            continue;
        }
        if (!IsAsciiAlpha(c)) {
            pos = lt + 1;
            continue;
        }

        Tag tag;
        if (!ReadTag(text, lt + 1, false, tag))
            return false;
        pos = tag.next;
        if (RefusesPage(tag.name) || AttributeRefusesPage(tag))
            return false;
        restyled = restyled || MayHideOrRestyleText(tag);
        if (tag.name == "pre" || tag.name == "listing") {
            ++preformatted;
        } else if (HoldsRawText(tag.name)) {
            const size_t close = FindEndTag(text, pos, tag.name);
            if (close == std::string::npos)
                return false;
            pos = close;
        } else if (tag.name == "a") {
            const Attribute* href = tag.Find("href");
            if (href == nullptr)
                continue;
            std::string laidOut;
            std::string title;
            const bool known = preformatted == 0 && LinkText(text, pos, laidOut) && CollectedTitle(laidOut, title);
            const size_t before = links.size();
            if (!add(href->value, std::move(title), known))
                return false;
            if (links.size() > before)
                laidOutTitles.push_back(before);
        } else if (tag.name == "img") {
            const Attribute* src = tag.Find("src");
            if (src == nullptr)
                continue;
            // The alt text, else the element's own text, which an image has not.
            std::string alt;
            std::string title;
            if (const Attribute* a = tag.Find("alt")) {
                if (!DecodeReferences(a->value, true, alt) || !Utf16Prefix(alt, kMaxLinkTitle, title))
                    return false;
            }
            if (!add(src->value, std::move(title), true))
                return false;
        } else if (tag.name == "area" || tag.name == "link") {
            // Empty elements, with no text of their own.
            if (const Attribute* href = tag.Find("href")) {
                if (!add(href->value, std::string(), true))
                    return false;
            }
        }
    }
    if (restyled) {
        for (const size_t i : laidOutTitles)
            links[i].titleKnown = false;
    }
    return true;
}
