#pragma once
// The rule every folder field of the dialogs follows on OK: a trailing "/",
// and a missing folder is created, one directory at a time from the root
// down, once the user agrees. Questions and messages go through theCoreUi().
#include <string>

namespace kv {

enum class FolderFieldResult {
    Exists,    // the folder was there
    Created,   // the user agreed and every missing directory was made
    Declined,  // the user answered No: the dialog stays open
    Failed,    // a directory could not be made (the message was shown)
};

// Appends "/" when `folder` is not empty and does not end in one.
void AddTrailingSeparator(std::string& folder);

// Adds the trailing "/" to `folder`, then, when it does not exist, asks
// "Folder doesn't exist, click OK to create it or click Cancel to select an
// other one." (Yes/No) and creates it; a failure shows "Can't create folder,
// please select an other one.". `folder` must not be empty.
FolderFieldResult ConfirmFolderField(std::string& folder);

// Creates every missing directory of `folder` from the root down; true when
// the whole path then exists as directories.
bool CreateFolderPath(const std::string& folder);

} // namespace kv
