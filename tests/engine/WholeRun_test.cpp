// Whole runs with the real engine against a generated site served from this
// process: pages, pictures of several formats (one in a subfolder), a
// duplicate under another name, a broken link; Pause with a picture cut in
// the middle and its resume by a range request; Abort.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "engine/RunSession.h"
#include "core/ImageInfo.h"
#include "core/Project.h"
#include "engine/LinkBase.h"
#include "engine/PartialFiles.h"
#include "engine/RunController.h"
#include "engine/RunCounters.h"
#include "platform/file/CoreFile.h"
#include "platform/image/ImageFormat.h"
#include "res/Strings.h"
#include "tests/core/FakeCoreUi.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/FullDisk.h"
#include "tests/support/GallerySite.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"
#include "tests/support/TestServer.h"

namespace {

namespace fs = std::filesystem;

struct Site {
    std::map<std::string, std::string> pictures;  // path -> bytes, distinct pictures
    std::string duplicatePath;                    // same bytes as /a.jpg
    std::string slow;                             // the bytes of /slow.png
    std::mutex lock;
    std::vector<std::string> ranges;              // Range headers seen for /slow.png
    std::string firstOfA;                         // a.jpg or copy-of-a.jpg, whichever was asked for first
    std::atomic<bool> stallSlow{false};
    std::atomic<bool> diskFull{false};            // nothing can be recorded: no picture waits for another
    std::atomic<bool> slowStarted{false};
    // Where the slow picture stalls: past the first 8 KB that make the
    // picture known, its file is made; below the client's first write (10 KB)
    // nothing is in it yet.
    size_t stallAt = 65536;
    // While set, every request of the slow picture waits before it sends
    // anything.
    std::atomic<bool> holdSlow{false};

    std::string slowFile;                         // where the slow picture is saved, when known

