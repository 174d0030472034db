#include "engine/UrlType.h"

#include "engine/PathPart.h"
#include "platform/inet/UrlCrack.h"
#include "platform/text/Text.h"

namespace {

// Position + 1 is the type index.
constexpr std::string_view kExtensions[URLTYPE_LAST] = {
    "",       ".msnw", ".htm",  ".html", ".shtm",  ".htms", ".shtml", ".phtml",
    ".asp",   ".aspx", ".jsp",  ".cgi",  ".ssi",   ".pl",   ".do",    ".cfm",
    ".lasso", ".nclk", ".dll",  ".xml",  ".php",   ".php1", ".php2",  ".php3",
    ".jpg",   ".jpeg", ".jpe",  ".jif",  ".jfif",  ".gif",  ".bmp",   ".dib",
    ".rle",   ".png",  ".tif",  ".tiff", ".xif",   ".pcx",  ".dcx",
};
static_assert(kExtensions[URLTYPE_LAST_PAGE - 1] == ".php3");
static_assert(kExtensions[URLTYPE_FIRST_PICTURE - 1] == ".jpg");

bool IsPlainHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// The path of a plain web URL ("http://host/path..." with a host of letters,
// digits, dots, dashes and underscores, no port, no user, no backslash, no
// NUL and no segment beginning with "."), for which cracking would change
// nothing: the object is then the text after the host. False for anything
// else, which goes through the cracker.
bool PlainWebPath(std::string_view url, std::string_view& path)
{
    size_t hostStart;
    if (kv::StartsWithNoCase(url, "http://"))
        hostStart = 7;
    else if (kv::StartsWithNoCase(url, "https://"))
        hostStart = 8;
    else
        return false;
    size_t i = hostStart;
    while (i < url.size() && IsPlainHostChar(url[i]))
        ++i;
    if (i == hostStart)
        return false;
    if (i == url.size()) {
        path = std::string_view();
        return true;
    }
    if (url[i] != '/' && url[i] != '?')
        return false;
    path = url.substr(i);
    const std::string_view beforeQuery = path.substr(0, path.find('?'));
    return beforeQuery.find("/.") == std::string_view::npos &&
           beforeQuery.find('\\') == std::string_view::npos &&
           path.find('\0') == std::string_view::npos;
}

} // namespace

bool UrlPathExtension(std::string_view url, std::string& ext)
{
    ext.clear();
    url = url.substr(0, url.find('#'));
    std::string_view plain;
    if (PlainWebPath(url, plain)) {
        plain = plain.substr(0, plain.find(';'));
        plain = plain.substr(0, plain.find('?'));
        ext = GetPathPart(plain, PATHPART_EXT);
        return true;
    }
    kv::UrlParts parts;
    if (!kv::CrackUrl(url, false, parts))
        return false;
    std::string_view object = parts.object;
    object = object.substr(0, object.find(';'));
    object = object.substr(0, object.find('?'));
    ext = GetPathPart(object, PATHPART_EXT);
    return true;
}

int ExtensionTypeIndex(std::string_view ext)
{
    if (ext.size() > 6)
        return URLTYPE_UNKNOWN;
    const std::string lower = kv::ToLowerAscii(ext);
    for (int i = 0; i < URLTYPE_LAST; ++i)
        if (kExtensions[i] == lower)
            return i + 1;
    return URLTYPE_UNKNOWN;
}

int UrlTypeIndex(std::string_view url)
{
    std::string ext;
    if (!UrlPathExtension(url, ext))
        return URLTYPE_UNKNOWN;
    return ExtensionTypeIndex(ext);
}
