#include "engine/URLParser.h"

#include "engine/NetErrors.h"
#include "platform/text/Text.h"

using kv::InetService;

CURLParser::CURLParser(std::string_view url)
{
    ParseURL(url);
}

void CURLParser::SetUserName(std::string_view userName)
{
    m_userName.assign(kv::CutToFieldSize(userName, kMaxUserName));
}

void CURLParser::SetPassword(std::string_view password)
{
    m_password.assign(kv::CutToFieldSize(password, kMaxPassword));
}

std::string CURLParser::DirectoryOf(std::string_view object)
{
    return kv::ObjectDirectory(object);
}

std::string CURLParser::EscapeForRequest(std::string_view rawObject)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto needsEscape = [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c <= 0x20 || c == 0x7F || c >= 0x80;
    };
    size_t first = 0;
    while (first < rawObject.size() && !needsEscape(rawObject[first]))
        ++first;
    if (first == rawObject.size())
        return std::string(rawObject);
    std::string out;
    out.reserve(rawObject.size());
    out.append(rawObject.substr(0, first));
    for (const char ch : rawObject.substr(first)) {
        const auto c = static_cast<unsigned char>(ch);
        if (needsEscape(ch)) {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

int32_t CURLParser::ParseURL(std::string_view url)
{
    try {
        return Parse(url);
    } catch (...) {
        return NETERR_BUFFER_SMALL;
    }
}

int32_t CURLParser::Parse(std::string_view url)
{
    // The URL is a C string to the rest of the program: it ends at a NUL.
    url = url.substr(0, url.find('\0'));
    m_url.assign(url);

    // Cracked without decoding: the wire form of the request comes from the
    // URL as written, since decoding first would turn %2F, %3F, %23 and %25
    // into different requests. Names and the directory use the decoded form.
    kv::UrlParts parts;
    kv::CrackUrl(m_url, false, parts);
    if (parts.service == InetService::Unknown) {
        // A bare "host/path" is taken as a web address; anything that already
        // looks like "scheme://..." is not guessed at.
        if (m_url.find("//") != std::string::npos)
            return NETERR_BAD_URL;
        m_url.insert(0, "http://");
        kv::CrackUrl(m_url, false, parts);
    }
    switch (parts.service) {
    case InetService::Http:
    case InetService::Https:
    case InetService::Ftp:
    case InetService::File:
        break;
    default:
        return NETERR_BAD_URL;
    }

    std::string object = kv::PercentDecode(parts.object);
    std::string userName = kv::PercentDecode(parts.userName);
    std::string password = kv::PercentDecode(parts.password);
    if (parts.host.size() > kMaxHost || object.size() > kMaxObject || userName.size() > kMaxUserName ||
        password.size() > kMaxPassword)
        return NETERR_BUFFER_SMALL;

    m_host = std::move(parts.host);
    m_object = std::move(object);
    m_userName = std::move(userName);
    m_password = std::move(password);
    const char* prefix = parts.service == InetService::Http    ? "http://"
                         : parts.service == InetService::Https ? "https://"
                                                               : "";
    std::string origin = prefix + m_host + ":" + std::to_string(parts.port);
    m_origin.assign(kv::CutToFieldSize(origin, kMaxOrigin));

    std::string directory = DirectoryOf(m_object);
    if (directory.size() > kMaxDirectory)
        return NETERR_BUFFER_SMALL;
    m_directory = std::move(directory);

    m_serviceType = parts.service;
    m_port = parts.port;

    const std::string_view rawObject(parts.object);
    m_requestObject = EscapeForRequest(rawObject.substr(0, rawObject.find('#')));
    return 0;
}
