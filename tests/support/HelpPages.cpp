#include "tests/support/HelpPages.h"

#include <filesystem>
#include <regex>

#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

std::vector<std::string> AttributeValues(const std::string& html, const std::regex& pattern)
{
    std::vector<std::string> values;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), pattern); it != std::sregex_iterator(); ++it)
        values.push_back((*it)[1].str());
    return values;
}

} // namespace

std::set<std::string> HtmlAnchors(const std::string& html)
{
    static const std::regex kAnchor(R"re(\s(?:id|name)="([^"]*)")re");
    const std::vector<std::string> values = AttributeValues(html, kAnchor);
    return {values.begin(), values.end()};
}

std::vector<std::string> HtmlLinks(const std::string& html)
{
    static const std::regex kLink(R"re(\shref="([^"]*)")re");
    return AttributeValues(html, kLink);
}

std::string HelpTopicProblem(const std::string& folder, const std::string& topic)
{
    const size_t hash = topic.find('#');
    const std::string page = topic.substr(0, hash);
    if (!std::filesystem::is_regular_file(folder + page))
        return "no page " + folder + page;
    if (hash == std::string::npos)
        return {};
    const std::string anchor = topic.substr(hash + 1);
    if (!HtmlAnchors(ReadFileBytes(folder + page)).count(anchor))
        return "no section \"" + anchor + "\" in " + folder + page;
    return {};
}

} // namespace kvtest
