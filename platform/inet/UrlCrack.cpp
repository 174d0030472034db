/*
 * Splits URL text into a UrlParts: the service and default port of a known scheme, user name,
 * password, host, port, and an object holding path, query and fragment. CrackUrl cuts at the first
 * NUL and looks the scheme up in kSchemes without regard to case. For non-hierarchical schemes the
 * rest is the object; for the others backslashes are normalized in web and ftp URLs,
 * SplitAuthority and ParsePort read the authority, and RemoveDotSegments cleans the path.
 * Percent-decoding comes last and only on request. UrlCombine also uses FindAny and
 * RemoveDotSegments from here.
 */
#include "platform/inet/UrlCrack.h"

#include <vector>

#include "platform/text/Text.h"

namespace kv {

namespace {

// A defaultPort of 0 means the scheme has none: file skips port parsing, and mailto and news have
// no authority.
struct SchemeEntry {
    const char* name;
    InetService service;
    uint16_t defaultPort;
    bool hierarchical;  // "scheme://authority/path"
};

// The kinds the cracker knows. http, https, ftp and file are the ones the
// program keeps; the others are known so that they are refused as what they
// are instead of being read as a host name without a scheme.
constexpr SchemeEntry kSchemes[] = {
    {"http", InetService::Http, 80, true},
    {"https", InetService::Https, 443, true},
    {"ftp", InetService::Ftp, 21, true},
    {"file", InetService::File, 0, true},
    {"gopher", InetService::Gopher, 70, true},
    {"telnet", InetService::Telnet, 23, true},
    {"mailto", InetService::Mailto, 0, false},
    {"news", InetService::News, 0, false},
};

bool IsAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The scheme before the first ":", when the URL starts with one
// (ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )).
bool SplitScheme(std::string_view url, std::string_view& scheme, std::string_view& rest)
{
    if (url.empty() || !IsAlpha(url[0]))
        return false;
    for (size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') {
            scheme = url.substr(0, i);
            rest = url.substr(i + 1);
            return true;
        }
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// "1" to "65535"; an empty text gives the default.
bool ParsePort(std::string_view text, uint16_t defaultPort, uint16_t& port)
{
    if (text.empty()) {
        port = defaultPort;
        return defaultPort != 0;
    }
    uint32_t value = 0;
    for (const char c : text) {
        if (!IsDigit(c))
            return false;
        // The bound is checked after each digit, so value stays below 655360 and cannot overflow
        // however long the text is. "65536" fails, while "08080" gives 8080.
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > 65535)
            return false;
    }
    if (value == 0)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// Splits "user:password@host:port".
bool SplitAuthority(std::string_view authority, const SchemeEntry& scheme, UrlParts& parts)
{
    std::string_view hostPort = authority;
    // Using rfind keeps an "@" inside the user info: "a@b:c@h" gives user "a@b", password "c" and
    // host "h". The user info splits at its first ":", so a password may contain ":".
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        hostPort = authority.substr(at + 1);
        const size_t colon = userInfo.find(':');
        parts.userName.assign(userInfo.substr(0, colon));
        if (colon != std::string_view::npos)
            parts.password.assign(userInfo.substr(colon + 1));
    }

    std::string_view host = hostPort;
    std::string_view portText;
    // "[::1]:8080" gives host "[::1]" and port 8080. "[::1]x" is refused, and so is a "[" with no
    // "]".
    if (!hostPort.empty() && hostPort[0] == '[') {
        // An IPv6 literal keeps its brackets, so that "%s:%d" forms of host
        // and port stay valid URLs.
        const size_t close = hostPort.find(']');
        if (close == std::string_view::npos)
            return false;
        host = hostPort.substr(0, close + 1);
        const std::string_view after = hostPort.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return false;
            portText = after.substr(1);
        }
    } else {
        // Without brackets the last ":" starts the port: "h:81" gives host "h" and port text "81".
        const size_t colon = hostPort.rfind(':');
        if (colon != std::string_view::npos) {
            host = hostPort.substr(0, colon);
            portText = hostPort.substr(colon + 1);
        }
    }

    if (scheme.service == InetService::File) {
        // "file://server/share/x" names a server; "file:///x" none. No port.
        if (!portText.empty() || hostPort.find(':') != std::string_view::npos)
            return false;
        parts.host.assign(host);
        parts.port = 0;
        return true;
    }
    if (host.empty())
        return false;
    if (!ParsePort(portText, scheme.defaultPort, parts.port))
        return false;
    parts.host.assign(host);
    return true;
}

} // namespace

size_t FindAny(std::string_view text, char a, char b, char c)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == a || ch == b || ch == c)
            return i;
    }
    return std::string_view::npos;
}

uint16_t DefaultPort(InetService service)
{
    // The first row with the service wins. File, mailto, news and services not in the table give
    // 0.
    for (const auto& s : kSchemes)
        if (s.service == service)
            return s.defaultPort;
    return 0;
}

