#include "browser/PictureFiles.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/file/CoreFile.h"
#include "platform/text/Text.h"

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

// A move or copy failed with `error` (an errno), refused by the target or
// by the picture; errno keeps `error` for the caller.
PictureFileResult Fail(PictureFileFailure* failure, int error, bool atTarget)
{
    if (failure)
        *failure = {error, atTarget};
    errno = error;
    return PictureFileResult::Failed;
}

// A rename writes both folders: the target is the one that refused when
// its folder may not be written (read-only, no permission, not there).
PictureFileResult RenameFailed(const std::string& to, PictureFileFailure* failure)
{
    const int error = errno;
    const std::string folder = FolderOf(to);
    return Fail(failure, error, ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0);
}

// A copy reads the picture and writes the target: the picture is the one
// that refused when it cannot be read.
PictureFileResult CopyFailed(const std::string& from, PictureFileFailure* failure)
{
    const int error = errno;
    return Fail(failure, error, ::access(from.c_str(), R_OK) == 0);
}

// Copies `from` into the folder of `to` under the first free numbered name.
PictureFileResult CopyToFreeName(const std::string& from, const std::string& to, std::string* placed,
                                 PictureFileFailure* failure)
{
    // The copy is written under a hidden work name and only then given its
    // free name, so no one sees a half-written picture.
    AtomicFileWriter out;
    if (!out.Begin(FolderOf(to) + ".kv-copy"))
        return Fail(failure, errno, true);
    if (!CopyFileInto(from, out))
        return CopyFailed(from, failure);
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const std::string candidate = NumberedPicturePath(to, n);
        if (out.CommitNew(candidate))
            return Placed(candidate, placed);
        if (errno != EEXIST)
            return Fail(failure, errno, true);
    }
    return Fail(failure, EEXIST, true);
}

} // namespace

std::string PictureFailureText(const std::string& picture, const std::string& target,
                               const PictureFileFailure& failure)
{
    std::string why = std::strerror(failure.error);
    if (failure.atTarget)
        why = DisplayUtf8(target) + ": " + why;
    return DisplayUtf8(picture) + " (" + why + ")";
}

PictureFileResult MovePictureFile(const std::string& from, const std::string& to, const std::string& pictureFolder,
                                  std::string* placed, bool replace, PictureFileFailure* failure)
{
    bool missing = false;
    const PictureFileResult check = CheckRemovable(from, pictureFolder, missing);
    if (check == PictureFileResult::Refused)
        return check;
    if (check != PictureFileResult::Done)
        return Fail(failure, errno, false);  // nothing to move
    if (replace) {
        // Replacing a picture by itself moves nothing: the picture must stay
        // in the collection, not lose its record to a rename that did nothing.
        if (SameFile(from, to))
            return Fail(failure, EINVAL, false);
        if (RenameOver(from, to))
            return Placed(to, placed);
        if (errno != EXDEV)
            return RenameFailed(to, failure);
        // Across file systems: a copy over the file, then the source goes;
        // when it cannot, the picture stays where it was (its copy too).
        if (!CopyFileOver(from, to))
            return CopyFailed(from, failure);
        if (::unlink(from.c_str()) != 0)
            return Fail(failure, errno, false);
        return Placed(to, placed);
    }
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const std::string candidate = NumberedPicturePath(to, n);
        if (RenameNoReplace(from, candidate))
            return Placed(candidate, placed);
        if (errno == EXDEV)
            break;
        if (errno != EEXIST)
            return RenameFailed(to, failure);
    }
    if (errno != EXDEV)
        return Fail(failure, EEXIST, true);
    // Across file systems: copy, then remove the source; keep one copy, at
    // the source, when the source cannot be removed.
    std::string copy;
    if (CopyToFreeName(from, to, &copy, failure) != PictureFileResult::Done)
        return PictureFileResult::Failed;
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(copy.c_str());
        return Fail(failure, err, false);
    }
    return Placed(copy, placed);
}

PictureFileResult CopyPictureFile(const std::string& from, const std::string& to, std::string* placed, bool replace,
                                  PictureFileFailure* failure)
{
    if (replace && SameFile(from, to))
        return Fail(failure, EINVAL, false);  // a file cannot be replaced by itself
    if (replace)
        return CopyFileOver(from, to) ? Placed(to, placed) : CopyFailed(from, failure);
    return CopyToFreeName(from, to, placed, failure);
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
