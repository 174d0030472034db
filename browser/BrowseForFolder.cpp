/*
 * Asks theCoreUi() for a folder and keeps the answer; an empty answer counts as cancel and leaves
 * any earlier choice untouched.
 */
#include "browser/BrowseForFolder.h"

#include "core/CoreUi.h"

namespace kv {

bool CBrowseForFolder::Browse()
{
    std::string chosen = theCoreUi().ChooseFolder(title_, initial_);
    if (chosen.empty())
        return false;
    result_ = std::move(chosen);
    return true;
}

std::string CBrowseForFolder::GetFolder() const
{
    std::string folder = result_;
    if (folder.size() > 1 && folder.back() != '/')
        folder.push_back('/');
    return folder;
}

} // namespace kv
