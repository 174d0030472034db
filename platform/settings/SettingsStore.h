#pragma once
// The settings store: what the registry key of the product is on Windows.
//
// Values live in sections; section and value names are case-insensitive, as in
// the registry (the first spelling written is the one kept in the file). The
// process store is an INI file, $XDG_CONFIG_HOME/Tarnwik/Kestrovane.conf.
// All operations are thread-safe.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored number, or `def` when the value is missing or not a number.
    virtual int GetInt(std::string_view section, std::string_view value, int def) = 0;
    // The stored text, or `def` when the value is missing.
    virtual std::string GetString(std::string_view section, std::string_view value,
                                  std::string_view def = {}) = 0;
    // The stored bytes; false when the value is missing.
    virtual bool GetBinary(std::string_view section, std::string_view value, std::vector<uint8_t>& out) = 0;

    virtual bool WriteInt(std::string_view section, std::string_view value, int v) = 0;
    virtual bool WriteString(std::string_view section, std::string_view value, std::string_view v) = 0;
    virtual bool WriteBinary(std::string_view section, std::string_view value, const std::vector<uint8_t>& v) = 0;

    virtual bool HasValue(std::string_view section, std::string_view value) = 0;
    virtual void DeleteValue(std::string_view section, std::string_view value) = 0;
    virtual void DeleteSection(std::string_view section) = 0;
    // Writes pending changes to disk.
    virtual void Flush() = 0;
};

// A store kept in memory only (tests, and a fallback when no file can be used).
std::unique_ptr<SettingsStore> MakeMemorySettingsStore();
// A store in the INI file at `path`.
std::unique_ptr<SettingsStore> MakeFileSettingsStore(const std::string& path);

// The process store. By default the INI file in the user's configuration
// folder, opened at first use; SetProcessSettings replaces it (tests).
SettingsStore& theSettings();
void SetProcessSettings(std::unique_ptr<SettingsStore> store);
// Path of the process settings file.
std::string DefaultSettingsPath();

} // namespace kv
