#include "platform/help/HelpSearch.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace kv {
namespace {

constexpr size_t kMaxPage = 1 << 20;  // our pages are a few kilobytes
// Pages that only lead to others (the index, the search page) say so.
constexpr std::string_view kNotSearched = R"(<meta name="robots" content="noindex">)";

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string ReadPage(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text(kMaxPage, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    return text;
}

// The text between `open` (searched from `from`) and the next `close`.
std::string Between(const std::string& html, const std::string& open, const std::string& close, size_t from = 0)
{
    const size_t start = html.find(open, from);
    if (start == std::string::npos)
        return {};
    const size_t end = html.find(close, start + open.size());
    return html.substr(start + open.size(), end == std::string::npos ? std::string::npos : end - start - open.size());
}

struct Section {
    std::string anchor;
    std::string heading;
    std::string text;
};

// Splits a page at its headings with an id: <h2 id="x">, <h3 id="x">.
std::vector<Section> Sections(const std::string& html)
{
    std::vector<Section> sections(1);
    size_t at = html.find("<body");
    at = at == std::string::npos ? 0 : at;
    for (;;) {
        size_t next = std::string::npos;
        for (const char* tag : {"<h2 id=\"", "<h3 id=\""})
            next = std::min(next, html.find(tag, at));
        sections.back().text += HelpPlainText(html.substr(at, next == std::string::npos ? next : next - at));
        if (next == std::string::npos)
            break;
        Section s;
        s.anchor = Between(html, "id=\"", "\"", next);
        const size_t headingStart = html.find('>', next);
        const size_t headingEnd = html.find("</h", headingStart);
        s.heading = HelpPlainText(html.substr(headingStart + 1, headingEnd - headingStart - 1));
        sections.push_back(std::move(s));
        at = headingStart + 1;
    }
    return sections;
}

} // namespace

std::string HelpPlainText(const std::string& html)
{
    static constexpr std::pair<const char*, const char*> kEntities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}, {"&hellip;", "..."},
        {"&ndash;", "-"}, {"&mdash;", "-"}, {"&times;", "x"}};
    std::string text;
    bool inTag = false;
    for (size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (inTag) {
            inTag = c != '>';
            continue;
        }
        if (c == '<') {
            inTag = true;
            text += ' ';
            continue;
        }
        if (c == '&') {
            bool decoded = false;
            for (const auto& [entity, plain] : kEntities) {
                if (html.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                    text += plain;
                    i += std::char_traits<char>::length(entity) - 1;
                    decoded = true;
                    break;
                }
            }
            if (decoded)
                continue;
        }
        text += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    }
    std::string out;
    for (char c : text)
        if (c != ' ' || (!out.empty() && out.back() != ' '))
            out += c;
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::vector<HelpHit> SearchHelp(const std::string& folder, const std::string& words)
{
    std::vector<std::string> wanted;
    std::istringstream split(Lower(words));
    for (std::string w; split >> w;)
        wanted.push_back(w);
    std::vector<HelpHit> hits;
    if (wanted.empty())
        return hits;

    std::vector<std::filesystem::path> pages;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".htm")
            pages.push_back(entry.path());
    std::sort(pages.begin(), pages.end());

    for (const auto& path : pages) {
        const std::string html = ReadPage(path);
        if (html.find(kNotSearched) != std::string::npos)
            continue;
        const std::string title = HelpPlainText(Between(html, "<title>", "</title>"));
        for (const Section& s : Sections(html)) {
            const std::string text = Lower(s.heading + " " + s.text);
            if (std::all_of(wanted.begin(), wanted.end(),
                            [&](const std::string& w) { return text.find(w) != std::string::npos; }))
                hits.push_back({path.filename().string(), s.anchor, s.heading.empty() ? title : title + " - " + s.heading});
        }
    }
    return hits;
}

} // namespace kv
