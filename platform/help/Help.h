#pragma once
// Help topics: the program's own short HTML pages, shipped beside the
// executable (help/), shown in the desktop's browser. The help file's
// commands map onto them: the table of contents, the index, the search page
// and context topics (a command's or dialog's number).
#include <functional>
#include <string>

namespace kv {

enum class HelpCommand { Contents, Index, Search, Context };

// The folder of the help pages, with a closing "/": "help/" beside the
// executable, else the installed share folder; empty when neither exists.
std::string HelpFolder();
// The page (file: URL) for a command in `folder`; a context topic with no
// page of its own gives the contents.
std::string HelpPageUrl(const std::string& folder, HelpCommand command, unsigned context = 0);
// Shows the page; false when there are no help pages or no browser took it.
bool ShowHelp(HelpCommand command, unsigned context = 0);

// How an address reaches the desktop's browser. Nothing is opened until the
// program installs an opener (tests install one that records).
using UrlOpener = std::function<bool(const std::string& url)>;
void SetUrlOpener(UrlOpener opener);
bool OpenUrl(const std::string& url);

} // namespace kv
