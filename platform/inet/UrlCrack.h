#pragma once
// Our own URL cracker, in place of the system's: it splits an absolute URL
// into scheme kind, host, port, user name, password and object (the path with
// its query and fragment), and never encodes anything. Only what the program
// relies on is done to the text:
//   - the object always begins with "/" ("/" for a bare host);
//   - the port is the scheme's default when the URL names none;
//   - "." and ".." segments of the path are removed, and in http, https and
//     ftp URLs a "\" in the host or path part counts as "/", the way browsers
//     read such links;
//   - with decoding asked for, %XX sequences in the object, the user name and
//     the password become their bytes (never %00, which stays as written so
//     that no NUL byte reaches a file name).
// A URL whose scheme is missing, not recognised, or that cannot be split gives
// the kind InetService::Unknown.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

enum class InetService : uint32_t {
    Unknown = 0,  // no scheme, an unrecognised one, or a URL that cannot be split
    Ftp,
    Gopher,
    Http,
    Https,
    File,
    Mailto,
    News,
    Telnet,
};

struct UrlParts {
    InetService service = InetService::Unknown;
    std::string host;
    uint16_t port = 0;
    std::string userName;
    std::string password;
    // Path (canonical, beginning with "/") followed by the query and fragment.
    std::string object;
};

// Cracks url. Returns false, with parts.service Unknown and the other parts
// empty, when the URL has no recognised scheme or cannot be split. The URL
// ends at its first NUL byte, as a C string would.
bool CrackUrl(std::string_view url, bool decode, UrlParts& parts);

// %XX (two hex digits) becomes its byte, except %00; anything else is kept.
std::string PercentDecode(std::string_view text);

// Removes "." and ".." segments from a path that begins with "/" (RFC 3986,
// section 5.2.4). Segments above the root are dropped. Other paths come back
// unchanged.
std::string RemoveDotSegments(std::string_view path);

// Position of the first of the characters a, b (and c) in text, or npos.
// A plain loop: find_first_of searches its set once per character.
size_t FindAny(std::string_view text, char a, char b, char c);
inline size_t FindAny(std::string_view text, char a, char b)
{
    return FindAny(text, a, b, b);
}

// The default port of a scheme kind (0 for those without one).
uint16_t DefaultPort(InetService service);

// The directory of an object: cut before the first "?", empty becomes "/",
// cut after the last "/", then make sure it ends with "/".
std::string ObjectDirectory(std::string_view object);

} // namespace kv