    // While the slow picture stalls, the other pictures wait until it has
    // begun, and reached the disk, so that a pause after the first saved
    // picture finds it cut (on a busy machine the worker may still be
    // behind the bytes the server has sent).
    void WaitForSlow()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto begun = [this] {
            std::error_code ec;
            return slowStarted.load() &&
                   (slowFile.empty() ||
                    (fs::exists(slowFile, ec) && (stallAt <= 10240 || fs::file_size(slowFile, ec) > 0)));
        };
        while (stallSlow.load() && !begun() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
};

// The files below a folder, relative to it, with their bytes.
std::map<std::string, std::string> ContentsBelow(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = kvtest::ReadFileBytes(entry.path().string());
    return files;
}

// The picture folder's files, relative to it.
std::set<std::string> FilesBelow(const std::string& folder)
{
    std::set<std::string> files;
    if (!fs::exists(folder))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

class WholeRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theOptions.delay = 0;
        theOptions.retry = 2;
        theOptions.timeout = 30;
        const std::pair<const char*, int> kinds[] = {{"/a.jpg", kv::ImageFormatJpg}, {"/b.png", kv::ImageFormatPng},
                                                     {"/c.gif", kv::ImageFormatGif}, {"/d/e.jpg", kv::ImageFormatJpg},
                                                     {"/f.bmp", kv::ImageFormatBmp}};
        int size = 40;
        for (const auto& [path, format] : kinds) {
            site.pictures[path] = kvtest::EncodePicture(format == kv::ImageFormatGif
                                                            ? kvtest::MakePalettePicture(size, size + 3, 16)
                                                            : kvtest::MakeColorPicture(size, size + 3),
                                                        format);
            size += 7;
        }
        site.slow = kvtest::EncodePicture(kvtest::MakeColorPicture(700, 500), kv::ImageFormatBmp);
        auto& server = http.Server();
        server.Get("/index.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body><a href=\"page2.html\">next</a> <img src=\"slow.png\">"
                            "<img src=\"a.jpg\"> <img src=\"b.png\"> <a href=\"missing.jpg\">x</a>"
                            "<img src=\"copy-of-a.jpg\"></body></html>",
                            "text/html");
        });
        server.Get("/page2.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><img src=\"c.gif\"><img src=\"d/e.jpg\"><a href=\"f.bmp\">f</a>"
                            "<a href=\"index.html\">back</a></html>",
                            "text/html");
        });
        for (const auto& [path, bytes] : site.pictures) {
            if (path == "/a.jpg")
                continue;
            const std::string* body = &bytes;
            server.Get(path, [this, body](const httplib::Request&, httplib::Response& res) {
                site.WaitForSlow();
                res.set_content(*body, "application/octet-stream");
            });
        }
        // Two workers fetching the same picture at once can both pass the
        // duplicate test, which sees recorded pictures only: of a.jpg and its
        // copy, the one asked for first is served at once, the other once the
        // picture is recorded (workers take pictures in any order, one worker
        // may well ask for the copy first; in a later run the picture may
        // stand under the other name).
        for (const char* name : {"a.jpg", "copy-of-a.jpg"}) {
            server.Get(std::string("/") + name, [this, name](const httplib::Request&, httplib::Response& res) {
                site.WaitForSlow();
                std::string first;
                {
                    std::lock_guard l(site.lock);
                    if (site.firstOfA.empty())
                        site.firstOfA = name;
                    first = site.firstOfA;
                }
                auto recorded = [] {
                    bool found = false;
                    theProject.GetPictureDatabase().GetPictureList().ForEach([&](const PictureRecord& r) {
                        found = found || r.localName == "a.jpg" || r.localName == "copy-of-a.jpg";
                    });
                    return found;
                };
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (first != name && !site.stallSlow.load() && !site.diskFull.load() && !recorded() &&
                       std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                res.set_content(site.pictures.at("/a.jpg"), "application/octet-stream");
            });
        }
        // The slow picture sends its first 64 KB, then, while stallSlow is
        // set, holds back the rest until the run is stopped.
        server.Get("/slow.png", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.has_header("Range")) {
                std::lock_guard l(site.lock);
                site.ranges.push_back(req.get_header_value("Range"));
            }
            const auto held = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (site.holdSlow.load() && std::chrono::steady_clock::now() < held)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const bool stall = site.stallSlow.load() && !req.has_header("Range");
            res.set_header("Accept-Ranges", "bytes");
            const std::string* body = &site.slow;
            std::atomic<bool>* started = &site.slowStarted;
            const size_t stallAt = site.stallAt;
            res.set_content_provider(body->size(), "application/octet-stream",
                                     [body, stall, started, stallAt](size_t offset, size_t length,
                                                                     httplib::DataSink& sink) {
                                         if (stall && offset >= stallAt) {
                                             started->store(true);
                                             const auto end =
                                                 std::chrono::steady_clock::now() + std::chrono::seconds(20);
                                             while (!theLinkBase.IsStopped() && std::chrono::steady_clock::now() < end)
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                             std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                         }
                                         size_t n = std::min<size_t>(length, 16384);
                                         if (stall && offset < stallAt)
                                             n = std::min(n, stallAt - offset);
                                         return sink.write(body->data() + offset, n);
                                     });
        });
        http.Start();
        options.project = dir.file("site.kvp");
        options.url = http.BaseUrl() + "/index.html";
        site.slowFile = PictureFolder() + "slow.png";
    }

    std::string PictureFolder() const { return CProject::DataFolderOf(options.project) + "Pictures/"; }
    std::string PauseBase() const { return CProject::DataFolderOf(options.project) + "Pause"; }

    // The picture records of the project, as "local name" strings.
    std::multiset<std::string> Records()
    {
        std::multiset<std::string> names;
        CProject project;
        if (project.Open(options.project) != 1)
            return names;
        for (const PictureRecord& record : project.GetPictureDatabase().GetPictureList().GetRecords())
            names.insert(record.localName);
        project.Reset();
        return names;
    }

    // A run paused just after the slow picture's file was made (with the
    // bytes held then), before any later write to it; the picture is listed
    // for the next run.
    void PauseWithTheSlowPictureJustBegun()
    {
        site.stallSlow = true;
        site.stallAt = 9000;
        options.threads = 10;  // a worker for every link, as below
        options.pauseAfter = 1;
        RunSessionResult paused;
        ASSERT_EQ(RunSession(options, paused), 0) << paused.error;
        ASSERT_TRUE(paused.paused);
        ASSERT_TRUE(kv::FileExists(PictureFolder() + "slow.png"));
        ASSERT_TRUE(kv::FileExists(PauseBase() + ".m03"));
        // The file holds what came, so that the picture is known by its bytes.
        EXPECT_GE(fs::file_size(PictureFolder() + "slow.png"), 8192u);
        site.stallSlow = false;
        options.pauseAfter = -1;
    }

    kvtest::RunGlobals globals;
    kvtest::TempDir dir{"kv-wholerun"};
    Site site;
    kvtest::TestServer http;
    RunSessionOptions options;
};

class WholeRunThreads : public WholeRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(WholeRunThreads, SavesEveryPictureOnceRefusesTheDuplicateAndLogsTheBrokenLink)
{
    options.threads = GetParam();
    RunSessionResult result;
    ASSERT_EQ(RunSession(options, result), 0) << result.error;
    EXPECT_EQ(result.pictures, 6);  // five pictures and the slow one
    EXPECT_EQ(result.recorded, 6);
    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(result.duplicates, 1);
    EXPECT_EQ(result.failed, 1);
    // The duplicate is refused under whichever name came second.
    std::set<std::string> expected = {"b.png", "c.gif", "e.jpg", "f.bmp", "slow.png"};
    const std::set<std::string> files = FilesBelow(PictureFolder());
    expected.insert(files.count("a.jpg") ? "a.jpg" : "copy-of-a.jpg");
    EXPECT_EQ(files, expected);
    for (const auto& [path, bytes] : site.pictures) {
        // One folder for every picture: d/e.jpg is saved as e.jpg.
        const std::string name =
            path == "/a.jpg" && !files.count("a.jpg") ? "copy-of-a.jpg" : path.substr(path.rfind('/') + 1);
        EXPECT_TRUE(kvtest::ReadFileBytes(PictureFolder() + name) == bytes) << path;
    }
    const auto records = Records();
    EXPECT_EQ(std::set<std::string>(records.begin(), records.end()), expected);
    EXPECT_EQ(records.size(), expected.size());
    const auto errors = kvtest::ReadErrorRows(CProject::DataFolderOf(options.project) + "Project.log");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].url.find("missing.jpg"), std::string::npos);
    EXPECT_EQ(errors[0].err, "404:Object not found");
    EXPECT_FALSE(kv::FileExists(PauseBase() + ".m01"));
}

