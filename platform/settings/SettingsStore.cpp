/*
 * Keeps settings as sections of named text values in a case-insensitive in-memory map, and can
 * mirror every change into an INI file through QSettings. MemoryStore owns the map and one mutex.
 * Each write goes through Put, which updates the map and then calls the Stored hook, and each
 * delete calls Removed before erasing; both hooks run with the lock held. FileStore fills the map
 * from the file at construction through Load, which skips the hooks, and overrides the hooks to
 * update QSettings, which reaches disk on Flush or destruction. A process-wide store is created
 * lazily by theSettings and can be swapped by SetProcessSettings.
 */
#include "platform/settings/SettingsStore.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <charconv>
#include <map>
#include <mutex>
#include <utility>

#include "platform/paths/Paths.h"
#include "platform/text/Text.h"

namespace kv {

namespace {

// One stored value: the spelling of its name and its content. Numbers are
// kept as their decimal text, as the INI file does.
struct Entry {
    std::string name;
    std::string text;
    // Marks a value written through WriteBinary; the file store then saves it as a QByteArray
    // instead of a string.
    bool binary = false;
};

// The name keeps the first spelling written, while the map that holds sections is keyed by the
// lower-cased form.
struct Section {
    std::string name;
    std::map<std::string, Entry> values;  // by lower-cased name
};

// Skips leading spaces only, not tabs, and ignores anything after the digits, so "12abc" gives 12,
// while "abc", "" or a leading "+" fail, as does a number outside long long.
bool ParseInt(const std::string& text, int& out)
{
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && *b == ' ')
        ++b;
    long long v = 0;
    auto [ptr, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || ptr == b)
        return false;
    // Keeps the low 32 bits, so "4294967295" reads as -1 and "-1" stays -1.
    out = static_cast<int>(static_cast<uint32_t>(v));  // wraps like a DWORD read as int
    return true;
}

// The in-memory model shared by both stores; the file store mirrors it to disk.
class MemoryStore : public SettingsStore {
public:
    int GetInt(std::string_view section, std::string_view value, int def) override
    {
        std::lock_guard lock(mutex_);
        const Entry* e = Find(section, value);
        int v;
        // A missing value and one whose text is not a number both give def.
        return (e && ParseInt(e->text, v)) ? v : def;
    }

    std::string GetString(std::string_view section, std::string_view value, std::string_view def) override
    {
        std::lock_guard lock(mutex_);
        const Entry* e = Find(section, value);
        return e ? e->text : std::string(def);
    }

    bool GetBinary(std::string_view section, std::string_view value, std::vector<uint8_t>& out) override
    {
        std::lock_guard lock(mutex_);
        const Entry* e = Find(section, value);
        if (!e)
            return false;
        // Any entry comes back as its raw bytes, including one written as text or as a number.
        out.assign(e->text.begin(), e->text.end());
        return true;
    }

    bool WriteInt(std::string_view section, std::string_view value, int v) override
    {
        return Put(section, value, std::to_string(v), false);
    }

    bool WriteString(std::string_view section, std::string_view value, std::string_view v) override
    {
        return Put(section, value, std::string(v), false);
    }

    bool WriteBinary(std::string_view section, std::string_view value, const std::vector<uint8_t>& v) override
    {
        return Put(section, value, std::string(v.begin(), v.end()), true);
    }

    bool HasValue(std::string_view section, std::string_view value) override
    {
        std::lock_guard lock(mutex_);
        return Find(section, value) != nullptr;
    }

    void DeleteValue(std::string_view section, std::string_view value) override
    {
        std::lock_guard lock(mutex_);
        auto s = sections_.find(ToLowerAscii(section));
        if (s == sections_.end())
            return;
        auto v = s->second.values.find(ToLowerAscii(value));
        if (v == s->second.values.end())
            return;
        // The hook runs before the erase so that it still sees the entry's stored spelling.
        Removed(s->second, &v->second);
        s->second.values.erase(v);
    }

    void DeleteSection(std::string_view section) override
    {
        std::lock_guard lock(mutex_);
        auto s = sections_.find(ToLowerAscii(section));
        if (s == sections_.end())
            return;
        // Passing nullptr tells the hook to remove the whole section.
        Removed(s->second, nullptr);
        sections_.erase(s);
    }

    // The memory-only store has nothing to write out.
    void Flush() override {}

protected:
    // Hooks for the file store, called with the lock held.
    virtual void Stored(const Section&, const Entry&) {}
    virtual void Removed(const Section&, const Entry*) {}

    // Adds an entry read from disk without writing it back.
    void Load(const std::string& section, const std::string& value, std::string text, bool binary)
    {
        // Works like Put but without the empty-name check and without calling Stored; the caller
        // holds mutex_, as the FileStore constructor does.
        Section& s = sections_[ToLowerAscii(section)];
        if (s.name.empty())
            s.name = section;
        Entry& e = s.values[ToLowerAscii(value)];
        if (e.name.empty())
            e.name = value;
        e.text = std::move(text);
        e.binary = binary;
    }

