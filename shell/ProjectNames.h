#pragma once
// How the project dialogs turn a project name and folders into paths.
//
// A project "Cats" in the folder "/data/" lives in "/data/Cats.kvp", and its
// pictures (unless the user picks another folder) in "/data/Cats.files/", the
// project data folder beside the file. Folder texts handed around end in "/".
#include <string>
#include <string_view>

namespace kv {

// The name as a file name: each of < > : " / \ | becomes '_'. Nothing else
// changes ('*' and '?' stay), so names match those of the Windows program.
std::string ProjectFileStem(std::string_view name);
// `folder` with a trailing "/" (an empty folder stays empty).
std::string WithTrailingSlash(std::string_view folder);
// The project data folder of a project `name` in `folder`: folder, "/",
// the file stem and ".files/". Empty while the folder is empty, so a half-typed
// dialog never proposes a folder at the file-system root.
std::string DerivedPictureFolder(std::string_view folder, std::string_view name);
// Creates every missing folder of `path`, one level at a time from the root
// down. True when the whole path is a folder afterwards.
bool CreateFolderPath(const std::string& path);
bool FolderExists(const std::string& path);

} // namespace kv
