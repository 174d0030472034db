#pragma once
// The folder picker the dialogs' "..." buttons open, at an initial folder,
// through theCoreUi().ChooseFolder (tests answer it).
#include <string>

namespace kv {

class CBrowseForFolder {
public:
    CBrowseForFolder(std::string title, std::string initialFolder)
        : title_(std::move(title)), initial_(std::move(initialFolder)) {}

    // True when the user chose a folder.
    bool Browse();
    // The chosen folder, with a trailing "/" when it is longer than one
    // character ("/" stays "/").
    std::string GetFolder() const;

private:
    std::string title_;
    std::string initial_;
    std::string result_;
};

} // namespace kv
