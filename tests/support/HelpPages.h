#pragma once
// Checks that a help topic ("page.htm#anchor") can be shown from a help
// folder: the page exists and, when the topic names a section, the page has
// an element with that id (or an <a name>). And reads the pages' statements:
// the rows of their tables, so that a test can
// set a statement beside the behaviour it names.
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

// The help pages of the source tree, with a closing "/".
std::string SourceHelpFolder();

// One row of a table: its cells as plain text (as the help's search reads
// a page) and the anchors (ids and <a name>s) inside it.
struct HelpRow {
    std::vector<std::string> cells;
    std::set<std::string> anchors;
};
// Every table row of a page, header rows included, in page order.
std::vector<HelpRow> HelpTableRows(const std::string& html);
// The row whose first cell reads `first`, or whose anchors hold it; null when
// none does.
const HelpRow* FindHelpRow(const std::vector<HelpRow>& rows, const std::string& first);

} // namespace kvtest
