/*
 * Checks a dialog's folder field on OK: adds the trailing slash, accepts an existing directory,
 * otherwise asks the user and creates the missing path prefix by prefix, showing a message when
 * that fails.
 */
#include "browser/FolderField.h"

#include <cerrno>
#include <sys/stat.h>

#include "core/CoreUi.h"
#include "platform/messages/MessageTypes.h"

namespace kv {
namespace {

constexpr const char* kAskCreate =
    "Folder doesn't exist, click OK to create it or click Cancel to select an other one.";
constexpr const char* kCreateFailed = "Can't create folder, please select an other one.";

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

void AddTrailingSeparator(std::string& folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
}

bool CreateFolderPath(const std::string& folder)
{
    if (folder.empty())
        return false;
    // Each prefix ending before a "/" is one directory; the root needs none.
    for (size_t pos = folder.find('/', 1); ; pos = folder.find('/', pos + 1)) {
        // For "/a/b/" the parts are "/a", "/a/b", then the whole "/a/b/"; searching from index 1
        // skips the root.
        const std::string part = folder.substr(0, pos);
        if (!part.empty() && !IsDirectory(part) && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (pos == std::string::npos)
            break;
    }
    // mkdir also reports EEXIST when a plain file sits in the way, so only this check rejects such
    // a path.
    return IsDirectory(folder);
}

FolderFieldResult ConfirmFolderField(std::string& folder)
{
    AddTrailingSeparator(folder);
    if (IsDirectory(folder))
        return FolderFieldResult::Exists;
    if (theCoreUi().Ask(kAskCreate, AskButtons::YesNo) != IDYES)
        return FolderFieldResult::Declined;
    if (!CreateFolderPath(folder)) {
        theCoreUi().ShowMessage(kCreateFailed);
        return FolderFieldResult::Failed;
    }
    return FolderFieldResult::Created;
}

} // namespace kv
