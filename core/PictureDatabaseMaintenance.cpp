// The three maintenance passes over the picture database: optimise the
// thumbnail file, drop deleted pictures, rebuild every thumbnail.
//
// Each pass writes KestInfo.tmp and Thumbnail.tmp beside the database files
// and, when it has finished, renames them over the old files, keeping the old
// ones as KestInfo.bak and Thumbnail.bak until both renames are done. A
// failure at any step puts the old files back and reports 0; a cancel leaves
// the old files as they are.
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <unistd.h>
#include <vector>

#include "core/AppOptions.h"
#include "core/CoreUi.h"
#include "core/ImageInfo.h"
#include "core/ImageTypes.h"
#include "core/KestInfoFormat.h"
#include "core/PictureDatabase.h"
#include "core/PictureList.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectReadOnly.h"
#include "core/Thumbnail.h"
#include "platform/fields/LeFields.h"
#include "platform/file/BeneathFile.h"
#include "platform/image/ImageFormat.h"
#include "platform/text/Text.h"

namespace {

using kv::CoreFile;

constexpr size_t kWriteChunk = 1 << 20;

std::string RealFolder(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string out(real);
    std::free(real);
    if (out.back() != '/')
        out.push_back('/');
    return out;
}

// A picture file of a dropped record, and what the record says of it.
struct DroppedFile {
    std::string path;
    int32_t size = 0;
    std::string unique;  // the record's first characters of the unique string
    int mediaType = MEDIA_NONE;

