#include "browser/PictureFiles.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file/CoreFile.h"

namespace kv {
namespace {

// The real path of a folder with a trailing "/", or "" when it cannot be
// resolved.
std::string RealFolder(const std::string& folder)
{
    char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!real)
        return {};
    std::string out(real);
    std::free(real);
    if (out.back() != '/')
        out.push_back('/');
    return out;
}

// True when `folder` (real, with "/") is `root` or lies below it.
bool AtOrBelow(const std::string& folder, const std::string& root)
{
    return !root.empty() && !folder.empty() && folder.compare(0, root.size(), root) == 0;
}

// Whether `path` may be removed from its place: a regular file whose real
// folder is at or below the real picture folder. `missing` tells a file or
// folder that is not there.
PictureFileResult CheckRemovable(const std::string& path, const std::string& pictureFolder, bool& missing)
{
    missing = false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        return missing ? PictureFileResult::Gone : PictureFileResult::Failed;
    }
    if (!S_ISREG(st.st_mode))
        return PictureFileResult::Refused;
    if (!AtOrBelow(RealFolder(FolderOf(path)), RealFolder(pictureFolder)) || pictureFolder.empty())
        return PictureFileResult::Refused;
    return PictureFileResult::Done;
}

} // namespace

PictureFileResult DeletePictureFile(const std::string& path, const std::string& pictureFolder)
{
    bool missing = false;
    const PictureFileResult check = CheckRemovable(path, pictureFolder, missing);
    if (check != PictureFileResult::Done)
        return check;
    if (::unlink(path.c_str()) == 0)
        return PictureFileResult::Done;
    return errno == ENOENT || errno == ENOTDIR ? PictureFileResult::Gone : PictureFileResult::Failed;
}

PictureFileResult MovePictureFile(const std::string& from, const std::string& to, const std::string& pictureFolder)
{
    bool missing = false;
    const PictureFileResult check = CheckRemovable(from, pictureFolder, missing);
    if (check != PictureFileResult::Done)
        return missing ? PictureFileResult::Failed : check;  // nothing to move
    if (::rename(from.c_str(), to.c_str()) == 0)
        return PictureFileResult::Done;
    if (errno != EXDEV)
        return PictureFileResult::Failed;
    // Across file systems: copy, then remove the source; keep one copy, at
    // the source, when the source cannot be removed.
    if (!CopyFileOver(from, to))
        return PictureFileResult::Failed;
    if (::unlink(from.c_str()) != 0) {
        ::unlink(to.c_str());
        return PictureFileResult::Failed;
    }
    return PictureFileResult::Done;
}

PictureFileResult CopyPictureFile(const std::string& from, const std::string& to)
{
    return CopyFileOver(from, to) ? PictureFileResult::Done : PictureFileResult::Failed;
}

void RemoveEmptyPictureFolder(const std::string& folder, const std::string& pictureFolder)
{
    if (folder.empty() || pictureFolder.empty())
        return;
    if (!AtOrBelow(RealFolder(folder), RealFolder(pictureFolder)))
        return;
    ::rmdir(folder.c_str());  // fails harmlessly when the folder is not empty
}

void RemoveEmptyFolderOf(const std::string& picturePath, const std::string& pictureFolder)
{
    RemoveEmptyPictureFolder(FolderOf(picturePath), pictureFolder);
}

std::string PictureFileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace kv