INSTANTIATE_TEST_SUITE_P(Workers, WholeRunThreads, ::testing::Values(1, 10, 50));

TEST_F(WholeRunTest, PauseKeepsThePartialPictureAndTheNextRunResumesItWithARange)
{
    site.stallSlow = true;
    // A worker for every link of both pages: the pictures wait for the slow
    // one to begin, so with fewer workers they could all be waiting while it
    // still lies in the queue.
    options.threads = 10;
    options.pauseAfter = 1;
    RunSessionResult first;
    ASSERT_EQ(RunSession(options, first), 0) << first.error;
    EXPECT_TRUE(first.paused);
    // The session ran the program's controller: the run and its pause are
    // what the program's windows would read.
    const RunStatus status = theRunController.GetStatus();
    EXPECT_FALSE(status.Busy());
    EXPECT_EQ(status.picturesSaved, first.pictures);
    EXPECT_EQ(status.pagesRead, first.pages);
    EXPECT_TRUE(status.resumeQueue);
    EXPECT_TRUE(kv::FileExists(PauseBase() + ".m01"));
    EXPECT_TRUE(kv::FileExists(PauseBase() + ".m02"));
    const std::string slowFile = PictureFolder() + "slow.png";
    ASSERT_TRUE(kv::FileExists(slowFile));
    // How much of the 64 KB sent reached the disk before the pause depends on
    // when the pause came; the next run asks for exactly the rest.
    const auto partial = fs::file_size(slowFile);
    EXPECT_GT(partial, 0u);
    EXPECT_LT(partial, site.slow.size());
    EXPECT_EQ(Records().count("slow.png"), 0u);

    site.stallSlow = false;
    options.pauseAfter = -1;
    RunSessionResult second;
    ASSERT_EQ(RunSession(options, second), 0) << second.error;
    EXPECT_FALSE(second.paused);
    {
        std::lock_guard l(site.lock);
        ASSERT_EQ(site.ranges.size(), 1u);
        EXPECT_EQ(site.ranges[0], "bytes=" + std::to_string(partial) + "-");
    }
    EXPECT_TRUE(kvtest::ReadFileBytes(slowFile) == site.slow);
    std::set<std::string> expected = {"b.png", "c.gif", "e.jpg", "f.bmp", "slow.png"};
    const std::set<std::string> files = FilesBelow(PictureFolder());
    expected.insert(files.count("a.jpg") ? "a.jpg" : "copy-of-a.jpg");
    EXPECT_EQ(files, expected);
    const auto records = Records();
    EXPECT_EQ(records.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(records.begin(), records.end()), expected);
    EXPECT_FALSE(kv::FileExists(PauseBase() + ".m01"));
}

// A picture list damaged in the middle: the open says how many records were
// lost, and a run of the tasks again records their pictures, each once and
// under the file it has on disk: no whole picture file is left unrecorded.
TEST_F(WholeRunTest, ARerunAfterAListDamagedInTheMiddleLeavesNoFileUnrecorded)
{
    options.threads = 10;
    RunSessionResult first;
    ASSERT_EQ(RunSession(options, first), 0) << first.error;
    ASSERT_EQ(first.recorded, 6);
    const std::string list = CProject::DataFolderOf(options.project) + "KestInfo.dat";
    const std::string bytes = kvtest::ReadFileBytes(list);
    const size_t second = bytes.find("<r>", bytes.find("<e>1</e>"));
    const size_t fourth = bytes.find("<r>", bytes.find("<e>3</e>"));
    ASSERT_NE(fourth, std::string::npos);
    std::string junk;
    for (int i = 0; i < 20; ++i)
        junk += std::string("\0\xff\x13GARBAGE<<r>>\0", 16);
    ASSERT_TRUE(kvtest::WriteFileBytes(list, bytes.substr(0, second + 200) + junk + bytes.substr(fourth + 200)));

    RunSessionResult again;
    ASSERT_EQ(RunSession(options, again), 0) << again.error;
    EXPECT_NE(again.notice.find("At least 1 picture records could not be read"), std::string::npos) << again.notice;
    EXPECT_NE(again.notice.find(list), std::string::npos) << again.notice;
    const std::set<std::string> files = FilesBelow(PictureFolder());
    const auto records = Records();
    EXPECT_EQ(files.size(), 6u);
    EXPECT_EQ(records.size(), files.size());
    EXPECT_EQ(std::set<std::string>(records.begin(), records.end()), files);
}

