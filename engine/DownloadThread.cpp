#include "engine/DownloadThread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "core/AppOptions.h"
#include "core/ImageTypes.h"
#include "core/RunningTaskList.h"
#include "engine/DownloadClient.h"
#include "engine/DownloadResults.h"
#include "engine/LinkBase.h"
#include "engine/NetErrors.h"
#include "engine/PageAnalyser.h"
#include "engine/PartialFiles.h"
#include "engine/PictureAnnouncer.h"
#include "engine/RunCounters.h"
#include "engine/RunServices.h"
#include "engine/SequenceGuess.h"
#include "engine/URLParser.h"
#include "engine/UrlType.h"
#include "engine/XParser.h"
#include "platform/file/CoreFile.h"
#include "platform/memory/HeapTuning.h"
#include "platform/text/Text.h"

namespace {

// The statuses that send the client elsewhere (304 and 305 do not).
bool IsRedirectStatus(int32_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

constexpr int32_t kPopWaitMs = 50;
constexpr int32_t kSleepSliceMs = 50;

// Last-Modified read as a local date and time, as the picture record has
// always stored it; -1 without one.
int32_t LocalTimeValue(const kv::SystemTime& t)
{
    if (t.wYear == 0 && t.wMonth == 0 && t.wDay == 0)
        return -1;
    std::tm tm{};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    tm.tm_isdst = -1;
    const std::time_t value = std::mktime(&tm);
    if (value == static_cast<std::time_t>(-1) || value > INT32_MAX || value < INT32_MIN)
        return -1;
    return static_cast<int32_t>(value);
}

bool IsWebUrl(std::string_view url)
{
    return kv::StartsWithNoCase(url, "http://") || kv::StartsWithNoCase(url, "https://");
}

void CountFailure(const LinkItem& link)
{
    if (CLinkBase::GetUrlTypeIndex(link.url) >= URLTYPE_FIRST_PICTURE)
        g_nPictureErrors.fetch_add(1);
    else
        g_nPageErrors.fetch_add(1);
}

} // namespace

CDownloadThread::CDownloadThread(std::shared_ptr<RunServices> services, int index)
    : m_services(std::move(services)), m_index(index)
{
    // Workers decode pictures of many sizes at once; their large buffers must
    // not stay behind in each worker's own heap once the picture is done.
    kv::KeepLargeBlocksOutOfThreadHeaps();
}

CDownloadThread::~CDownloadThread()
{
    Stop();
    m_thread.Join();
}

bool CDownloadThread::Create()
{
    try {
        if (!m_services || !m_services->makeClient)
            return false;
        m_client = m_services->makeClient();
        if (!m_client)
            return false;
        if (m_services->progressFeed)
            m_client->SetProgressFeed(m_services->progressFeed(m_index));
        if (m_services->makeAnalyser)
            m_analyser = m_services->makeAnalyser(*m_client, m_index);
        return m_thread.Create([this] { Run(); }, true);
    } catch (const std::exception&) {
        return false;
    }
}

void CDownloadThread::SetThumbBox(int32_t width, int32_t height)
{
    m_nThumbWidth = width;
    m_nThumbHeight = height;
}

void CDownloadThread::Stop()
{
    m_bStop.store(1);
    if (m_analyser)
        m_analyser->SetStopFlag(1);
    if (m_client)
        m_client->Stop();
}

void CDownloadThread::SleepStoppable(int32_t ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // A copy of a picture that another link recorded meanwhile does not
        // wait for its next try.
        if (now >= end || m_bStop.load() != 0 || m_client->RecordedElsewhere())
            return;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(kSleepSliceMs)));
    }
}

std::string CDownloadThread::LocalStartPath(std::string_view url)
{
    if (url.size() <= 10 || url.substr(0, 5) != "file:")
        return {};
    std::string_view rest = url.substr(5);
    if (kv::StartsWithNoCase(rest, "//localhost/"))
        rest.remove_prefix(11);
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    if (rest.empty())
        return {};
    return "/" + std::string(rest);
}

int CDownloadThread::Run()
{
    m_bStop.store(0);
    m_client->SetUp(theOptions);
    m_nAttempts = static_cast<int32_t>(theOptions.retry);
    if (theOptions.delay > 0)
        m_nDelay = static_cast<int32_t>(theOptions.delay) * 1000;
    m_client->OpenSession();

    for (;;) {
        if (m_bStop.load() != 0)
            break;
        LinkItem link;
        const uint64_t seen = theLinkBase.WorkGeneration();
        theLinkBase.PopLink(link);
        if (link.taskId <= 0) {
            theLinkBase.WaitForWork(seen, kPopWaitMs);
            if (EndTest() == Next::End)
                break;
            continue;
        }
        if (ProcessLink(link) == Next::End)
            break;
    }
    m_client->ShowStatus("Waiting...");
    return 1;
}

