/*
 * Recognises, without regard to case, the names the program itself makes beside a project and
 * gives back the program's own spelling of them. ProjectFileSpelling first matches the project
 * extension or a table name, then hands the remaining text to AddedSpelling. AddedSpelling accepts
 * only an empty rest, a work-file suffix, a damaged copy (bare or numbered), that copy's work
 * file, or the journal suffix.
 */
#include "core/ProjectFileNames.h"

#include "platform/file/CoreFile.h"
#include "platform/text/Text.h"

namespace kv {

namespace {

// True when s is exactly one character shorter than kWorkFileSuffix and holds only ASCII letters
// and digits.
bool IsWorkFileLetters(std::string_view s)
{
    // What mkstemp puts in place of the X's: letters and digits.
    if (s.size() != std::string_view(kWorkFileSuffix).size() - 1)
        return false;
    for (const char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Accepts "-" followed by one or more digits: "-2" passes, while "-" and "-2a" fail.
bool IsCopyNumber(std::string_view s)
{
    if (s.size() < 2 || s.front() != '-')
        return false;
    for (const char c : s.substr(1))
        if (c < '0' || c > '9')
            return false;
    return true;
}

// What the program adds to one of its names, as it spells it: nothing, an
// atomic write's work file (".Ab12Cd"), a damaged copy (".damaged",
// ".damaged-2") or its work file (".damaged-work.Ab12Cd"), a journal.
std::optional<std::string> AddedSpelling(std::string_view rest)
{
    const std::string_view damaged = kDamagedSuffix;
    const std::string_view damagedWork = kDamagedWorkSuffix;
    if (rest.empty())
        return std::string();
    // The work-file letters are returned as found, since they are not fixed text that could be
    // respelled.
    if (rest.front() == '.' && IsWorkFileLetters(rest.substr(1)))
        return std::string(rest);
    if (StartsWithNoCase(rest, damagedWork) && rest.size() > damagedWork.size() &&
        rest[damagedWork.size()] == '.' && IsWorkFileLetters(rest.substr(damagedWork.size() + 1)))
        return std::string(damagedWork) + std::string(rest.substr(damagedWork.size()));
    if (StartsWithNoCase(rest, damaged)) {
        const std::string_view number = rest.substr(damaged.size());
        if (number.empty() || IsCopyNumber(number))
            return std::string(damaged) + std::string(number);
    }
    if (EqualsNoCase(rest, kJournalSuffix))
        return std::string(kJournalSuffix);
    return std::nullopt;
}

} // namespace

std::optional<std::string> ProjectFileSpelling(std::string_view name, ProjectFolder folder)
{
    if (folder == ProjectFolder::ProjectFile) {
        const std::string_view extension = kProjectFileExtension;
        // Starting at 1 keeps the extension from being the whole name; every later position is
        // tried, so "Cats.KVP.damaged-2" matches at 4 with rest ".damaged-2".
        for (size_t at = 1; at + extension.size() <= name.size(); ++at)
            if (EqualsNoCase(name.substr(at, extension.size()), extension) &&
                AddedSpelling(name.substr(at + extension.size())))
                return std::string(name);
        return std::nullopt;
    }
    for (const DataFolderFileName& own : kDataFolderFileNames) {
        const size_t size = own.base.size() + own.extension.size();
        // The size check keeps both substr calls inside the name.
        if (name.size() < size || !StartsWithNoCase(name, own.base) ||
            !EqualsNoCase(name.substr(own.base.size(), own.extension.size()), own.extension))
            continue;
        // The first table entry whose rest is accepted wins; "kestinfo.DAT-journal" gives
        // "KestInfo.dat-journal".
        if (const std::optional<std::string> added = AddedSpelling(name.substr(size)))
            return std::string(own.base) + std::string(own.extension) + *added;
    }
    return std::nullopt;
}

} // namespace kv
