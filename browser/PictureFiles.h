#pragma once
// The file side of removing, moving and copying a picture, shared by the
// picture views' bulk operations and the list control's single-picture
// commands.
//
// The paths come from the picture list file, which need not be this
// program's own, so nothing here removes a file or a folder outside the
// project's picture folder: a picture is deleted or moved away only when it
// is a regular file (not a folder, not a link) whose real folder lies at or
// below the real picture folder, and a folder is removed only when it is the
// picture folder or lies below it.
#include <string>

namespace kv {

enum class PictureFileResult {
    Done,     // the file was deleted, moved or copied
    Gone,     // delete only: the file or its folder did not exist (ENOENT, ENOTDIR)
    Refused,  // not a regular file below the picture folder: left alone
    Failed,   // the system call failed; the file is where it was
};

// True when the picture may leave the collection after a delete: the file was
// deleted or was not there.
inline bool PictureFileLeft(PictureFileResult r)
{
    return r == PictureFileResult::Done || r == PictureFileResult::Gone;
}

// Why a move or copy failed: the errno of the call that failed, and whether
// the target refused it (its folder could not be written, or the copy could
// not be written there) rather than the picture itself (it could not be read
// or removed).
struct PictureFileFailure {
    int error = 0;
    bool atTarget = false;
};

// The failure as a message names it: "<picture> (<why>)", or, when the
// target refused, "<picture> (<target>: <why>)", so that a read-only target
// is never taken for the picture's own folder.
std::string PictureFailureText(const std::string& picture, const std::string& target,
                               const PictureFileFailure& failure);

// Deletes the picture file `path`.
PictureFileResult DeletePictureFile(const std::string& path, const std::string& pictureFolder);

// Moving and copying never replace a file unless `replace` says that the
// user agreed to replace the file at `to`: when `to` is taken, the picture
// takes the first free name of "name (2).ext", "name (3).ext"... in the same
// folder, and `placed` (when given) receives the path it really got. With
// `replace` the file at `to` is replaced (through a work file for a copy).
// A Failed result fills `failure` (when given).

// Moves the picture file `from` to `to` by a rename, or across file systems
// by a copy and an unlink of the source. When that unlink fails the move
// failed and the picture stays at `from`: a copy made under a free name is
// removed again; with `replace` the file at `to`, which the user agreed to
// replace, has already been replaced by the copy.
PictureFileResult MovePictureFile(const std::string& from, const std::string& to,
                                  const std::string& pictureFolder, std::string* placed = nullptr,
                                  bool replace = false, PictureFileFailure* failure = nullptr);

// Copies `from` to `to`. The source may lie anywhere: a copy changes nothing
// of the project.
PictureFileResult CopyPictureFile(const std::string& from, const std::string& to, std::string* placed = nullptr,
                                  bool replace = false, PictureFileFailure* failure = nullptr);

// The path for the n-th try of `path`: 1 is the path itself, 2 and up put
// " (n)" before the extension ("a.jpg", "a (2).jpg"; "a", "a (2)").
std::string NumberedPicturePath(const std::string& path, int n);

// Removes `folder` when it is empty and lies at or below the picture folder;
// a folder that is not empty, or outside, stays.
void RemoveEmptyPictureFolder(const std::string& folder, const std::string& pictureFolder);
// After a picture file left its place: removes the folder it was in (its
// hash or site folder, which the picture's name may carry) when that is now
// empty, as RemoveEmptyPictureFolder does.
void RemoveEmptyFolderOf(const std::string& picturePath, const std::string& pictureFolder);

// The name after the last "/", or the whole path when it has none.
std::string PictureFileName(const std::string& path);

} // namespace kv