TEST_F(WholeRunTest, AbortDeletesThePartialPictureAndLeavesNoPauseFiles)
{
    site.stallSlow = true;
    options.threads = 10;  // as above
    options.abortAfter = 1;
    RunSessionResult result;
    ASSERT_EQ(RunSession(options, result), 0) << result.error;
    EXPECT_TRUE(result.aborted);
    EXPECT_FALSE(kv::FileExists(PictureFolder() + "slow.png"));
    EXPECT_FALSE(kv::FileExists(PauseBase() + ".m01"));
    // Every file left is a recorded picture.
    const auto records = Records();
    const std::set<std::string> files = FilesBelow(PictureFolder());
    EXPECT_EQ(files, std::set<std::string>(records.begin(), records.end()));
    EXPECT_GE(files.size(), 1u);
}

// The picture folder holds the project's pictures and nothing else, none of
// them under a numbered name.
void ExpectFilesAreTheRecords(const std::set<std::string>& files, const std::multiset<std::string>& records)
{
    EXPECT_EQ(files, std::set<std::string>(records.begin(), records.end()));
    EXPECT_EQ(records.size(), files.size());
    for (const std::string& name : files)
        EXPECT_EQ(name.find("_1."), std::string::npos) << name;
}

// A pause cuts the slow picture just after its file was made, before the
// first bytes were written to it. The run that resumes the queue is aborted
// before it gets to that picture; nothing continues the partial file then,
// and it goes with the run. The next run saves the picture under its name.
TEST_F(WholeRunTest, PauseThenAbortLeavesNoPartialFileAndNoNumberedNameAfter)
{
    ASSERT_NO_FATAL_FAILURE(PauseWithTheSlowPictureJustBegun());

    site.holdSlow = true;
    options.abortAfter = 0;
    RunSessionResult aborted;
    ASSERT_EQ(RunSession(options, aborted), 0) << aborted.error;
    ASSERT_TRUE(aborted.aborted);
    EXPECT_FALSE(kv::FileExists(PictureFolder() + "slow.png"));
    ExpectFilesAreTheRecords(FilesBelow(PictureFolder()), Records());
    for (const char* ext : {".m01", ".m02", ".m03"})
        EXPECT_FALSE(kv::FileExists(PauseBase() + ext)) << ext;

    site.holdSlow = false;
    options.abortAfter = -1;
    RunSessionResult whole;
    ASSERT_EQ(RunSession(options, whole), 0) << whole.error;
    const std::set<std::string> files = FilesBelow(PictureFolder());
    ExpectFilesAreTheRecords(files, Records());
    EXPECT_EQ(files.size(), 6u);
    EXPECT_TRUE(kvtest::ReadFileBytes(PictureFolder() + "slow.png") == site.slow);
}

// The paused queue declined when the project opens again: nothing is loaded
// and nothing goes, the pause files and the partial picture stay; the next
// opening asks again, and a Yes then continues the picture from where the
// Pause cut it.
TEST_F(WholeRunTest, ADeclinedPausedQueueIsAskedAgainAndAYesContinuesItsPartialPicture)
{
    ASSERT_NO_FATAL_FAILURE(PauseWithTheSlowPictureJustBegun());
    const std::string slowFile = PictureFolder() + "slow.png";
    const std::string partial = kvtest::ReadFileBytes(slowFile);

    // What the project pane does when the question to load the queue is
    // answered No, at two openings.
    int asked = 0;
    CRunController::QueueLoadHooks declined;
    declined.resume = [&asked] {
        ++asked;
        return false;
    };
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_EQ(theProject.Open(options.project), 1);
        EXPECT_EQ(theRunController.LoadPausedQueue(PauseBase(), declined), CLinkBase::PAUSE_MISSING);
        // The slow picture's part is listed (a small picture that the Pause
        // caught past its first 8 KB may be listed beside it).
        EXPECT_TRUE(thePartialFiles.Find(slowFile).has_value());
        theProject.Reset();
        EXPECT_EQ(asked, opening);
        EXPECT_TRUE(kvtest::ReadFileBytes(slowFile) == partial);
        for (const char* ext : {".m01", ".m02", ".m03"})
            EXPECT_TRUE(kv::FileExists(PauseBase() + ext)) << ext;
    }

    // Yes (the session resumes a paused queue it finds): the rest of the
    // picture is asked for with a range, and it is whole in its own file.
    RunSessionResult resumed;
    ASSERT_EQ(RunSession(options, resumed), 0) << resumed.error;
    {
        std::lock_guard l(site.lock);
        ASSERT_EQ(site.ranges.size(), 1u);
        EXPECT_EQ(site.ranges[0], "bytes=" + std::to_string(partial.size()) + "-");
    }
    EXPECT_TRUE(kvtest::ReadFileBytes(slowFile) == site.slow);
    const std::set<std::string> files = FilesBelow(PictureFolder());
    ExpectFilesAreTheRecords(files, Records());
    EXPECT_EQ(files.size(), 6u);
    for (const char* ext : {".m01", ".m02", ".m03"})
        EXPECT_FALSE(kv::FileExists(PauseBase() + ext)) << ext;
}