std::string PercentDecode(std::string_view text)
{
    if (text.find('%') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" is decoded only when two characters follow it and both are hex digits, and not for
        // "%00", so decoding never makes a NUL. "a%20b" gives "a b", while "%4" at the end or
        // "%zz" stays as written.
        if (text[i] == '%' && text.size() - i > 2) {
            const int hi = HexDigitValue(text[i + 1]);
            const int lo = HexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0 && (hi | lo) != 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string RemoveDotSegments(std::string_view path)
{
    // Only a segment "." or ".." changes the path, and each begins "/.".
    if (path.empty() || path[0] != '/' || path.find("/.") == std::string_view::npos)
        return std::string(path);
    std::vector<std::string_view> kept;
    size_t pos = 1;
    while (true) {
        const size_t slash = path.find('/', pos);
        const bool last = slash == std::string_view::npos;
        const std::string_view segment = path.substr(pos, last ? std::string_view::npos : slash - pos);
        // A "." or ".." that ends the path leaves an empty segment, keeping the trailing slash.
        // "/a/b/.." traces to kept ["a", ""] and gives "/a/". A ".." never climbs above the root:
        // "/../a" gives "/a", and "/.." gives "/".
        if (segment == ".") {
            if (last)
                kept.emplace_back();
        } else if (segment == "..") {
            if (!kept.empty())
                kept.pop_back();
            if (last)
                kept.emplace_back();
        } else {
            kept.push_back(segment);
        }
        if (last)
            break;
        pos = slash + 1;
    }
    std::string out;
    out.reserve(path.size());
    for (const auto& segment : kept) {
        out.push_back('/');
        out.append(segment);
    }
    if (out.empty())
        out = "/";
    return out;
}

bool CrackUrl(std::string_view url, bool decode, UrlParts& parts)
{
    // parts is cleared first, so any failure leaves it empty. The result is built apart and moved
    // in only on success.
    parts = UrlParts();
    const size_t nul = url.find('\0');
    if (nul != std::string_view::npos)
        url = url.substr(0, nul);

    std::string_view schemeText, rest;
    if (!SplitScheme(url, schemeText, rest))
        return false;
    const SchemeEntry* scheme = nullptr;
    for (const auto& s : kSchemes)
        if (EqualsNoCase(schemeText, s.name))
            scheme = &s;
    if (!scheme)
        return false;

    UrlParts result;
    result.service = scheme->service;
    result.port = scheme->defaultPort;

    // The object is the rest exactly as written, with no path handling: "mailto:a@b" gives object
    // "a@b" and port 0.
    if (!scheme->hierarchical) {
        result.object.assign(rest);
        if (decode)
            result.object = PercentDecode(result.object);
        parts = std::move(result);
        return true;
    }

    // In web and ftp URLs a backslash before the query separates like "/".
    const bool backslashIsSlash = scheme->service == InetService::Http ||
                                  scheme->service == InetService::Https ||
                                  scheme->service == InetService::Ftp;
    std::string text(rest);
    if (backslashIsSlash) {
        for (char& c : text) {
            if (c == '?' || c == '#')
                break;
            if (c == '\\')
                c = '/';
        }
    }

    std::string_view remaining = text;
    // Without "//", only file is accepted: "file:x" and "file:/x" both give object "/x" and an
    // empty host, while "http:x" is refused.
    if (remaining.substr(0, 2) == "//") {
        remaining.remove_prefix(2);
        const size_t end = FindAny(remaining, '/', '?', '#');
        if (!SplitAuthority(remaining.substr(0, end), *scheme, result))
            return false;
        remaining = end == std::string_view::npos ? std::string_view() : remaining.substr(end);
    } else if (scheme->service != InetService::File) {
        return false;
    }

    const size_t extraStart = FindAny(remaining, '?', '#');
    std::string path(remaining.substr(0, extraStart));
    const std::string_view extra =
        extraStart == std::string_view::npos ? std::string_view() : remaining.substr(extraStart);
    if (path.empty() || path[0] != '/')
        path.insert(0, 1, '/');
    path = RemoveDotSegments(path);

    result.object = std::move(path);
    result.object.append(extra);
    // Decoding after the split keeps an encoded "%3F" or "%2F" as object text rather than a
    // separator. The host is not decoded.
    if (decode) {
        result.object = PercentDecode(result.object);
        result.userName = PercentDecode(result.userName);
        result.password = PercentDecode(result.password);
    }
    parts = std::move(result);
    return true;
}

std::string ObjectDirectory(std::string_view object)
{
    // The query is dropped, then everything after the last "/": "/a/b.html?x" gives "/a/", "" or
    // "?q" gives "/", and "abc" gives "abc/". A "#" is not cut.
    std::string_view dir = object.substr(0, object.find('?'));
    if (dir.empty())
        return "/";
    const size_t slash = dir.rfind('/');
    if (slash != std::string_view::npos)
        dir = dir.substr(0, slash + 1);
    std::string result(dir);
    if (result.back() != '/')
        result.push_back('/');
    return result;
}

} // namespace kv
