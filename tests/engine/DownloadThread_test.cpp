#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/PictureDatabase.h"
#include "core/Project.h"
#include "core/RunningTaskList.h"
#include "engine/DownloadThread.h"
#include "engine/PageAnalyser.h"
#include "engine/PartialFiles.h"
#include "engine/ProjectDownload.h"
#include "engine/RunServices.h"
#include "engine/RunController.h"
#include "engine/RunSession.h"
#include "engine/SequenceGuess.h"
#include "engine/URLParser.h"
#include "engine/XInternetClient.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/Pumps.h"
#include "tests/engine/FakeDownloadClient.h"
#include "tests/engine/LinkTestSupport.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/FullDisk.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace {

using kvtest::FakeAnswer;

constexpr const char* kStart = "http://www.example.com/index.html";
// A start URL is queued as given; links found on pages carry their port.
constexpr const char* kStartNorm = kStart;

struct AnalysedPage {
    std::string text;
    std::string url;
    int level = 0;
};

// Records the pages it is given and queues the links a test names for them.
class FakeAnalyser : public IPageAnalyser {
public:
    FakeAnalyser(std::vector<AnalysedPage>* pages, std::map<std::string, std::vector<std::string>>* links,
                 std::function<void()>* duringAnalysis, const std::set<std::string>* failing)
        : m_pages(pages), m_links(links), m_duringAnalysis(duringAnalysis), m_failing(failing)
    {
    }
    int AnalysePage(std::string_view text, std::string_view url, std::string_view, std::string_view, int taskId,
                    int level) override
    {
        m_pages->push_back({std::string(text), std::string(url), level});
        m_failed = m_failing->count(std::string(url)) != 0;
        if (*m_duringAnalysis)
            (*m_duringAnalysis)();
        for (const auto& found : (*m_links)[std::string(url)]) {
            LinkItem link;
            link.url = found;
            link.referrer = std::string(url);
            link.taskId = taskId;
            link.level = level + 1;
            theLinkBase.AddLink(link);
        }
        return 1;
    }
    void SetStopFlag(int) override {}
    bool PageFailed() const override { return m_failed; }

private:
    std::vector<AnalysedPage>* m_pages;
    std::map<std::string, std::vector<std::string>>* m_links;
    std::function<void()>* m_duringAnalysis;
    const std::set<std::string>* m_failing;
    bool m_failed = false;
};

FakeAnswer Page(std::string html, int32_t contentLength = -1)
{
    FakeAnswer a;
    a.result = static_cast<int32_t>(html.size());
    a.contentLength = contentLength < 0 ? a.result : contentLength;
    a.data = std::move(html);
    return a;
}

FakeAnswer Picture(std::string savedFile, int32_t size, int32_t contentLength = -1)
{
    FakeAnswer a;
    a.type = IMGTYPE_JPEG;
    a.result = size;
    a.contentLength = contentLength < 0 ? size : contentLength;
    a.savedFile = std::move(savedFile);
    return a;
}

FakeAnswer Failure(int32_t status, int32_t lastError, int32_t connect = 0)
{
    FakeAnswer a;
    a.connect = connect;
    a.status = status;
    a.lastError = lastError;
    a.result = DOWNLOAD_FAILED;
    return a;
}

class DownloadThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theOptions.delay = 0;
        theOptions.retry = 1;
        task = &tasks.Add(kvtest::MakeRunningTask(1, kStart));
        web->saveRoot = dir.path().string() + "/";
        ASSERT_TRUE(theLinkBase.OpenErrorLog(LogPath()));
        services->makeClient = [this] { return std::make_unique<kvtest::FakeDownloadClient>(web); };
        services->makeAnalyser = [this](IDownloadClient&, int) {
            return std::make_unique<FakeAnalyser>(&pages, &found, &duringAnalysis, &failing);
        };
        services->announcer = window.announcer;
        services->undoSequenceNumber = [this] { ++undone; };
    }

    std::string LogPath() const { return dir.file("Project.log"); }

    void Seed(const std::string& url, std::string referrer = {}, int level = 0, std::string title = {})
    {
        LinkItem link;
        link.url = url;
        link.taskId = 1;
        link.level = level;
        link.referrer = std::move(referrer);
        link.title = std::move(title);
        ASSERT_EQ(theLinkBase.AddLink(link), 1) << url;
    }

    // Runs one worker until it ends and handles what it posted.
    void RunWorker()
    {
        CDownloadThread worker(services, 0);
        running = &worker;
        ASSERT_TRUE(worker.Create());
        worker.Resume();
        ASSERT_TRUE(worker.Join(30000));
        running = nullptr;
        kv::PumpUntil([] { return false; }, 20);
    }

    std::vector<std::string> Errors()
    {
        std::vector<std::string> out;
        for (const auto& row : kvtest::ReadErrorRows(LogPath()))
            out.push_back(row.url + " " + row.err);
        return out;
    }

    kvtest::RunGlobals globals;
    kvtest::RunningTasks tasks;
    RunningTask* task = nullptr;
    kvtest::TempDir dir;
    kvtest::RunWindow window;
    std::shared_ptr<kvtest::FakeWeb> web = std::make_shared<kvtest::FakeWeb>();
    std::shared_ptr<RunServices> services = std::make_shared<RunServices>();
    std::vector<AnalysedPage> pages;
    std::map<std::string, std::vector<std::string>> found;
    std::function<void()> duringAnalysis;
    std::set<std::string> failing;  // pages whose analysis fails
    int undone = 0;
    CDownloadThread* running = nullptr;  // the worker RunWorker runs, while it runs
};

TEST_F(DownloadThreadTest, CrawlsAPageAndItsPictureAndAnnouncesACopy)
{
    web->Set(kStartNorm, {Page("<html>a</html>")});
    web->Set("http://www.example.com/a.jpg", {Picture("a.jpg", 5000)});
    found[kStartNorm] = {"http://www.example.com/a.jpg"};
    task->folderName = "Task";
    Seed(kStart, {}, 0, "start");
    RunWorker();

    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].text, "<html>a</html>");
    EXPECT_EQ(g_nPagesRead.load(), 1);
    EXPECT_EQ(g_nPicturesSaved.load(), 1);
    EXPECT_EQ(g_nActiveItems.load(), 0);
    ASSERT_EQ(window.pictures.size(), 1u);
    const NewPicture& p = window.pictures[0]->picture;
    EXPECT_EQ(p.taskId, 1);
    EXPECT_EQ(p.localName, "a.jpg");
    EXPECT_EQ(p.localFolder, web->saveRoot);
    EXPECT_EQ(p.fileSize, 5000);
    EXPECT_EQ(p.fileTime, -1);  // no Last-Modified
    EXPECT_EQ(std::string(p.uniqueString.data(), 20), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(p.referrer, kStartNorm);
    EXPECT_EQ(p.sourceName, "source.jpg");
    EXPECT_EQ(window.announcer->Pending(), 0u);
    EXPECT_TRUE(Errors().empty());
}