CDownloadThread::Next CDownloadThread::EndTest()
{
    if ((theLinkBase.IsStopped() || theLinkBase.QueuedCount() < 1) && g_nActiveItems.load() < 1)
        return Next::End;
    return Next::Continue;
}

// The link in hand counts in g_nActiveItems from the first step until it is
// finished or back in the queue, on every path, once.
class CDownloadThread::ActiveItem {
public:
    ActiveItem() { g_nActiveItems.fetch_add(1); }
    ~ActiveItem() { Release(); }
    ActiveItem(const ActiveItem&) = delete;
    ActiveItem& operator=(const ActiveItem&) = delete;
    void Release()
    {
        if (m_held && g_nActiveItems.fetch_sub(1) == 1)
            theLinkBase.NotifyWork();  // the idle workers may end now
        m_held = false;
    }

private:
    bool m_held = true;
};

CDownloadThread::Next CDownloadThread::ProcessLink(LinkItem& link)
{
    m_strCurrentUrl = link.url;
    TaskFacts facts;
    try {
        RunningTask* task = theRunningTaskList.FindTask(link.taskId);
        if (task == nullptr) {
            // A link of a task that is not in this run: fetching it would use
            // the previous link's account and profile. It is recorded instead.
            ActiveItem active;
            if (theLinkBase.AddError(link, 0) != CLinkBase::ERROR_NOT_RECORDED)
                CountFailure(link);
            active.Release();
            return EndTest();
        }
        m_client->SetTask(*task);
        facts.folderName = task->folderName;
        facts.searchSequence = task->options.searchSequence != 0;
    } catch (const std::exception&) {
        RecordFailure(link, 0);
        return EndTest();
    }
    // Only a start URL the user gave (level 0, found on no page) may name a
    // local file; a link from a page or a redirect never reads one.
    if (link.level == 0 && link.referrer.empty() && !LocalStartPath(link.url).empty())
        return LocalFileRoad(link);
    return WebRoad(link, facts);
}

CDownloadThread::Next CDownloadThread::LocalFileRoad(const LinkItem& link)
{
    ActiveItem active;
    const std::string path = LocalStartPath(link.url);
    std::vector<char> data;
    bool ok = false;
    try {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            data.resize(kMaxLocalFile + 1);
            in.read(data.data(), static_cast<std::streamsize>(kMaxLocalFile));
            const std::streamsize got = in.gcount();
            ok = !in.bad();
            data.resize(static_cast<size_t>(std::max<std::streamsize>(got, 0)) + 1);
            data.back() = 0;
        }
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        theLinkBase.AddError(link, 0);
        active.Release();
        g_nPageErrors.fetch_add(1);
        return Next::Continue;
    }
    m_client->ShowStatus("Analysing HTML<" + path + ">");
    if (m_analyser)
        m_analyser->AnalysePage(std::string_view(data.data(), data.size() - 1), path, link.referrer, link.title,
                                link.taskId, link.level);
    m_client->ShowStatus("Waiting...");
    if (theLinkBase.IsStopped()) {
        // See CompleteFetch: a page analysed across the stop is read again.
        theLinkBase.PutBackLink(link);
        return Next::End;
    }
    if (m_analyser && m_analyser->PageFailed()) {
        RecordFailure(link, m_analyser->PageFailStatus());
        return Next::Continue;
    }
    g_nPagesRead.fetch_add(1);
    return Next::Continue;
}

CDownloadThread::Next CDownloadThread::WebRoad(const LinkItem& link, const TaskFacts& task)
{
    ActiveItem active;
    LinkEnd end = LinkEnd::Unfetchable;
    try {
        end = FetchLink(link, task);
    } catch (const std::exception&) {
        // Whatever broke in the client or the analysis, the link is not lost:
        // it is recorded as failed (or, on a stop, kept for the next run).
        end = LinkEnd::Unfetchable;
    }
    // A picture this link claimed and did not save is free for another link.
    m_client->EndPicture(false);
    return FinishLink(link, end, active);
}