// The paused queue declined, the next Start starts over from the start URL:
// nothing will continue the partial picture, it goes, and the picture is
// saved under its name.
TEST_F(WholeRunTest, ADeclinedPausedQueueLeavesNoPartialFile)
{
    ASSERT_NO_FATAL_FAILURE(PauseWithTheSlowPictureJustBegun());

    ASSERT_EQ(theProject.Open(options.project), 1);
    CRunController::QueueLoadHooks declined;
    declined.resume = [] { return false; };
    theRunController.LoadPausedQueue(PauseBase(), declined);
    theProject.Reset();
    ASSERT_TRUE(kv::FileExists(PictureFolder() + "slow.png"));
    ASSERT_TRUE(kv::FileExists(PauseBase() + ".m02"));

    // The session loads a paused queue whenever both pause files are there;
    // the Start after a No finds none loaded: the queue's file is put aside
    // meanwhile.
    ASSERT_EQ(::rename((PauseBase() + ".m02").c_str(), (PauseBase() + ".declined").c_str()), 0);
    RunSessionResult whole;
    ASSERT_EQ(RunSession(options, whole), 0) << whole.error;
    EXPECT_FALSE(whole.paused);
    {
        std::lock_guard l(site.lock);
        EXPECT_TRUE(site.ranges.empty());
    }
    const std::set<std::string> files = FilesBelow(PictureFolder());
    ExpectFilesAreTheRecords(files, Records());
    EXPECT_EQ(files.size(), 6u);
    EXPECT_TRUE(kvtest::ReadFileBytes(PictureFolder() + "slow.png") == site.slow);
    EXPECT_FALSE(kv::FileExists(PauseBase() + ".m03"));
}

// Pause files that a crash or a full disk damaged: the next run is told,
// keeps them aside and crawls from its start URL again instead of resuming a
// short queue or refusing the start URL its damaged visited set holds.
TEST_F(WholeRunTest, DamagedPauseFilesRestartTheRunFromItsStartUrl)
{
    site.stallSlow = true;
    options.threads = 10;  // as above
    options.pauseAfter = 1;
    RunSessionResult first;
    ASSERT_EQ(RunSession(options, first), 0) << first.error;
    ASSERT_TRUE(first.paused);
    const std::string m02 = kvtest::ReadFileBytes(PauseBase() + ".m02");
    ASSERT_GT(m02.size(), 8u);

    for (const std::string& damaged : {std::string(), m02.substr(0, m02.size() - 100)}) {
        SCOPED_TRACE(damaged.size());
        ASSERT_TRUE(kvtest::WriteFileBytes(PauseBase() + ".m02", damaged));
        site.stallSlow = false;
        options.pauseAfter = -1;
        kvtest::FakeCoreUi ui;
        RunSessionResult second;
        ASSERT_EQ(RunSession(options, second), 0) << second.error;
        EXPECT_FALSE(second.paused);
        EXPECT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(kvtest::ReadFileBytes(PauseBase() + ".m02.damaged"), damaged);
        EXPECT_FALSE(kv::FileExists(PauseBase() + ".m01"));
        // The whole site again: every picture is on disk and recorded once.
        const std::set<std::string> files = FilesBelow(PictureFolder());
        EXPECT_EQ(files.size(), 6u);
        const auto records = Records();
        EXPECT_EQ(std::set<std::string>(records.begin(), records.end()), files);
        EXPECT_EQ(records.size(), files.size());
        EXPECT_GE(second.pages, 2);
        // The run completed, so its pause files are gone: set up the next case.
        options.pauseAfter = 1;
        site.stallSlow = true;
        kv::DeleteFile(PauseBase() + ".m01.damaged");
        kv::DeleteFile(PauseBase() + ".m02.damaged");
        ASSERT_TRUE(kvtest::WriteFileBytes(PauseBase() + ".m01", std::string(32, 'd')));
    }
}

} // namespace

// A disk with less room than the options ask for pauses the run before it
// fetches anything, as the program's monitor does, and keeps its queue for
// the next run.
TEST_F(WholeRunTest, ARunShortOfDiskPausesAndKeepsItsQueue)
{
    site.stallSlow = true;  // the run cannot end before the check comes
    options.threads = 10;
    const uint32_t savedFreeSpace = theOptions.freeSpace;
    theOptions.freeSpace = UINT32_MAX;  // more megabytes than any disk has
    RunSessionResult result;
    const int status = RunSession(options, result);
    theOptions.freeSpace = savedFreeSpace;
    ASSERT_EQ(status, 0) << result.error;
    EXPECT_TRUE(result.paused);
    EXPECT_FALSE(result.aborted);
    EXPECT_EQ(result.limit, "disk");
    EXPECT_EQ(result.pages, 0);
    EXPECT_EQ(result.pictures, 0);
    EXPECT_TRUE(kv::FileExists(PauseBase() + ".m01"));
    EXPECT_TRUE(kv::FileExists(PauseBase() + ".m02"));
    EXPECT_EQ(result.recorded, result.pictures);
}