// A site that cannot be reached is tried RETRY times in all (once for 0 or
// 1), whether the failure shows when connecting or, as with the real client,
// in the fetch itself; it is recorded once. So is a picture cut short, its
// later tries continuing its file. A site that answered with an error, or a
// page cut short, is recorded at once.
TEST_F(DownloadThreadTest, ConnectAttemptsFollowRetryAndTheFailureIsRecordedOnce)
{
    FakeAnswer failsInFetch = Failure(0, 10005);
    failsInFetch.connectFailed = true;
    FakeAnswer cutPage = Page("<html>", 100);
    cutPage.lastError = 10005;
    FakeAnswer cutPicture = Picture("cut.jpg", 400, 1000);
    cutPicture.lastError = 10005;
    struct Case {
        const char* name;
        FakeAnswer answer;
        uint32_t retry;
        size_t tries;
        const char* error;
    };
    const Case cases[] = {
        {"connect", Failure(0, 10005, 10005), 5, 5, "Can't connect to the server"},
        {"connect", Failure(0, 10005, 10005), 1, 1, "Can't connect to the server"},
        {"connect", Failure(0, 10005, 10005), 0, 1, "Can't connect to the server"},
        {"fetch", failsInFetch, 5, 5, "Can't connect to the server"},
        {"fetch", failsInFetch, 1, 1, "Can't connect to the server"},
        {"fetch", failsInFetch, 0, 1, "Can't connect to the server"},
        {"fetch", Failure(404, 10007), 5, 1, "404:Object not found"},
        {"fetch", Failure(503, 10014), 5, 1, "503:Temporarily overloaded"},
        // A page cut short is asked for again whole, as a picture is continued.
        {"fetch", cutPage, 5, 5, "Can't connect to the server"},
        {"fetch", cutPicture, 5, 5, "Can't connect to the server"},
        {"fetch", cutPicture, 1, 1, "Can't connect to the server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.error + " retry " + std::to_string(c.retry));
        theLinkBase.Clear();
        theLinkBase.SetStopped(false);
        ASSERT_TRUE(theLinkBase.OpenErrorLog(LogPath()));
        web->log.clear();
        web->fetches.clear();
        kvtest::ResetRunCounters();
        theOptions.retry = c.retry;
        web->Set(kStartNorm, {c.answer});
        Seed(kStart);
        RunWorker();
        EXPECT_EQ(web->Count(std::string(c.name == std::string("connect") ? "connect " : "get ") + kStartNorm) +
                      web->Count("resume cut.jpg"),
                  c.tries);
        EXPECT_EQ(Errors(), std::vector<std::string>{std::string(kStartNorm) + " " + c.error});
        EXPECT_EQ(g_nPageErrors.load(), 1);
    }
}

// The real client's fetches, counted: every call goes to it.
class CountingClient : public IDownloadClient {
public:
    CountingClient(std::atomic<int>* fetches, std::atomic<int>* ended) : m_fetches(fetches), m_ended(ended) {}
    void SetUp(const CAppOptions& options) override { m_client.SetUp(options); }
    void SetTask(const RunningTask& task) override { m_client.SetTask(task); }
    void ShowStatus(const std::string& text) override { m_client.ShowStatus(text); }
    int32_t OpenSession() override { return m_client.OpenSession(); }
    int32_t ConnectLink(const LinkItem& link) override { return m_client.ConnectLink(link); }
    int32_t DownloadToFile(const std::string& postData, const std::string& taskFolder) override
    {
        m_fetches->fetch_add(1);
        const int32_t result = m_client.DownloadToFile(postData, taskFolder);
        m_ended->fetch_add(1);
        return result;
    }
    int32_t ResumeDownload(const std::string& savedFile, const std::string& postData) override
    {
        m_fetches->fetch_add(1);
        const int32_t result = m_client.ResumeDownload(savedFile, postData);
        m_ended->fetch_add(1);
        return result;
    }
    void EndPicture(bool saved) override { m_client.EndPicture(saved); }
    bool RecordedElsewhere() const override { return m_client.RecordedElsewhere(); }
    bool MadeSavedFile() const override { return m_client.MadeSavedFile(); }
    Continuation LastContinuation() const override { return m_client.LastContinuation(); }
    void Stop() override { m_client.Stop(); }
    int32_t LastError() const override { return m_client.LastError(); }
    bool ConnectFailed() const override { return m_client.ConnectFailed(); }
    int32_t HttpStatus() const override { return m_client.HttpStatus(); }
    std::string Location() const override { return m_client.Location(); }
    int32_t ContentLength() const override { return m_client.ContentLength(); }
    kv::SystemTime LastModified() const override { return m_client.LastModified(); }
    bool Accepts() const override { return m_client.Accepts(); }
    bool IsPictureType() const override { return m_client.IsPictureType(); }
    const CImageInfo& ImageInfo() const override { return m_client.ImageInfo(); }
    std::string SavedFile() const override { return m_client.SavedFile(); }
    std::string SaveRoot() const override { return m_client.SaveRoot(); }
    const char* Data() const override { return m_client.Data(); }

private:
    std::atomic<int>* m_fetches;  // begun
    std::atomic<int>* m_ended;
    XInternetClient m_client;
};

class RealClientTest : public DownloadThreadTest {
protected:
    void SetUp() override
    {
        DownloadThreadTest::SetUp();
        services->makeClient = [this] { return std::make_unique<CountingClient>(&fetches, &ended); };
    }
    void TearDown() override { CXInternet::CloseSession(); }

    std::atomic<int> fetches{0};
    std::atomic<int> ended{0};
};

// A start URL on a closed port of this machine: tried RETRY times, recorded
// once; a site that answers 404 is recorded after one try.
TEST_F(RealClientTest, ASiteThatCannotBeReachedIsTriedRetryTimesAndRecordedOnce)
{
    kvtest::ClosedPort closed;
    kvtest::RawHttpServer answering([](const std::string&, int fd) {
        kvtest::RawHttpServer::Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone");
    });
    struct Case {
        std::string url;
        uint32_t retry;
        int tries;
        const char* error;
    };
    const Case cases[] = {
        {closed.BaseUrl() + "/index.html", 3, 3, "Can't connect to the server"},
        {closed.BaseUrl() + "/index.html", 1, 1, "Can't connect to the server"},
        {answering.BaseUrl() + "/index.html", 3, 1, "404:Object not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " retry " + std::to_string(c.retry));
        theLinkBase.Clear();
        theLinkBase.SetStopped(false);
        ASSERT_TRUE(theLinkBase.OpenErrorLog(LogPath()));
        kvtest::ResetRunCounters();
        fetches = 0;
        theOptions.retry = c.retry;
        task->startUrl = std::make_shared<CURLParser>(c.url);
        Seed(c.url);
        RunWorker();
        EXPECT_EQ(fetches.load(), c.tries);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.url + " " + c.error});
        EXPECT_EQ(g_nPageErrors.load(), 1);
        EXPECT_EQ(g_nActiveItems.load(), 0);
    }
}

// A stop while a site that cannot be reached waits for its next try ends
// the worker at once, with no other try: the link goes back to the queue for
// the next run, unrecorded.
TEST_F(RealClientTest, AStopBetweenTheTriesEndsTheWorkerAndKeepsTheLink)
{
    kvtest::ClosedPort closed;
    theOptions.retry = 99;
    theOptions.delay = 600;  // seconds: only the stop ends the wait within the test
    const std::string url = closed.BaseUrl() + "/index.html";
    task->startUrl = std::make_shared<CURLParser>(url);
    Seed(url);
    CDownloadThread worker(services, 0);
    ASSERT_TRUE(worker.Create());
    worker.Resume();
    // The first try has failed: the worker waits out the delay.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ended.load() < 1 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(ended.load(), 1);
    worker.Stop();
    ASSERT_TRUE(worker.Join(60000));
    kv::PumpUntil([] { return false; }, 20);
    EXPECT_EQ(fetches.load(), 1);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(g_nPageErrors.load(), 0);
    EXPECT_EQ(theLinkBase.QueuedCount(), 1);
    EXPECT_EQ(g_nActiveItems.load(), 0);
}