    // Protected so that FileStore guards QSettings with the same lock that guards the map.
    std::mutex mutex_;

private:
    const Entry* Find(std::string_view section, std::string_view value) const
    {
        auto s = sections_.find(ToLowerAscii(section));
        if (s == sections_.end())
            return nullptr;
        auto v = s->second.values.find(ToLowerAscii(value));
        return v == s->second.values.end() ? nullptr : &v->second;
    }

    bool Put(std::string_view section, std::string_view value, std::string text, bool binary)
    {
        // Empty section or value names are refused before locking, so nothing is stored or
        // mirrored.
        if (section.empty() || value.empty())
            return false;
        std::lock_guard lock(mutex_);
        // operator[] creates the section and the entry on their first write; a name is set only
        // while it is empty, so writing "Foo" and then "FOO" keeps "Foo".
        Section& s = sections_[ToLowerAscii(section)];
        if (s.name.empty())
            s.name = std::string(section);
        Entry& e = s.values[ToLowerAscii(value)];
        if (e.name.empty())
            e.name = std::string(value);
        e.text = std::move(text);
        e.binary = binary;
        // Called once the entry is complete, so the file store mirrors the final text and binary
        // flag.
        Stored(s, e);
        return true;
    }

    std::map<std::string, Section> sections_;  // by lower-cased name
};

QString Q(const std::string& s)
{
    // Text is treated as UTF-8 in both directions between the model and QSettings.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string S(const QString& q)
{
    const QByteArray b = q.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// The INI file behind the process store. QSettings keys are case-sensitive,
// so every lookup goes through the case-insensitive model above and QSettings
// only holds the spelling first written.
class FileStore : public MemoryStore {
public:
    explicit FileStore(const std::string& path) : settings_(Q(path), QSettings::IniFormat)
    {
        std::lock_guard lock(mutex_);
        // Only top-level groups and their direct keys are loaded into the model.
        for (const QString& group : settings_.childGroups()) {
            settings_.beginGroup(group);
            for (const QString& key : settings_.childKeys()) {
                const QVariant v = settings_.value(key);
                // A value that QSettings returns as a QByteArray is marked binary; every other
                // value is converted to UTF-8 text.
                const bool binary = v.typeId() == QMetaType::QByteArray;
                const QByteArray bytes = binary ? v.toByteArray() : v.toString().toUtf8();
                Load(S(group), S(key), std::string(bytes.constData(), static_cast<size_t>(bytes.size())), binary);
            }
            settings_.endGroup();
        }
    }

    // Writes pending QSettings changes when the store is destroyed, for example when
    // SetProcessSettings replaces it.
    ~FileStore() override { settings_.sync(); }

    void Flush() override
    {
        std::lock_guard lock(mutex_);
        settings_.sync();
    }

protected:
    void Stored(const Section& s, const Entry& e) override
    {
        // QSettings reads "Section/Value" as the key Value in the group [Section], using the first
        // spellings kept in the model.
        const QString key = Q(s.name) + "/" + Q(e.name);
        // Bytes that are not UTF-8 are kept as bytes, so nothing is lost.
        if (e.binary || !IsValidUtf8(e.text))
            settings_.setValue(key, QByteArray(e.text.data(), static_cast<qsizetype>(e.text.size())));
        else
            settings_.setValue(key, Q(e.text));
    }

    void Removed(const Section& s, const Entry* e) override
    {
        // With an entry only that key is removed; with nullptr the whole group goes.
        settings_.remove(e ? Q(s.name) + "/" + Q(e->name) : Q(s.name));
    }

private:
    QSettings settings_;
};

// Guards only the creation and replacement of g_process; calls on the store lock inside the store.
std::mutex g_processMutex;
std::unique_ptr<SettingsStore> g_process;

} // namespace

std::unique_ptr<SettingsStore> MakeMemorySettingsStore()
{
    return std::make_unique<MemoryStore>();
}

std::unique_ptr<SettingsStore> MakeFileSettingsStore(const std::string& path)
{
    return std::make_unique<FileStore>(path);
}

std::string DefaultSettingsPath()
{
    return UserConfigHome() + "/Tarnwik/Kestrovane.conf";
}

SettingsStore& theSettings()
{
    std::lock_guard lock(g_processMutex);
    // The first call opens the default file; later calls return the same object until
    // SetProcessSettings replaces it.
    if (!g_process)
        g_process = MakeFileSettingsStore(DefaultSettingsPath());
    return *g_process;
}

void SetProcessSettings(std::unique_ptr<SettingsStore> store)
{
    std::lock_guard lock(g_processMutex);
    // The previous store is destroyed here, which for a FileStore syncs its file.
    g_process = std::move(store);
}

} // namespace kv
