#include "core/FileNameUrl.h"

#include "platform/inet/UrlCrack.h"
#include "platform/text/Text.h"

namespace {

// The same bounds as the URL parser's fields.
constexpr size_t kMaxHost = 255;
constexpr size_t kMaxObject = 1140;
constexpr size_t kMaxDirectory = 255;
constexpr size_t kMaxOrigin = 255;

} // namespace

FileNameUrl FileNameUrl::FromUrl(std::string_view url)
{
    using kv::InetService;
    // Everything from the first NUL on is dropped, so an embedded terminator ends the URL text.
    url = url.substr(0, url.find('\0'));
    std::string text(url);
    kv::UrlParts parts;
    kv::CrackUrl(text, false, parts);
    if (parts.service == InetService::Unknown && text.find("//") == std::string::npos) {
        text.insert(0, "http://");
        kv::CrackUrl(text, false, parts);
    }
    const char* prefix = nullptr;
    switch (parts.service) {
    case InetService::Http:
        prefix = "http://";
        break;
    case InetService::Https:
        prefix = "https://";
        break;
    case InetService::Ftp:
    case InetService::File:
        // ftp and file URLs get no scheme prefix, so their origin is just "host:port".
        prefix = "";
        break;
    default:
        return {};
    }
    FileNameUrl out;
    out.object = kv::PercentDecode(parts.object);
    // The object bound is checked after percent-decoding, so it limits the decoded length.
    if (parts.host.size() > kMaxHost || out.object.size() > kMaxObject)
        return {};
    out.directory = kv::ObjectDirectory(out.object);
    if (out.directory.size() > kMaxDirectory)
        return {};
    const std::string origin = prefix + parts.host + ":" + std::to_string(parts.port);
    out.origin.assign(kv::CutToFieldSize(origin, kMaxOrigin));
    return out;
}