// Pictures fetched by the real client from a server on this machine whose
// answers break off: saved into the open project, as a run saves them.
class BrokenTransferTest : public RealClientTest {
protected:
    void SetUp() override
    {
        RealClientTest::SetUp();
        picture = kvtest::EncodePicture(kvtest::MakeColorPicture(640, 480), kv::ImageFormatJpg);
        ASSERT_GT(picture.size(), 30000u);
        theProject.SetPictureFolder(pictures.path().string());
        theProject.SetFolderMode(CProject::FOLDER_ONE);
        theProject.SetNamingMode(CProject::NAME_SITE);
        theProject.SetKeepDuplicates(false);
        TheProjectDownload().ClearPictureClaims();
        thePartialFiles.Clear();
    }
    void TearDown() override
    {
        RealClientTest::TearDown();
        server.reset();
        TheProjectDownload().ClearPictureClaims();
        thePartialFiles.Clear();
        theProject.Reset();
    }

    // The server: handle(path, range, fd) answers each request; every
    // request is logged as "path range".
    void Serve(std::function<void(const std::string& path, const std::string& range, int fd)> handle)
    {
        server = std::make_unique<kvtest::RawHttpServer>([this, handle](const std::string& request, int fd) {
            const size_t from = request.find(' ') + 1;
            const std::string path = request.substr(from, request.find(' ', from) - from);
            const std::string range = kvtest::RawHttpServer::Header(request, "Range");
            {
                std::lock_guard lock(requestsLock);
                requests.push_back(path + " " + range);
            }
            handle(path, range, fd);
        });
    }

    // Answers with `body` (a 206 from the range's start, when `range` is
    // given), its full length announced; after `cut` bytes of it the
    // connection closes.
    static void Answer(int fd, const std::string& body, const std::string& range, size_t cut, bool ranges = true,
                       const char* type = "image/jpeg")
    {
        const size_t from = range.empty() ? 0 : std::stoul(range.substr(6));
        std::string head = range.empty() ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 206 Partial Content\r\n";
        if (!range.empty())
            head += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                    std::to_string(body.size()) + "\r\n";
        head += std::string("Content-Type: ") + type + "\r\n" + (ranges ? "Accept-Ranges: bytes\r\n" : "") +
                "Content-Length: " + std::to_string(body.size() - from) + "\r\n\r\n";
        kvtest::RawHttpServer::Send(fd, head + body.substr(from, cut));
    }

    // A run of its own: an empty queue, error log, picture folder and list
    // of partial pictures, no claims, nothing announced.
    void FreshRun()
    {
        theLinkBase.Clear();
        theLinkBase.SetStopped(false);
        ASSERT_TRUE(theLinkBase.OpenErrorLog(LogPath()));
        kvtest::ResetRunCounters();
        TheProjectDownload().ClearPictureClaims();
        std::filesystem::remove_all(pictures.path());
        std::filesystem::create_directories(pictures.path());
        thePartialFiles.Clear();
        window.pictures.clear();
    }

    // A 200 with `body`, its ETag `etag`, announcing `length` (the body's
    // own when 0); the connection closes after the body.
    static void WholeAnswer(int fd, const std::string& body, const std::string& etag, size_t length = 0)
    {
        kvtest::RawHttpServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nAccept-Ranges: bytes\r\nETag: " +
                                            etag + "\r\nContent-Length: " + std::to_string(length ? length : body.size()) +
                                            "\r\n\r\n" + body);
    }

    void SeedUrl(const std::string& path)
    {
        const std::string url = server->BaseUrl() + path;
        task->startUrl = std::make_shared<CURLParser>(server->BaseUrl() + "/index.html");
        Seed(url);
    }

    // Runs `count` workers at once until all have ended.
    void RunWorkers(int count)
    {
        std::vector<std::unique_ptr<CDownloadThread>> workers;
        for (int i = 0; i < count; ++i) {
            workers.push_back(std::make_unique<CDownloadThread>(services, i));
            ASSERT_TRUE(workers.back()->Create());
        }
        for (auto& w : workers)
            w->Resume();
        for (auto& w : workers)
            ASSERT_TRUE(w->Join(60000));
        kv::PumpUntil([] { return false; }, 20);
    }

    std::vector<std::string> Files() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(pictures.path()))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard lock(requestsLock);
        return requests;
    }

    kvtest::TempDir pictures{"kv-pictures"};
    std::string picture;
    std::unique_ptr<kvtest::RawHttpServer> server;
    std::mutex requestsLock;
    std::vector<std::string> requests;
};

// A picture whose answer breaks off keeps what came in its file and is
// continued with ranges from the file's length, RETRY tries in all; a
// server without ranges, or one that answers a range whole, sends it again
// from its start. An answer that breaks before the picture is known (under
// 8 KB), or a page cut short, is asked for again whole. What never came
// whole is recorded once (a link whose last answer was a range with that
// answer's status) and its part goes at the run's end.
TEST_F(BrokenTransferTest, AnAnswerCutShortIsContinuedWithRangesUpToTheTries)
{
    const std::string page = "<html>" + std::string(30000, ' ') + "</html>";
    const std::string small = kvtest::EncodePicture(kvtest::MakeNoisyPicture(84, 84, 7), kv::ImageFormatJpg);
    ASSERT_GT(small.size(), 3000u);
    ASSERT_LT(small.size(), 8192u);
    enum Body { Picture, Small, Page };
    struct Case {
        const char* name;
        Body body;
        uint32_t retry;
        bool ranges;        // the server says it takes ranges
        bool wholeToRange;  // it answers a range with the whole picture
        size_t firstCut;    // bytes of the first answer
        size_t laterCut;    // bytes of each later answer (npos: whole)
        std::vector<std::string> requests;
        const char* error;  // the link's row; none: saved (or read)
    };
    const size_t whole = std::string::npos;
    const std::string p = "/p.jpg ", r = "/p.jpg bytes=";
    const Case cases[] = {
        {"cut once", Picture, 5, true, false, 20000, whole, {p, r + "20000-"}, nullptr},
        {"cut once, no ranges", Picture, 5, false, false, 20000, whole, {p, p}, nullptr},
        {"range answered whole", Picture, 5, true, true, 20000, whole, {p, r + "20000-"}, nullptr},
        {"cut every time, retry 1", Picture, 1, true, false, 20000, 3000, {p}, "Can't connect to the server"},
        {"cut every time, retry 3", Picture, 3, true, false, 20000, 3000, {p, r + "20000-", r + "23000-"},
         "Download timeout"},
        {"cut before the decision", Picture, 5, true, false, 5000, whole, {p, p}, nullptr},
        {"cut before the decision, no ranges", Picture, 5, false, false, 182, whole, {p, p}, nullptr},
        {"a small picture cut", Small, 5, true, false, 3000, whole, {p, p}, nullptr},
        {"cut before the decision every time", Picture, 3, true, false, 5000, 5000, {p, p, p},
         "Can't connect to the server"},
        {"page cut short", Page, 5, true, false, 20000, whole, {"/p.html ", "/p.html "}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(FreshRun());
        pages.clear();
        requests.clear();
        theOptions.retry = c.retry;
        const std::string& body = c.body == Page ? page : c.body == Small ? small : picture;
        int served = 0;
        Serve([&](const std::string&, const std::string& range, int fd) {
            const size_t cut = served++ == 0 ? c.firstCut : c.laterCut;
            Answer(fd, body, c.wholeToRange ? std::string() : range, cut, c.ranges,
                   c.body == Page ? "text/html" : "image/jpeg");
        });
        SeedUrl(c.body == Page ? "/p.html" : "/p.jpg");
        RunWorker();

        EXPECT_EQ(Requests(), c.requests);
        if (!c.error) {
            EXPECT_TRUE(Errors().empty());
            EXPECT_TRUE(thePartialFiles.Entries().empty());
            if (c.body == Page) {
                ASSERT_EQ(pages.size(), 1u);
                EXPECT_EQ(pages[0].text, page);
                EXPECT_TRUE(Files().empty());
                continue;
            }
            ASSERT_EQ(window.pictures.size(), 1u);
            EXPECT_EQ(window.pictures[0]->picture.fileSize, static_cast<int32_t>(body.size()));
            EXPECT_EQ(Files(), std::vector<std::string>{"p.jpg"});
            EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("p.jpg")) == body);
            continue;
        }
        EXPECT_TRUE(window.pictures.empty());
        EXPECT_EQ(Errors(), std::vector<std::string>{server->BaseUrl() + "/p.jpg " + c.error});
        if (c.firstCut < 8192) {
            EXPECT_TRUE(Files().empty());
            continue;
        }
        // What came stays, a part given up on that the run's end deletes.
        const size_t kept = c.firstCut + (c.retry - 1) * c.laterCut;
        EXPECT_EQ(Files(), std::vector<std::string>{"p.jpg"});
        EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("p.jpg")) == picture.substr(0, kept));
        EXPECT_TRUE(thePartialFiles.Find(pictures.file("p.jpg")).has_value());
        thePartialFiles.DeleteLeft(kv::KnownFolder(pictures.path().string()), {});
        EXPECT_TRUE(Files().empty());
    }
}

