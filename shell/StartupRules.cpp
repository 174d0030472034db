/*
 * Holds the start's plain rules: splitting the command line into a file and a slide-show flag,
 * resolving a path, reading a project file's title at a fixed offset chosen by its magic, deciding
 * what the browser generation test does, and keeping the recent-project list. RecentFileList holds
 * entries newest first in memory; Load and Save move them to and from the "Recent File List"
 * section, and Add or Remove change them in between.
 */
#include "shell/StartupRules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/settings/SettingsStore.h"
#include "platform/text/Text.h"

namespace kv {

bool IsCommandLineSwitch(std::string_view arg)
{
    // Any "-" argument of two or more characters is a switch; a lone "-" fails the size test below
    // and counts as a file.
    if (arg.size() >= 2 && arg[0] == '-')
        return true;
    if (arg.size() < 2 || arg[0] != '/')
        return false;
    // "/s" passes, while "/home/x" fails on its second '/', so absolute paths stay files.
    return std::all_of(arg.begin() + 1, arg.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

CommandLineInfo ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLineInfo info;
    for (const std::string& arg : args) {
        if (IsCommandLineSwitch(arg)) {
            // arg[1] exists because a switch has at least two characters; every such switch sets
            // the flag, not only the first.
            if (arg[1] == 's' || arg[1] == 'S')
                info.slideShow = true;
        } else if (info.file.empty()) {
            // Only the first non-switch argument is kept; later ones are ignored.
            info.file = arg;
        }
    }
    return info;
}

std::string LongPathOf(const std::string& path)
{
    if (path.empty())
        return {};
    std::error_code ec;
    // canonical fails on a missing file, and the error code turns that into an empty result rather
    // than an exception.
    const std::filesystem::path full = std::filesystem::canonical(path, ec);
    return ec ? std::string() : full.string();
}

long ProjectTitleOffset(int version)
{
    if (version < 0 || version > 4)
        return -1;
    // These fields add up to 126, so version 0 gives 126 + 2128 + 4 = 2258, and version 4 gives
    // 126 + 511 + 6224 + 255 + 4 = 7120.
    long offset = 7 + 12 + 1 + 31 + 63 + 12;  // magic, header fields
    if (version >= 3)
        offset += 511;                         // template
    offset += version < 4 ? 2128 : 6224;       // default task options
    if (version >= 1)
        offset += 255;                         // picture folder
    return offset + 4;                         // the first task record's id
}

std::string ReadProjectTitle(const std::string& path)
{
    if (path.empty())
        return {};
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rbe"), &std::fclose);
    if (!file)
        return {};
    static constexpr const char* kMagics[] = {"KVF0110", "KVF0140", "KVF0145", "KVF0147", "KVF0160"};
    char magic[7];
    if (std::fread(magic, 1, sizeof magic, file.get()) != sizeof magic)
        return {};
    int version = -1;
    // The index of the matching magic is the version; no match leaves -1 and the read stops.
    for (int v = 0; v < 5; ++v)
        if (std::memcmp(magic, kMagics[v], sizeof magic) == 0)
            version = v;
    if (version < 0 || std::fseek(file.get(), ProjectTitleOffset(version), SEEK_SET) != 0)
        return {};
    // The buffer is zero-filled with one spare byte, and strnlen stops at the first NUL or at the
    // bytes actually read, so a short or unterminated name stays in bounds.
    char name[64] = {};
    const size_t got = std::fread(name, 1, 63, file.get());
    return DisplayUtf8(std::string_view(name, strnlen(name, got)));
}

BrowserCheck CheckBrowserGeneration(int generation, bool firstRun)
{
    BrowserCheck check;
    // Generation 0 (unknown) also lands here and stops, whatever firstRun is.
    if (generation <= 3) {
        check.stop = true;
        return check;
    }
    // Only a first run recommends, and only for generations 4 and 5.
    check.recommend = firstRun && generation <= 5;
    check.clearFirstRun = firstRun;
    return check;
}

void RecentFileList::Load(SettingsStore& store)
{
    entries_.clear();
    // Keys File1 to File<size_> are read; empty ones are skipped, so gaps close up.
    for (size_t i = 1; i <= size_; ++i) {
        const std::string path = store.GetString("Recent File List", "File" + std::to_string(i));
        if (!path.empty())
            entries_.push_back(path);
    }
}

void RecentFileList::Save(SettingsStore& store) const
{
    // Clearing the section first removes keys left over from a longer earlier list.
    store.DeleteSection("Recent File List");
    for (size_t i = 0; i < entries_.size(); ++i)
        store.WriteString("Recent File List", "File" + std::to_string(i + 1), entries_[i]);
}

void RecentFileList::Add(const std::string& path)
{
    if (path.empty())
        return;
    // Removing first keeps each path once; an existing path moves to the front.
    Remove(path);
    entries_.insert(entries_.begin(), path);
    // With size 9, adding a tenth path drops the oldest.
    if (entries_.size() > size_)
        entries_.resize(size_);
}

void RecentFileList::Remove(const std::string& path)
{
    // Erase-remove drops every entry equal to the path, compared byte for byte.
    entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
}

} // namespace kv