// The picture limit holds however fast the run: it pauses as the picture
// past it is counted, with only the pictures already on their way saved
// beyond it, and keeps the rest of its queue.
TEST_F(WholeRunTest, ThePictureLimitHoldsOnAFastRun)
{
    kvtest::GallerySite gallery(40, false, 0);
    options.url = gallery.IndexUrl();
    options.threads = 10;
    theOptions.maxPicture = 5;
    RunSessionResult result;
    ASSERT_EQ(RunSession(options, result), 0) << result.error;
    EXPECT_TRUE(result.paused);
    EXPECT_EQ(result.limit, "pictures");
    EXPECT_GT(result.pictures, 5);
    EXPECT_LE(result.pictures, 5 + 1 + options.threads);
    EXPECT_EQ(result.recorded, result.pictures);
    CLinkBase kept;
    ASSERT_EQ(kept.LoadQueue(PauseBase(), nullptr), CLinkBase::PAUSE_LOADED);
    EXPECT_GT(kept.QueuedCount(), 0);
}

// A project that names its pictures by a template it does not have would
// fail every picture: the run does not start, and the error says why.
TEST_F(WholeRunTest, NamingByAnEmptyTemplateRefusesTheRunAndSaysWhy)
{
    options.namingMode = CProject::NAME_TEMPLATE;
    options.fileTemplate.clear();
    RunSessionResult result;
    EXPECT_NE(RunSession(options, result), 0);
    EXPECT_NE(result.error.find("no template"), std::string::npos) << result.error;
    EXPECT_EQ(result.pictures, 0);
    EXPECT_EQ(result.failed, 0);
    EXPECT_TRUE(FilesBelow(PictureFolder()).empty());
    EXPECT_FALSE(kv::FileExists(PauseBase() + ".m01"));
}

// A project that another process holds (a run of its own, or the program)
// opens only for reading: the session runs nothing on it, as the program's
// windows start no run then, and says so in their words. It fetches nothing
// and every file stays as it was, the other run's pictures that no record
// read at the open names yet among them. Once let go, the project runs.
TEST_F(WholeRunTest, AProjectHeldByAnotherProcessRunsNothingAndLeavesEveryFile)
{
    kvtest::GallerySite gallery(3, false, 0);
    options.url = gallery.IndexUrl();
    std::string error;
    ASSERT_TRUE(OpenOrCreateRunProject(options, error)) << error;
    AddRunStartTask(options);
    ASSERT_EQ(theProject.Save(), 1);
    theProject.Reset();
    ASSERT_TRUE(kv::CreateDirs(PictureFolder()));
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(kvtest::WriteFileBytes(
            PictureFolder() + "pic" + std::to_string(n) + ".jpg",
            kvtest::EncodePicture(kvtest::MakeColorPicture(40 + n, 30), kv::ImageFormatJpg)));
    const std::string dataFolder = CProject::DataFolderOf(options.project);
    const auto files = ContentsBelow(dataFolder);
    const std::string projectBytes = kvtest::ReadFileBytes(options.project);
    {
        // Held as another process holds it: open for update, under its lock.
        kv::CoreFile other;
        ASSERT_TRUE(other.Open(options.project, kv::CoreFile::Mode::Update));
        ASSERT_TRUE(other.TryLockExclusive());
        RunSessionResult held;
        EXPECT_NE(RunSession(options, held), 0);
        EXPECT_EQ(held.error, kv::LoadString(60116));
        EXPECT_EQ(held.pages, 0);
        EXPECT_EQ(held.pictures, 0);
        EXPECT_TRUE(gallery.Requests().empty());
        // Told by name on a failure: the pictures' bytes would fill the log.
        EXPECT_TRUE(ContentsBelow(dataFolder) == files) << ::testing::PrintToString(FilesBelow(dataFolder));
        EXPECT_EQ(kvtest::ReadFileBytes(options.project), projectBytes);
        EXPECT_FALSE(theProject.IsOpen());
    }

    RunSessionResult result;
    ASSERT_EQ(RunSession(options, result), 0) << result.error;
    EXPECT_EQ(gallery.Requests().count("/index.html"), 1u);
    const std::set<std::string> names = FilesBelow(PictureFolder());
    ExpectFilesAreTheRecords(names, Records());
    EXPECT_EQ(names.size(), 3u);
}

