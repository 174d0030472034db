#pragma once
// Help topics: the program's own HTML pages, shipped beside the executable
// (help/) or in the installed share folder, shown in the program's help
// window. A topic names a page of that folder and, optionally, a section of
// it: "optionsdialogbox.htm#page260".
//
// The help calls the program makes all end in a topic:
// - the Help menu's table of contents, index and search page;
// - a dialog's help path, written as a path into a compiled help file
//   ("Kestrovane.chm::regularexpression.htm>aux"): the page named after
//   "::" is the topic, the file and window names are not used;
// - a context number (what context help and a dialog's Help button give):
//   a command id below kHelpResourceBase, or a window's resource id above it.
#include <functional>
#include <string>
#include <string_view>

namespace kv {

enum class HelpCommand { Contents, Index, Search };

// A window's context number is its resource id above this.
inline constexpr unsigned kHelpResourceBase = 0x10000;

// The topic of each way into the help.
std::string HelpCommandTopic(HelpCommand command);
std::string HelpPathTopic(std::string_view helpPath);
std::string HelpContextTopic(unsigned context);
// The section of a multi-page dialog's topic that describes the page made
// from `templateId`.
std::string HelpPageTopic(std::string_view dialogTopic, int templateId);

// The folder of the help pages, with a closing "/": the one set for this
// process, else "help/" beside the executable, else the installed share
// folder; empty when none exists.
std::string HelpFolder();
// Where HelpFolder looks, in order (for the message when it finds none).
std::string HelpFolderPlaces();
// Points the help at `folder` (tests; empty: look in the usual places).
void SetHelpFolder(std::string folder);

// A topic found on disk: the page's full path and the section to show.
struct HelpPlace {
    std::string file;
    std::string anchor;
};
// Finds `topic` in `folder`. False, with `why` set to a sentence naming what
// is missing, when there are no help pages or the page does not exist.
bool FindHelpTopic(const std::string& folder, const std::string& topic, HelpPlace& place, std::string& why);

// How help reaches the user: `show` displays a page at its section (false
// with `why` set when it cannot), `fail` tells the user why help could not
// be opened. Nothing is shown until the program installs a display.
struct HelpDisplay {
    std::function<bool(const HelpPlace& place, std::string& why)> show;
    std::function<void(const std::string& why)> fail;
};
void SetHelpDisplay(HelpDisplay display);

// Shows `topic`; on failure tells the user why and returns false.
bool ShowHelpTopic(const std::string& topic);

} // namespace kv
