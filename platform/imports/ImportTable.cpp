/*
 * Keeps a process-wide registry of ImportModule objects, each holding a list of import slots. A
 * slot is a library plus a function name or an ordinal, together with the entry that is called. A
 * module is added with RegisterModule and removed by its destructor. PatchModuleImports swaps the
 * entries of named slots for those in a replacement table while holding the module's own lock. The
 * registry has its own separate lock. ImportLastError reports the status of the current thread's
 * last patch.
 */
#include "platform/imports/ImportTable.h"

#include <algorithm>

#include "platform/text/Text.h"

namespace kv {

namespace {

// Each thread has its own value. Only PatchModuleImports sets it, and it leaves the value
// unchanged when it returns early for a null module or a library the module does not import.
thread_local int t_lastError = kErrorSuccess;

std::mutex& RegistryLock()
{
    // Function-local statics are built on first use, so registration works even during static
    // initialisation.
    static std::mutex lock;
    return lock;
}

std::vector<ImportModule*>& Registry()
{
    static std::vector<ImportModule*> modules;
    return modules;
}

// The first table entry with the same name: first character equal, then
// the whole name without regard to case.
const ImportReplacement* FindReplacement(std::string_view name, size_t count, const ImportReplacement* table,
                                         size_t& index)
{
    for (size_t i = 0; i < count; ++i) {
        const char* candidate = table[i].name;
        if (candidate == nullptr || candidate[0] != name[0])
            continue;
        if (EqualsNoCase(candidate, name)) {
            index = i;
            return &table[i];
        }
    }
    return nullptr;
}

} // namespace

ImportModule::ImportModule(std::string name) : name_(std::move(name)) {}

ImportModule::~ImportModule()
{
    UnregisterModule(this);
}

void ImportModule::AddImport(std::string_view library, std::string_view function, ImportEntry entry)
{
    std::lock_guard<std::mutex> guard(lock_);
    slots_.push_back(ImportSlot{std::string(library), std::string(function), 0, entry});
}

void ImportModule::AddOrdinalImport(std::string_view library, uint16_t ordinal, ImportEntry entry)
{
    std::lock_guard<std::mutex> guard(lock_);
    // An ordinal slot has an empty name, so Entry and PatchModuleImports never match it.
    slots_.push_back(ImportSlot{std::string(library), std::string(), ordinal, entry});
}

ImportEntry ImportModule::Entry(std::string_view library, std::string_view function) const
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const ImportSlot& slot : slots_) {
        // The library is compared without regard to case, but the function name must match
        // exactly. The first match wins.
        if (!slot.name.empty() && EqualsNoCase(slot.library, library) && slot.name == function)
            return slot.entry;
    }
    return nullptr;
}

intptr_t ImportModule::Call(std::string_view library, std::string_view function, const WindowCallArgs& args) const
{
    const ImportEntry entry = Entry(library, function);
    return entry != nullptr ? entry(args) : 0;
}

void RegisterModule(ImportModule* module)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    // A module that is already registered is not added a second time.
    if (std::find(Registry().begin(), Registry().end(), module) == Registry().end())
        Registry().push_back(module);
}

void UnregisterModule(ImportModule* module)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    std::erase(Registry(), module);
}

ImportModule* FindLoadedModule(std::string_view name)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    for (ImportModule* module : Registry()) {
        if (EqualsNoCase(module->Name(), name))
            return module;
    }
    return nullptr;
}

int ImportLastError()
{
    return t_lastError;
}

int PatchModuleImports(ImportModule* module, const char* library, size_t count, const ImportReplacement* table,
                       ImportEntry* saved, int* counter)
{
    if (module == nullptr)
        return 0;
    if (count == 0 || library == nullptr || table == nullptr) {
        t_lastError = kErrorInvalidParameter;
        return 0;
    }
    if (saved != nullptr)
        std::fill(saved, saved + count, nullptr);
    if (counter != nullptr)
        *counter = 0;

    std::lock_guard<std::mutex> guard(module->lock_);
    const bool importsLibrary = std::any_of(module->slots_.begin(), module->slots_.end(),
                                            [&](const ImportSlot& s) { return EqualsNoCase(s.library, library); });
    if (!importsLibrary)
        return 0;
    for (ImportSlot& slot : module->slots_) {
        if (slot.name.empty() || !EqualsNoCase(slot.library, library))
            continue;
        size_t index = 0;
        const ImportReplacement* replacement = FindReplacement(slot.name, count, table, index);
        // A slot that already holds the replacement is left as it is, so a
        // second patch never saves a replacement as the previous entry.
        if (replacement == nullptr || replacement->replacement == nullptr || slot.entry == replacement->replacement)
            continue;
        if (saved != nullptr)
            saved[index] = slot.entry;
        slot.entry = replacement->replacement;
        if (counter != nullptr)
            ++*counter;
    }
    t_lastError = kErrorSuccess;
    return 1;
}

} // namespace kv