// A range is asked for only as the rest of the first answer (If-Range with
// its validator), and an answer is appended only when it is that rest: a
// 206 from where the part ends, of the picture's length, with its validator,
// sending no more than is missing, making one picture from start to end.
// A whole answer instead is a new answer, judged from its own bytes. Nothing
// else is appended: the part goes and the picture is fetched whole.
TEST_F(BrokenTransferTest, ARangeAnswerIsAppendedOnlyWhenItIsTheRestOfTheSamePicture)
{
    const std::string longer = kvtest::EncodePicture(kvtest::MakeNoisyPicture(520, 400, 21), kv::ImageFormatJpg);
    const std::string other = kvtest::EncodePicture(kvtest::MakeNoisyPicture(500, 380, 22), kv::ImageFormatJpg);
    ASSERT_GT(longer.size(), picture.size());
    ASSERT_GT(other.size(), picture.size());
    // The picture changed on the server, its length kept.
    std::string changed = picture;
    for (size_t i = 24000; i < 24400; ++i)
        changed[i] = static_cast<char>(changed[i] == 'x' ? 'y' : 'x');
    const size_t n = picture.size();
    const std::string tail = std::to_string(n - 1) + "/" + std::to_string(n);
    const auto head206 = [](const std::string& range, const std::string& etag, const std::string& length) {
        return "HTTP/1.1 206 Partial Content\r\nContent-Type: image/jpeg\r\nAccept-Ranges: bytes\r\nContent-Range: " +
               range + "\r\nETag: " + etag + "\r\n" + (length.empty() ? "Connection: close\r\n" : "Content-Length: " + length + "\r\n") +
               "\r\n";
    };
    struct Case {
        const char* name;
        // The answer to the range request.
        std::function<void(int fd)> range;
        const std::string* saved;  // what is recorded in the end
        size_t requests;
    };
    const Case cases[] = {
        {"changed, longer: the server honours If-Range",
         [&](int fd) { WholeAnswer(fd, longer, "\"v2\""); }, &longer, 2},
        {"another picture whole in answer to the range",
         [&](int fd) { WholeAnswer(fd, other, "\"o1\""); }, &other, 2},
        {"changed, same length, under a new validator",
         [&](int fd) {
             kvtest::RawHttpServer::Send(fd, head206("bytes 20000-" + tail, "\"v2\"", std::to_string(n - 20000)) +
                                                 changed.substr(20000));
         },
         &picture, 3},
        {"40 MB too many announced",
         [&](int fd) {
             kvtest::RawHttpServer::Send(fd, head206("bytes 20000-" + tail, "\"v1\"", std::to_string(n - 20000 + (40 << 20))) +
                                                 picture.substr(20000, 5000));
         },
         &picture, 3},
        {"a range of a longer picture",
         [&](int fd) {
             kvtest::RawHttpServer::Send(fd, head206("bytes 20000-" + std::to_string(n + (40 << 20) - 1) + "/" +
                                                         std::to_string(n + (40 << 20)),
                                                     "\"v1\"", "") +
                                                 picture.substr(20000));
         },
         &picture, 3},
        {"more than the rest, without a length",
         [&](int fd) {
             kvtest::RawHttpServer::Send(fd, head206("bytes 20000-" + tail, "\"v1\"", "") + picture.substr(20000) +
                                                 std::string(100000, 'z'));
         },
         &picture, 3},
        {"another picture's bytes under the first one's validator",
         [&](int fd) {
             kvtest::RawHttpServer::Send(fd, head206("bytes 20000-" + tail, "\"v1\"", std::to_string(n - 20000)) +
                                                 other.substr(20000, n - 20000));
         },
         &picture, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(FreshRun());
        requests.clear();
        theOptions.retry = 5;
        std::vector<std::string> ifRange;
        int served = 0;
        server = std::make_unique<kvtest::RawHttpServer>([&](const std::string& request, int fd) {
            {
                std::lock_guard lock(requestsLock);
                requests.push_back(kvtest::RawHttpServer::Header(request, "Range"));
                ifRange.push_back(kvtest::RawHttpServer::Header(request, "If-Range"));
            }
            const int i = served++;
            if (i == 0)
                WholeAnswer(fd, picture.substr(0, 20000), "\"v1\"", picture.size());
            else if (i == 1)
                c.range(fd);
            else
                WholeAnswer(fd, picture, "\"v1\"");
        });
        SeedUrl("/p.jpg");
        RunWorker();

        const std::vector<std::string> asked = Requests();
        ASSERT_EQ(asked.size(), c.requests);
        EXPECT_EQ(asked[1], "bytes=20000-");
        EXPECT_EQ(ifRange[1], "\"v1\"");
        if (asked.size() > 2) {
            EXPECT_EQ(asked[2], "");  // fetched whole again
        }
        EXPECT_TRUE(Errors().empty());
        ASSERT_EQ(window.pictures.size(), 1u);
        const NewPicture& record = window.pictures[0]->picture;
        EXPECT_EQ(record.fileSize, static_cast<int32_t>(c.saved->size()));
        CImageInfo info;
        EXPECT_EQ(std::string(record.uniqueString.data(), record.uniqueString.size()),
                  info.MakeUniqueString(static_cast<int32_t>(c.saved->size()), c.saved->data(),
                                        std::min<size_t>(c.saved->size(), 8192))
                      .substr(0, 20));
        EXPECT_EQ(Files(), std::vector<std::string>{"p.jpg"});
        EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("p.jpg")) == *c.saved);
        EXPECT_TRUE(thePartialFiles.Entries().empty());
    }
}

