#pragma once
// Per-module import tables of the window calls.
//
// A browser module (the document, the frame, the network layer ...) does not
// call the desktop directly: it calls through its own table of imported
// functions, one table per imported library, each slot naming a function and
// holding the entry the module calls. Replacing a slot's entry changes what
// that module does without touching any other module: this is how a hidden
// browser is kept from showing, moving or focusing anything (WindowCallHook).
//
// Modules register by name while they are loaded; PatchModuleImports finds
// them by name and never loads one.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// A window call as a module makes it: the window it concerns and up to four
// further arguments. The entry's result is the call's result.
struct WindowCallArgs {
    void* window = nullptr;
    intptr_t arg[4] = {};
};
using ImportEntry = intptr_t (*)(const WindowCallArgs& args);

// One imported function of a module: by name, or by ordinal (no name).
struct ImportSlot {
    std::string library;   // "user32.dll"
    std::string name;      // empty for an import by ordinal
    uint16_t ordinal = 0;
    ImportEntry entry = nullptr;
};

// One replacement of a patch table: a function name and the entry to put in
// place of the module's (none: that name is left alone).
struct ImportReplacement {
    const char* name;
    ImportEntry replacement;
};

class ImportModule {
public:
    explicit ImportModule(std::string name);
    ~ImportModule();
    ImportModule(const ImportModule&) = delete;
    ImportModule& operator=(const ImportModule&) = delete;

    const std::string& Name() const { return name_; }

    // Adds an import; registering the module makes it visible to patches.
    void AddImport(std::string_view library, std::string_view function, ImportEntry entry);
    void AddOrdinalImport(std::string_view library, uint16_t ordinal, ImportEntry entry);

    // The entry the module calls now for a named import of library (null when
    // it imports no such function).
    ImportEntry Entry(std::string_view library, std::string_view function) const;
    // Calls that entry; 0 when the module imports no such function.
    intptr_t Call(std::string_view library, std::string_view function, const WindowCallArgs& args) const;

private:
    friend int PatchModuleImports(ImportModule*, const char*, size_t, const ImportReplacement*, ImportEntry*,
                                  int*);
    std::string name_;
    mutable std::mutex lock_;
    std::vector<ImportSlot> slots_;
};

// Modules loaded in the process, found by name without regard to case.
void RegisterModule(ImportModule* module);
void UnregisterModule(ImportModule* module);
ImportModule* FindLoadedModule(std::string_view name);

// The last error of the import calls on this thread.
inline constexpr int kErrorSuccess = 0;
inline constexpr int kErrorInvalidParameter = 87;
int ImportLastError();

// Replaces, in module's imports of library, every function named in the
// table (by name, the first entry whose first character is equal and whose
// name matches without regard to case) by that entry's replacement. The
// previous entry goes to saved[i] for the table entry i when saved is given
// (zeroed first, 0 where nothing was replaced); counter counts the slots
// replaced. Imports by ordinal are never replaced, nor a slot that already
// holds its replacement.
// 1 when the module's imports were walked; 0 for no module, a module that
// imports nothing from library, or (last error
// kErrorInvalidParameter) no entries, no library or no table.
int PatchModuleImports(ImportModule* module, const char* library, size_t count, const ImportReplacement* table,
                       ImportEntry* saved, int* counter);

} // namespace kv
