#pragma once
// The browser host's modules and their imports of the window calls.
//
// Everything a page may do to the desktop goes through one of these tables
// (ImportTable.h), named as the browser's own modules: the document
// ("mshtml.dll") opens dialog boxes, writes the clipboard and sets the cursor
// and focus; the frame ("ieframe.dll") shows, moves, raises and flashes
// windows. The entries they start with act on the real desktop (Qt); while
// hidden browsers are in use, WindowCallHook puts harmless answers in their
// place.
#include <QString>
#include <cstdint>

#include "platform/imports/ImportTable.h"

namespace kv {

// What the document's dialog box call carries: a script's prompt (in:
// message and default text; out: the text typed when the answer is IDOK).
struct PromptCall {
    QString message;
    QString text;
};

enum class BrowserModule { Shlwapi, Wininet, Frame, Document };

// The modules, made and registered on first use (GUI thread): a browser
// loads them before it attaches, so the interception finds them.
ImportModule& BrowserModuleTable(BrowserModule module);
void LoadBrowserModules();

// Calls a window call through a module's table ("user32.dll" imports).
intptr_t CallWindowFunction(BrowserModule module, const char* function, const WindowCallArgs& args);

} // namespace kv