// Two links to one picture fetched at once download each their own copy:
// the first to arrive whole is recorded, under the picture's own name (with
// unique names the second copy was numbered beside the first), and the
// other ends at once as a duplicate, whatever it was doing, and leaves no
// file. A copy that stalls never holds the other back.
TEST_F(BrokenTransferTest, TwoLinksToOnePictureGiveOneRecordAndNeitherWaitsForTheOther)
{
    enum First { Stalls, BreaksAndWaits, Whole };
    const struct {
        const char* name;
        First first;
        int naming;
    } cases[] = {
        {"first stalls", Stalls, CProject::NAME_SITE},
        {"first stalls, unique names", Stalls, CProject::NAME_UNIQUE},
        {"first broke and waits for its next try", BreaksAndWaits, CProject::NAME_SITE},
        {"both whole", Whole, CProject::NAME_SITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool firstStalls = c.first != Whole;
        theProject.SetNamingMode(c.naming);
        ASSERT_NO_FATAL_FAILURE(FreshRun());
        requests.clear();
        theOptions.retry = 3;
        theOptions.delay = c.first == BreaksAndWaits ? 1 : 0;
        std::atomic<bool> firstPartSent{false}, release{false}, stallEnded{false};
        Serve([&](const std::string& path, const std::string& range, int fd) {
            if (path == "/dupb.jpg") {
                // The copy comes while the first is on its way, its file made.
                for (int i = 0; i < 2000 && !(firstPartSent && !Files().empty()); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                Answer(fd, picture, range, std::string::npos);
            } else if (!firstStalls) {
                Answer(fd, picture, range, std::string::npos);
                firstPartSent = true;
            } else {
                Answer(fd, picture, range, 20000);
                firstPartSent = true;
                if (c.first == BreaksAndWaits && range.empty())
                    return;  // the connection breaks
                // Stands still, longer than the test waits for the run.
                for (int i = 0; i < 6000 && !release; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                stallEnded = !release;
            }
        });
        SeedUrl("/dupa.jpg");
        SeedUrl("/dupb.jpg");
        RunWorkers(2);
        // The run ended while the first copy still stood still.
        EXPECT_FALSE(stallEnded.load());
        release = true;

        ASSERT_EQ(window.pictures.size(), 1u);
        // Arriving whole, either may be saved first.
        const std::string saved = window.pictures[0]->picture.localName.str();
        if (c.naming == CProject::NAME_SITE && firstStalls) {
            EXPECT_EQ(saved, "dupb.jpg");
        }
        EXPECT_EQ(saved.find("_1"), std::string::npos);
        EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file(saved)) == picture);
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(g_nDuplicates.load(), 1);
        EXPECT_EQ(Files(), std::vector<std::string>{saved});
        EXPECT_TRUE(thePartialFiles.Entries().empty());
        server.reset();
    }
    theOptions.delay = 0;
}

// A link deletes only files it made: a picture found whole under its name
// (another run's, whose record this project cannot write now) stays when
// its record is refused, while one the link made goes. A part the link made
// or took over from a killed run and then gave up on goes at the run's end,
// whatever its bytes look like.
TEST_F(BrokenTransferTest, ALinkDeletesOnlyWhatItMadeAndNothingItGaveUpOnStays)
{
    // Found whole on disk, its record refused.
    Serve([&](const std::string&, const std::string& range, int fd) { Answer(fd, picture, range, std::string::npos); });
    CPictureDatabase closedList;
    services->announcer = std::make_shared<PictureAnnouncer>(window.hwnd, &closedList);
    for (const bool onDisk : {true, false}) {
        SCOPED_TRACE(onDisk ? "found on disk" : "made here");
        ASSERT_NO_FATAL_FAILURE(FreshRun());
        if (onDisk) {
            ASSERT_TRUE(kvtest::WriteFileBytes(pictures.file("p.jpg"), picture));
        }
        SeedUrl("/p.jpg");
        RunWorker();
        EXPECT_EQ(Errors(), std::vector<std::string>{server->BaseUrl() + "/p.jpg Can't create local file"});
        EXPECT_EQ(kv::FileExists(pictures.file("p.jpg")), onDisk);
    }
    services->announcer = window.announcer;

    // Given up on: a part whose bytes end where a whole picture ends (bytes
    // follow that end in the picture served), and a part a killed run left
    // whose rest never comes.
    const std::string trailing = picture + std::string(3000, 't');
    for (const bool leftByAKill : {false, true}) {
        SCOPED_TRACE(leftByAKill ? "left by a killed run" : "made here");
        ASSERT_NO_FATAL_FAILURE(FreshRun());
        theOptions.retry = 2;
        if (leftByAKill) {
            ASSERT_TRUE(kvtest::WriteFileBytes(pictures.file("p.jpg"), trailing.substr(0, 20000)));
        }
        Serve([&](const std::string&, const std::string& range, int fd) {
            if (leftByAKill && !range.empty())
                return;  // no answer to the range
            // Cut where the picture's own end is, every time.
            Answer(fd, trailing, range, leftByAKill ? std::string::npos : range.empty() ? picture.size() : 0);
        });
        SeedUrl("/p.jpg");
        RunWorker();
        EXPECT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Files(), std::vector<std::string>{"p.jpg"});
        thePartialFiles.DeleteLeft(kv::KnownFolder(pictures.path().string()), {});
        EXPECT_TRUE(Files().empty());
    }
}

TEST_F(DownloadThreadTest, FailuresAreRecordedWithStatusOrClientErrorExceptGuessedLinks)
{
    web->Set(kStartNorm, {Page("x")});
    web->Set("http://www.example.com/gone.html", {Failure(404, 10007)});
    web->Set("http://www.example.com/p.jpg", {Failure(200, 10015)});
    web->Set("http://www.example.com/q.jpg", {Failure(403, 10008)});
    found[kStartNorm] = {"http://www.example.com/gone.html", "http://www.example.com/p.jpg"};
    Seed(kStart);
    LinkItem guessed;
    guessed.url = "http://www.example.com/q.jpg";
    guessed.title = "pic[S]";
    guessed.taskId = 1;
    guessed.level = 1;
    guessed.referrer = kStart;
    ASSERT_EQ(theLinkBase.AddLink(guessed), 1);
    RunWorker();
    const auto errors = Errors();
    EXPECT_EQ(errors, (std::vector<std::string>{"http://www.example.com/p.jpg Get data error",
                                                "http://www.example.com/gone.html 404:Object not found"}));
    EXPECT_EQ(g_nPictureErrors.load(), 1);
    EXPECT_EQ(g_nPageErrors.load(), 1);
}

