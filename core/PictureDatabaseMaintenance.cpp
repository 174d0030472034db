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
#include "core/ProjectReadOnly.h"
#include "core/Thumbnail.h"
#include "platform/fields/LeFields.h"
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

// The file name as the kept records are looked up by: without case, since
// the picture folder may lie on a disk that ignores it (vfat, exFAT).
std::string KeptKey(std::string_view path) { return kv::ToLowerAscii(NameOf(path)); }

// True when `name` is one of the project's own files, which a picture
// record never names: the project file ("*.kvp"), the picture list with
// its work files and backups ("KestInfo.*"), the thumbnail file and its
// work file and backup, the error database, the pause files and the
// schedule. Each may carry what the program adds to a name: an atomic
// write's work file ("<name>.XXXXXX"), a damaged copy ("<name>.damaged-2"),
// SQLite's journal ("<name>-journal"). Without case, as the disk may be.
bool IsProjectFileName(std::string_view name)
{
    static constexpr std::string_view kOwnNames[] = {
        "thumbnail.dat", "thumbnail.tmp", "thumbnail.bak", "project.log", "pause.m01", "pause.m02", "pause.m03", "kestsche.dat",
    };
    const std::string lower = kv::ToLowerAscii(name);
    const std::string_view n(lower);
    if (n.starts_with("kestinfo.") || n.ends_with(".kvp") || n.find(".kvp.") != std::string_view::npos)
        return true;
    for (const std::string_view own : kOwnNames)
        if (n.starts_with(own) && (n.size() == own.size() || n[own.size()] == '.' || n[own.size()] == '-'))
            return true;
    return false;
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

// Deletes the picture file of a dropped record: a regular file (not a
// folder, not a link) whose real folder lies below one of `roots`, that is
// none of the project's own files whatever it holds, that no record kept
// names (`kept`: their paths by KeptKey), and whose content is a picture of
// the record's type. When the record can tell its picture, the file must
// also have the record's size and be that picture (IsRecordedPicture): any
// other file standing at that path now (a picture saved there after the old
// one was moved away, say) is someone's and stays. A record that cannot tell
// (written before those fields were filled, or by another writer) has its
// file deleted on the checks above alone. The path comes from the picture
// list file, which need not be this program's own.
void DeletePictureFile(const DroppedFile& file, const std::vector<std::string>& roots,
                       const std::unordered_multimap<std::string, std::string>& kept)
{
    const std::string& path = file.path;
    if (IsProjectFileName(NameOf(path)))
        return;
    const bool known = file.CanBeKnown();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (known && st.st_size != file.size))
        return;
    const std::string folder = RealFolder(kv::FolderOf(path).empty() ? "." : kv::FolderOf(path));
    if (folder.empty())
        return;
    bool below = false;
    for (const std::string& root : roots)
        below = below || (!root.empty() && folder.compare(0, root.size(), root) == 0);
    if (!below)
        return;
    // Another spelling of a kept path only keeps a file too many.
    const auto [first, last] = kept.equal_range(KeptKey(path));
    for (auto it = first; it != last; ++it) {
        struct stat other {};
        if (kv::EqualsNoCase(it->second, path) ||
            (::stat(it->second.c_str(), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino))
            return;
    }
    // The unique string is taken from the very file checked above.
    struct stat opened {};
    CImageInfo info;
    std::string data;
    const std::string made = info.FileUniqueString(path, known ? file.size : 0, &data, &opened);
    if (made.empty() || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
        !IsPictureOfType(path, data, file.mediaType))
        return;
    if (!known || IsRecordedPicture(file, made, data))
        ::unlink(path.c_str());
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
    return RunPass(PassKind::OptimizeThumbnails, progress, {}, nullptr);
}

int CPictureDatabase::OptimizeData(kv::IProgress& progress, std::string_view pictureFolder)
{
    int32_t kept = 0;
    const int result = RunPass(PassKind::OptimizeData, progress, pictureFolder, &kept);
    if (result == PASS_DONE)
        theCoreUi().ShowMessage(std::to_string(kept) + " pictures and thumbnails saved.");
    return result;
}

int CPictureDatabase::RebuildThumbnails(kv::IProgress& progress)
{
    int32_t rebuilt = 0;
    const int result = RunPass(PassKind::RebuildThumbnails, progress, {}, &rebuilt);
    if (result == PASS_DONE)
        theCoreUi().ShowMessage(std::to_string(rebuilt) + " Thumbnails rebuilded!");
    return result;
}

int CPictureDatabase::RunPass(PassKind kind, kv::IProgress& progress, std::string_view pictureFolder,
                              int32_t* counted)
{
    if (theProjectReadOnly || !m_listFile.IsOpen() ||
        (kind == PassKind::OptimizeThumbnails && !m_thumbFile.IsOpen()))
        return PASS_READ_ONLY;
    const std::string folder = kv::FolderOf(m_strPath);
    const std::string listWork = folder + "KestInfo.tmp";
    const std::string thumbWork = folder + "Thumbnail.tmp";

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

    if (!dropped.empty()) {
        std::vector<std::string> roots{RealFolder(folder.empty() ? "." : folder)};
        if (!pictureFolder.empty())
            roots.push_back(RealFolder(std::string(pictureFolder)));
        for (const DroppedFile& file : dropped)
            DeletePictureFile(file, roots, keptPaths);
    }
    if (counted)
        *counted = count;
    return PASS_DONE;
}

bool CPictureDatabase::SwapInWorkFiles(const std::string& listWork, const std::string& thumbWork)
{
    std::lock_guard lock(m_lock);
    const std::string folder = kv::FolderOf(m_strPath);
    const std::string listPath = m_strPath;
    const std::string thumbPath = folder + std::string(kv::kThumbnailName);
    const std::string listBackup = folder + "KestInfo.bak";
    const std::string thumbBackup = folder + "Thumbnail.bak";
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
