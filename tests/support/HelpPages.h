#pragma once
// Checks that a help topic ("page.htm#anchor") can be shown from a help
// folder: the page exists and, when the topic names a section, the page has
// an element with that id (or an <a name>).
#include <set>
#include <string>
#include <vector>

namespace kvtest {

// The ids and <a name>s of an HTML page.
std::set<std::string> HtmlAnchors(const std::string& html);
// The links (href values) of an HTML page, in page order, duplicates kept.
std::vector<std::string> HtmlLinks(const std::string& html);
// Empty when `topic` can be shown from `folder` (with a closing "/"); else
// what is missing.
std::string HelpTopicProblem(const std::string& folder, const std::string& topic);

} // namespace kvtest