TEST_F(DownloadThreadTest, AFailureThatCannotBeRecordedOnAFullDiskCountsAndWaitsForTheNextRun)
{
    web->Set(kStartNorm, {Page("x")});
    web->Set("http://www.example.com/p.jpg", {Failure(200, 10009)});  // the picture could not be written
    found[kStartNorm] = {"http://www.example.com/p.jpg"};
    Seed(kStart);
    // A full disk: no file may grow, so the error row cannot be written either.
    {
        kvtest::FullDisk full;
        ASSERT_TRUE(full.Active());
        RunWorker();
    }

    EXPECT_EQ(g_nPictureErrors.load(), 1);
    EXPECT_TRUE(Errors().empty());
    ASSERT_TRUE(theLinkBase.HasKeptFailures());
    // The run's end keeps the link in the pause state, though the run was
    // not paused; the next run fetches it again.
    const std::string base = dir.file("Pause");
    ASSERT_TRUE(SaveOrDropRunQueue(base, false));
    theLinkBase.Clear();
    EXPECT_FALSE(theLinkBase.HasKeptFailures());
    ASSERT_EQ(theLinkBase.LoadQueue(base, nullptr), CLinkBase::PAUSE_LOADED);
    ASSERT_EQ(theLinkBase.QueuedCount(), 1);
    LinkItem next;
    theLinkBase.PopLink(next);
    EXPECT_EQ(next.url, "http://www.example.com/p.jpg");
    EXPECT_EQ(next.taskId, 1);
}

TEST_F(DownloadThreadTest, AShortPictureIsResumedFromItsSavedFile)
{
    FakeAnswer first = Picture("big.jpg", 400, 1000);
    FakeAnswer rest = Picture("big.jpg", 1000, 1000);
    web->Set("http://www.example.com/big.jpg", {first, rest});
    theOptions.retry = 3;
    Seed(kStart);
    web->Set(kStartNorm, {Page("x")});
    found[kStartNorm] = {"http://www.example.com/big.jpg"};
    RunWorker();
    EXPECT_EQ(web->Count("get http://www.example.com/big.jpg"), 1u);
    EXPECT_EQ(web->Count("resume big.jpg"), 1u);
    EXPECT_EQ(g_nPicturesSaved.load(), 1);
    EXPECT_TRUE(Errors().empty());
}

// A picture whose record was lost (a damaged picture list) stands whole on
// disk under its name: the next run records it again as it is, and asks for
// no range from its end, which a server would only refuse.
TEST_F(DownloadThreadTest, APictureWholeOnDiskWhoseRecordWasLostIsRecordedAgain)
{
    ASSERT_TRUE(kvtest::WriteFileBytes(web->saveRoot + "whole.jpg", std::string(1000, 'x')));
    web->Set("http://www.example.com/whole.jpg", {Picture("whole.jpg", DOWNLOAD_ON_DISK, 1000)});
    web->Set(kStartNorm, {Page("x")});
    found[kStartNorm] = {"http://www.example.com/whole.jpg"};
    Seed(kStart);
    RunWorker();
    EXPECT_EQ(web->Count("resume whole.jpg"), 0u);
    EXPECT_EQ(g_nPicturesSaved.load(), 1);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(kvtest::ReadFileBytes(web->saveRoot + "whole.jpg"), std::string(1000, 'x'));
}

TEST_F(DownloadThreadTest, AShortPageOrOneWithoutUniqueStringIsAFailure)
{
    FakeAnswer shortPicture = Picture("s.jpg", 400, 1000);
    shortPicture.uniqueString.clear();
    web->Set("http://www.example.com/s.jpg", {shortPicture});
    web->Set(kStartNorm, {Page("x")});
    web->Set("http://www.example.com/short.html", {Page("abc", 100)});
    found[kStartNorm] = {"http://www.example.com/s.jpg", "http://www.example.com/short.html"};
    theOptions.retry = 3;
    Seed(kStart);
    RunWorker();
    EXPECT_EQ(web->Count("resume s.jpg"), 0u);
    EXPECT_EQ(Errors().size(), 2u);
    EXPECT_EQ(g_nPagesRead.load(), 1);
}

TEST_F(DownloadThreadTest, APageCutAtTheBufferLimitIsAnalysedNotFailed)
{
    std::string big(static_cast<size_t>(CDownloadThread::kMaxPageBytes), 'a');
    web->Set(kStartNorm, {Page(big, 5000000)});
    Seed(kStart);
    RunWorker();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].text.size(), big.size());
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(g_nPageErrors.load(), 0);
}

TEST_F(DownloadThreadTest, RedirectsQueueOnlyWebAddressesAndLeaveTheStartLevelForAnotherHost)
{
    FakeAnswer moved = Failure(302, 0);
    moved.location = "/moved.html";
    FakeAnswer toFile = Failure(302, 0);
    toFile.location = "file:///etc/passwd";
    FakeAnswer away = Failure(302, 0);
    away.location = "http://elsewhere.example.org/x.html";
    web->Set(kStartNorm, {moved});
    web->Set("http://www.example.com/other.html", {toFile});
    web->Set("http://www.example.com/third.html", {away});
    web->Set("http://www.example.com:80/moved.html", {Page("m")});
    web->Set("http://elsewhere.example.org:80/x.html", {Page("x")});
    Seed(kStart);
    Seed("http://www.example.com/other.html");
    Seed("http://www.example.com/third.html");
    RunWorker();
    std::vector<std::pair<std::string, int>> analysed;
    for (const auto& p : pages)
        analysed.emplace_back(p.url, p.level);
    // The same host keeps level 0; the other host's page comes in at level 1.
    EXPECT_EQ(analysed, (std::vector<std::pair<std::string, int>>{{"http://www.example.com:80/moved.html", 0},
                                                                   {"http://elsewhere.example.org:80/x.html", 1}}));
    EXPECT_EQ(web->Count("connect file:///etc/passwd"), 0u);
}

