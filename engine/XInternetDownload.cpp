// The reading steps of the HTTP client: a response into memory, a picture
// into its file, and the rest of a kept partial file.
#include "engine/XInternet.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/PictureEnd.h"
#include "core/Project.h"
#include "core/ProjectErrors.h"
#include "engine/DownloadProject.h"
#include "engine/NetErrors.h"
#include "engine/PartialFiles.h"
#include "engine/RunCounters.h"
#include "engine/TakeName.h"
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
    int32_t result = 0;     // bytes received
    bool fileError = false;
};

template <class Place, class Take>
CXInternet::ReadEnd CXInternet::ReadBlocks(kv::HINTERNET request, Place place, Take take)
{
    // A copy of a picture another link recorded meanwhile ends as a stop does.
    while (!m_nStop.load() && !m_nRecordedElsewhere.load()) {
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

CXInternet::Decision CXInternet::Decide(FileState& file, int32_t& result, bool atEnd)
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
        return OpenPictureFile(file, result);
    return Decision::Continue;
}

IDownloadProject::Claim CXInternet::ClaimDecided(const std::string& uniqueString)
{
    m_nRecordedElsewhere.store(0);
    return m_picture.claim.Take(m_pProject, uniqueString, this, [this] {
        // Another copy was recorded: this one ends at once, whatever it is
        // doing (a transfer waiting for bytes is woken).
        m_nRecordedElsewhere.store(1);
        kv::InternetCancel(m_hRequest.load());
    });
}

CXInternet::Decision CXInternet::OpenPictureFile(FileState& file, int32_t& result)
{
    CImageInfo& info = m_filter.m_info;
    const std::string uniqueString = info.UniqueString();
    if (!m_pProject) {
        m_nLastError = NETERR_CREATE_FILE;
        result = DOWNLOAD_FAILED;
        return Decision::Leave;
    }
    // Copies of the picture that other links fetch meanwhile download on
    // their own; the first to arrive whole is recorded (PictureWhole).
    if (!m_pProject->KeepDuplicates() && ClaimDecided(uniqueString) != IDownloadProject::Claim::Taken) {
        m_nLastError = PRJERR_DUPLICATE;
        result = DOWNLOAD_DUPLICATE;
        return Decision::Leave;
    }
    const std::string path = MakeLocalPath(m_strTaskFolder, m_pProject->FolderMode(), m_pProject->NamingMode(), info,
                                           m_urlInfo.m_lastModified);
    if (path.empty()) {
        m_nLastError = NETERR_CREATE_FILE;
        result = DOWNLOAD_FAILED;
        return Decision::Leave;
    }
    // The name, or the first free numbered name; one that holds this very
    // picture (what a paused run left, or a picture whose record was lost)
    // continues, and one that holds another picture sharing its first bytes
    // (or a copy another transfer is writing) is numbered on
    // (NumberedNames.h). A file's unique string is made over the size this
    // one was made over: over the Content-Length, or, for a picture decided
    // at its end, over the bytes received, so that one sent without a
    // length is found again too.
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
        m_picture.SetFile(made.path, file.fd.Get(), true);
        m_picture.created = std::move(made);
        m_picture.claim.Writes(JudgedFile{m_picture.path, m_picture.device, m_picture.inode, 0, 0});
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

// "bytes S-E/T" of a Content-Range; false when it is not that.
bool ParseContentRange(const std::string& text, int64_t& first, int64_t& last, int64_t& total)
{
    unsigned long long s = 0, e = 0, t = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "bytes %llu-%llu/%llu%n", &s, &e, &t, &used) != 3 ||
        static_cast<size_t>(used) != text.size() || s > e || e >= t || t > INT32_MAX)
        return false;
    first = static_cast<int64_t>(s);
    last = static_cast<int64_t>(e);
    total = static_cast<int64_t>(t);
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
    const NumberedFile::Whole cut = m_picture.created.whole;
    if (cut.path.empty() || m_picture.created.path != m_strLocalPath || !m_pProject)
        return;
    kv::UniqueFd theirs(::open(cut.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    kv::UniqueFd ours(::open(m_strLocalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat ts {}, os {};
    if (!theirs.IsOpen() || !ours.IsOpen() || ::fstat(theirs.Get(), &ts) != 0 || ::fstat(ours.Get(), &os) != 0 ||
        !IsStillJudged(ts, cut) || os.st_size <= ts.st_size || os.st_size != m_filter.m_info.m_nFileSize)
        return;
    if (m_pProject->RecordsFile(cut.path, ts) || thePartialFiles.Find(cut.path) || !SameStart(theirs.Get(), ours.Get(), ts.st_size))
        return;
    if (TakeNameOf(m_strLocalPath, cut)) {
        m_strLocalPath = cut.path;
        m_picture.path = cut.path;
        m_picture.created = NumberedFile();
    }
}

void CXInternet::TakeNameOfCopy(const std::vector<JudgedFile>& others)
{
    // Numbered only because another copy of the picture was being written
    // under its name: the first copy to arrive whole is the one recorded,
    // under the picture's own name. The other copy's file is replaced only
    // while it is still that copy's; that copy ends once this one is
    // recorded, and leaves its name alone.
    if (!m_picture.made || m_picture.created.number <= 0 || m_picture.created.path != m_strLocalPath)
        return;
    const std::string name = NameOfNumbered(m_picture.created);
    struct stat st {};
    const auto copy = std::find_if(others.begin(), others.end(), [&](const JudgedFile& f) { return f.path == name; });
    if (copy == others.end() || ::lstat(name.c_str(), &st) != 0 || uint64_t(st.st_dev) != copy->device ||
        uint64_t(st.st_ino) != copy->inode)
        return;
    if (!TakeNameOf(m_picture.path, JudgedFileOf(name, st)))
        return;
    m_strLocalPath = name;
    m_picture.path = name;
    m_picture.created = NumberedFile();
    NoteSavedFile();
}

void CXInternet::NoteSavedFile()
{
    if (m_strLocalPath.size() > m_strSaveRoot.size() && m_strLocalPath.compare(0, m_strSaveRoot.size(), m_strSaveRoot) == 0)
        m_strSavedFile = m_strLocalPath.substr(m_strSaveRoot.size());
}

void CXInternet::DeleteOwnFile()
{
    // Only the link's own file, and only while it is still that file: a file
    // that took its name meanwhile is another's.
    if (m_picture.ours && m_picture.StillOurs()) {
        CNumberedNames* names = m_pProject ? m_pProject->NumberedNames() : nullptr;
        if (names && m_picture.made && m_picture.created.path == m_picture.path)
            names->RemoveCreated(m_picture.created);
        else
            kv::DeleteFile(m_picture.path);
    }
    if (!m_picture.path.empty())
        thePartialFiles.Recorded(m_picture.path);
    if (m_strLocalPath == m_picture.path)
        m_strLocalPath.clear();
    m_picture.ForgetFile();
}

int32_t CXInternet::DropPart(int32_t error)
{
    CloseRequest();
    DeleteOwnFile();
    m_continuation = Continuation::Dropped;
    m_nLastError = error;
    ShowProgress(STEP_WAITING);
    return DOWNLOAD_FAILED;
}

bool CXInternet::ReadyToFetch()
{
    // A stopped client lets its connection go; without one nothing is asked.
    if (m_nStop.load())
        DropHandles();
    if (m_nStop.load() || !m_hConnect.load()) {
        m_nLastError = NETERR_CONNECT;
        return false;
    }
    return true;
}

int32_t CXInternet::DownloadToFile(const char* targetFile, const char* postData, int32_t postLength,
                                   const std::string& taskFolder)
{
    if (!ReadyToFetch())
        return DOWNLOAD_FAILED;
    m_strTaskFolder = taskFolder;
    const kv::HINTERNET request = SendGetOrPost(postData, postLength);
    if (!request) {
        FailRequest();
        return DOWNLOAD_FAILED;
    }
    return EndOfFetch(ReceiveAnswer(request, targetFile));
}

int32_t CXInternet::EndOfFetch(int32_t result)
{
    if (result == DOWNLOAD_ON_DISK) {
        // Whole on disk already (a picture whose record was lost): recorded
        // again as it is, by one link only (the file is no copy of this
        // link's: nothing of it is deleted).
        const int32_t length = m_urlInfo.m_nContentLength;
        if (length <= 0 || kv::FileSizeOf(m_strLocalPath) != length)
            return result;
        const int32_t whole = PictureWhole(length);
        return whole == length ? result : whole;
    }
    // A picture that was not saved may come from another link.
    if (result < 0) {
        m_picture.claim.End(false);
        return result;
    }
    if (m_nLastError == 0 && m_picture.claim.Held())
        return PictureWhole(result);
    return result;
}

int32_t CXInternet::PictureWhole(int32_t received)
{
    // Whole: every byte the answer announced came (a short answer that
    // ended cleanly is continued like a broken one).
    if (m_transfer.total > 0 && received < m_transfer.total)
        return received;
    std::vector<JudgedFile> others;
    const IDownloadProject::Claim claim = m_picture.claim.Record(m_nStop, others);
    if (claim == IDownloadProject::Claim::Taken) {
        TakeNameOfCopy(others);
        return received;
    }
    // Another copy was recorded (or a stop came while it was recorded): this
    // one leaves nothing.
    DeleteOwnFile();
    m_strSavedFile.clear();
    m_picture.claim.End(false);
    if (claim == IDownloadProject::Claim::Known) {
        m_nLastError = PRJERR_DUPLICATE;
        return DOWNLOAD_DUPLICATE;
    }
    m_nLastError = NETERR_CONNECT;
    return DOWNLOAD_FAILED;
}

void CXInternet::EndPicture(bool saved)
{
    if (!saved && RecordedElsewhere()) {
        // Another link's copy was recorded: nothing of this one stays.
        DeleteOwnFile();
    } else if (!saved && m_picture.ours && !m_nStop.load() && m_picture.StillOurs() &&
               (m_picture.length <= 0 || kv::FileSizeOf(m_picture.path) < m_picture.length)) {
        // A part nothing will continue now (its link failed for good): the
        // run's end deletes it, whatever its bytes look like. A whole picture
        // that could not be recorded is no part.
        thePartialFiles.GaveUp(m_picture.path, m_filter.m_info.UniqueString(), m_filter.m_info.m_nFileSize,
                               m_picture.validator);
    }
    m_picture.claim.End(saved);
    m_picture.ForgetFile();
    m_nRecordedElsewhere.store(0);
}

kv::HINTERNET CXInternet::SendGetOrPost(const char* postData, int32_t postLength)
{
    const bool post = postData && postLength > 0;
    return post ? SendRequest("POST", kPostHeaders, sizeof kPostHeaders - 1, postData, static_cast<size_t>(postLength))
                : SendRequest("GET", kGetHeaders, sizeof kGetHeaders - 1, nullptr, 0);
}

bool CXInternet::FlushHeld(FileState& file)
{
    if (file.fd.IsOpen() && file.held > file.written) {
        if (!kv::WriteAll(file.fd.Get(), std::string_view(m_buffer.data() + file.written,
                                                          static_cast<size_t>(file.held - file.written)))) {
            file.fileError = true;
            return false;
        }
        file.written = file.held;
    }
    return true;
}

int32_t CXInternet::ReceiveAnswer(kv::HINTERNET request, const char* targetFile)
{
    RestoreBuffer();
    m_strLocalPath.clear();
    m_strSavedFile.clear();
    // A part an earlier try of the link kept stays listed, for the walk to
    // find it again.
    m_picture.ForgetFile();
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
        m_picture.SetFile(targetFile, file.fd.Get(), true);
    }

    m_urlInfo.Query(request);
    m_picture.length = m_urlInfo.m_nContentLength;
    m_picture.validator = m_urlInfo.m_strValidator;
    m_transfer.total = m_urlInfo.m_nContentLength;
    m_transfer.received = 0;
    ShowProgress(STEP_START);
    m_nLastError = 0;

    int32_t& result = file.result;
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
            decision = Decide(file, result, false);
            if (decision != Decision::Continue)
                break;
        }
        if (decision == Decision::Leave)
            return false;
        if (file.fd.IsOpen() && file.held > m_nWriteThreshold) {
            if (!FlushHeld(file))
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
    return EndOfAnswer(file, end);
}

int32_t CXInternet::EndOfAnswer(FileState& file, ReadEnd end)
{
    int32_t& result = file.result;
    const bool broken = end == ReadEnd::Broken && !m_nStop.load();
    // Ends the transfer leaving nothing of it: its own file goes.
    auto leaveNothing = [&]() {
        file.fd.Reset();
        if (file.own)
            DeleteOwnFile();
        m_strLocalPath.clear();
        CloseRequest();
        ShowProgress(STEP_WAITING);
    };
    if (RecordedElsewhere() && !m_nStop.load()) {
        // Another link's copy was recorded meanwhile.
        file.fd.Reset();
        return EndAsCopy();
    }
    if (end == ReadEnd::Failed && !m_nStop.load()) {
        // An answer that cannot be taken: nothing of it stays.
        leaveNothing();
        return DOWNLOAD_FAILED;
    }

    if (!file.fileError && file.held > file.written) {
        // A break before the decision leaves no picture: its size and first
        // bytes are not known, and the link asks for it again whole.
        if (!file.decided && !m_nStop.load() && !broken)
            Decide(file, result, true);
        // Also on a stop: a paused picture's file keeps every byte that came,
        // so that the next run finds the picture in it by its first bytes.
        FlushHeld(file);
    }

    // What stays in the buffer (a page) is followed by a NUL, for readers that
    // take it as text.
    if (static_cast<size_t>(file.held) < m_buffer.size())
        m_buffer[static_cast<size_t>(file.held)] = '\0';

    if (file.fileError || (broken && !file.decided)) {
        // Nothing half-written stays behind, nor a part that no picture can
        // be known by.
        leaveNothing();
        if (file.fileError) {
            m_nLastError = NETERR_FILE;
            return DOWNLOAD_FAILED;
        }
        m_filter.m_info = CImageInfo();
        return result;
    }

    if (file.measureAtEnd && result >= 0 && !m_nStop.load() && file.fd.IsOpen()) {
        if (broken) {
            m_picture.measurePending = true;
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

    if (result == DOWNLOAD_FILTERED && file.own) {
        // A rejected picture leaves no file.
        DeleteOwnFile();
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
            thePartialFiles.Kept(m_strLocalPath, m_filter.m_info.UniqueString(), m_filter.m_info.m_nFileSize,
                                 m_picture.validator);
        }
        return DOWNLOAD_PAUSED;
    }
    if (broken && file.own && !m_strLocalPath.empty()) {
        // Kept as a Pause keeps it: listed, so that the run's end deletes it
        // when no later fetch continues it.
        thePartialFiles.Kept(m_strLocalPath, m_filter.m_info.UniqueString(), m_filter.m_info.m_nFileSize,
                             m_picture.validator);
    } else if (result >= 0 && file.own && !m_picture.created.whole.path.empty()) {
        // A whole picture takes the name of the cut it was numbered beside.
        TakeNameOfCut();
    }
    ShowProgress(STEP_WAITING);
    NoteSavedFile();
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

void CXInternet::AdoptPart(const std::string& fullPath)
{
    if (m_picture.ours && m_picture.path == fullPath)
        return;
    // A part of this picture that a Pause listed, or that a killed run left
    // (the walk found it by its first bytes): the link takes it over. What
    // its first answer said is what the list kept, else what this answer
    // says: the part holds its first bytes over its length.
    m_picture.ForgetFile();
    m_picture.path = fullPath;
    m_picture.ours = true;
    const std::optional<CPartialFiles::Entry> entry = thePartialFiles.Find(fullPath);
    m_picture.length = entry && entry->size > 0 ? entry->size : m_urlInfo.m_nContentLength;
    m_picture.validator = entry && !entry->validator.empty() ? entry->validator : m_urlInfo.m_strValidator;
}

int32_t CXInternet::ResumeDownload(const std::string& savedFile, const char* postData, int32_t postLength)
{
    m_continuation = Continuation::Kept;
    if (!ReadyToFetch())
        return DOWNLOAD_FAILED;
    if (m_strSaveRoot.empty() || !StaysBelowRoot(savedFile)) {
        // A kept file is always below the picture folder; a path that says
        // otherwise comes from a damaged list and names no file of ours.
        m_nLastError = NETERR_CREATE_FILE;
        return DOWNLOAD_FAILED;
    }
    const std::string fullPath = m_strSaveRoot + savedFile;
    AdoptPart(fullPath);
    if (RecordedElsewhere())
        return EndAsCopy();
    kv::UniqueFd fd;
    if (!OpenPart(fd))
        return DOWNLOAD_FAILED;
    const off_t size = fd.IsOpen() ? ::lseek(fd.Get(), 0, SEEK_END) : -1;
    const int32_t length = m_picture.length;

    // What cannot be continued is fetched whole instead, as a new answer:
    // a post, a server that takes no ranges, no part, a picture of no known
    // length, a part longer than it.
    const bool post = postData && postLength > 0;
    if (!m_urlInfo.m_bAcceptRanges || post || size <= 0 || length <= 0 || size > length) {
        fd.Reset();
        DeleteOwnFile();
        m_continuation = Continuation::Restarted;
        return DownloadToFile(nullptr, postData, postLength, m_strTaskFolder);
    }

    m_transfer.total = length;
    m_transfer.received = static_cast<int32_t>(size);
    Appending rest{static_cast<int32_t>(size), length};
    if (size < length) {
        ShowProgress(STEP_RESUME);
        const kv::HINTERNET request = AskForRest(rest);
        if (!request) {
            // No answer: the part stays for the next try. An answer that
            // refuses the range (gone, not satisfiable): the part is no use.
            return m_nHttpStatus != 0 && !m_nStop.load() ? DropPart(m_nLastError) : DOWNLOAD_FAILED;
        }
        if (m_nHttpStatus == 200) {
            // The whole picture instead of its rest (it changed, or the server
            // gives no ranges): a new answer, decided from its own bytes.
            fd.Reset();
            DeleteOwnFile();
            m_continuation = Continuation::Restarted;
            return EndOfFetch(ReceiveAnswer(request, nullptr));
        }
        if (rest.until == 0)
            return DropPart(NETERR_CONNECT);
        m_continuation = Continuation::Appended;
        AppendRest(request, fd.Get(), rest);
    } else {
        m_continuation = Continuation::Appended;  // nothing was missing
        m_nLastError = 0;
    }
    const int32_t result = EndOfContinuation(fd, rest);
    if (result < 0)
        return result;
    m_strLocalPath = fullPath;
    m_strSavedFile = savedFile;
    return m_nLastError == 0 && result == length ? PictureWhole(result) : result;
}

bool CXInternet::OpenPart(kv::UniqueFd& fd)
{
    // Only a regular file of ours is continued; a link or a special file is
    // not, nor a file that another transfer writes. A part that is gone is
    // fetched whole.
    struct stat st {};
    if (::lstat(m_picture.path.c_str(), &st) != 0)
        return true;
    if (S_ISREG(st.st_mode))
        fd.Reset(::open(m_picture.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.IsOpen() || HeldElsewhere(fd.Get())) {
        fd.Reset();
        m_nLastError = NETERR_CREATE_FILE;
        return false;
    }
    struct stat opened {};
    if (::fstat(fd.Get(), &opened) != 0 ||
        (m_picture.inode != 0 && (uint64_t(opened.st_dev) != m_picture.device || uint64_t(opened.st_ino) != m_picture.inode))) {
        // Not the file this link wrote: someone else's, left alone.
        fd.Reset();
        m_picture.ForgetFile();
        return true;
    }
    m_picture.SetFile(m_picture.path, fd.Get(), m_picture.made);
    return true;
}

kv::HINTERNET CXInternet::AskForRest(Appending& rest)
{
    // Made conditional on the first answer's validator: a picture changed
    // since is answered whole (200), never as a range of another version.
    std::string headers = "Accept: */*\r\nRange: bytes=" + std::to_string(rest.result) + "-\r\n";
    if (IsStrongValidator(m_picture.validator))
        headers += "If-Range: " + m_picture.validator + "\r\n";
    const kv::HINTERNET request = SendRequest("GET", headers.c_str(), headers.size(), nullptr, 0);
    if (!request) {
        FailRequest();
        return 0;
    }
    if (m_nHttpStatus != 206)
        return request;
    // Only the rest of this very answer is appended: a 206 that starts where
    // the part ends, of the picture's length, with the first answer's
    // validator, sending no more than what is missing.
    std::string range, validator;
    int64_t first = 0, last = 0, total = 0;
    uint64_t sent = 0;
    const bool same =
        kv::HttpQueryInfo(request, kv::HttpQuery::ContentRange, range) && ParseContentRange(range, first, last, total) &&
        first == rest.result && total == rest.length &&
        (m_picture.validator.empty() ||
         (kv::HttpQueryInfo(request, ValidatorHeader(m_picture.validator), validator) && validator == m_picture.validator)) &&
        (!kv::HttpQueryInfoNumber(request, kv::HttpQuery::ContentLength, sent) ||
         sent == static_cast<uint64_t>(last - first + 1));
    rest.until = same ? static_cast<int32_t>(last + 1) : 0;
    return request;
}

void CXInternet::AppendRest(kv::HINTERNET request, int fd, Appending& rest)
{
    if (m_buffer.empty())
        RestoreBuffer();
    m_nLastError = 0;
    rest.end = ReadBlocks(
        request, [this](uint32_t available) { return std::pair<char*, uint32_t>(m_buffer.data(), available); },
        [&](uint32_t n) {
            if (n > static_cast<uint32_t>(rest.until - rest.result)) {
                // More than the range holds: no byte past the picture's
                // length is written.
                rest.overrun = true;
                return false;
            }
            if (!kv::WriteAll(fd, std::string_view(m_buffer.data(), n))) {
                m_nLastError = NETERR_FILE;
                rest.fileError = true;
                return false;
            }
            rest.result += static_cast<int32_t>(n);
            return true;
        });
    CloseRequest();
}

int32_t CXInternet::EndOfContinuation(kv::UniqueFd& fd, const Appending& rest)
{
    const bool stopped = m_nStop.load() != 0;
    auto keep = [&]() {
        fd.Reset();
        thePartialFiles.Kept(m_picture.path, m_filter.m_info.UniqueString(), m_filter.m_info.m_nFileSize,
                             m_picture.validator);
    };
    ShowProgress(STEP_WAITING);
    if (RecordedElsewhere() && !stopped) {
        fd.Reset();
        return EndAsCopy();
    }
    if ((rest.overrun || rest.end == ReadEnd::Failed) && !stopped) {
        // More than the range, or an answer that cannot be taken.
        fd.Reset();
        return DropPart(rest.overrun ? NETERR_READ : m_nLastError);
    }
    if (rest.fileError) {
        // The part already on disk stays for another try.
        m_continuation = Continuation::Kept;
        return DOWNLOAD_FAILED;
    }
    if (stopped) {
        if (g_bAbortRequested.load()) {
            fd.Reset();
            DeleteOwnFile();
            return DOWNLOAD_FILTERED;
        }
        keep();
        return DOWNLOAD_PAUSED;
    }
    if (rest.end == ReadEnd::Broken) {
        // Broken again: what came is kept for the next range, as the first
        // part was.
        keep();
        return rest.result;
    }
    if (rest.result < rest.length)
        return rest.result;  // the range ended early: the link asks for the rest
    // Made of more than one answer: it must be one picture from its first
    // byte to its end. One that is not (another version's bytes under an
    // honest-looking range) is fetched again whole.
    const PictureEnd pictureEnd = JudgeFileEnd(fd.Get(), m_filter.m_info.m_nType);
    fd.Reset();
    if (pictureEnd == PictureEnd::Cut || pictureEnd == PictureEnd::Broken)
        return DropPart(NETERR_READ);
    thePartialFiles.Recorded(m_picture.path);
    if (m_picture.measurePending) {
        // Decided before its size was known, then broken: measured and
        // filtered now that it is whole, as an unbroken one is.
        m_picture.measurePending = false;
        m_strLocalPath = m_picture.path;
        MeasureSavedFile();
        if (m_filter.IsPictureType() && !m_filter.Accepts()) {
            DeleteOwnFile();
            m_picture.claim.End(false);
            return DOWNLOAD_FILTERED;
        }
    }
    return rest.result;
}

int32_t CXInternet::EndAsCopy()
{
    // Another link's copy of the picture was recorded: this one is a
    // duplicate and leaves nothing.
    CloseRequest();
    DeleteOwnFile();
    m_picture.claim.End(false);
    ShowProgress(STEP_WAITING);
    m_nLastError = PRJERR_DUPLICATE;
    return DOWNLOAD_DUPLICATE;
}
