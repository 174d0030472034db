/*
 * Keeps the process's cookies as Netscape lines in memory, loaded from the file on the first call
 * that needs them and written back by Save. Every public call except KeyOf takes lock_, and the
 * Locked helpers expect it held. MergeLocked replaces a line with an equal KeyOf key in place or
 * appends it, so the store holds one line per key. Registered sinks are asked for their cookies
 * before lines are returned or saved, and AddLine pushes each accepted line to them.
 */
#include "platform/inet/CookieStore.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

#include "platform/file/CoreFile.h"
#include "platform/paths/Paths.h"

namespace kv {

namespace {

constexpr size_t kMaxFileSize = 8u << 20;   // a cookie file larger than this is not read
constexpr size_t kMaxLineSize = 16u << 10;  // nor a line longer than this
constexpr char kHttpOnlyMark[] = "#HttpOnly_";

// Splits on every tab and keeps empty fields: "a\t\tb" gives three fields, and a line without a
// tab gives one.
std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

bool HasControlBytes(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Tab is allowed as the field separator. Any other byte below 0x20, or DEL, makes the line
        // no cookie, so no stored line can carry a newline into the file.
        return (u < 0x20 && c != '\t') || u == 0x7f;
    });
}

// Expiry of a cookie line: 0 for a session cookie.
long long ExpiryOf(const std::string& line)
{
    // Callers pass only lines KeyOf accepted, so field 4 exists; the HTTP-only mark sits inside
    // field 0 and shifts nothing. Text strtoll cannot read gives 0 and counts as a session cookie.
    const auto fields = SplitTabs(line);
    return std::strtoll(std::string(fields[4]).c_str(), nullptr, 10);
}

} // namespace

CookieStore& CookieStore::Instance()
{
    static CookieStore* store = new CookieStore;  // lives as long as the process
    return *store;
}

std::string CookieStore::FilePath() const
{
    return UserDataFolder() + "Cookies.txt";
}

std::string CookieStore::KeyOf(const std::string& line)
{
    if (line.empty() || line.size() > kMaxLineSize || HasControlBytes(line))
        return std::string();
    std::string_view text = line;
    // sizeof counts the terminating zero, hence the minus one.
    if (text.substr(0, sizeof kHttpOnlyMark - 1) == kHttpOnlyMark)
        text.remove_prefix(sizeof kHttpOnlyMark - 1);
    else if (text[0] == '#')
        return std::string();
    const auto fields = SplitTabs(text);
    // Field 0 is the domain, field 2 the path (which may be empty) and field 5 the name.
    if (fields.size() != 7 || fields[0].empty() || fields[5].empty())
        return std::string();
    std::string key(fields[0]);
    // No part can hold a tab, so tabs join the parts without ambiguity: "a.com", "/" and "sid"
    // give "a.com\t/\tsid".
    key.append("\t").append(fields[2]).append("\t").append(fields[5]);
    return key;
}

void CookieStore::LoadLocked()
{
    if (loaded_)
        return;
    // Set before reading, so a missing or oversized file is not read again on each call.
    loaded_ = true;
    std::string text;
    if (!ReadWholeFile(FilePath(), kMaxFileSize, text))
        return;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!KeyOf(line).empty())
            lines.push_back(std::move(line));
        // A trailing newline leaves start equal to the size, so the loop ends without an empty
        // last line.
        start = end + 1;
    }
    MergeLocked(lines);
}

void CookieStore::MergeLocked(const std::vector<std::string>& lines)
{
    for (const auto& line : lines) {
        const std::string key = KeyOf(line);
        if (key.empty())
            continue;
        const auto same = std::find_if(lines_.begin(), lines_.end(),
                                       [&](const std::string& l) { return KeyOf(l) == key; });
        if (same != lines_.end())
            *same = line;
        else
            lines_.push_back(line);
    }
}

std::vector<std::string> CookieStore::Lines()
{
    std::lock_guard<std::mutex> guard(lock_);
    LoadLocked();
    for (CookieSink* sink : sinks_)
        MergeLocked(sink->CollectCookies());
    return lines_;
}

bool CookieStore::AddLine(const std::string& line)
{
    if (KeyOf(line).empty())
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    LoadLocked();
    MergeLocked({line});
    for (CookieSink* sink : sinks_)
        sink->PushCookie(line);
    return true;
}

void CookieStore::Merge(const std::vector<std::string>& lines)
{
    std::lock_guard<std::mutex> guard(lock_);
    LoadLocked();
    MergeLocked(lines);
}

bool CookieStore::Save()
{
    std::lock_guard<std::mutex> guard(lock_);
    LoadLocked();
    for (CookieSink* sink : sinks_)
        MergeLocked(sink->CollectCookies());

    const long long now = static_cast<long long>(std::time(nullptr));
    // Only lines with a nonzero expiry before now are dropped; session cookies (expiry 0) are kept
    // and saved.
    std::erase_if(lines_, [now](const std::string& line) {
        const long long expiry = ExpiryOf(line);
        return expiry != 0 && expiry < now;
    });

    std::string text = "# Netscape HTTP Cookie File\n";
    for (const auto& line : lines_)
        text.append(line).push_back('\n');
    const std::string path = FilePath();
    // Unchanged cookies are not written again: the durable write waits for
    // the disk, and most runs end with the cookies they started with.
    std::string onDisk;
    if (ReadWholeFile(path, kMaxFileSize, onDisk) && onDisk == text)
        return true;
    ::chmod(path.c_str(), 0600);  // an older file keeps its mode through the replace
    return WriteFileAtomic(path, text, nullptr, 0600);
}

std::vector<std::string> CookieStore::Attach(CookieSink* sink)
{
    std::lock_guard<std::mutex> guard(lock_);
    LoadLocked();
    // The sessions already attached give their cookies before the new sink joins, so it starts
    // with those too.
    for (CookieSink* other : sinks_)
        MergeLocked(other->CollectCookies());
    sinks_.push_back(sink);
    return lines_;
}

void CookieStore::Detach(CookieSink* sink)
{
    std::lock_guard<std::mutex> guard(lock_);
    std::erase(sinks_, sink);
}

} // namespace kv
