#pragma once
// One download worker of a run: takes links from theLinkBase until the run
// ends, fetches each with its own client, hands pages to its page analysis,
// and for every saved picture fills a NewPicture, makes its thumbnail and
// announces both to the Pictures view. Changes the run counters.
//
// Threads: Run() is the worker's thread; Stop() may come from any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/LinkItem.h"
#include "core/NewPicture.h"
#include "core/SafeRelativePath.h"
#include "core/Thumbnail.h"
#include "platform/messages/WorkerThread.h"

class IDownloadClient;
class IPageAnalyser;
struct RunServices;
struct RunningTask;

class CDownloadThread {
public:
    // Files are read from local start pages up to this size.
    static constexpr size_t kMaxLocalFile = 10485760;
    // A page is analysed up to this many bytes (the client's largest buffer).
    static constexpr int32_t kMaxPageBytes = 2097151;
    static constexpr size_t kMaxLocalName = kMaxRelativePathBytes;
    static constexpr size_t kMaxLocalFolder = 1023;

    CDownloadThread(std::shared_ptr<RunServices> services, int index);
    ~CDownloadThread();
    CDownloadThread(const CDownloadThread&) = delete;
    CDownloadThread& operator=(const CDownloadThread&) = delete;

    // Makes the client and the page analysis and the thread, suspended.
    // False when one cannot be made.
    bool Create();
    void Resume() { m_thread.Resume(); }
    bool Join(unsigned timeoutMs = ~0u) { return m_thread.Join(timeoutMs); }
    kv::WorkerThread& Thread() { return m_thread; }

    // The worker loop; 1 when the worker ends.
    int Run();
    // The run's stop: the worker's flag, its analysis and its client.
    void Stop();
    bool IsStopped() const { return m_bStop.load() != 0; }

    void SetThumbBox(int32_t width, int32_t height);
    int32_t Attempts() const { return m_nAttempts; }
    int32_t DelayMs() const { return m_nDelay; }

    // The local path a "file:" start URL names: "file:", then any "/", are
    // dropped, and one "/" is put back in front ("file://localhost/" counts
    // as "file:///"). Empty when the URL is not of that kind.
    static std::string LocalStartPath(std::string_view url);

private:
    enum class Next { Continue, End };
    // How the steps of a web link ended; FinishLink acts on it in one place.
    enum class LinkEnd {
        Done,           // fetched, or refused as the results say (duplicate, filtered, paused)
        ClientFailure,  // recorded with the response's status or the client's error
        Unfetchable,    // recorded as a file that cannot be got
        NotAnalysed,    // recorded with the reason the page's analysis gives
        NotWritten,     // a picture whose record could not be written: as a file that cannot be created
        PutBack,        // back to the queue for the next run
    };
    struct TaskFacts {
        std::string folderName;
        bool searchSequence = false;
    };
    class ActiveItem;

    Next ProcessLink(LinkItem& link);
    Next LocalFileRoad(const LinkItem& link);
    Next WebRoad(const LinkItem& link, const TaskFacts& task);
    LinkEnd FetchLink(const LinkItem& link, const TaskFacts& task);
    // The picture of the link is on disk under its name already: the rest
    // of it, or nothing when it is whole. A result as DownloadToFile's.
    LinkEnd FailedFetch(int32_t result);
    LinkEnd CompleteFetch(const LinkItem& link, int32_t result, const TaskFacts& task);
    Next FinishLink(const LinkItem& link, LinkEnd end, ActiveItem& active);
    Next EndTest();
    // Fills the record, makes the thumbnail and announces the picture; a
    // picture whose names do not fit the record is removed and recorded.
    LinkEnd PictureStep(const LinkItem& link, int32_t result, const TaskFacts& task);
    void GuessSequence(const LinkItem& link);
    // Queues a Location's target; false when it names no web address, so
    // that it cannot be followed.
    bool AddRedirect(const LinkItem& link, const std::string& location);
    void RecordFailure(const LinkItem& link, int32_t status);
    // The status a client failure is recorded with: the response's, or the
    // client's own error when the response was fine or none came.
    int32_t ClientFailureStatus() const;
    void RecordClientFailure(const LinkItem& link);
    // A picture that ended as a file that could not be written or created,
    // at a moment the run finds its disk short of space (the run then
    // pauses): the link is kept for the next run instead of recorded.
    bool NoRoomFor(LinkEnd end);
    void SleepStoppable(int32_t ms);

    std::shared_ptr<RunServices> m_services;
    const int m_index;
    std::unique_ptr<IDownloadClient> m_client;
    std::unique_ptr<IPageAnalyser> m_analyser;
    std::string m_strCurrentUrl;
    int32_t m_nAttempts = 1;
    std::atomic<int> m_bStop{0};
    int32_t m_nDelay = 10;
    int32_t m_nThumbWidth = 100;
    int32_t m_nThumbHeight = 100;
    CThumbnail m_thumbnail;
    NewPicture m_picture;
    kv::WorkerThread m_thread;
};
