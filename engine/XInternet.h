#pragma once
// The HTTP and HTTPS client of one download worker: one connection to the
// current site and one request at a time on the process's shared session,
// site and proxy credentials, the client's own result codes for HTTP statuses,
// the response header, progress texts, and the reading steps: a page into
// memory, a picture into its file under the project's naming and folder
// modes, and the rest of a kept partial file.
//
// Threads: every call but Stop() belongs to the thread that owns the client.
// Stop() may come from any thread: it sets the stop flag and wakes a transfer
// blocked in the session layer, which then ends at once; the owner closes its
// own handles when it sees the flag.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/LinkItem.h"
#include "engine/DownloadResults.h"
#include "engine/NumberedNames.h"
#include "engine/PictureFilter.h"
#include "engine/PictureTransfer.h"
#include "engine/TransferStatus.h"
#include "engine/URLParser.h"
#include "engine/XURLInfo.h"
#include "platform/file/UniqueFd.h"
#include "platform/inet/Inet.h"

class IDownloadProject;
class ProgressSink;

// The process's session, opened by the first client that needs it and closed
// by the run's owner with CXInternet::CloseSession.
extern std::atomic<kv::HINTERNET> g_hInternetSession;
// Set by the monitor view's Abort (cleared at a run's start): a stopped
// transfer deletes its partial picture instead of keeping it for a resume.
extern std::atomic<int> g_bAbortRequested;

class CXInternet {
public:
    static constexpr size_t kBufferSize = 262144;        // the receive buffer
    static constexpr size_t kLargeBufferSize = 2097152;  // stands in for a long page
    static constexpr int32_t kMaxHeld = 2097151;         // most bytes ever held
    static constexpr int32_t kMaxMemory = 262143;        // DownloadToMemory's limit
    static constexpr int32_t kDecisionBytes = 8192;      // picture test after this much
    static constexpr int32_t kDecisionLimit = 60000;     // no later than this
    static constexpr int32_t kRestartAt = 104801;        // buffer restarts when a file is open
    static constexpr size_t kMaxSiteLogin = 255;
    static constexpr size_t kMaxProxyLogin = 63;
    static constexpr int32_t ERROR_INTERNET_FORCE_RETRY = 12032;

    // Progress steps (ShowProgress).
    enum : int { STEP_CONNECTING = 1, STEP_START = 5, STEP_RESUME = 6, STEP_RECEIVING = 7, STEP_WAITING = 8 };

    CXInternet();
    virtual ~CXInternet();
    CXInternet(const CXInternet&) = delete;
    CXInternet& operator=(const CXInternet&) = delete;

    // Set-up by the worker.
    void SetStatusBar(ProgressSink* bar) { m_pStatusBar = bar; }
    void SetDirect() { m_nAccessType = kv::INTERNET_OPEN_TYPE_DIRECT; }
    void SetProxy(const std::string& proxy, const std::string& user, const std::string& password);
    void SetAgent(const std::string& agent) { m_strAgent = agent; }
    void SetTimeout(uint32_t ms) { m_nTimeout = ms; }
    void SetRequestAttempts(int32_t attempts) { m_nRequestAttempts = attempts; }
    // The project pictures are saved for; theProject unless another is given.
    void SetProject(IDownloadProject* project) { m_pProject = project; }
    // The task's site account, for each link. It answers challenges of the
    // login host only (the task's start URL's host; a "www." in front of
    // either side does not matter), never of another host a task reaches.
    void SetSiteLogin(const std::string& user, const std::string& password, const std::string& loginHost);
    PictureFilter& Filter() { return m_filter; }

    int32_t OpenSession();
    int32_t ConnectLink(const LinkItem& link);
    int32_t Connect(std::string& url, const std::string& referrer);
    kv::HINTERNET SendRequest(const char* verb, const char* headers, size_t headersLength, const void* optional,
                              size_t optionalLength);
    int32_t SetCredentials();
    bool NeedsAuthentication();
    bool QueryStatusError();
    void ShowProgress(int step);