TEST_F(DownloadThreadTest, ARedirectToAnotherSchemeOrNowhereIsAFailedLinkAndItsBodyIsNoPage)
{
    // The session follows redirects between web addresses itself; one to
    // another scheme ends as the redirect, often with a small body.
    struct Case {
        const char* name;
        const char* location;
    };
    // A redirect without a Location goes nowhere: a failed link as well,
    // with a body or without one.
    const Case cases[] = {{"file", "file:///etc/passwd"}, {"ftp", "ftp://www.example.com/a.html"},
                          {"data", "data:text/html,<a href=x>x</a>"}, {"mailto", "mailto:a@example.com"},
                          {"empty", ""}, {"empty, no body", ""}, {"empty 307", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        theLinkBase.Clear();
        theLinkBase.SetStopped(false);
        ASSERT_TRUE(theLinkBase.OpenErrorLog(LogPath()));
        kvtest::ResetRunCounters();
        pages.clear();
        FakeAnswer moved = Page(std::string(c.name) == "empty, no body" ? "" : "<html>Moved</html>");
        moved.status = std::string(c.name) == "empty 307" ? 307 : 302;
        moved.location = c.location;
        web->Set(kStartNorm, {moved});
        Seed(kStart);
        RunWorker();
        EXPECT_TRUE(pages.empty());
        EXPECT_EQ(g_nPagesRead.load(), 0);
        EXPECT_EQ(Errors(), std::vector<std::string>{std::string(kStartNorm) + " Can't get the file"});
        EXPECT_EQ(g_nPageErrors.load(), 1);
        EXPECT_EQ(g_nActiveItems.load(), 0);
    }
}

// A page the hidden browser could not analyse may have lost its links: it
// is a failed page in the error database and the run's figures.
TEST_F(DownloadThreadTest, APageWhoseAnalysisFailedIsRecordedAsFailed)
{
    web->Set(kStartNorm, {Page("x")});
    web->Set("http://www.example.com/script.html", {Page("s")});
    web->Set("http://www.example.com/next.html", {Page("n")});
    found[kStartNorm] = {"http://www.example.com/script.html", "http://www.example.com/next.html"};
    failing.insert("http://www.example.com/script.html");
    Seed(kStart);
    RunWorker();
    EXPECT_EQ(pages.size(), 3u);
    EXPECT_EQ(Errors(), std::vector<std::string>{"http://www.example.com/script.html Can't get the file"});
    EXPECT_EQ(g_nPageErrors.load(), 1);
    EXPECT_EQ(g_nPagesRead.load(), 2);
    EXPECT_EQ(g_nActiveItems.load(), 0);
}

// So is a local start page.
TEST_F(DownloadThreadTest, ALocalStartPageWhoseAnalysisFailedIsRecordedAsFailed)
{
    const std::string path = dir.file("start.html");
    ASSERT_TRUE(kvtest::WriteFileBytes(path, "<html><script>go()</script></html>"));
    failing.insert(path);
    Seed("file://" + path);
    RunWorker();
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_EQ(Errors(), std::vector<std::string>{"file://" + path + " Can't get the file"});
    EXPECT_EQ(g_nPageErrors.load(), 1);
    EXPECT_EQ(g_nPagesRead.load(), 0);
    EXPECT_EQ(g_nActiveItems.load(), 0);
}

TEST_F(DownloadThreadTest, AnExceptionInALinksStepsRecordsTheLinkAndTheWorkerGoesOn)
{
    FakeAnswer broken = Page("x");
    broken.throws = true;
    web->Set(kStartNorm, {Page("x")});
    web->Set("http://www.example.com/broken.html", {broken});
    web->Set("http://www.example.com/next.html", {Page("n")});
    found[kStartNorm] = {"http://www.example.com/broken.html", "http://www.example.com/next.html"};
    Seed(kStart);
    RunWorker();
    EXPECT_EQ(Errors(), std::vector<std::string>{"http://www.example.com/broken.html Can't get the file"});
    EXPECT_EQ(g_nPageErrors.load(), 1);
    EXPECT_EQ(g_nPagesRead.load(), 2);
    EXPECT_EQ(g_nActiveItems.load(), 0);
}

TEST_F(DownloadThreadTest, AnExceptionDuringAStopKeepsTheLinkForTheNextRun)
{
    FakeAnswer broken = Page("x");
    broken.stopDuring = true;
    broken.throws = true;
    web->Set(kStartNorm, {broken});
    Seed(kStart);
    CDownloadThread worker(services, 0);
    web->onStopDuring = [&worker] { worker.Stop(); };
    ASSERT_TRUE(worker.Create());
    worker.Resume();
    ASSERT_TRUE(worker.Join(30000));
    EXPECT_TRUE(Errors().empty());
    ASSERT_EQ(theLinkBase.QueuedCount(), 1);
    EXPECT_EQ(theLinkBase.GetLinkUrlAt(0), kStartNorm);
    EXPECT_EQ(g_nActiveItems.load(), 0);
}

TEST_F(DownloadThreadTest, OnlyASeededStartUrlReadsALocalFile)
{
    const std::string path = dir.file("start.html");
    ASSERT_TRUE(kvtest::WriteFileBytes(path, "<html>local</html>"));
    Seed("file://" + path);
    RunWorker();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].text, "<html>local</html>");
    EXPECT_EQ(pages[0].url, path);

    // The same URL found on a page goes to the web road, which refuses it.
    pages.clear();
    theLinkBase.Clear();
    LinkItem link;
    link.url = "file://" + path;
    link.referrer = kStart;
    link.taskId = 1;
    ASSERT_EQ(theLinkBase.RetryLink(link), 1);
    RunWorker();
    EXPECT_TRUE(pages.empty());
}

TEST_F(DownloadThreadTest, AMissingLocalStartFileIsRecorded)
{
    Seed("file://" + dir.file("nothing.html"));
    RunWorker();
    EXPECT_EQ(Errors(), std::vector<std::string>{"file://" + dir.file("nothing.html") + " Can't get the file"});
    EXPECT_EQ(g_nPageErrors.load(), 1);
}

TEST_F(DownloadThreadTest, ALinkOfATaskNotInTheRunIsRecordedAndNeverFetched)
{
    LinkItem link;
    link.url = "http://www.example.com/orphan.html";
    link.taskId = 9;
    ASSERT_EQ(theLinkBase.RetryLink(link), 1);
    RunWorker();
    EXPECT_EQ(web->Count("connect http://www.example.com/orphan.html"), 0u);
    EXPECT_EQ(Errors(), std::vector<std::string>{"http://www.example.com/orphan.html Can't get the file"});
}

TEST_F(DownloadThreadTest, OutcomesCountDuplicatesFilteredAndGiveBackPausedSequenceNumbers)
{
    FakeAnswer dup = Failure(200, 11007);
    dup.result = DOWNLOAD_DUPLICATE;
    FakeAnswer filtered = Failure(200, 0);
    filtered.result = DOWNLOAD_FILTERED;
    FakeAnswer paused = Failure(200, 0);
    paused.result = DOWNLOAD_PAUSED;
    web->Set(kStartNorm, {Page("x")});
    web->Set("http://www.example.com/1.jpg", {dup});
    web->Set("http://www.example.com/2.jpg", {filtered});
    web->Set("http://www.example.com/3.jpg", {paused});
    found[kStartNorm] = {"http://www.example.com/1.jpg", "http://www.example.com/2.jpg",
                         "http://www.example.com/3.jpg"};
    Seed(kStart);
    RunWorker();
    EXPECT_EQ(g_nDuplicates.load(), 1);
    EXPECT_EQ(g_nFiltered.load(), 1);
    EXPECT_EQ(undone, 1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DownloadThreadTest, APageAnalysedWhileTheLinkBaseStopsGoesBackToTheQueue)
{
    // A pause stops the link base first (it refuses links from then on) and
    // the workers after: the page's picture links are refused, so the page
    // itself is kept for the next run.
    web->Set(kStartNorm, {Page("x")});
    found[kStartNorm] = {"http://www.example.com/a.jpg"};
    duringAnalysis = [] { theLinkBase.SetStopped(true); };
    Seed(kStart);
    RunWorker();
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(theLinkBase.QueuedCount(), 1);
    EXPECT_EQ(theLinkBase.GetLinkUrlAt(0), kStartNorm);
    EXPECT_EQ(g_nPagesRead.load(), 0);
    EXPECT_EQ(g_nActiveItems.load(), 0);
}

TEST_F(DownloadThreadTest, APictureWhoseNameDoesNotFitTheRecordFailsAndLeavesNoFile)
{
    // A deep folder makes the relative name long while each part stays legal.
    const std::string rel = "d/" + std::string(200, 'f') + "/" + std::string(100, 'g') + ".jpg";
    ASSERT_TRUE(kv::CreateDirs(web->saveRoot + "d/" + std::string(200, 'f')));
    web->Set(kStartNorm, {Page("x")});
    web->Set("http://www.example.com/long.jpg", {Picture(rel, 5000)});
    found[kStartNorm] = {"http://www.example.com/long.jpg"};
    Seed(kStart);
    RunWorker();
    EXPECT_FALSE(kv::FileExists(web->saveRoot + rel));
    EXPECT_TRUE(window.pictures.empty());
    EXPECT_EQ(g_nPicturesSaved.load(), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"http://www.example.com/long.jpg Can't create local file"});
}

