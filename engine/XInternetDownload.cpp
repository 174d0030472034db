// The reading steps of the HTTP client: a response into memory, a picture
// into its file, and the rest of a kept partial file.
#include "engine/XInternet.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/Project.h"
#include "core/ProjectErrors.h"
#include "engine/DownloadProject.h"
#include "engine/NetErrors.h"
#include "engine/PartialFiles.h"
#include "engine/RunCounters.h"
#include "platform/file/CoreFile.h"
#include "platform/file/UniqueFd.h"

namespace {

constexpr char kGetHeaders[] = "Accept: */*\r\n";
constexpr char kPostHeaders[] = "Accept: */*\r\nContent-Type: application/x-www-form-urlencoded\r\n";
// The most taken from the session layer in one read: a block of the loop.
constexpr uint32_t kBlockSize = 65536;

// The Last-Modified time as seconds since 1970 (UTC); false for no time.
bool ToUnixTime(const kv::SystemTime& t, time_t& out)
{
    if (IsZeroTime(t) || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wDay > 31 || t.wHour > 23 ||
        t.wMinute > 59 || t.wSecond > 60)
        return false;
    struct tm parts {};
    parts.tm_year = t.wYear - 1900;
    parts.tm_mon = t.wMonth - 1;
    parts.tm_mday = t.wDay;
    parts.tm_hour = t.wHour;
    parts.tm_min = t.wMinute;
    parts.tm_sec = t.wSecond;
    out = timegm(&parts);
    return out != static_cast<time_t>(-1);
}

// Takes the exclusive flock of a picture file about to be written; true when
// another transfer holds it (a file system without flocks holds none).
bool HeldElsewhere(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// A path below the picture folder: relative, with no ".." segment.
bool StaysBelowRoot(std::string_view relative)
{
    if (relative.empty() || relative.front() == '/' || relative.front() == '\\')
        return false;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = relative.size();
        if (relative.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

// The picture file of a DownloadToFile in progress.
struct CXInternet::FileState {
    kv::UniqueFd fd;
    bool own = false;       // created by this transfer (its endings may delete it)
    bool decided = false;
    // The decision window ended before the header gave the picture's size:
    // the filter waits for the whole file, measured on disk.
    bool measureAtEnd = false;
    int32_t threshold = kDecisionBytes;
    int32_t held = 0;       // bytes in the buffer
    int32_t written = 0;    // of those, already in the file
};

template <class Place, class Take>
CXInternet::ReadEnd CXInternet::ReadBlocks(kv::HINTERNET request, Place place, Take take)
{
    while (!m_nStop.load()) {
        uint32_t available = 0;
        if (!kv::InternetQueryDataAvailable(request, &available)) {
            const kv::InetError error = kv::InternetGetLastError();
            m_nLastError = TransferErrorCode(error);
            return EndOfFailedRead(error);
        }
        const auto [room, size] = place(std::min(available, kBlockSize));
        if (size == 0)
            return ReadEnd::Done;
        uint32_t n = 0;
        if (!kv::InternetReadFile(request, room, size, &n)) {
            const kv::InetError error = kv::InternetGetLastError();
            m_nLastError = NETERR_READ;
            return EndOfFailedRead(error);
        }
        if (n == 0)
            return ReadEnd::Done;
        g_nBytesReceived.fetch_add(static_cast<int32_t>(n));
        if (!take(n))
            return ReadEnd::Left;
        m_transfer.received += static_cast<int32_t>(n);
        ShowProgress(STEP_RECEIVING);
    }
    return ReadEnd::Stopped;
}

CXInternet::ReadEnd CXInternet::EndOfFailedRead(kv::InetError error)
{
    // The connection broke or stood still: what came is good, and the rest
    // can be asked for. Anything else is an answer that cannot be taken.
    return error == kv::InetError::ConnectionBroken || error == kv::InetError::Timeout ? ReadEnd::Broken
                                                                                       : ReadEnd::Failed;
}

void CXInternet::FailRequest()
{
    // A status the server refused with has its own code already.
    if (m_nHttpStatus < 400)
        m_nLastError = TransferErrorCode(m_sendError);
}

int32_t CXInternet::TransferErrorCode(kv::InetError error)
{
    switch (error) {
    case kv::InetError::TooManyRedirects:
    case kv::InetError::TooLarge:
    case kv::InetError::BadEncoding: return NETERR_READ;
    default: return NETERR_CONNECT;
    }
}

void CXInternet::MeasureSavedFile()
{
    // Only the parts the header points at are read: a TIFF's directory may
    // stand at the end of a large file.
    kv::UniqueFd fd(::open(m_strLocalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return;
    const size_t size = static_cast<size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.Get(), 0);
    if (map == MAP_FAILED)
        return;
    CImageInfo& info = m_filter.m_info;
    CImageInfo measured;
    measured.m_nFileSize = info.m_nFileSize;
    if (measured.Analyze(FileNameOfObject(), map, size) == info.m_nType) {
        info.m_nWidth = measured.m_nWidth;
        info.m_nHeight = measured.m_nHeight;
        info.m_nColorDepth = measured.m_nColorDepth;
        info.m_nResolution = measured.m_nResolution;
        info.m_nFrames = measured.m_nFrames;
    }
    ::munmap(map, size);
}

bool CXInternet::UseLargeBuffer()
{
    if (m_buffer.size() >= kLargeBufferSize)
        return false;
    m_buffer.resize(kLargeBufferSize, '\0');
    return true;
}

void CXInternet::RestoreBuffer()
{
    if (m_buffer.size() != kBufferSize)
        std::vector<char>(kBufferSize, '\0').swap(m_buffer);
}

std::string CXInternet::FileNameOfObject() const
{
    std::string_view object = m_parser.Object();
    object = object.substr(0, object.find('?'));
    const size_t slash = object.find_last_of("/\\");
    if (slash != std::string_view::npos)
        object.remove_prefix(slash + 1);
    object = object.substr(0, object.find(';'));
    return std::string(object);
}

CXInternet::Decision CXInternet::Decide(FileState& file, const std::string& taskFolder, int32_t& result, bool atEnd)
{
    CImageInfo& info = m_filter.m_info;
    info.m_nFileSize = atEnd ? file.held : m_urlInfo.m_nContentLength;
    const int type = info.Analyze(FileNameOfObject(), m_buffer.data(), static_cast<size_t>(file.held));
    const bool headerOpen = (type == IMGTYPE_JPEG || type == IMGTYPE_PNG || type == IMGTYPE_TIFF) &&
                            (info.m_nWidth == 0 || info.m_nHeight == 0);
    if (!atEnd && headerOpen && file.held <= kDecisionLimit) {
        file.threshold = file.held;
        return Decision::Wait;
    }
    file.decided = true;
    file.measureAtEnd = !atEnd && headerOpen;

    if (m_filter.IsPictureType() && !file.measureAtEnd && !m_filter.Accepts()) {
        result = DOWNLOAD_FILTERED;
        return Decision::Leave;
    }
    if (m_filter.IsPictureType() && !file.fd.IsOpen() && !info.UniqueString().empty())
        return OpenPictureFile(file, taskFolder, result);
    return Decision::Continue;
}

CXInternet::Decision CXInternet::OpenPictureFile(FileState& file, const std::string& taskFolder, int32_t& result)
{
    CImageInfo& info = m_filter.m_info;
    const std::string uniqueString = info.UniqueString();
    if (!m_pProject) {
        m_nLastError = NETERR_CREATE_FILE;
        result = DOWNLOAD_FAILED;
        return Decision::Leave;
    }
    // A claim this client holds in flight for the same picture is its own
    // link's: the picture's file is made again after a resume found none.
    if (!m_pProject->KeepDuplicates() && !(m_strClaimed == uniqueString && !m_bClaimSaved)) {
        // A claim still held is of a link that has ended.
        EndPicture(m_bClaimSaved);
        switch (m_pProject->ClaimPicture(uniqueString, this, m_nStop)) {
        case IDownloadProject::Claim::Taken: break;
        case IDownloadProject::Claim::Known:
            m_nLastError = PRJERR_DUPLICATE;
            result = DOWNLOAD_DUPLICATE;
            return Decision::Leave;
        case IDownloadProject::Claim::Stopped:
            m_nLastError = NETERR_CONNECT;
            result = DOWNLOAD_FAILED;
            return Decision::Leave;
        }
        m_strClaimed = uniqueString;
    }
    const std::string path = MakeLocalPath(taskFolder, m_pProject->FolderMode(), m_pProject->NamingMode(), info,
                                           m_urlInfo.m_lastModified);
    if (path.empty()) {
        m_nLastError = NETERR_CREATE_FILE;
        result = DOWNLOAD_FAILED;
        return Decision::Leave;
    }
    // The name, or the first free numbered name; one that holds this very
    // picture (what a paused run left, or a picture whose record was lost)
    // continues, and one that holds another picture sharing its first bytes
    // is numbered on (NumberedNames.h). A file's unique string is made over
    // the size this one was made over: over the Content-Length, or, for a
    // picture decided at its end, over the bytes received, so that one sent
    // without a length is found again too.
    NumberedPicture picture;
    picture.uniqueString = uniqueString;
    picture.compareSize = info.m_nFileSize;
    picture.type = info.m_nType;
    // The file is made with every byte held so far: a process killed before
    // the next write leaves a part the next run knows by its first bytes.
    picture.contents = std::string_view(m_buffer.data(), static_cast<size_t>(std::max(file.held, 0)));
    picture.firstBytes = picture.contents.substr(0, CImageInfo::kUniqueDataBytes);
    IDownloadProject* project = m_pProject;
    picture.recorded = [project](const std::string& file, const struct stat& st) {
        return project->RecordsFile(file, st);
    };
    NumberedFile made = CreateNumbered(path, picture, m_nStop, m_pProject->NumberedNames());
    switch (made.kind) {
    case NumberedFile::Created:
        file.fd = std::move(made.fd);
        file.own = true;
        file.written = file.held;
        m_strLocalPath = made.path;
        m_created = std::move(made);
        return Decision::Continue;
    case NumberedFile::OnDisk:
        m_strLocalPath = made.path;
        result = DOWNLOAD_ON_DISK;
        return Decision::Leave;
    default:
        m_nLastError = NETERR_CREATE_FILE;
        result = DOWNLOAD_FAILED;
        return Decision::Leave;
    }
}

namespace {

// True when the first `length` bytes of `a` and `b` are the same.
bool SameStart(int a, int b, off_t length)
{
    std::vector<char> x(kBlockSize), y(kBlockSize);
    for (off_t at = 0; at < length;) {
        const size_t n = static_cast<size_t>(std::min<off_t>(length - at, kBlockSize));
        if (::pread(a, x.data(), n, at) != static_cast<ssize_t>(n) || ::pread(b, y.data(), n, at) != static_cast<ssize_t>(n) ||
            std::memcmp(x.data(), y.data(), n) != 0)
            return false;
        at += static_cast<off_t>(n);
    }
    return true;
}

} // namespace

void CXInternet::TakeNameOfCut()
{
    // The file at the name is the one the walk judged (same file, length
    // and time), nothing names it, it is byte for byte the start of this
    // picture and shorter: it shows what this picture shows, less bytes
    // that follow its end. So nothing of it is lost when this picture
    // takes its place; any other file stays and this picture keeps its
    // numbered name.
    const NumberedFile::Whole cut = m_created.whole;
    if (cut.path.empty() || m_created.path != m_strLocalPath || !m_pProject)
        return;
    kv::UniqueFd theirs(::open(cut.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    kv::UniqueFd ours(::open(m_strLocalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat ts {}, os {};
    if (!theirs.IsOpen() || !ours.IsOpen() || ::fstat(theirs.Get(), &ts) != 0 || ::fstat(ours.Get(), &os) != 0 ||
        !S_ISREG(ts.st_mode) || uint64_t(ts.st_dev) != cut.device || uint64_t(ts.st_ino) != cut.inode ||
        int64_t(ts.st_size) != cut.length ||
        int64_t(ts.st_mtim.tv_sec) * 1000000000 + ts.st_mtim.tv_nsec != cut.modified || os.st_size <= ts.st_size ||
        os.st_size != m_filter.m_info.m_nFileSize)
        return;
    if (m_pProject->RecordsFile(cut.path, ts) || thePartialFiles.Find(cut.path) || !SameStart(theirs.Get(), ours.Get(), ts.st_size))
        return;
    // Exchanged, not renamed over it: what was moved away is checked to be
    // the file compared before it is deleted, and anything else goes back.
    if (::renameat2(AT_FDCWD, m_strLocalPath.c_str(), AT_FDCWD, cut.path.c_str(), RENAME_EXCHANGE) != 0)
        return;
    struct stat moved {};
    if (::lstat(m_strLocalPath.c_str(), &moved) == 0 && moved.st_dev == ts.st_dev && moved.st_ino == ts.st_ino) {
        ::unlink(m_strLocalPath.c_str());
        m_strLocalPath = cut.path;
        m_created = NumberedFile();
    } else {
        ::renameat2(AT_FDCWD, m_strLocalPath.c_str(), AT_FDCWD, cut.path.c_str(), RENAME_EXCHANGE);
    }
}

void CXInternet::DeleteOwnFile()
{
    CNumberedNames* names = m_pProject ? m_pProject->NumberedNames() : nullptr;
    if (names && !m_created.path.empty() && m_created.path == m_strLocalPath)
        names->RemoveCreated(m_created);
    else
        kv::DeleteFile(m_strLocalPath);
    m_created = NumberedFile();
}

int32_t CXInternet::DownloadToFile(const char* targetFile, const char* postData, int32_t postLength,
                                   const std::string& taskFolder)
{
    const int32_t result = DownloadPicture(targetFile, postData, postLength, taskFolder);
    // A picture that was not saved may come again under another name; one
    // cut short stays claimed while its link goes on with it.
    if (result < 0 && result != DOWNLOAD_ON_DISK)
        EndPicture(false);
    else if (result >= 0 && m_nLastError == 0)
        ClaimedPictureWhole(result);
    return result;
}

void CXInternet::ClaimedPictureWhole(int32_t received)
{
    // Whole: every byte the answer announced came (a short answer that
    // ended cleanly is continued like a broken one).
    if (m_transfer.total > 0 && received < m_transfer.total)
        return;
    if (!m_strClaimed.empty() && !m_bClaimSaved && m_pProject) {
        m_pProject->PictureSaved(m_strClaimed);
        m_bClaimSaved = true;
    }
}

void CXInternet::EndPicture(bool saved)
{
    if (m_strClaimed.empty())
        return;
    if (saved && !m_bClaimSaved && m_pProject)
        m_pProject->PictureSaved(m_strClaimed);
    else if (!saved && m_pProject)
        m_pProject->ReleasePicture(m_strClaimed);
    m_strClaimed.clear();
    m_bClaimSaved = false;
}

kv::HINTERNET CXInternet::SendGetOrPost(const char* postData, int32_t postLength)
{
    const bool post = postData && postLength > 0;
    return post ? SendRequest("POST", kPostHeaders, sizeof kPostHeaders - 1, postData, static_cast<size_t>(postLength))
                : SendRequest("GET", kGetHeaders, sizeof kGetHeaders - 1, nullptr, 0);
}

int32_t CXInternet::DownloadPicture(const char* targetFile, const char* postData, int32_t postLength,
                                    const std::string& taskFolder)
{
    if (m_nStop.load()) {
        DropHandles();
        m_nLastError = NETERR_CONNECT;
        return DOWNLOAD_FAILED;
    }
    if (!m_hConnect.load()) {
        m_nLastError = NETERR_CONNECT;
        return DOWNLOAD_FAILED;
    }
    const kv::HINTERNET request = SendGetOrPost(postData, postLength);
    if (!request) {
        FailRequest();
        return DOWNLOAD_FAILED;
    }

    RestoreBuffer();
    m_strLocalPath.clear();
    m_strSavedFile.clear();
    m_bMeasurePending = false;
    m_created = NumberedFile();
    FileState file;
    if (targetFile && *targetFile) {
        // The caller's file: created afresh, and treated like a picture file
        // of this transfer by the Abort and filter endings.
        // Only a regular file: a pipe standing there would block the open
        // or the writes, a device would take the data.
        // Held under an exclusive flock while it is written: emptied here,
        // it is no leftover for another transfer to take (NumberedNames.h).
        file.fd.Reset(::open(targetFile, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
        struct stat st {};
        if (file.fd.IsOpen() && (::fstat(file.fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
                                 HeldElsewhere(file.fd.Get()) || ::ftruncate(file.fd.Get(), 0) != 0))
            file.fd.Reset();
        if (!file.fd.IsOpen()) {
            m_nLastError = NETERR_CREATE_FILE;
            CloseRequest();
            return DOWNLOAD_FAILED;
        }
        file.own = true;
        m_strLocalPath = targetFile;
    }

    m_urlInfo.Query(request);
    m_transfer.total = m_urlInfo.m_nContentLength;
    m_transfer.received = 0;
    ShowProgress(STEP_START);
    m_nLastError = 0;

    int32_t result = 0;
    bool fileError = false;
    auto flushHeld = [&]() {
        if (file.fd.IsOpen() && file.held > file.written) {
            if (!kv::WriteAll(file.fd.Get(), std::string_view(m_buffer.data() + file.written,
                                                              static_cast<size_t>(file.held - file.written)))) {
                fileError = true;
                return;
            }
            file.written = file.held;
        }
    };
    const auto place = [&](uint32_t available) {
        if (file.held + static_cast<int64_t>(available) > kMaxMemory)
            UseLargeBuffer();
        if (m_buffer.size() >= kLargeBufferSize)
            available = std::min<uint32_t>(available, static_cast<uint32_t>(kMaxHeld - file.held));
        return std::pair<char*, uint32_t>(m_buffer.data() + file.held, available);
    };
    const auto take = [&](uint32_t n) {
        result += static_cast<int32_t>(n);
        file.held += static_cast<int32_t>(n);
        Decision decision = Decision::Continue;
        while (!file.decided && file.held > file.threshold) {
            decision = Decide(file, taskFolder, result, false);
            if (decision != Decision::Continue)
                break;
        }
        if (decision == Decision::Leave)
            return false;
        if (file.fd.IsOpen() && file.held > m_nWriteThreshold) {
            flushHeld();
            if (fileError)
                return false;
            if (file.held >= kRestartAt) {
                file.held = 0;
                file.written = 0;
            }
        }
        return true;
    };
    // A connection that breaks while the answer comes ends the read with
    // what arrived: a picture's part stays in its file for the worker to
    // continue with a range.
    const ReadEnd end = ReadBlocks(request, place, take);
    const bool broken = end == ReadEnd::Broken && !m_nStop.load();
    // Ends the transfer leaving nothing of it: its own file goes.
    auto leaveNothing = [&]() {
        file.fd.Reset();
        if (file.own && !m_strLocalPath.empty()) {
            DeleteOwnFile();
            thePartialFiles.Recorded(m_strLocalPath);
        }
        m_strLocalPath.clear();
        CloseRequest();
        ShowProgress(STEP_WAITING);
    };
    if (end == ReadEnd::Failed && !m_nStop.load()) {
        // An answer that cannot be taken: nothing of it stays.
        leaveNothing();
        return DOWNLOAD_FAILED;
    }

    if (!fileError && file.held > file.written) {
        // A break before the decision leaves no picture: its size and first
        // bytes are not known.
        if (!file.decided && !m_nStop.load() && !broken)
            Decide(file, taskFolder, result, true);
        // Also on a stop: a paused picture's file keeps every byte that came,
        // so that the next run finds the picture in it by its first bytes.
        flushHeld();
    }

    // What stays in the buffer (a page) is followed by a NUL, for readers that
    // take it as text.
    if (static_cast<size_t>(file.held) < m_buffer.size())
        m_buffer[static_cast<size_t>(file.held)] = '\0';

    if (fileError || (broken && !file.decided)) {
        // Nothing half-written stays behind, nor a part that no picture can
        // be known by.
        leaveNothing();
        if (fileError) {
            m_nLastError = NETERR_FILE;
            return DOWNLOAD_FAILED;
        }
        m_filter.m_info = CImageInfo();
        return result;
    }

    if (file.measureAtEnd && result >= 0 && !m_nStop.load() && file.fd.IsOpen()) {
        if (broken) {
            m_bMeasurePending = true;
        } else {
            MeasureSavedFile();
            if (m_filter.IsPictureType() && !m_filter.Accepts())
                result = DOWNLOAD_FILTERED;
        }
    }
    if (file.fd.IsOpen() && m_pProject && m_pProject->RestoreFileTime()) {
        // Linux keeps no creation time: the modification time is set.
        time_t when = 0;
        if (ToUnixTime(m_urlInfo.m_lastModified, when)) {
            const struct timespec times[2] = {{when, 0}, {when, 0}};
            ::futimens(file.fd.Get(), times);
        }
    }
    file.fd.Reset();
    CloseRequest();

    if (result == DOWNLOAD_FILTERED && file.own && !m_strLocalPath.empty()) {
        // A rejected picture leaves no file.
        DeleteOwnFile();
        m_strLocalPath.clear();
    }
    if (m_nStop.load() && file.own && !m_strLocalPath.empty()) {
        ShowProgress(STEP_WAITING);
        if (g_bAbortRequested.load()) {
            DeleteOwnFile();
            return DOWNLOAD_FILTERED;
        }
        const bool whole = m_transfer.total > 0 && m_transfer.received >= m_transfer.total;
        if ((m_pProject && m_pProject->NamingMode() == CProject::NAME_TEMPLATE && m_pProject->TemplateUsesSequence()) ||
            !file.decided || whole) {
            // A sequence number is given back; a file that does not yet hold
            // the first bytes the picture is known by could never be found
            // again by the next run. A picture that came whole but was not
            // recorded is no part to continue: its link is fetched again
            // (left on disk, a copy refused as a duplicate next time would
            // leave it there for good).
            DeleteOwnFile();
        } else {
            thePartialFiles.Kept(m_strLocalPath, m_filter.m_info.UniqueString(), m_filter.m_info.m_nFileSize);
        }
        return DOWNLOAD_PAUSED;
    }
    if (broken && file.own && !m_strLocalPath.empty()) {
        // Kept as a Pause keeps it: listed, so that the run's end deletes it
        // when no later fetch continues it.
        thePartialFiles.Kept(m_strLocalPath, m_filter.m_info.UniqueString(), m_filter.m_info.m_nFileSize);
    } else if (result >= 0 && file.own && !m_created.whole.path.empty()) {
        // A whole picture takes the name of the cut it was numbered beside.
        TakeNameOfCut();
    }
    ShowProgress(STEP_WAITING);
    if (m_strLocalPath.size() > m_strSaveRoot.size() && m_strLocalPath.compare(0, m_strSaveRoot.size(), m_strSaveRoot) == 0)
        m_strSavedFile = m_strLocalPath.substr(m_strSaveRoot.size());
    return result;
}

int32_t CXInternet::DownloadToMemory(char* buffer, const char* postData, int32_t postLength)
{
    if (m_nStop.load() || !m_hConnect.load()) {
        m_nLastError = NETERR_CONNECT;
        return DOWNLOAD_FAILED;
    }
    const kv::HINTERNET request = SendGetOrPost(postData, postLength);
    if (m_nStop.load() || !request) {
        CloseRequest();
        FailRequest();
        return DOWNLOAD_FAILED;
    }
    uint64_t length = 0;
    m_transfer.total = kv::HttpQueryInfoNumber(request, kv::HttpQuery::ContentLength, length) && length <= INT32_MAX
                           ? static_cast<int32_t>(length)
                           : 0;
    m_transfer.received = 0;
    SetUrlText("Memory");
    ShowProgress(STEP_START);

    int32_t result = 0;
    ReadBlocks(
        request,
        [&](uint32_t available) {
            return std::pair<char*, uint32_t>(buffer + result,
                                              std::min<uint32_t>(available, static_cast<uint32_t>(kMaxMemory - result)));
        },
        [&](uint32_t n) {
            result += static_cast<int32_t>(n);
            return true;
        });
    buffer[result] = '\0';
    CloseRequest();
    ShowProgress(STEP_WAITING);
    return result;
}

int32_t CXInternet::ResumeDownload(const std::string& savedFile, const char* postData, int32_t postLength)
{
    if (m_nStop.load()) {
        DropHandles();
        m_nLastError = NETERR_CONNECT;
        return DOWNLOAD_FAILED;
    }
    if (!m_hConnect.load()) {
        m_nLastError = NETERR_CONNECT;
        return DOWNLOAD_FAILED;
    }
    if (m_strSaveRoot.empty() || !StaysBelowRoot(savedFile)) {
        // A kept file is always below the picture folder; a path that says
        // otherwise comes from a damaged list and names no file of ours.
        m_nLastError = NETERR_CREATE_FILE;
        return DOWNLOAD_FAILED;
    }
    const std::string fullPath = m_strSaveRoot + savedFile;
    const bool post = postData && postLength > 0;
    if (!m_urlInfo.m_bAcceptRanges || post)
        return DownloadToFile(fullPath.c_str(), postData, postLength, std::string());

    // Only a regular file of ours is continued; a link or a special file is not.
    struct stat st {};
    kv::UniqueFd fd;
    if (::lstat(fullPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        fd.Reset(::open(fullPath.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.IsOpen() && HeldElsewhere(fd.Get())) {
        m_nLastError = NETERR_CREATE_FILE;
        return DOWNLOAD_FAILED;
    }
    const off_t size = fd.IsOpen() ? ::lseek(fd.Get(), 0, SEEK_END) : -1;
    if (size <= 0 || size > INT32_MAX) {
        fd.Reset();
        return DownloadToFile(fullPath.c_str(), postData, postLength, std::string());
    }

    m_transfer.total = m_urlInfo.m_nContentLength;
    m_transfer.received = static_cast<int32_t>(size);
    ShowProgress(STEP_RESUME);
    const std::string headers = "Accept: */*\r\nRange: bytes=" + std::to_string(size) + "-\r\n";
    const kv::HINTERNET request = SendRequest("GET", headers.c_str(), headers.size(), nullptr, 0);
    if (!request) {
        FailRequest();
        return DOWNLOAD_FAILED;
    }
    const auto refuse = [this](int32_t error) {
        CloseRequest();
        m_nLastError = error;
        ShowProgress(STEP_WAITING);
        return DOWNLOAD_FAILED;
    };

    // Only the missing part is appended: a 206 that starts where the file
    // ends. A whole resource (200) replaces the file's content; anything else
    // leaves the file as it is.
    int32_t result = static_cast<int32_t>(size);
    std::string range;
    if (m_nHttpStatus == 206) {
        kv::HttpQueryInfo(request, kv::HttpQuery::ContentRange, range);
        const std::string expected = "bytes " + std::to_string(size) + "-";
        if (range.compare(0, expected.size(), expected) != 0)
            return refuse(NETERR_CONNECT);
    } else if (m_nHttpStatus == 200) {
        if (::ftruncate(fd.Get(), 0) != 0 || ::lseek(fd.Get(), 0, SEEK_SET) != 0)
            return refuse(NETERR_FILE);
        result = 0;
        uint64_t length = 0;
        m_transfer.total = kv::HttpQueryInfoNumber(request, kv::HttpQuery::ContentLength, length) && length <= INT32_MAX
                               ? static_cast<int32_t>(length)
                               : 0;
        m_transfer.received = 0;
    } else {
        return refuse(NETERR_CONNECT);
    }

    if (m_buffer.empty())
        RestoreBuffer();
    m_nLastError = 0;
    bool fileError = false;
    const ReadEnd end = ReadBlocks(
        request, [this](uint32_t available) { return std::pair<char*, uint32_t>(m_buffer.data(), available); },
        [&](uint32_t n) {
            if (n > static_cast<uint32_t>(INT32_MAX - result)) {
                // More than a count of 32 bits holds: no picture is that large.
                m_nLastError = NETERR_READ;
                return false;
            }
            if (!kv::WriteAll(fd.Get(), std::string_view(m_buffer.data(), n))) {
                m_nLastError = NETERR_FILE;
                fileError = true;
                return false;
            }
            result += static_cast<int32_t>(n);
            return true;
        });
    fd.Reset();
    CloseRequest();
    if (fileError || ((end == ReadEnd::Left || end == ReadEnd::Failed) && !m_nStop.load())) {
        // The part already on disk stays for another try.
        ShowProgress(STEP_WAITING);
        return DOWNLOAD_FAILED;
    }
    if (end == ReadEnd::Broken && !m_nStop.load()) {
        // Broken again: what came is kept for the next range, as the first
        // part was. A file too short to be known by its first bytes (a whole
        // answer that broke early) is started afresh.
        ShowProgress(STEP_WAITING);
        if (result < static_cast<int32_t>(CImageInfo::kUniqueDataBytes)) {
            kv::DeleteFile(fullPath);
            thePartialFiles.Recorded(fullPath);
        } else {
            thePartialFiles.Kept(fullPath, m_filter.m_info.UniqueString(), m_filter.m_info.m_nFileSize);
        }
        return result;
    }
    if (m_nStop.load()) {
        ShowProgress(STEP_WAITING);
        if (g_bAbortRequested.load()) {
            kv::DeleteFile(fullPath);
            return DOWNLOAD_FILTERED;
        }
        // As in DownloadToFile: only a file the next run can know again stays.
        if (result < static_cast<int32_t>(CImageInfo::kUniqueDataBytes))
            kv::DeleteFile(fullPath);
        else
            thePartialFiles.Kept(fullPath, m_filter.m_info.UniqueString(), m_filter.m_info.m_nFileSize);
        return DOWNLOAD_PAUSED;
    }
    ShowProgress(STEP_WAITING);
    if (m_bMeasurePending) {
        // Decided before its size was known, then broken: measured and
        // filtered now that it is whole, as an unbroken one is.
        m_bMeasurePending = false;
        m_strLocalPath = fullPath;
        MeasureSavedFile();
        if (m_filter.IsPictureType() && !m_filter.Accepts()) {
            DeleteOwnFile();
            thePartialFiles.Recorded(fullPath);
            EndPicture(false);
            return DOWNLOAD_FILTERED;
        }
    }
    ClaimedPictureWhole(result);
    return result;
}