    // Results: bytes received, or one of DownloadResults.h (DOWNLOAD_FAILED
    // with LastError() set).
    int32_t DownloadToFile(const char* targetFile, const char* postData, int32_t postLength,
                           const std::string& taskFolder);
    int32_t ResumeDownload(const std::string& savedFile, const char* postData, int32_t postLength);
    // buffer holds kBufferSize bytes; the data is followed by a NUL.
    int32_t DownloadToMemory(char* buffer, const char* postData, int32_t postLength);
    // The full local path of a picture; its folders are made. "" when no path
    // inside the save root can be made (the caller fails with 10017).
    std::string MakeLocalPath(const std::string& taskFolder, int folderMode, int namingMode, CImageInfo& info,
                              const kv::SystemTime& lastModified);

    // The link in hand has ended, its picture recorded or not. A part of it
    // that the link made or took over and gave up on is listed for the
    // run's end to delete; its claim is given back, or tells the other
    // copies that it was recorded.
    void EndPicture(bool saved);
    // Another link's copy of the picture in hand was recorded: this link is
    // a duplicate and ends, leaving no file.
    bool RecordedElsewhere() const { return m_nRecordedElsewhere.load() != 0; }
    // The saved file of the last transfer was made by this link (not found
    // on disk holding the picture already).
    bool MadeSavedFile() const { return m_picture.made && m_picture.path == m_strLocalPath; }

    // What the last ResumeDownload did with the kept part.
    Continuation LastContinuation() const { return m_continuation; }

    // Any thread: ends the current transfer at once and every later step.
    void Stop();
    bool IsStopped() const { return m_nStop.load() != 0; }

    // The run owner's close of the shared session: closes until the session
    // is really closed (or the close fails), then forgets it.
    static void CloseSession();

    int32_t LastError() const { return m_nLastError; }
    // True when the last request could not be sent because no connection to
    // the site could be made: refused, host not found, or the connect timed
    // out. Not for an answer the site gave, nor for one cut short.
    bool ConnectFailed() const;
    int32_t HttpStatus() const { return m_nHttpStatus; }
    const CXURLInfo& URLInfo() const { return m_urlInfo; }
    const CImageInfo& ImageInfo() const { return m_filter.m_info; }
    const CURLParser& Parser() const { return m_parser; }
    // The last picture's path below the save root.
    const std::string& SavedFile() const { return m_strSavedFile; }
    const std::string& SaveRoot() const { return m_strSaveRoot; }
    const TransferStatus& Transfer() const { return m_transfer; }
    // The data of the last DownloadToFile that was not written to a file.
    const char* Data() const { return m_buffer.empty() ? "" : m_buffer.data(); }

private:
    struct FileState;
    enum class Decision { Continue, Wait, Leave };
    // Broken: the connection broke or stood still (what came is good);
    // Failed: an answer that cannot be taken.
    enum class ReadEnd { Done, Stopped, Broken, Failed, Left };
    static ReadEnd EndOfFailedRead(kv::InetError error);

    // Reads a response block by block until it ends, a stop or a failure
    // (10005 or 10015): place(available) gives where the next block goes and
    // its room (no room ends the read); take(n) takes the bytes read and
    // returns false to leave. Counts the bytes and shows the progress.
    template <class Place, class Take>
    ReadEnd ReadBlocks(kv::HINTERNET request, Place place, Take take);
    kv::HINTERNET SendGetOrPost(const char* postData, int32_t postLength);
    // The last error of a request that could not be sent.
    void FailRequest();
    // The client code of a transfer that failed with the session layer's
    // `error`: a server that answered with something that cannot be taken
    // (endless redirects, a header or body past the limits, an unknown
    // coding) is a data error; anything else the connection's failure.
    static int32_t TransferErrorCode(kv::InetError error);
    // Reads the saved picture's size and depth from its file.
    void MeasureSavedFile();

    void SetUrlText(std::string_view url);
    void DropHandles();
    void CloseRequest();
    bool LoginApplies() const;
    bool UseLargeBuffer();
    void RestoreBuffer();
    Decision Decide(FileState& file, int32_t& result, bool atEnd);
    Decision OpenPictureFile(FileState& file, int32_t& result);
    std::string FileNameOfObject() const;
    std::string TemplateDate(const kv::SystemTime& lastModified) const;

