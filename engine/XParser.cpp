#include "engine/XParser.h"

#include <cstdint>

#include "platform/inet/UrlCombine.h"
#include "platform/inet/UrlCrack.h"

namespace {

// "scheme://host:port/object" of a cracked ftp, http or https URL (user name
// and password left out); false for any other kind.
bool ComposeBase(const kv::UrlParts& parts, std::string& composed)
{
    const char* prefix;
    switch (parts.service) {
    case kv::InetService::Ftp:
        prefix = "ftp://";
        break;
    case kv::InetService::Https:
        prefix = "https://";
        break;
    case kv::InetService::Http:
        prefix = "http://";
        break;
    default:
        return false;
    }
    composed = prefix + parts.host + ":" + std::to_string(parts.port) + parts.object;
    return true;
}

// The low byte of the decimal number at the start of text; the count of its
// digits goes to digits.
char LowByteOfNumber(std::string_view text, size_t& digits)
{
    uint32_t value = 0;  // wraps, but only the low byte is kept
    digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        value = value * 10 + static_cast<uint32_t>(text[digits++] - '0');
    return static_cast<char>(value & 0xFF);
}

} // namespace

void CXParser::SetBaseUrl(std::string_view url)
{
    std::string dir(url);
    if (dir.empty())
        dir = "/";
    const size_t slash = dir.rfind('/');
    if (slash != std::string::npos)
        dir.resize(slash + 1);
    if (dir.back() != '/')
        dir.push_back('/');
    m_baseDirectory = std::move(dir);
}

std::string CXParser::DecodeCharRefs(std::string_view text)
{
    if (text.substr(0, 2) != "&#")
        return std::string(text);
    std::string out;
    size_t pos = 2;
    size_t digits = 0;
    for (size_t next; (next = text.find("&#", pos)) != std::string_view::npos; pos = next + 2)
        out.push_back(LowByteOfNumber(text.substr(pos, next - pos), digits));
    out.push_back(LowByteOfNumber(text.substr(pos), digits));
    out.append(text.substr(pos + digits));
    return out;
}

const char* CXParser::ResolveUrl(std::string& link)
{
    try {
        if (link.compare(0, 2, "&#") == 0) {
            link = DecodeCharRefs(link);
            // A reference to 0 ends the text, as it would in a C string.
            if (const size_t nul = link.find('\0'); nul != std::string::npos)
                link.resize(nul);
        }

        kv::UrlParts parts;
        kv::CrackUrl(link, false, parts);
        std::string composed;
        switch (parts.service) {
        case kv::InetService::Ftp:
        case kv::InetService::Https:
        case kv::InetService::Http:
            // An absolute link stands for itself, in the same canonical form a
            // relative one gets: port written out, no user name or password.
            ComposeBase(parts, composed);
            SetBaseUrl(composed);
            if (composed.size() >= kResultSize)
                return nullptr;
            m_result = std::move(composed);
            return m_result.c_str();
        case kv::InetService::Unknown: {
            // A relative link: the page's URL is the base.
            kv::UrlParts base;
            kv::CrackUrl(m_baseUrl, false, base);
            if (!ComposeBase(base, composed))
                return nullptr;
            break;
        }
        default:
            return nullptr;
        }

        SetBaseUrl(composed);
        std::string combined;
        if (!kv::CombineUrl(composed, link, combined) || combined.size() >= kResultSize)
            return nullptr;
        m_result = std::move(combined);
        return m_result.c_str();
    } catch (...) {
        return nullptr;
    }
}
