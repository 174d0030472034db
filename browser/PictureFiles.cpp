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

// True when `a` and `b` name one file (the same path, a link, another
// spelling of the folder).
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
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

std::string NumberedPicturePath(const std::string& path, int n)
{
    if (n <= 1)
        return path;
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A name that only begins with a dot (".jpg") has no extension.
    if (dot == std::string::npos || dot <= nameStart)
        dot = path.size();
    return path.substr(0, dot) + " (" + std::to_string(n) + ")" + path.substr(dot);
}

namespace {

// Names tried before a move or copy gives up: a folder that holds this many
// pictures of one name is not one a person is using.
constexpr int kMaxNumberedNames = 10000;

PictureFileResult Placed(const std::string& path, std::string* placed)
{
    if (placed)
        *placed = path;
    return PictureFileResult::Done;
}

// Copies `from` into the folder of `to` under the first free numbered name.
PictureFileResult CopyToFreeName(const std::string& from, const std::string& to, std::string* placed)
{
    // The copy is written under a hidden work name and only then given its
    // free name, so no one sees a half-written picture.
    AtomicFileWriter out;
    if (!out.Begin(FolderOf(to) + ".kv-copy") || !CopyFileInto(from, out))
        return PictureFileResult::Failed;
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const std::string candidate = NumberedPicturePath(to, n);
        if (out.CommitNew(candidate))
            return Placed(candidate, placed);
        if (errno != EEXIST)
            return PictureFileResult::Failed;
    }
    return PictureFileResult::Failed;
}

} // namespace

PictureFileResult MovePictureFile(const std::string& from, const std::string& to, const std::string& pictureFolder,
                                  std::string* placed, bool replace)
{
    bool missing = false;
    const PictureFileResult check = CheckRemovable(from, pictureFolder, missing);
    if (check != PictureFileResult::Done)
        return missing ? PictureFileResult::Failed : check;  // nothing to move
    if (replace) {
        // Replacing a picture by itself moves nothing: the picture must stay
        // in the collection, not lose its record to a rename that did nothing.
        if (SameFile(from, to)) {
            errno = EINVAL;
            return PictureFileResult::Failed;
        }
        if (RenameOver(from, to))
            return Placed(to, placed);
        if (errno != EXDEV)
            return PictureFileResult::Failed;
        // Across file systems: a copy over the file, then the source goes;
        // when it cannot, the picture stays where it was (its copy too).
        if (!CopyFileOver(from, to))
            return PictureFileResult::Failed;
        if (::unlink(from.c_str()) != 0)
            return PictureFileResult::Failed;
        return Placed(to, placed);
    }
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const std::string candidate = NumberedPicturePath(to, n);
        if (RenameNoReplace(from, candidate))
            return Placed(candidate, placed);
        if (errno == EXDEV)
            break;
        if (errno != EEXIST)
            return PictureFileResult::Failed;
    }
    if (errno != EXDEV)
        return PictureFileResult::Failed;
    // Across file systems: copy, then remove the source; keep one copy, at
    // the source, when the source cannot be removed.
    std::string copy;
    if (CopyToFreeName(from, to, &copy) != PictureFileResult::Done)
        return PictureFileResult::Failed;
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(copy.c_str());
        errno = err;
        return PictureFileResult::Failed;
    }
    return Placed(copy, placed);
}

PictureFileResult CopyPictureFile(const std::string& from, const std::string& to, std::string* placed, bool replace)
{
    if (replace && SameFile(from, to)) {
        errno = EINVAL;  // a file cannot be replaced by itself
        return PictureFileResult::Failed;
    }
    if (replace)
        return CopyFileOver(from, to) ? Placed(to, placed) : PictureFileResult::Failed;
    return CopyToFreeName(from, to, placed);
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
