#pragma once
// One absolute URL split into parts of bounded size, read directly by the HTTP
// client (host, port, request object), the download step (object, directory),
// link admission (host, directory) and the file-name templates (origin).
//
// ParseURL returns 0, NETERR_BUFFER_SMALL when a part is too long, or
// NETERR_BAD_URL when the URL is not an http, https, ftp or file URL. After a
// failure the parts are not cleared: after NETERR_BAD_URL they still hold the
// previous URL's values; after NETERR_BUFFER_SMALL at the directory step the
// host, object, user name, password and origin are the new URL's while the
// rest are the previous one's. Callers must not rely on them, and some rely on
// exactly this.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/inet/UrlCrack.h"

class CURLParser {
public:
    // Longest text each part may hold (its buffer less the terminator in the
    // stored layout).
    static constexpr size_t kMaxHost = 255;
    static constexpr size_t kMaxObject = 1140;
    static constexpr size_t kMaxUserName = 255;
    static constexpr size_t kMaxPassword = 255;
    static constexpr size_t kMaxDirectory = 255;
    static constexpr size_t kMaxOrigin = 255;

    CURLParser() = default;
    // Parses url; the result is not looked at.
    explicit CURLParser(std::string_view url);
    virtual ~CURLParser() = default;
    CURLParser(const CURLParser&) = default;
    CURLParser& operator=(const CURLParser&) = default;

    int32_t ParseURL(std::string_view url);

    // Host name, at most 255 bytes.
    const std::string& Host() const { return m_host; }
    // Path, query and fragment, percent-decoded; at most 1140 bytes. This is
    // the form for local names and the directory, not for the wire.
    const std::string& Object() const { return m_object; }
    // What the HTTP client requests: the path and query as the URL wrote them
    // (not decoded), without the fragment, with only the bytes a request line
    // cannot carry escaped (space, control bytes, bytes of 0x80 and above).
    const std::string& RequestObject() const { return m_requestObject; }
    const std::string& UserName() const { return m_userName; }
    const std::string& Password() const { return m_password; }
    // The object's folder: from its start up to its last "/" before any "?",
    // always ending with "/".
    const std::string& Directory() const { return m_directory; }
    // "http://host:port", "https://host:port", or "host:port" for other kinds.
    const std::string& Origin() const { return m_origin; }
    kv::InetService ServiceType() const { return m_serviceType; }
    uint16_t Port() const { return m_port; }
    // The URL as last given, with "http://" in front when the parser added it.
    const std::string& Url() const { return m_url; }
    // Never touched by the parser; the HTTP client keeps the referrer of its
    // next request here.
    const std::string& Referrer() const { return m_referrer; }

    void SetReferrer(std::string_view referrer) { m_referrer.assign(referrer); }
    // Credentials that the URL does not carry itself (the task's site login);
    // each is cut to 255 bytes.
    void SetUserName(std::string_view userName);
    void SetPassword(std::string_view password);

    // The directory rule on its own (kv::ObjectDirectory): cut before the
    // first "?", empty becomes "/", cut after the last "/", then make sure it
    // ends with "/".
    static std::string DirectoryOf(std::string_view object);
    // Escapes space, control bytes and bytes of 0x80 and above as %XX.
    static std::string EscapeForRequest(std::string_view rawObject);

private:
    int32_t Parse(std::string_view url);

    std::string m_host;
    std::string m_object;
    std::string m_requestObject;
    std::string m_userName;
    std::string m_password;
    std::string m_directory;
    std::string m_origin;
    kv::InetService m_serviceType = kv::InetService::Unknown;
    uint16_t m_port = 0;
    std::string m_url;
    std::string m_referrer;
};