CDownloadThread::Next CDownloadThread::FinishLink(const LinkItem& link, LinkEnd end, ActiveItem& active)
{
    // A stop puts back the link it cut short, so that a Pause saves it; a
    // link finished before it (its picture saved, its page read) stays
    // done, so the queue holds only what is still to fetch. A picture that
    // could not be written for want of space waits for the next run too.
    const bool stopped = m_bStop.load() != 0;
    if (end == LinkEnd::PutBack || (stopped && end != LinkEnd::Done) || NoRoomFor(end)) {
        theLinkBase.PutBackLink(link);
        active.Release();
        return Next::End;
    }
    if (stopped) {
        active.Release();
        return Next::End;
    }
    if (end == LinkEnd::ClientFailure)
        RecordClientFailure(link);
    else if (end == LinkEnd::Unfetchable)
        RecordFailure(link, 0);
    else if (end == LinkEnd::NotAnalysed)
        RecordFailure(link, m_analyser ? m_analyser->PageFailStatus() : 0);
    else if (end == LinkEnd::NotWritten)
        RecordFailure(link, NETERR_CREATE_FILE);
    SleepStoppable(m_nDelay);
    active.Release();
    if ((!theLinkBase.IsStopped() && theLinkBase.QueuedCount() > 0) || g_nActiveItems.load() > 0)
        return Next::Continue;
    return Next::End;
}

CDownloadThread::LinkEnd CDownloadThread::FetchLink(const LinkItem& link, const TaskFacts& task)
{
    int32_t attempt = 0;
    bool resuming = false;
    int32_t resumeLength = 0;
    std::string resumePath;

    // Another try of the link, the delay before it: a site that cannot be
    // reached, an answer that broke off, a part that cannot be continued.
    // RETRY tries in all, then the link failed; a stop meanwhile keeps it for
    // the next run. Nothing: try again.
    const auto nextTry = [&]() -> std::optional<LinkEnd> {
        if (m_bStop.load() != 0)
            return LinkEnd::PutBack;
        if (++attempt >= m_nAttempts)
            return LinkEnd::ClientFailure;
        SleepStoppable(m_nDelay);
        return std::nullopt;
    };

    for (;;) {
        // Another link's copy of this picture was recorded meanwhile.
        if (m_client->RecordedElsewhere())
            return FailedFetch(DOWNLOAD_DUPLICATE);
        if (m_client->ConnectLink(link) != 0) {
            if (const auto end = nextTry())
                return *end;
            continue;
        }

        int32_t result;
        if (!resuming) {
            result = m_client->DownloadToFile(link.postData, task.folderName);
        } else {
            result = m_client->ResumeDownload(resumePath, link.postData);
            const Continuation how = m_client->LastContinuation();
            if (how == Continuation::Restarted) {
                // The whole picture came instead of its rest: judged as a
                // first answer.
                resuming = false;
            } else if ((how == Continuation::Dropped || how == Continuation::Kept) && result == DOWNLOAD_FAILED &&
                       m_bStop.load() == 0 && !m_client->ConnectFailed()) {
                // Not the rest of this picture: it is fetched whole at the
                // next try. No answer at all: the part waits for it.
                resuming = how == Continuation::Kept;
                if (const auto end = nextTry())
                    return *end;
                continue;
            }
        }
        // The connection is made by the request: a site that could not be
        // reached fails here, with no answer to look at.
        if (result == DOWNLOAD_FAILED && m_client->ConnectFailed()) {
            if (const auto end = nextTry())
                return *end;
            continue;
        }
        if (!resuming) {
            const std::string location = m_client->Location();
            const int32_t status = m_client->HttpStatus();
            // A redirect the session could not follow (to another scheme, or
            // with no Location at all) is no page of the site: its body is
            // not analysed, the link fails.
            const bool followed = location.empty() ? !IsRedirectStatus(status)
                                                   : AddRedirect(link, location) || status < 300 || status >= 400;
            if (!followed)
                return LinkEnd::Unfetchable;
        }
        if (result == DOWNLOAD_ON_DISK && m_bStop.load() == 0) {
            // A file of this picture stands under its name. Whole (a picture
            // whose record was lost) it is recorded again as it is: a range
            // from its end would only be refused. A part is continued.
            const int32_t length = m_client->ContentLength();
            if (length > 0 && kv::FileSizeOf(m_client->SaveRoot() + m_client->SavedFile()) == length) {
                result = length;
            } else {
                resuming = true;
                resumeLength = length;
                resumePath = m_client->SavedFile();
                continue;
            }
        }
        if (result < 1 || m_bStop.load() != 0)
            return FailedFetch(result);

        const int32_t expected = resuming ? resumeLength : m_client->ContentLength();
        // A page longer than the largest buffer was cut there on purpose:
        // it is complete as far as the analysis goes.
        const bool cutPage = !m_client->IsPictureType() && result >= kMaxPageBytes;
        if (result < expected && !cutPage) {
            // Short: the answer broke off. A picture whose part is in its file
            // is continued from it; anything else (a page, a picture cut
            // before it was known) is asked for again whole.
            const bool continues = resuming || (m_client->IsPictureType() && !m_client->SavedFile().empty() &&
                                                m_client->Accepts() &&
                                                m_client->ImageInfo().UniqueString().size() > 20);
            if (continues && !resuming) {
                resuming = true;
                resumeLength = m_client->ContentLength();
                resumePath = m_client->SavedFile();
            }
            if (const auto end = nextTry())
                return *end;
            continue;
        }
        if (!m_client->Accepts() || m_client->LastError() != 0)
            return FailedFetch(result);
        return CompleteFetch(link, result, task);
    }
}

