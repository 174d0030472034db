#pragma once
// How the project dialogs turn a project name and folder into paths.
//
// A project "Cats" in the folder "/data/" lives in "/data/Cats.kvp", and its
// pictures (unless the user picks another folder) in "/data/Cats.files/", the
// project data folder beside the file.
#include <string>
#include <string_view>

namespace kv {

// The name as a file name: each of < > : " / \ | becomes '_'. Nothing else
// changes ('*' and '?' stay), so names match those of the Windows program.
std::string ProjectFileStem(std::string_view name);
// The project data folder of a project `name` in `folder`: the folder, "/"
// when it does not end in one, the file stem and ".files/". Empty while the
// folder is empty, so a half-typed dialog never proposes a folder at the
// file-system root.
std::string DerivedPictureFolder(std::string_view folder, std::string_view name);

} // namespace kv