    std::string m_strProxy;
    std::string m_strProxyUser;
    std::string m_strProxyPassword;
    std::string m_strSiteUser;
    std::string m_strSitePassword;
    std::string m_strLoginHost;
    std::string m_strAgent = "Mozilla";
    std::string m_strSavedFile;
    uint32_t m_nAccessType = kv::INTERNET_OPEN_TYPE_DIRECT;
    uint32_t m_nTimeout = 120000;
    ProgressSink* m_pStatusBar = nullptr;
    IDownloadProject* m_pProject = nullptr;
    // Written by the owner, read by Stop() on another thread.
    std::atomic<kv::HINTERNET> m_hConnect{0};
    std::atomic<kv::HINTERNET> m_hRequest{0};
    std::string m_strConnectKey;
    CURLParser m_parser;
    int32_t m_nLastError = 0;
    PictureFilter m_filter;
    std::string m_strSaveRoot;
    // The receive buffer, made by the first transfer on the worker's own
    // thread: starting fifty workers neither waits for nor holds
    // fifty buffers.
    std::vector<char> m_buffer;
    CXURLInfo m_urlInfo;
    int32_t m_nHttpStatus = 0;
    // The session layer's error of the last request that could not be sent.
    kv::InetError m_sendError = kv::InetError::None;
    std::atomic<int> m_nStop{0};
    int32_t m_nRequestAttempts = 3;
    int32_t m_nWriteThreshold = 10240;
    TransferStatus m_transfer;
    std::string m_strTitle;
    int32_t m_nTaskId = 0;
    std::string m_strLocalPath;
    // The task folder of the last DownloadToFile: a whole answer to a
    // continuation is placed as the link's first answer was.
    std::string m_strTaskFolder;
    // The picture of the link in hand (PictureTransfer.h).
    PictureTransfer m_picture;
    // Set from the recording thread when another copy was recorded.
    std::atomic<int> m_nRecordedElsewhere{0};
    Continuation m_continuation = Continuation::Appended;
    // Claims the decided picture among its copies.
    IDownloadProject::Claim ClaimDecided(const std::string& uniqueString);
    // A transfer that ended with the picture whole: the first copy to be
    // whole is the one recorded; a later one is a duplicate and leaves no
    // file. Returns `received`, or the result that replaces it.
    int32_t PictureWhole(int32_t received);
    // A copy numbered beside another copy in flight takes that one's name
    // (see PictureWhole).
    void TakeNameOfCopy(const std::vector<JudgedFile>& others);
    // The saved-file path: the local path below the save root.
    void NoteSavedFile();
    // Deletes the picture's file when it is still the link's own.
    void DeleteOwnFile();
    // The part cannot be continued: it goes, and the picture is fetched
    // whole at the next try.
    int32_t DropPart(int32_t error);
    // A picture saved whole under a numbered name takes the name of the
    // whole-looking file its walk passed, when that file is this picture cut
    // where its structure ends (NumberedFile::whole).
    void TakeNameOfCut();
    // The bytes after the answer's header, a picture into its file; shared
    // by DownloadToFile and a whole answer to a continuation.
    int32_t ReceiveAnswer(kv::HINTERNET request, const char* targetFile);
    // Not stopped and connected; else the last error says why (10005).
    bool ReadyToFetch();
    // After the answer's last byte (or a break, a stop, a leave): the
    // decision of what came, the file kept, listed or deleted.
    int32_t EndOfAnswer(FileState& file, ReadEnd end);
    // Writes the bytes held that are not in the file yet; false on a file error.
    bool FlushHeld(FileState& file);
    // The ends every fetch of a picture shares.
    int32_t EndOfFetch(int32_t result);
    // Takes the kept part at `fullPath` as the picture in hand, when it is
    // not already: a part a Pause listed, or one a killed run left.
    void AdoptPart(const std::string& fullPath);
    // The steps of a continuation of the part (ResumeDownload).
    struct Appending {
        int32_t result = 0;  // the file's length
        int32_t length = 0;  // the picture's
        int32_t until = 0;   // the end of the range the answer gives; 0: not the rest
        ReadEnd end = ReadEnd::Done;
        bool overrun = false;
        bool fileError = false;
    };
    // Opens the part for appending: false when it cannot be (a special file,
    // another transfer's); fd stays closed when there is no part of ours.
    bool OpenPart(kv::UniqueFd& fd);
    // Asks for the rest; a 206 that is not the rest leaves `until` 0.
    kv::HINTERNET AskForRest(Appending& rest);
    void AppendRest(kv::HINTERNET request, int fd, Appending& rest);
    int32_t EndOfContinuation(kv::UniqueFd& fd, const Appending& rest);
    // Another link's copy was recorded: this one ends as a duplicate.
    int32_t EndAsCopy();
};