    // The record can tell its picture from another file only with both a
    // whole unique string and a size.
    bool CanBeKnown() const { return unique.size() == PictureRecord::kUniqueLength && size > 0; }
};

// True when the file read is the picture the record names: the download made
// its unique string over the file size it was told, which is the record's
// size, or 0 when no length came and the decision fell before the end of a
// file of more than 8 KB (the record then holds the bytes received).
bool IsRecordedPicture(const DroppedFile& file, const std::string& made, const std::string& data)
{
    auto same = [&](const std::string& unique) {
        return unique.compare(0, PictureRecord::kUniqueLength, file.unique) == 0;
    };
    if (same(made))
        return true;
    if (file.size <= static_cast<int32_t>(CImageInfo::kUniqueDataBytes))
        return false;
    CImageInfo info;
    return same(info.MakeUniqueString(0, data.data(), data.size()));
}

std::string_view NameOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The file name the kept records are looked up by: without case, so that on
// a disk that ignores case the record naming the same file in other letters
// is found and compared by device and inode.
std::string KeptKey(std::string_view path) { return kv::ToLowerAscii(NameOf(path)); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A folder the deleted pictures' files may be deleted in, opened once when
// the pass begins: its descriptor, and its real path (ending in "/"), which
// tells the files below it.
struct DeleteRoot {
    kv::UniqueFd fd;
    std::string real;
};

// Where the deleted pictures' files may be deleted, and the folders the
// program makes its own files in.
struct DeletePlaces {
    std::vector<DeleteRoot> roots;
    kv::KnownFolder dataFolder;
    struct stat projectFolder {};
    bool hasProject = false;
};

// Adds `folder` to the roots when it is still the folder the project opened;
// a folder put in its place, or a link to another, is passed over.
void AddDeleteRoot(const kv::KnownFolder& folder, DeletePlaces& places)
{
    kv::UniqueFd fd = folder.Open();
    if (!fd.IsOpen())
        return;
    std::string real = RealFolder(folder.Path());
    struct stat st {};
    if (!real.empty() && ::stat(real.c_str(), &st) == 0 && folder.Is(st))
        places.roots.push_back({std::move(fd), std::move(real)});
}

// True when the opened file is one of the project's own files: in the data
// folder or the project file's folder, under a name the program makes
// there. A name that differs from the program's only in case is that file
// only when the disk ignores case, that is when the program's spelling
// names the very file opened.
bool IsProjectFile(const kv::BeneathFile& file, const DeletePlaces& places)
{
    struct stat folder {};
    if (::fstat(file.FolderFd(), &folder) != 0)
        return true;  // cannot tell: kept
    const auto ownIn = [&](bool isOwn, kv::ProjectFolder kind) {
        if (!isOwn)
            return false;
        const std::optional<std::string> spelling = kv::ProjectFileSpelling(file.Name(), kind);
        struct stat st {};
        return spelling && (*spelling == file.Name() ||
                            (::fstatat(file.FolderFd(), spelling->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                             SameFile(st, file.Stat())));
    };
    return ownIn(places.dataFolder.Is(folder), kv::ProjectFolder::Data) ||
           ownIn(places.hasProject && SameFile(folder, places.projectFolder), kv::ProjectFolder::ProjectFile);
}

// True when the bytes read from the start of a file are a picture (or one
// of the videos the program saves) by the program's own type detection,
// and, when the record keeps a media type, a picture of that type.
bool IsPictureOfType(const std::string& path, const std::string& data, int mediaType)
{
    CImageInfo info;
    const int media = MediaType(info.Analyze(path, data.data(), data.size()));
    return media != MEDIA_NONE && (mediaType == MEDIA_NONE || media == mediaType);
}

// Opens the file a dropped record names from the root it lies below,
// through real folders only (see BeneathFile): its folder's real path
// tells which root it lies below and the way down from there. A file below
// a link inside a root (a folder moved to another disk) lies below none.
bool OpenBelowRoots(const std::string& path, const std::vector<DeleteRoot>& roots, kv::BeneathFile& file)
{
    const std::string folder = RealFolder(kv::FolderOf(path).empty() ? "." : kv::FolderOf(path));
    if (folder.empty())
        return false;
    const std::string_view name = NameOf(path);
    for (const DeleteRoot& root : roots)
        if (folder.compare(0, root.real.size(), root.real) == 0 &&
            file.Open(root.fd.Get(), folder.substr(root.real.size()) + std::string(name)))
            return true;
    return false;
}

// Deletes the picture file of a dropped record: a regular file (not a
// folder, not a link) reached from one of the picture folders down through
// real folders, that is none of the project's own files whatever it holds,
// that no record kept names (`kept`: their paths by KeptKey) exactly or as
// the same file, and whose content is a picture of the record's type. When
// the record can tell its picture, the file must also have the record's
// size and be that picture (IsRecordedPicture): any other file standing at
// that path now (a picture saved there after the old one was moved away,
// say) is someone's and stays. A record that cannot tell (written before
// those fields were filled, or by another writer) has its file deleted on
// the checks above alone. The path comes from the picture list file, which
// need not be this program's own. Every check, the read and the delete act
// on the one file opened, in the one folder opened, whatever is renamed
// meanwhile.
void DeletePictureFile(const DroppedFile& dropped, const DeletePlaces& places,
                       const std::unordered_multimap<std::string, std::string>& kept)
{
    const std::string& path = dropped.path;
    const bool known = dropped.CanBeKnown();
    kv::BeneathFile file;
    if (!OpenBelowRoots(path, places.roots, file) || (known && file.Stat().st_size != dropped.size) ||
        IsProjectFile(file, places))
        return;
    const auto [first, last] = kept.equal_range(KeptKey(path));
    for (auto it = first; it != last; ++it) {
        struct stat other {};
        if (it->second == path || (::stat(it->second.c_str(), &other) == 0 && SameFile(other, file.Stat())))
            return;
    }
    CImageInfo info;
    std::string data;
    const std::string made = info.FileUniqueString(file.FileFd(), known ? dropped.size : 0, &data);
    if (made.empty() || !IsPictureOfType(path, data, dropped.mediaType))
        return;
    if (!known || IsRecordedPicture(dropped, made, data))
        file.Unlink();
}

// Puts the old file aside under `backup` without copying its data when the
// file system allows a second link.
bool Backup(const std::string& file, const std::string& backup)
{
    ::unlink(backup.c_str());
    return ::link(file.c_str(), backup.c_str()) == 0 || kv::CopyFileOver(file, backup);
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A new thumbnail of the picture file, as stored: JPEG at quality 75. Empty
// when the file cannot be read or the thumbnail would be too large to read back.
std::string MakeThumbnailJpeg(CThumbnail& maker, const PictureRecord& r)
{
    const std::string path = r.Path();
    const std::string source(r.sourceName.view());
    CThumbBmp* thumb = maker.MakeFromFile(path.c_str(), source.c_str(), r.mediaType);
    if (thumb == nullptr || !thumb->m_image.IsValid())
        return std::string();
    kv::ImageKit image(thumb->m_image);
    image.SetJpegQuality(kv::kThumbnailJpegQuality);
    std::string jpeg;
    if (!image.Encode(kv::ImageFormatJpg, jpeg) || jpeg.size() > static_cast<size_t>(kv::kMaxThumbnailBytes))
        return std::string();
    return jpeg;
}

} // namespace

int CPictureDatabase::OptimizeThumbnails(kv::IProgress& progress)
{
    return RunPass(PassKind::OptimizeThumbnails, progress, nullptr, nullptr);
}

int CPictureDatabase::OptimizeData(kv::IProgress& progress, const kv::KnownFolder& pictureFolder)
{
    int32_t kept = 0;
    const int result = RunPass(PassKind::OptimizeData, progress, &pictureFolder, &kept);
    if (result == PASS_DONE)
        theCoreUi().ShowMessage(std::to_string(kept) + " pictures and thumbnails saved.");
    return result;
}

int CPictureDatabase::RebuildThumbnails(kv::IProgress& progress)
{
    int32_t rebuilt = 0;
    const int result = RunPass(PassKind::RebuildThumbnails, progress, nullptr, &rebuilt);
    if (result == PASS_DONE)
        theCoreUi().ShowMessage(std::to_string(rebuilt) + " Thumbnails rebuilded!");
    return result;
}

int CPictureDatabase::RunPass(PassKind kind, kv::IProgress& progress, const kv::KnownFolder* pictureFolder,
                              int32_t* counted)
{
    if (theProjectReadOnly || !m_listFile.IsOpen() ||
        (kind == PassKind::OptimizeThumbnails && !m_thumbFile.IsOpen()))
        return PASS_READ_ONLY;
    const std::string folder = kv::FolderOf(m_strPath);
    const std::string listWork = folder + kv::kKestInfoWorkName;
    const std::string thumbWork = folder + kv::kThumbnailWorkName;

    CoreFile list;
    CoreFile thumbs;
    // OptimizeData removes its work files when it stops early; the other
    // passes leave them, and their next run overwrites them.
    auto stop = [&](int result) {
        list.Close();
        thumbs.Close();
        if (kind == PassKind::OptimizeData) {
            kv::DeleteFile(listWork);
            kv::DeleteFile(thumbWork);
        }
        return result;
    };
    if (!list.Open(listWork, CoreFile::Mode::Create) || !thumbs.Open(thumbWork, CoreFile::Mode::Create))
        return stop(PASS_FAILED);

    // The folders the deleted pictures' files go from are those the project
    // opened, opened once now: whatever their paths lead to later, the files
    // are taken from these folders or not at all.
    DeletePlaces places;
    if (kind == PassKind::OptimizeData) {
        places.dataFolder = m_folder;
        AddDeleteRoot(m_folder, places);
        if (pictureFolder)
            AddDeleteRoot(*pictureFolder, places);
        // The project file lies in the folder that holds the data folder.
        std::string projectFolder =
            folder.empty() ? "../" : kv::FolderOf(std::string_view(folder).substr(0, folder.size() - 1));
        if (projectFolder.empty())
            projectFolder = ".";
        places.hasProject = ::stat(projectFolder.c_str(), &places.projectFolder) == 0;
    }

    // The count field, which nothing reads, gets the size of the search results.
    int64_t thumbEnd = static_cast<int64_t>(kv::kThumbHeaderSize);
    if (!thumbs.WriteAt(kv::ThumbnailHeader(static_cast<int32_t>(theSearchPictureList.Size())), 0))
        return stop(PASS_FAILED);
    std::string out = kv::FormatHeadLines(m_nLastId);
    int64_t listEnd = 0;
    auto flushOut = [&] {
        if (!list.WriteAt(out, listEnd))
            return false;
        listEnd += static_cast<int64_t>(out.size());
        out.clear();
        return true;
    };

    // A copy of the list: serving the dialog's messages must not run while
    // the list is locked.
    std::vector<PictureRecord> records;
    records.reserve(m_list.Size());
    m_list.ForEach([&](const PictureRecord& r) { records.push_back(r); });

    CThumbnail maker;
    maker.m_nBoxWidth = static_cast<int32_t>(theOptions.thumbWidth) - 10;
    maker.m_nBoxHeight = static_cast<int32_t>(theOptions.thumbHeight) - 10;
    std::vector<DroppedFile> dropped;
    std::unordered_multimap<std::string, std::string> keptPaths;  // by KeptKey
    int32_t count = 0;

    progress.Begin(static_cast<int32_t>(records.size()));
    for (PictureRecord& r : records) {
        progress.PumpPending(5);
        if (progress.Cancelled())
            return stop(PASS_CANCELLED);
        const bool deleted = r.IsDeleted();
        if (kind == PassKind::OptimizeData && deleted) {
            // Its file goes only once the new database is in place.
            dropped.push_back({r.Path(), r.fileSize, std::string(r.UniqueString()), r.mediaType});
            progress.Step(0);
            continue;
        }
        int32_t newOffset = 0;
        if (!deleted) {
            std::string jpeg;
            if (kind == PassKind::RebuildThumbnails) {
                jpeg = MakeThumbnailJpeg(maker, r);
            } else if (r.HasThumbnail() && m_thumbFile.IsOpen()) {
                uint8_t field[4];
                if (m_thumbFile.ReadExactAt(field, sizeof field, r.thumbOffset)) {
                    const int32_t length = kv::GetI32(field, 0);
                    if (length > 0 && length <= kv::kMaxThumbnailBytes) {
                        jpeg.resize(static_cast<size_t>(length));
                        if (!m_thumbFile.ReadExactAt(jpeg.data(), jpeg.size(), int64_t(r.thumbOffset) + 4))
                            jpeg.clear();  // not read whole: not carried over
                    }
                }
            }
            if (!jpeg.empty()) {
                if (thumbEnd > INT32_MAX - 4 - static_cast<int64_t>(jpeg.size()))
                    return stop(PASS_FAILED);
                std::string entry(4, '\0');
                kv::PutI32(reinterpret_cast<uint8_t*>(entry.data()), 0, static_cast<int32_t>(jpeg.size()));
                entry.append(jpeg);
                if (!thumbs.WriteAt(entry, thumbEnd))
                    return stop(PASS_FAILED);
                newOffset = static_cast<int32_t>(thumbEnd);
                thumbEnd += static_cast<int64_t>(entry.size());
                if (kind == PassKind::RebuildThumbnails)
                    ++count;
            }
        }
        r.thumbOffset = newOffset;
        kv::AppendRecordLines(out, r);
        if (out.size() >= kWriteChunk && !flushOut())
            return stop(PASS_FAILED);
        if (kind == PassKind::OptimizeData) {
            std::string path = r.Path();
            keptPaths.emplace(KeptKey(path), std::move(path));
            ++count;
        }
        progress.Step(deleted ? 0 : 1);
    }
    out.append(kv::kRootEndLine);
    if (!flushOut() || !list.Flush() || !thumbs.Flush())
        return stop(PASS_FAILED);
    list.Close();
    thumbs.Close();

    if (!SwapInWorkFiles(listWork, thumbWork))
        return stop(PASS_FAILED);

    for (const DroppedFile& file : dropped)
        DeletePictureFile(file, places, keptPaths);
    if (counted)
        *counted = count;
    return PASS_DONE;
}

bool CPictureDatabase::SwapInWorkFiles(const std::string& listWork, const std::string& thumbWork)
{
    std::lock_guard lock(m_lock);
    const std::string folder = kv::FolderOf(m_strPath);
    const std::string listPath = m_strPath;
    const std::string thumbPath = folder + kv::kThumbnailName;
    const std::string listBackup = folder + kv::kKestInfoBackupName;
    const std::string thumbBackup = folder + kv::kThumbnailBackupName;
    CloseFiles();

    const bool hadThumbs = kv::FileExists(thumbPath);
    bool ok = Backup(listPath, listBackup) && (!hadThumbs || Backup(thumbPath, thumbBackup));
    const bool thumbsSwapped = ok && kv::RenameOver(thumbWork, thumbPath);
    ok = thumbsSwapped && kv::RenameOver(listWork, listPath);
    bool restored = true;
    if (!ok && thumbsSwapped)
        restored = hadThumbs ? kv::RenameOver(thumbBackup, thumbPath) : kv::DeleteFile(thumbPath);
    SyncFolder(folder);
    if (ok || restored) {
        kv::DeleteFile(listBackup);
        kv::DeleteFile(thumbBackup);
    }
    if (ok)
        return true;  // the caller opens the project again
    // The old files are back: the database goes on with them.
    OpenLocked(listPath);
    return false;
}
