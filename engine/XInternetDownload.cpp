// The reading steps of the HTTP client: a response into memory, a picture
// into its file, and the rest of a kept partial file.
#include "engine/XInternet.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ProjectErrors.h"
#include "engine/DownloadProject.h"
#include "engine/NetErrors.h"
#include "engine/RunCounters.h"
#include "platform/file/CoreFile.h"

namespace {

constexpr char kGetHeaders[] = "Accept: */*\r\n";
constexpr char kPostHeaders[] = "Accept: */*\r\nContent-Type: application/x-www-form-urlencoded\r\n";
// The most taken from the session layer in one read: a block of the loop.
constexpr uint32_t kBlockSize = 65536;
constexpr int kMaxNumbering = 100000;

bool WriteAll(int fd, const char* data, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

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
    int fd = -1;
    bool own = false;       // created by this transfer (its endings may delete it)
    bool decided = false;
    int32_t threshold = kDecisionBytes;
    int32_t held = 0;       // bytes in the buffer
    int32_t written = 0;    // of those, already in the file

    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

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

    if (m_filter.IsPictureType() && !m_filter.Accepts()) {
        result = -3;
        return Decision::Leave;
    }
    if (m_filter.IsPictureType() && file.fd < 0 && !info.UniqueString().empty())
        return OpenPictureFile(file, taskFolder, result);
    return Decision::Continue;
}

CXInternet::Decision CXInternet::OpenPictureFile(FileState& file, const std::string& taskFolder, int32_t& result)
{
    CImageInfo& info = m_filter.m_info;
    const std::string uniqueString = info.UniqueString();
    if (!m_pProject) {
        m_nLastError = NETERR_CREATE_FILE;
        result = -1;
        return Decision::Leave;
    }
    if (!m_pProject->KeepDuplicates()) {
        if (!m_pProject->ClaimPicture(uniqueString)) {
            m_nLastError = PRJERR_DUPLICATE;
            result = -2;
            return Decision::Leave;
        }
        m_strClaimed = uniqueString;
    }
    const std::string path = MakeLocalPath(taskFolder, m_pProject->FolderMode(), m_pProject->NamingMode(), info,
                                           m_urlInfo.m_lastModified);
    if (path.empty()) {
        m_nLastError = NETERR_CREATE_FILE;
        result = -1;
        return Decision::Leave;
    }
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string base = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : std::string();

    for (int n = 0; n <= kMaxNumbering; ++n) {
        const std::string candidate = n == 0 ? path : base + "_" + std::to_string(n) + extension;
        // Never truncates, never follows a link: an existing name is someone's.
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::open(candidate.c_str(), flags, 0644);
        if (fd < 0 && errno == ENOENT) {
            kv::CreateDirs(kv::FolderOf(candidate));
            fd = ::open(candidate.c_str(), flags, 0644);
        }
        if (fd >= 0) {
            file.fd = fd;
            file.own = true;
            m_strLocalPath = candidate;
            return Decision::Continue;
        }
        const int err = errno;
        if (err == EEXIST) {
            // A file of the same picture (what a paused run left) continues;
            // anything else that stands there gets a number.
            if (MatchUniqueString(candidate, uniqueString, m_urlInfo.m_nContentLength)) {
                m_strLocalPath = candidate;
                result = -5;
                return Decision::Leave;
            }
            continue;
        }
        if (err == ETXTBSY || err == EBUSY)
            continue;
        break;
    }
    m_nLastError = NETERR_CREATE_FILE;
    result = -1;
    return Decision::Leave;
}

int32_t CXInternet::DownloadToFile(const char* targetFile, const char* postData, int32_t postLength,
                                   const std::string& taskFolder)
{
    const int32_t result = DownloadPicture(targetFile, postData, postLength, taskFolder);
    if (!m_strClaimed.empty()) {
        // A picture that was not saved may come again under another name.
        if (result < 0 && result != -5 && m_pProject)
            m_pProject->ReleasePicture(m_strClaimed);
        m_strClaimed.clear();
    }
    return result;
}

int32_t CXInternet::DownloadPicture(const char* targetFile, const char* postData, int32_t postLength,
                                    const std::string& taskFolder)
{
    if (m_nStop.load()) {
        DropHandles();
        return -1;
    }
    if (!m_hConnect.load()) {
        m_nLastError = NETERR_CONNECT;
        return -1;
    }
    const bool post = postData && postLength > 0;
    const kv::HINTERNET request = post ? SendRequest("POST", kPostHeaders, sizeof kPostHeaders - 1, postData,
                                                     static_cast<size_t>(postLength))
                                       : SendRequest("GET", kGetHeaders, sizeof kGetHeaders - 1, nullptr, 0);
    if (!request) {
        m_nLastError = NETERR_CONNECT;
        return -1;
    }

    RestoreBuffer();
    m_strLocalPath.clear();
    FileState file;
    if (targetFile && *targetFile) {
        // The caller's file: created afresh, and treated like a picture file
        // of this transfer by the Abort and filter endings.
        // Only a regular file: a pipe standing there would block the open
        // or the writes, a device would take the data.
        file.fd = ::open(targetFile, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        struct stat st {};
        if (file.fd >= 0 && (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(file.fd, 0) != 0)) {
            ::close(file.fd);
            file.fd = -1;
        }
        if (file.fd < 0) {
            m_nLastError = NETERR_CREATE_FILE;
            CloseRequest();
            return -1;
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
        if (file.fd >= 0 && file.held > file.written) {
            if (!WriteAll(file.fd, m_buffer.data() + file.written, static_cast<size_t>(file.held - file.written))) {
                fileError = true;
                return;
            }
            file.written = file.held;
        }
    };

    // A transfer that breaks off is a failure: the part received is no
    // picture, and kept on disk it would pass for one at the next try.
    bool broken = false;
    while (!m_nStop.load()) {
        uint32_t available = 0;
        if (!kv::InternetQueryDataAvailable(request, &available)) {
            QueryStatusError();
            m_nLastError = NETERR_CONNECT;
            broken = true;
            break;
        }
        available = std::min(available, kBlockSize);
        if (file.held + static_cast<int64_t>(available) > kMaxMemory)
            UseLargeBuffer();
        if (m_buffer.size() >= kLargeBufferSize)
            available = std::min<uint32_t>(available, static_cast<uint32_t>(kMaxHeld - file.held));
        if (available == 0)
            break;
        uint32_t n = 0;
        if (!kv::InternetReadFile(request, m_buffer.data() + file.held, available, &n)) {
            QueryStatusError();
            m_nLastError = NETERR_READ;
            broken = true;
            break;
        }
        if (n == 0)
            break;
        result += static_cast<int32_t>(n);
        file.held += static_cast<int32_t>(n);
        g_nBytesReceived.fetch_add(static_cast<int32_t>(n));

        Decision decision = Decision::Continue;
        while (!file.decided && file.held > file.threshold) {
            decision = Decide(file, taskFolder, result, false);
            if (decision != Decision::Continue)
                break;
        }
        if (decision == Decision::Leave)
            break;

        if (file.fd >= 0 && file.held > m_nWriteThreshold) {
            flushHeld();
            if (fileError)
                break;
            if (file.held >= kRestartAt) {
                file.held = 0;
                file.written = 0;
            }
        }
        m_transfer.received += static_cast<int32_t>(n);
        ShowProgress(STEP_RECEIVING);
    }

    if (!fileError && file.held > file.written && !m_nStop.load()) {
        if (!file.decided)
            Decide(file, taskFolder, result, true);
        flushHeld();
    }

    // What stays in the buffer (a page) is followed by a NUL, for readers that
    // take it as text.
    if (static_cast<size_t>(file.held) < m_buffer.size())
        m_buffer[static_cast<size_t>(file.held)] = '\0';

    if (broken && !m_nStop.load() && result >= 0) {
        file.Close();
        if (file.own && !m_strLocalPath.empty())
            kv::DeleteFile(m_strLocalPath);
        m_strLocalPath.clear();
        CloseRequest();
        ShowProgress(STEP_WAITING);
        return -1;
    }
    if (fileError) {
        // The disk refused the picture: nothing half-written stays behind.
        file.Close();
        if (file.own && !m_strLocalPath.empty())
            kv::DeleteFile(m_strLocalPath);
        CloseRequest();
        m_nLastError = NETERR_FILE;
        ShowProgress(STEP_WAITING);
        return -1;
    }

    if (file.fd >= 0 && m_pProject && m_pProject->RestoreFileTime()) {
        // Linux keeps no creation time: the modification time is set.
        time_t when = 0;
        if (ToUnixTime(m_urlInfo.m_lastModified, when)) {
            const struct timespec times[2] = {{when, 0}, {when, 0}};
            ::futimens(file.fd, times);
        }
    }
    file.Close();
    CloseRequest();

    if (result == -3 && file.own && !m_strLocalPath.empty()) {
        // A rejected picture leaves no file.
        kv::DeleteFile(m_strLocalPath);
        m_strLocalPath.clear();
    }
    if (m_nStop.load() && file.own && !m_strLocalPath.empty()) {
        ShowProgress(STEP_WAITING);
        if (g_bAbortRequested.load()) {
            kv::DeleteFile(m_strLocalPath);
            return -3;
        }
        if (m_pProject && m_pProject->NamingMode() == 3 && m_pProject->TemplateUsesSequence())
            kv::DeleteFile(m_strLocalPath);
        return -4;
    }
    ShowProgress(STEP_WAITING);
    if (m_strLocalPath.size() > m_strSaveRoot.size() && m_strLocalPath.compare(0, m_strSaveRoot.size(), m_strSaveRoot) == 0)
        m_strSavedFile = m_strLocalPath.substr(m_strSaveRoot.size());
    return result;
}

int32_t CXInternet::DownloadToMemory(char* buffer, const char* postData, int32_t postLength)
{
    if (!m_hConnect.load())
        return -1;
    const bool post = postData && postLength > 0;
    const kv::HINTERNET request = post ? SendRequest("POST", kPostHeaders, sizeof kPostHeaders - 1, postData,
                                                     static_cast<size_t>(postLength))
                                       : SendRequest("GET", kGetHeaders, sizeof kGetHeaders - 1, nullptr, 0);
    if (m_nStop.load() || !request) {
        CloseRequest();
        return -1;
    }
    uint64_t length = 0;
    m_transfer.total = kv::HttpQueryInfoNumber(request, kv::HttpQuery::ContentLength, length) && length <= INT32_MAX
                           ? static_cast<int32_t>(length)
                           : 0;
    m_transfer.received = 0;
    SetUrlText("Memory");
    ShowProgress(STEP_START);

    int32_t result = 0;
    while (!m_nStop.load()) {
        uint32_t available = 0;
        if (!kv::InternetQueryDataAvailable(request, &available)) {
            m_nLastError = NETERR_CONNECT;
            break;
        }
        available = std::min<uint32_t>(available, static_cast<uint32_t>(kMaxMemory - result));
        if (available == 0)
            break;
        uint32_t n = 0;
        if (!kv::InternetReadFile(request, buffer + result, available, &n)) {
            m_nLastError = NETERR_READ;
            break;
        }
        if (n == 0)
            break;
        result += static_cast<int32_t>(n);
        m_transfer.received += static_cast<int32_t>(n);
        g_nBytesReceived.fetch_add(static_cast<int32_t>(n));
        ShowProgress(STEP_RECEIVING);
    }
    buffer[result] = '\0';
    CloseRequest();
    ShowProgress(STEP_WAITING);
    return result;
}

int32_t CXInternet::ResumeDownload(const std::string& savedFile, const char* postData, int32_t postLength)
{
    if (m_nStop.load()) {
        DropHandles();
        return -1;
    }
    if (!m_hConnect.load()) {
        m_nLastError = NETERR_CONNECT;
        return -1;
    }
    if (m_strSaveRoot.empty() || !StaysBelowRoot(savedFile)) {
        // A kept file is always below the picture folder; a path that says
        // otherwise comes from a damaged list and names no file of ours.
        m_nLastError = NETERR_CREATE_FILE;
        return -1;
    }
    const std::string fullPath = m_strSaveRoot + savedFile;
    const bool post = postData && postLength > 0;
    if (!m_urlInfo.m_bAcceptRanges || post)
        return DownloadToFile(fullPath.c_str(), postData, postLength, std::string());

    // Only a regular file of ours is continued; a link or a special file is not.
    struct stat st {};
    int fd = -1;
    if (::lstat(fullPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        fd = ::open(fullPath.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    const off_t size = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : -1;
    if (fd < 0 || size <= 0 || size > INT32_MAX) {
        if (fd >= 0)
            ::close(fd);
        return DownloadToFile(fullPath.c_str(), postData, postLength, std::string());
    }

    m_transfer.total = m_urlInfo.m_nContentLength;
    m_transfer.received = static_cast<int32_t>(size);
    ShowProgress(STEP_RESUME);
    const std::string headers = "Accept: */*\r\nRange: bytes=" + std::to_string(size) + "-\r\n";
    const kv::HINTERNET request = SendRequest("GET", headers.c_str(), headers.size(), nullptr, 0);
    if (!request) {
        ::close(fd);
        return -1;
    }

    // Only the missing part is appended: a 206 that starts where the file
    // ends. A whole resource (200) replaces the file's content; anything else
    // leaves the file as it is.
    int32_t result = static_cast<int32_t>(size);
    std::string range;
    if (m_nHttpStatus == 206) {
        kv::HttpQueryInfo(request, kv::HttpQuery::ContentRange, range);
        const std::string expected = "bytes " + std::to_string(size) + "-";
        if (range.compare(0, expected.size(), expected) != 0) {
            ::close(fd);
            CloseRequest();
            m_nLastError = NETERR_CONNECT;
            ShowProgress(STEP_WAITING);
            return -1;
        }
    } else if (m_nHttpStatus == 200) {
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
            ::close(fd);
            CloseRequest();
            m_nLastError = NETERR_FILE;
            ShowProgress(STEP_WAITING);
            return -1;
        }
        result = 0;
        uint64_t length = 0;
        m_transfer.total = kv::HttpQueryInfoNumber(request, kv::HttpQuery::ContentLength, length) && length <= INT32_MAX
                               ? static_cast<int32_t>(length)
                               : 0;
        m_transfer.received = 0;
    } else {
        ::close(fd);
        CloseRequest();
        m_nLastError = NETERR_CONNECT;
        ShowProgress(STEP_WAITING);
        return -1;
    }

    bool fileError = false;
    bool broken = false;
    while (!m_nStop.load()) {
        uint32_t available = 0;
        if (!kv::InternetQueryDataAvailable(request, &available)) {
            m_nLastError = NETERR_CONNECT;
            broken = true;
            break;
        }
        available = std::min<uint32_t>(available, kBlockSize);
        if (available == 0)
            break;
        uint32_t n = 0;
        if (!kv::InternetReadFile(request, m_buffer.data(), available, &n)) {
            m_nLastError = NETERR_READ;
            broken = true;
            break;
        }
        if (n == 0)
            break;
        if (n > static_cast<uint32_t>(INT32_MAX - result)) {
            // More than a count of 32 bits holds: no picture is that large.
            m_nLastError = NETERR_READ;
            broken = true;
            break;
        }
        if (!WriteAll(fd, m_buffer.data(), n)) {
            fileError = true;
            break;
        }
        result += static_cast<int32_t>(n);
        m_transfer.received += static_cast<int32_t>(n);
        g_nBytesReceived.fetch_add(static_cast<int32_t>(n));
        ShowProgress(STEP_RECEIVING);
    }
    ::close(fd);
    CloseRequest();
    if (fileError || (broken && !m_nStop.load())) {
        // The part already on disk stays for another try.
        if (fileError)
            m_nLastError = NETERR_FILE;
        ShowProgress(STEP_WAITING);
        return -1;
    }
    if (m_nStop.load()) {
        ShowProgress(STEP_WAITING);
        if (g_bAbortRequested.load()) {
            kv::DeleteFile(fullPath);
            return -3;
        }
        return -4;
    }
    ShowProgress(STEP_WAITING);
    return result;
}