CDownloadThread::LinkEnd CDownloadThread::FailedFetch(int32_t result)
{
    switch (result) {
    case DOWNLOAD_DUPLICATE: g_nDuplicates.fetch_add(1); return LinkEnd::Done;
    // Also a picture cut off by an Abort.
    case DOWNLOAD_FILTERED: g_nFiltered.fetch_add(1); return LinkEnd::Done;
    // Cut off by a Pause: the link goes back, for the next run to continue.
    case DOWNLOAD_PAUSED:
        if (m_services->undoSequenceNumber)
            m_services->undoSequenceNumber();
        return m_bStop.load() != 0 ? LinkEnd::PutBack : LinkEnd::Done;
    default: return m_bStop.load() != 0 ? LinkEnd::PutBack : LinkEnd::ClientFailure;
    }
}

CDownloadThread::LinkEnd CDownloadThread::CompleteFetch(const LinkItem& link, int32_t result, const TaskFacts& task)
{
    if (m_client->ImageInfo().m_nType == IMGTYPE_OTHER) {
        const int32_t length = std::min(result, kMaxPageBytes);
        m_client->ShowStatus("Analysing HTML<" + m_strCurrentUrl + ">");
        if (m_analyser)
            m_analyser->AnalysePage(std::string_view(m_client->Data(), static_cast<size_t>(length)), m_strCurrentUrl,
                                    link.referrer, link.title, link.taskId, link.level);
        m_client->ShowStatus("Waiting...");
        // The link base refuses new links from its stop on, and the stop
        // reaches the link base before this thread: a page analysed across it
        // may have lost some of its links. It goes back to the queue, so that
        // a paused run reads it again (links it did add are known by then).
        if (theLinkBase.IsStopped())
            return LinkEnd::PutBack;
        // A page the hidden browser could not analyse may have lost links:
        // it is a failed page, recorded, not a page read.
        if (m_analyser && m_analyser->PageFailed())
            return LinkEnd::NotAnalysed;
        g_nPagesRead.fetch_add(1);
    } else if (m_client->IsPictureType()) {
        try {
            return PictureStep(link, result, task);
        } catch (const std::exception&) {
            // The picture is not counted; the link ends as usual.
        }
    }
    return LinkEnd::Done;
}

bool CDownloadThread::AddRedirect(const LinkItem& link, const std::string& location)
{
    CXParser parser;
    parser.SetPageUrl(m_strCurrentUrl);
    std::string target = location;
    const char* resolved = parser.ResolveUrl(target);
    // Only a web address is followed: a server's Location never leads to a
    // local file or another scheme.
    if (resolved == nullptr || !IsWebUrl(resolved))
        return false;
    LinkItem next;
    next.url = resolved;
    next.title = link.title;
    next.taskId = link.taskId;
    next.referrer = m_strCurrentUrl;
    // A start URL that redirects to another host is admitted by the task's
    // rules like any found link, not as a new start URL.
    next.level = link.level;
    if (next.level == 0) {
        const CURLParser from(m_strCurrentUrl);
        const CURLParser to(next.url);
        if (!kv::EqualsNoCase(from.Host(), to.Host()))
            next.level = 1;
    }
    theLinkBase.AddLink(next);
    return true;
}

void CDownloadThread::RecordFailure(const LinkItem& link, int32_t status)
{
    const std::string_view title = link.title;
    if (title.size() >= 3 && title.substr(title.size() - 3) == "[S]")
        return;
    // A failure counts also when its row could not be written: the link
    // base then keeps it for a later run.
    if (theLinkBase.AddError(link, status) != CLinkBase::ERROR_NOT_RECORDED)
        CountFailure(link);
}