// A picture whose record cannot be written (here the picture list is not
// open, as after a full disk damaged it) is a failed link, and its file goes
// with it: nothing on disk that the project does not know.
TEST_F(DownloadThreadTest, APictureWhoseRecordCannotBeWrittenFailsAndLeavesNoFile)
{
    CPictureDatabase closedList;
    services->announcer = std::make_shared<PictureAnnouncer>(window.hwnd, &closedList);
    web->Set(kStartNorm, {Page("x")});
    web->Set("http://www.example.com/a.jpg", {Picture("a.jpg", 5000)});
    found[kStartNorm] = {"http://www.example.com/a.jpg"};
    Seed(kStart);
    RunWorker();
    EXPECT_FALSE(kv::FileExists(web->saveRoot + "a.jpg"));
    EXPECT_EQ(g_nPicturesSaved.load(), 0);
    EXPECT_EQ(g_nPictureErrors.load(), 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"http://www.example.com/a.jpg Can't create local file"});
}

// A picture that could not be written (its file, or its record) at a moment
// the run finds its disk short is kept for the next run: back in the queue,
// with no error row and no error counted. With room it fails as before.
TEST_F(DownloadThreadTest, APictureNotWrittenForWantOfSpaceIsKeptElseRecorded)
{
    constexpr const char* kUrl = "http://www.example.com/a.jpg";
    CPictureDatabase closedList;
    struct Case {
        const char* name;
        FakeAnswer answer;
        bool recordFails;
        const char* error;
    };
    const Case cases[] = {
        {"file not written", Failure(200, 10009), false, "Can't write local file"},
        {"file not created", Failure(200, 10017), false, "Can't create local file"},
        {"record not written", Picture("a.jpg", 5000), true, "Can't create local file"},
    };
    for (const Case& c : cases) {
        for (const bool noRoom : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (noRoom ? ", disk short" : ", room left"));
            theLinkBase.Clear();
            ResetRunCounters();
            ASSERT_TRUE(theLinkBase.OpenErrorLog(LogPath()));
            services->announcer = c.recordFails ? std::make_shared<PictureAnnouncer>(window.hwnd, &closedList)
                                                : window.announcer;
            int asked = 0;
            services->pictureNotWritten = [&] {
                ++asked;
                return noRoom;
            };
            web->Set(kUrl, {c.answer});
            Seed(kUrl, kStart, 1);
            RunWorker();
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(g_nPicturesSaved.load(), 0);
            EXPECT_FALSE(kv::FileExists(web->saveRoot + "a.jpg"));
            if (noRoom) {
                ASSERT_EQ(theLinkBase.QueuedCount(), 1);
                EXPECT_EQ(theLinkBase.GetLinkUrlAt(0), kUrl);
                EXPECT_TRUE(Errors().empty());
                EXPECT_EQ(g_nPictureErrors.load(), 0);
            } else {
                EXPECT_EQ(theLinkBase.QueuedCount(), 0);
                EXPECT_EQ(Errors(), std::vector<std::string>{std::string(kUrl) + " " + c.error});
                EXPECT_EQ(g_nPictureErrors.load(), 1);
            }
            EXPECT_EQ(g_nActiveItems.load(), 0);
        }
    }
}

// A stop puts back the link it cut short, never one finished before it: a
// picture saved as the run stops stays done, so a paused queue holds only
// what is still to fetch.
TEST_F(DownloadThreadTest, AStopKeepsTheLinkItCutShortButNotAPictureItSaved)
{
    // The run stops as the picture is counted, as a limit stops it.
    services->pictureCounted = [this] { running->Stop(); };
    FakeAnswer cut = Failure(200, 0);
    cut.result = DOWNLOAD_PAUSED;
    cut.stopDuring = true;
    web->Set("http://www.example.com/saved.jpg", {Picture("saved.jpg", 5000)});
    web->Set("http://www.example.com/cut.jpg", {cut});
    Seed("http://www.example.com/cut.jpg", kStart, 1);
    Seed("http://www.example.com/saved.jpg", kStart, 1);
    RunWorker();
    EXPECT_EQ(g_nPicturesSaved.load(), 1);
    EXPECT_EQ(theLinkBase.QueuedCount(), 1);
    EXPECT_EQ(theLinkBase.GetLinkUrlAt(0), "http://www.example.com/cut.jpg");

    // A picture cut off by the stop goes back, its file kept for the resume.
    services->pictureCounted = nullptr;
    web->onStopDuring = [this] { running->Stop(); };
    RunWorker();
    EXPECT_EQ(theLinkBase.QueuedCount(), 1);
    EXPECT_EQ(theLinkBase.GetLinkUrlAt(0), "http://www.example.com/cut.jpg");
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(g_nActiveItems.load(), 0);
}

TEST_F(DownloadThreadTest, SequenceGuessingQueuesTheNeighboursOfASavedPicture)
{
    task->options.searchSequence = 1;
    web->Set(kStartNorm, {Page("x")});
    web->Set("http://www.example.com/pic007.jpg", {Picture("pic007.jpg", 100)});
    found[kStartNorm] = {"http://www.example.com/pic007.jpg"};
    Seed(kStart);
    RunWorker();
    // Both guesses were fetched (and, missing, not recorded).
    EXPECT_EQ(web->Count("connect http://www.example.com/pic006.jpg"), 1u);
    EXPECT_EQ(web->Count("connect http://www.example.com/pic008.jpg"), 1u);
    EXPECT_TRUE(Errors().empty());
}

TEST(SequenceGuess, FindsTheNumberNearestTheLastDot)
{
    struct Case {
        const char* url;
        std::vector<std::string> guesses;
    };
    const Case cases[] = {
        {"http://h/pic007.jpg", {"http://h/pic006.jpg", "http://h/pic008.jpg"}},
        {"http://h/a0.jpg", {"http://h/a1.jpg"}},
        {"http://h/a9.jpg", {"http://h/a8.jpg", "http://h/a10.jpg"}},
        {"http://h/99/pic.jpg", {"http://h/98/pic.jpg", "http://h/100/pic.jpg"}},
        {"http://h2/pic.jpg", {"http://h1/pic.jpg", "http://h3/pic.jpg"}},
        {"http://h/pic.jpg", {}},
        {"http://h/p1.jpg?x=2", {}},
        {"http://h/p1234567890123.jpg", {"http://h/p1234567890122.jpg", "http://h/p1234567890124.jpg"}},
        {"http://h/p1234567890123456789.jpg", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GuessSequenceUrls(c.url), c.guesses) << c.url;
}

TEST(DownloadThreadLocalPath, KeepsOneLeadingSlash)
{
    struct Case {
        const char* url;
        const char* path;
    };
    const Case cases[] = {
        {"file:///home/u/x.html", "/home/u/x.html"},
        {"file://localhost/home/u/x.html", "/home/u/x.html"},
        {"file:/home/u/x.html", "/home/u/x.html"},
        {"FILE:///home/u/x.html", ""},
        {"file:///a", ""},  // 10 characters or fewer
        {"http://h/x.html", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDownloadThread::LocalStartPath(c.url), c.path) << c.url;
}

} // namespace
