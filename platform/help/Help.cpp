#include "platform/help/Help.h"

#include <mutex>
#include <sys/stat.h>

#include "platform/paths/Paths.h"

namespace kv {
namespace {

std::mutex g_lock;
HelpDisplay g_display;
std::string g_folder;

constexpr const char* kContentsPage = "index.htm";

// The windows that have a page of their own, by resource id. Every other
// context number is a command's, described on the commands page.
struct WindowTopic {
    unsigned resource;
    const char* topic;
};
constexpr WindowTopic kWindowTopics[] = {
    {128, "mainwindow.htm"},      // the main window
    {261, "schedule.htm"},        // "Set Schedule"
    {359, "searchpictures.htm"},  // "Search pictures"
};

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

std::string BesideExecutable() { return ExecutableFolder() + "help/"; }
std::string InShareFolder() { return ExecutableFolder() + "../share/kestrovane/help/"; }

} // namespace

std::string HelpCommandTopic(HelpCommand command)
{
    switch (command) {
    case HelpCommand::Index: return "keywords.htm";
    case HelpCommand::Search: return "search.htm";
    case HelpCommand::Contents: break;
    }
    return kContentsPage;
}

std::string HelpPathTopic(std::string_view helpPath)
{
    // "<file>::<topic>><window>": the topic sits between "::" and ">".
    const size_t start = helpPath.find("::");
    if (start == std::string_view::npos)
        return kContentsPage;
    std::string_view topic = helpPath.substr(start + 2);
    topic = topic.substr(0, topic.find('>'));
    return topic.empty() ? std::string(kContentsPage) : std::string(topic);
}

std::string HelpContextTopic(unsigned context)
{
    if (context < kHelpResourceBase)
        return "commands.htm#id" + std::to_string(context);
    for (const WindowTopic& w : kWindowTopics)
        if (w.resource == context - kHelpResourceBase)
            return w.topic;
    return kContentsPage;
}

std::string HelpPageTopic(std::string_view dialogTopic, int templateId)
{
    return std::string(dialogTopic.substr(0, dialogTopic.find('#'))) + "#page" + std::to_string(templateId);
}

std::string HelpFolder()
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_folder.empty())
            return IsFolder(g_folder) ? g_folder : std::string();
    }
    for (const std::string& folder : {BesideExecutable(), InShareFolder()})
        if (IsFolder(folder))
            return folder;
    return {};
}

std::string HelpFolderPlaces()
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_folder.empty())
            return "\"" + g_folder + "\"";
    }
    return "\"" + BesideExecutable() + "\" and \"" + InShareFolder() + "\"";
}

void SetHelpFolder(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::lock_guard<std::mutex> guard(g_lock);
    g_folder = std::move(folder);
}

bool FindHelpTopic(const std::string& folder, const std::string& topic, HelpPlace& place, std::string& why)
{
    if (folder.empty()) {
        why = "The help pages are not installed: they were looked for in " + HelpFolderPlaces() + ".";
        return false;
    }
    const size_t hash = topic.find('#');
    const std::string page = topic.substr(0, hash);
    if (page.empty() || page.find('/') != std::string::npos || !IsFile(folder + page)) {
        why = "The help page \"" + page + "\" is missing from \"" + folder + "\".";
        return false;
    }
    place.file = folder + page;
    place.anchor = hash == std::string::npos ? std::string() : topic.substr(hash + 1);
    return true;
}

void SetHelpDisplay(HelpDisplay display)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_display = std::move(display);
}

bool ShowHelpTopic(const std::string& topic)
{
    HelpDisplay display;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        display = g_display;
    }
    HelpPlace place;
    std::string why;
    bool shown = FindHelpTopic(HelpFolder(), topic, place, why);
    if (shown && !display.show) {
        shown = false;
        why = "There is no help window to show \"" + place.file + "\" in.";
    } else if (shown) {
        shown = display.show(place, why);
    }
    if (!shown && display.fail)
        display.fail(why);
    return shown;
}

} // namespace kv
