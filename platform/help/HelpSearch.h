#pragma once
// The help window's search: finds the sections of the help pages whose text
// holds every word asked for. A section starts at a heading that carries an
// id (its anchor) and runs to the next such heading; the text before the
// first one belongs to the page itself.
#include <string>
#include <vector>

namespace kv {

struct HelpHit {
    std::string page;     // file name in the help folder
    std::string anchor;   // empty: the top of the page
    std::string title;    // the page's title, then the section's heading
};

// Searches the .htm pages of `folder` (with a closing "/") for `words`
// (pages marked <meta name="robots" content="noindex"> are left out)
// separated by spaces, compared without case; pages in name order,
// sections in page order. No words, no hits.
std::vector<HelpHit> SearchHelp(const std::string& folder, const std::string& words);

// The text of an HTML fragment: tags dropped, the common entities decoded,
// runs of white space made one space.
std::string HelpPlainText(const std::string& html);

} // namespace kv
