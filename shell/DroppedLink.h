#pragma once
// A link dropped on the Drop Box, and how it is read from the drop's data.
//
// The drop stores the URL (and a title) in g_droppedUrl / g_droppedTitle and
// posts ID_TASK_NEW to the main frame. The new-task command then calls
// TakeDroppedUrl() before it opens its wizard and ReleaseDroppedUrl() when the
// wizard ends (OK or Cancel). While a URL is stored, further drops are
// refused. A posted command that never runs (the framework drops a disabled
// command) leaves the URL untaken; the Drop Box then releases it, so a
// refused command never blocks later drops.
//
// Formats, first present wins (all reads bounded by the data's size):
//   "UniformResourceLocator"  text up to the first NUL (Windows sources)
//   "text/x-moz-url"          UTF-16 (or UTF-8): URL line, title line
//   "_NETSCAPE_URL"           URL line, title line
//   "text/uri-list"           the first http, https or ftp line that is not a comment
// Title: a "FileGroupDescriptor" (an Internet shortcut's file name) gives the
// name without ".url" (exact case; any other name gives no title); without
// one, the title line of x-moz-url or _NETSCAPE_URL.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

extern std::string g_droppedUrl;
extern std::string g_droppedTitle;

// The new-task command: true when a dropped URL waits (it is copied out and
// stays held, so further drops are refused, until ReleaseDroppedUrl).
bool TakeDroppedUrl(std::string& url, std::string& title);
// Empties the dropped URL: the next drop is accepted again.
void ReleaseDroppedUrl();
// True once TakeDroppedUrl took the current URL.
bool DroppedUrlTaken();
// Stores a new drop (not taken yet).
void StoreDroppedUrl(std::string url, std::string title);

struct DroppedLink {
    std::string url;
    std::string title;
};

// The formats of a drop with their data, as the drop offers them.
using DropFormats = std::vector<std::pair<std::string, std::string>>;

// Longest URL a task keeps (its start-URL field less the terminator); a
// longer one is refused rather than cut.
inline constexpr size_t kMaxDroppedUrl = 1023;
// Longest title kept (the task name's field); longer titles are cut at a
// character boundary, as a name the user sees and may edit in the wizard.
inline constexpr size_t kMaxDroppedTitle = 63;
// No format is read past this many bytes.
inline constexpr size_t kMaxFormatBytes = 64 * 1024;

// The link the drop carries, or nothing when it carries no usable URL. The
// same test decides whether the Drop Box shows that it accepts the drag.
std::optional<DroppedLink> ReadDroppedLink(const DropFormats& formats);

// The pieces, for tests: the URL of a "UniformResourceLocator" block; the
// first file name of a "FileGroupDescriptor" block (empty when malformed);
// the URL and title lines of an x-moz-url or _NETSCAPE_URL block.
std::string UrlFromLocator(std::string_view block);
std::string FirstNameFromFileGroupDescriptor(std::string_view block);
std::pair<std::string, std::string> UrlAndTitleLines(std::string_view text);
// UTF-16LE bytes as UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string Utf16LeToUtf8(std::string_view bytes);

} // namespace kv
