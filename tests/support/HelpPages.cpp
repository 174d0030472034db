/*
 * Finds anchors and links in help HTML by regular expression, checks help topics against the files
 * of a folder, and splits a page's tables into rows of plain-text cells. HelpTopicProblem and
 * HelpTableRows both rest on HtmlAnchors, and FindHelpRow searches the rows that HelpTableRows
 * returns.
 */
#include "tests/support/HelpPages.h"

#include <filesystem>
#include <regex>

#include "platform/help/HelpSearch.h"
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
    // The attribute needs whitespace before it and double quotes, so single-quoted or unquoted ids
    // are not found.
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
    // For "a.htm#s", the page is "a.htm" and the anchor is "s"; with no '#', substr(0, npos) keeps
    // the whole topic as the page.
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

std::string SourceHelpFolder() { return KV_SOURCE_DIR "/res/help/"; }

std::vector<HelpRow> HelpTableRows(const std::string& html)
{
    // The pages write every row and cell closed: a walk over the tags does.
    std::vector<HelpRow> rows;
    // Rows are found by the literal "<tr>", so a row tag that carries attributes is not seen.
    for (size_t row = html.find("<tr>"); row != std::string::npos; row = html.find("<tr>", row + 1)) {
        const size_t rowEnd = html.find("</tr>", row);
        if (rowEnd == std::string::npos)
            break;
        const std::string inner = html.substr(row + 4, rowEnd - row - 4);
        HelpRow r;
        r.anchors = HtmlAnchors(inner);
        for (size_t cell = inner.find("<t"); cell != std::string::npos; cell = inner.find("<t", cell + 1)) {
            // Only <td and <th count as cells; the third character rules out other tags that begin
            // with t, such as <table>.
            const char kind = cell + 2 < inner.size() ? inner[cell + 2] : 0;
            if (kind != 'd' && kind != 'h')
                continue;
            const size_t open = inner.find('>', cell);
            const size_t close = inner.find(std::string("</t") + kind + ">", open);
            if (open == std::string::npos || close == std::string::npos)
                break;
            r.cells.push_back(kv::HelpPlainText(inner.substr(open + 1, close - open - 1)));
            // Jumping to the closing tag keeps tags inside a cell from being read as new cells.
            cell = close;
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

const HelpRow* FindHelpRow(const std::vector<HelpRow>& rows, const std::string& first)
{
    // The first row that matches wins, by its first cell or by an anchor, in page order.
    for (const HelpRow& r : rows)
        if ((!r.cells.empty() && r.cells[0] == first) || r.anchors.count(first))
            return &r;
    return nullptr;
}

} // namespace kvtest
