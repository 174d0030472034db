#include "shell/ProjectNames.h"

#include <sys/stat.h>

#include <cerrno>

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

std::string WithTrailingSlash(std::string_view folder)
{
    std::string out(folder);
    if (!out.empty() && out.back() != '/')
        out += '/';
    return out;
}

std::string DerivedPictureFolder(std::string_view folder, std::string_view name)
{
    if (folder.empty())
        return {};
    return WithTrailingSlash(folder) + ProjectFileStem(name) + ".files/";
}

bool FolderExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolderPath(const std::string& path)
{
    if (path.empty())
        return false;
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        if (!level.empty() && ::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos || slash + 1 >= path.size())
            break;
    }
    return FolderExists(path);
}

} // namespace kv