// A full disk: no file may grow. No picture can be saved, and each one is a
// failure, counted; the project cannot be saved after the run, and the
// session says so and ends with a failure, its project file still whole.
TEST_F(WholeRunTest, OnAFullDiskEveryPictureIsAFailureAndTheRunSaysItCouldNotSave)
{
    std::string error;
    ASSERT_TRUE(OpenOrCreateRunProject(options, error)) << error;
    AddRunStartTask(options);
    ASSERT_EQ(theProject.Save(), 1);
    // The error database of an earlier run stands; the disk filled since.
    ASSERT_TRUE(theLinkBase.OpenErrorLog(theProject.DataFolder() + "Project.log"));
    theLinkBase.CloseErrorLog();
    theProject.Reset();
    const std::string projectBytes = kvtest::ReadFileBytes(options.project);

    site.diskFull = true;
    RunSessionResult result;
    int status = 0;
    {
        kvtest::FullDisk full;
        ASSERT_TRUE(full.Active());
        status = RunSession(options, result);
    }

    EXPECT_NE(status, 0);
    // Both losses are told: the project, and the failures kept for the next
    // run, which could not be written either.
    EXPECT_NE(result.error.find("cannot save the project"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("cannot save the queue"), std::string::npos) << result.error;
    EXPECT_EQ(result.pictures, 0);
    EXPECT_EQ(result.recorded, 0);
    EXPECT_EQ(result.pages, 2);
    // Seven pictures that could not be written, and the broken link; of the
    // two copies of a.jpg the second may be refused as the first's
    // duplicate while both are on their way.
    EXPECT_EQ(result.failed + result.duplicates, 8) << "failed " << result.failed << ", duplicates " << result.duplicates;
    EXPECT_EQ(kvtest::ReadFileBytes(options.project), projectBytes);
}

namespace {

void PutBe32(std::string& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

// The PNG `png` with a text chunk before its IEND: another picture with the
// same bytes up to there.
std::string WithTextChunk(const std::string& png, const std::string& text)
{
    std::string chunk(8, '\0');
    PutBe32(chunk, 0, static_cast<uint32_t>(text.size()));
    chunk.replace(4, 4, "tEXt");
    chunk += text;
    chunk += std::string(4, '\0');
    PutBe32(chunk, chunk.size() - 4,
            static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), 4 + text.size())));
    return png.substr(0, png.size() - 12) + chunk + png.substr(png.size() - 12);
}

// A GIF with a comment of `length` bytes before its picture whose bytes
// `at - 2` and `at - 1` are 0x00 0x3B: cut at `at`, it ends as a whole GIF
// ends.
std::string GifLookingWholeAt(size_t at, size_t length)
{
    const std::string gif = kvtest::EncodePicture(kvtest::MakePalettePicture(40, 30, 16), kv::ImageFormatGif);
    const unsigned flags = static_cast<unsigned char>(gif[10]);
    const size_t start = 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0);
    // The first sub-block's length sets where the length bytes stand: none
    // may fall on the two bytes.
    for (size_t first = 255; first > 0; --first) {
        std::string comment("!\xFE");
        std::set<size_t> lengthBytes;
        for (size_t left = length, n = first; left > 0; n = 255) {
            n = std::min(n, left);
            lengthBytes.insert(start + comment.size());
            comment += static_cast<char>(n);
            comment.append(n, 'c');
            left -= n;
        }
        comment += '\0';
        std::string out = gif.substr(0, start) + comment + gif.substr(start);
        const auto data = [&](size_t i) {
            return i > start + 2 && i < start + comment.size() - 1 && lengthBytes.count(i) == 0;
        };
        if (data(at - 2) && data(at - 1)) {
            out[at - 2] = '\0';
            out[at - 1] = ';';
            return out;
        }
    }
    return {};
}

} // namespace

