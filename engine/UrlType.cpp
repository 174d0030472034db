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

} // namespace

bool UrlPathExtension(std::string_view url, std::string& ext)
{
    ext.clear();
    url = url.substr(0, url.find('#'));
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
