#include "engine/BrowserLinks.h"

#include <cstring>

#include "platform/inet/UrlCrack.h"

bool IsUnreservedUrlChar(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // The c != 0 test is needed because strchr also finds the string's terminating zero.
    return c != 0 && std::strchr("!$%&'()*+,-.=@\\_~", c) != nullptr;
}

bool UrlEscape(std::string_view text, std::string& out)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.clear();
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreservedUrlChar(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // The high and low halves of the byte pick the two hex digits: a space (0x20) becomes
            // "%20", and byte 0xE9 becomes "%E9".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
        // The length is checked after every byte, so an escape that runs too long stops at once
        // and leaves out empty.
        if (out.size() > kMaxEscapedQuery) {
            out.clear();
            return false;
        }
    }
    return true;
}

std::string_view StripAboutPrefix(std::string_view text)
{
    // "about:blank" is tested first, so "about:blank#x" gives "#x", while "about:foo" gives "foo".
    if (text.substr(0, 11) == "about:blank")
        text.remove_prefix(11);
    else if (text.substr(0, 6) == "about:")
        text.remove_prefix(6);
    return text;
}

std::string BrowserLinkText(std::string_view raw)
{
    // As a browser reads an address: C0 controls and spaces around it go,
    // and tabs and line ends anywhere in it are dropped.
    const auto edge = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!raw.empty() && edge(raw.front()))
        raw.remove_prefix(1);
    while (!raw.empty() && edge(raw.back()))
        raw.remove_suffix(1);
    std::string text;
    text.reserve(raw.size());
    for (const char c : raw)
        if (c != '\t' && c != '\n' && c != '\r')
            text.push_back(c);
    return text;
}

std::string CBrowserLinkResolver::Resolve(std::string link)
{
    link = BrowserLinkText(link);
    kv::UrlParts parts;
    kv::CrackUrl(link, false, parts);
    // An Unknown service means the link carries no scheme CrackUrl recognises, so it will be
    // resolved against the base URL; that base is repaired here first.
    if (parts.service == kv::InetService::Unknown) {
        kv::UrlParts base;
        kv::CrackUrl(m_baseUrl, false, base);
        if (base.service != kv::InetService::Ftp && base.service != kv::InetService::Http &&
            base.service != kv::InetService::Https)
            m_baseUrl.insert(0, "http://");
    }
    const char* resolved = ResolveUrl(link);
    return resolved != nullptr ? std::string(resolved) : std::string();
}

std::string CBrowserLinkResolver::CollectedUrl(std::string_view raw)
{
    std::string url = Resolve(std::string(StripAboutPrefix(BrowserLinkText(raw))));
    const size_t question = url.find('?');
    if (question != std::string::npos && question > 0 && question + 1 < url.size()) {
        std::string escaped;
        // A query too long to escape loses the link: half-escaped it would
        // name another page.
        if (!UrlEscape(std::string_view(url).substr(question + 1), escaped))
            return std::string();
        url.resize(question + 1);
        url += escaped;
    }
    return url;
}

int HiddenMessageBoxAnswer(int buttons, int defaultButton)
{
    switch (buttons) {
    case 0:  // OK
        return kIdOk;
    case 1:  // OK, Cancel
    case 5:  // Retry, Cancel
        return kIdCancel;
    case 2:  // Abort, Retry, Ignore
        return kIdAbort;
    case 3:  // Yes, No, Cancel
        // A default button other than the first or second, for example 2, answers Cancel.
        return defaultButton == 0 ? kIdYes : defaultButton == 1 ? kIdNo : kIdCancel;
    case 4:  // Yes, No
        return defaultButton == 0 ? kIdYes : kIdNo;
    case 6:  // Cancel, Try Again, Continue
        return kIdContinue;
    default:
        return kNoAnswer;
    }
}

std::string LoginFormCaption(std::string_view statusText, std::string_view loginUrl)
{
    std::string_view shown = StripAboutPrefix(statusText);
    // When stripping the prefix leaves nothing, as for a bare "about:blank", the login URL is
    // shown.
    if (shown.empty())
        shown = loginUrl;
    return "Login Form-" + std::string(shown);
}
