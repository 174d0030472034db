/*
 * Extracts a web link from the formats of a drop and holds the last one for a consumer.
 * ReadDroppedLink tries the formats in a fixed priority, caps each block at kMaxFormatBytes and
 * rejects unusable URLs. It takes the title from a file group descriptor's ".url" name, or else
 * from the line after the URL. StoreDroppedUrl, TakeDroppedUrl, ReleaseDroppedUrl and
 * DroppedUrlTaken share the g_dropped globals: an empty g_droppedUrl means nothing is held, and
 * the taken flag records that a consumer has copied it.
 */
#include "shell/DroppedLink.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "platform/fields/LeFields.h"
#include "platform/text/Text.h"

namespace kv {

std::string g_droppedUrl;
std::string g_droppedTitle;

namespace {

bool g_droppedTaken = false;

// FILEGROUPDESCRIPTOR (ANSI): a 32-bit item count, then 332-byte
// FILEDESCRIPTORs whose file name (260 bytes) starts at byte 72.
constexpr size_t kDescriptorSize = 332;
// The 4 skips the item count ahead of the first descriptor, so the first name begins at byte 76 of
// the block.
constexpr size_t kNameOffset = 4 + 72;
constexpr size_t kNameSize = 260;

std::string_view Bounded(std::string_view data)
{
    return data.substr(0, std::min(data.size(), kMaxFormatBytes));
}

const std::string* Find(const DropFormats& formats, std::string_view name)
{
    // With several entries of the same name, the first one wins.
    for (const auto& [format, data] : formats)
        if (format == name)
            return &data;
    return nullptr;
}

bool IsWebUrl(std::string_view url)
{
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://") ||
           StartsWithNoCase(url, "ftp://");
}

std::string TrimLine(std::string_view line)
{
    // Removing a trailing '\r' lets CRLF-separated lines parse like LF ones.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return std::string(line);
}

// x-moz-url comes as UTF-16 from Firefox and Chromium; accept UTF-8 too.
std::string MozUrlText(std::string_view block)
{
    // UTF-16 is assumed when the length is even and the second byte is NUL. That holds for
    // little-endian text whose first character is ASCII, e.g. "h\0t\0". Anything else is kept as
    // bytes.
    const bool utf16 = block.size() >= 2 && block.size() % 2 == 0 && block[1] == '\0';
    std::string text = utf16 ? Utf16LeToUtf8(block) : std::string(block);
    // Cuts at the first NUL, which drops the terminator and anything after it.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

std::string UrlFromUriList(std::string_view list)
{
    while (!list.empty()) {
        const size_t end = list.find('\n');
        const std::string line = TrimLine(list.substr(0, end));
        // A last line with no newline is still examined, and then the loop ends.
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        // Comment lines and non-web URLs are skipped. The first matching line is returned, and
        // none gives an empty string.
        if (!line.empty() && line[0] != '#' && IsWebUrl(line))
            return line;
    }
    return {};
}

} // namespace

bool TakeDroppedUrl(std::string& url, std::string& title)
{
    // Taking does not clear the link: repeated takes give the same URL until ReleaseDroppedUrl.
    // The title is left in place by a release, but it is only handed out together with a non-empty
    // URL.
    if (g_droppedUrl.empty())
        return false;
    url = g_droppedUrl;
    title = g_droppedTitle;
    g_droppedTaken = true;
    return true;
}

void ReleaseDroppedUrl()
{
    g_droppedUrl.clear();
    g_droppedTaken = false;
}

bool DroppedUrlTaken() { return g_droppedTaken; }

void StoreDroppedUrl(std::string url, std::string title)
{
    g_droppedUrl = std::move(url);
    g_droppedTitle = std::move(title);
    // A new store clears the taken flag of the previous link.
    g_droppedTaken = false;
}

std::string Utf16LeToUtf8(std::string_view bytes)
{
    std::string out;
    const auto unit = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
    };
    // An odd trailing byte is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string UrlFromLocator(std::string_view block)
{
    block = Bounded(block);
    // Takes the text up to the first NUL, or all of it when there is none, then trims it.
    return TrimLine(block.substr(0, block.find('\0')));
}

std::string FirstNameFromFileGroupDescriptor(std::string_view block)
{
    block = Bounded(block);
    // Needs the count plus one whole descriptor; only the first descriptor's name is read.
    if (block.size() < 4 + kDescriptorSize)
        return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    if (GetU32(bytes, 0) < 1)
        return {};
    const std::string_view name = block.substr(kNameOffset, kNameSize);
    const size_t nul = name.find('\0');
    // A name that fills all 260 bytes without a NUL is rejected.
    if (nul == std::string_view::npos)
        return {};
    // The ANSI descriptor holds the Windows code page; shown as UTF-8.
    return DisplayUtf8(name.substr(0, nul));
}

std::pair<std::string, std::string> UrlAndTitleLines(std::string_view text)
{
    text = Bounded(text);
    const size_t end = text.find('\n');
    std::string url = TrimLine(text.substr(0, end));
    std::string title;
    // With no newline the whole text is the URL and the title stays empty; lines after the second
    // are ignored.
    if (end != std::string_view::npos) {
        const std::string_view rest = text.substr(end + 1);
        title = TrimLine(rest.substr(0, rest.find('\n')));
    }
    return {std::move(url), std::move(title)};
}

std::optional<DroppedLink> ReadDroppedLink(const DropFormats& formats)
{
    DroppedLink link;
    std::string lineTitle;
    // Only the highest-priority format present is read. If it yields no usable URL, the lower
    // formats are not tried.
    if (const std::string* block = Find(formats, "UniformResourceLocator")) {
        link.url = UrlFromLocator(*block);
    } else if (const std::string* moz = Find(formats, "text/x-moz-url")) {
        std::tie(link.url, lineTitle) = UrlAndTitleLines(MozUrlText(Bounded(*moz)));
    } else if (const std::string* netscape = Find(formats, "_NETSCAPE_URL")) {
        std::tie(link.url, lineTitle) = UrlAndTitleLines(*netscape);
    } else if (const std::string* list = Find(formats, "text/uri-list")) {
        link.url = UrlFromUriList(Bounded(*list));
    }
    // Rejects an empty URL, one longer than kMaxDroppedUrl, and one with an embedded NUL.
    if (link.url.empty() || link.url.size() > kMaxDroppedUrl || link.url.find('\0') != std::string::npos)
        return std::nullopt;

    if (const std::string* descriptor = Find(formats, "FileGroupDescriptor")) {
        const std::string name = FirstNameFromFileGroupDescriptor(*descriptor);
        // When a descriptor is present, the line title is dropped even if the name gives none. The
        // ".url" test is case-sensitive and needs a non-empty stem, e.g. "News.url" gives "News".
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".url") == 0)
            link.title = name.substr(0, name.size() - 4);
    } else {
        link.title = lineTitle;
    }
    // Caps the title at kMaxDroppedTitle with CutToFieldSize.
    link.title = std::string(CutToFieldSize(link.title, kMaxDroppedTitle));
    return link;
}

} // namespace kv
