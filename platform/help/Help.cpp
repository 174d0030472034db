#include "platform/help/Help.h"

#include <mutex>
#include <sys/stat.h>

#include "platform/paths/Paths.h"

namespace kv {
namespace {

std::mutex g_lock;
UrlOpener g_opener;

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Percent-encodes what a file: URL path may not hold as it is.
std::string UrlPath(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("/-._~").find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string HelpFolder()
{
    const std::string beside = ExecutableFolder() + "help/";
    if (IsFolder(beside))
        return beside;
    const std::string installed = ExecutableFolder() + "../share/kestrovane/help/";
    return IsFolder(installed) ? installed : std::string();
}

std::string HelpPageUrl(const std::string& folder, HelpCommand command, unsigned context)
{
    std::string page;
    std::string anchor;
    switch (command) {
    case HelpCommand::Contents: page = "index.html"; break;
    case HelpCommand::Index: page = "keywords.html"; break;
    case HelpCommand::Search: page = "search.html"; break;
    case HelpCommand::Context:
        // Context numbers are command and dialog ids; the commands page has
        // an anchor for each command of the menus.
        page = "commands.html";
        anchor = "#id" + std::to_string(context);
        break;
    }
    if (!IsFile(folder + page)) {
        page = "index.html";
        anchor.clear();
    }
    return "file://" + UrlPath(folder + page) + anchor;
}

bool ShowHelp(HelpCommand command, unsigned context)
{
    const std::string folder = HelpFolder();
    if (folder.empty())
        return false;
    return OpenUrl(HelpPageUrl(folder, command, context));
}

void SetUrlOpener(UrlOpener opener)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_opener = std::move(opener);
}

bool OpenUrl(const std::string& url)
{
    UrlOpener opener;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        opener = g_opener;
    }
    return opener && !url.empty() && opener(url);
}

} // namespace kv