int32_t CDownloadThread::ClientFailureStatus() const
{
    const int32_t status = m_client->HttpStatus();
    return status == 0 || status == 200 ? m_client->LastError() : status;
}

void CDownloadThread::RecordClientFailure(const LinkItem& link)
{
    RecordFailure(link, ClientFailureStatus());
}

bool CDownloadThread::NoRoomFor(LinkEnd end)
{
    bool fileFailed = end == LinkEnd::NotWritten;
    if (end == LinkEnd::ClientFailure) {
        const int32_t error = m_client->LastError();
        fileFailed = error == NETERR_FILE || error == NETERR_CREATE_FILE;
    }
    return fileFailed && m_services->pictureNotWritten && m_services->pictureNotWritten();
}

CDownloadThread::LinkEnd CDownloadThread::PictureStep(const LinkItem& link, int32_t result, const TaskFacts& task)
{
    const CImageInfo& info = m_client->ImageInfo();
    const std::string localName = m_client->SavedFile();
    const std::string localFolder = m_client->SaveRoot();
    const std::string fullPath = localFolder + localName;
    // The record must name the file on disk: a name that does not fit its
    // field fails the picture rather than being stored cut.
    if (localName.empty() || localName.size() > kMaxLocalName || localFolder.size() > kMaxLocalFolder ||
        !kv::FileExists(fullPath)) {
        if (!localName.empty() && localName.size() > kMaxLocalName)
            kv::DeleteFile(fullPath);
        RecordFailure(link, NETERR_CREATE_FILE);
        return LinkEnd::Done;
    }

    m_picture = NewPicture();
    m_picture.taskId = link.taskId;
    m_picture.fileTime = LocalTimeValue(m_client->LastModified());
    const int32_t contentLength = m_client->ContentLength();
    m_picture.fileSize = contentLength != 0 ? contentLength : result;
    m_picture.width = info.m_nWidth;
    m_picture.height = info.m_nHeight;
    m_picture.resolution = info.m_nResolution;
    m_picture.colorDepth = static_cast<uint8_t>(info.m_nColorDepth);
    m_picture.frames = static_cast<uint8_t>(std::clamp(info.m_nFrames, 0, 255));
    m_picture.mediaType = static_cast<uint8_t>(MediaType(info.m_nType));
    m_picture.localName = localName;
    m_picture.localFolder = localFolder;
    m_picture.SetUniqueString(info.UniqueString());
    m_picture.notes = link.title;
    m_picture.referrer = link.referrer;
    m_picture.sourceName = info.m_strFileName;

    m_thumbnail.m_nBoxWidth = m_nThumbWidth;
    m_thumbnail.m_nBoxHeight = m_nThumbHeight;

    if (task.searchSequence)
        GuessSequence(link);

    const CThumbBmp* thumb =
        m_thumbnail.MakeFromFile(fullPath.c_str(), info.m_strFileName.c_str(), m_picture.mediaType);
    // Posted, never sent: the worker does not wait for the user-interface
    // thread, so it cannot block the view's task switch, nor be blocked by it.
    if (m_services->announcer &&
        m_services->announcer->Announce(m_picture, thumb) == PictureStoreResult::NotStored) {
        // No record could be written (a full disk, a read-only project): the
        // file would be a picture the project does not know, so it goes when
        // this link made it (one found under the picture's name is another's
        // to keep), and the link ends as any file that could not be written.
        if (m_client->MadeSavedFile())
            kv::DeleteFile(fullPath);
        return LinkEnd::NotWritten;
    }
    // A partial file a pause or a break left is whole now, and a picture of
    // the project.
    thePartialFiles.Recorded(fullPath);
    m_client->EndPicture(true);
    g_nPicturesSaved.fetch_add(1);
    if (m_services->pictureCounted)
        m_services->pictureCounted();
    return LinkEnd::Done;
}

void CDownloadThread::GuessSequence(const LinkItem& link)
{
    for (std::string& url : GuessSequenceUrls(m_strCurrentUrl)) {
        LinkItem guess;
        guess.url = std::move(url);
        guess.postData = link.postData;
        guess.referrer = link.referrer;
        guess.taskId = link.taskId;
        guess.level = link.level;
        guess.kind = LINK_UNKNOWN;
        guess.title = link.title;
        const std::string_view t = guess.title;
        if (!(t.size() >= 3 && t.substr(t.size() - 3) == "[S]"))
            guess.title += "[S]";
        theLinkBase.AddLink(guess);
    }
}