// Two pictures of one name that share their first 8 KB and differ in length
// are saved each in a file of its own, whichever comes first; a file a killed
// run left cut short under a picture's name is continued with a range.
TEST_F(WholeRunTest, PicturesSharingTheirFirstBytesUnderOneNameKeepFilesOfTheirOwn)
{
    const std::string shorter = kvtest::EncodePicture(kvtest::MakeColorPicture(400, 300), kv::ImageFormatPng);
    const std::string longer = WithTextChunk(shorter, std::string("Comment\0another picture", 23));
    const std::string cut = kvtest::EncodePicture(kvtest::MakeColorPicture(380, 290), kv::ImageFormatPng);
    ASSERT_GT(shorter.size(), 9000u) << "the pictures share their first 8 KB";
    ASSERT_GT(cut.size(), 10000u) << "the cut file holds its first 8 KB";
    std::mutex lock;
    std::vector<std::string> ranges;
    kvtest::TestServer other;
    auto& server = other.Server();
    server.Get("/ab.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<img src=\"a/pic.png\"><img src=\"b/pic.png\"><img src=\"c/cut.png\">", "text/html");
    });
    server.Get("/ba.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<img src=\"b/pic.png\"><img src=\"a/pic.png\"><img src=\"c/cut.png\">", "text/html");
    });
    const std::pair<std::string, const std::string*> served[] = {
        {"/a/pic.png", &shorter}, {"/b/pic.png", &longer}, {"/c/cut.png", &cut}};
    for (const auto& [path, body] : served) {
        server.Get(path, [&lock, &ranges, body, name = path](const httplib::Request& req, httplib::Response& res) {
            if (req.has_header("Range")) {
                std::lock_guard l(lock);
                ranges.push_back(name + " " + req.get_header_value("Range"));
            }
            res.set_header("Accept-Ranges", "bytes");
            res.set_content(*body, "image/png");
        });
    }
    other.Start();

    options.threads = 1;  // the pictures come in the page's order
    for (const char* page : {"ab.html", "ba.html"}) {
        SCOPED_TRACE(page);
        options.project = dir.file(std::string(page) + ".kvp");
        options.url = other.BaseUrl() + "/" + page;
        {
            std::lock_guard l(lock);
            ranges.clear();
        }
        // What a run killed in the middle of the third picture left.
        const size_t kept = cut.size() - 1000;
        ASSERT_TRUE(kv::CreateDirs(PictureFolder()));
        ASSERT_TRUE(kvtest::WriteFileBytes(PictureFolder() + "cut.png", cut.substr(0, kept)));

        RunSessionResult result;
        ASSERT_EQ(RunSession(options, result), 0) << result.error;
        EXPECT_EQ(result.recorded, 3);
        const std::set<std::string> files = FilesBelow(PictureFolder());
        EXPECT_EQ(files, (std::set<std::string>{"pic.png", "pic_1.png", "cut.png"}));
        const auto records = Records();
        EXPECT_EQ(records, (std::multiset<std::string>{"pic.png", "pic_1.png", "cut.png"}));
        // Each file is one of the pictures, byte for byte.
        const std::set<std::string> saved = {kvtest::ReadFileBytes(PictureFolder() + "pic.png"),
                                              kvtest::ReadFileBytes(PictureFolder() + "pic_1.png")};
        EXPECT_TRUE(saved == (std::set<std::string>{shorter, longer}));
        EXPECT_TRUE(kvtest::ReadFileBytes(PictureFolder() + "cut.png") == cut);
        std::lock_guard l(lock);
        EXPECT_EQ(ranges, std::vector<std::string>{"/c/cut.png bytes=" + std::to_string(kept) + "-"});
    }
}

// A Pause cut the slow picture where its bytes happen to end as a whole GIF
// ends. The next run continues the file when the picture comes again: the
// list of partial pictures names it as that picture's part. When the site
// sends another picture under the name that shares the first bytes, that
// one is saved under a numbered name, and the part is not continued with it.
TEST_F(WholeRunTest, APausedPartIsContinuedByItsOwnPictureOnly)
{
    const size_t at = 9000;  // where PauseWithTheSlowPictureJustBegun cuts it
    const std::string paused = GifLookingWholeAt(at, 12000);
    const std::string changed = GifLookingWholeAt(at, 12500);
    ASSERT_FALSE(paused.empty());
    ASSERT_EQ(paused.substr(0, at + 100), changed.substr(0, at + 100));
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "the same picture" : "another picture");
        options.project = dir.file(same ? "same.kvp" : "other.kvp");
        site.slowFile = PictureFolder() + "slow.png";
        site.slow = paused;
        site.firstOfA.clear();
        {
            std::lock_guard l(site.lock);
            site.ranges.clear();
        }
        ASSERT_NO_FATAL_FAILURE(PauseWithTheSlowPictureJustBegun());
        ASSERT_EQ(fs::file_size(PictureFolder() + "slow.png"), at);
        // Its last bytes are those a GIF ends with, though its structure ends
        // inside the comment.
        ASSERT_EQ(kvtest::ReadFileBytes(PictureFolder() + "slow.png").substr(at - 2), std::string("\0;", 2));

        if (!same)
            site.slow = changed;
        RunSessionResult second;
        ASSERT_EQ(RunSession(options, second), 0) << second.error;
        ASSERT_FALSE(second.paused);
        const std::set<std::string> files = FilesBelow(PictureFolder());
        const auto records = Records();
        EXPECT_EQ(records.size(), 6u);
        std::lock_guard l(site.lock);
        if (same) {
            EXPECT_EQ(site.ranges, std::vector<std::string>{"bytes=" + std::to_string(at) + "-"});
            EXPECT_TRUE(kvtest::ReadFileBytes(PictureFolder() + "slow.png") == paused);
            EXPECT_EQ(std::set<std::string>(records.begin(), records.end()), files);
            EXPECT_EQ(records.count("slow_1.png"), 0u);
        } else {
            EXPECT_TRUE(site.ranges.empty());
            EXPECT_TRUE(kvtest::ReadFileBytes(PictureFolder() + "slow_1.png") == changed);
            EXPECT_EQ(records.count("slow_1.png"), 1u);
            EXPECT_EQ(records.count("slow.png"), 0u);
            // The part of the picture the site no longer has is not touched.
            if (files.count("slow.png")) {
                EXPECT_TRUE(kvtest::ReadFileBytes(PictureFolder() + "slow.png") == paused.substr(0, at));
            }
        }
    }
}
