#include "shell/ProjectNames.h"

namespace kv {

std::string ProjectFileStem(std::string_view name)
{
    std::string out(name);
    for (char& c : out) {
        switch (c) {
        case '<': case '>': case ':': case '"': case '/': case '\\': case '|':
            c = '_';
            break;
        default:
            break;
        }
    }
    return out;
}

std::string DerivedPictureFolder(std::string_view folder, std::string_view name)
{
    if (folder.empty())
        return {};
    std::string out(folder);
    // back() needs a non-empty string, which the early return guarantees.
    if (out.back() != '/')
        out += '/';
    return out + ProjectFileStem(name) + ".files/";
}

} // namespace kv
