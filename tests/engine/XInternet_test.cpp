// The HTTP client against in-process servers on 127.0.0.1: status codes,
// credentials, proxy, pages in memory, pictures into files under every
// folder and naming mode, collisions, the filter and duplicate endings,
// resume, Pause and Abort, and paths that must stay in the picture folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "core/MD5.h"
#include "core/Project.h"
#include "core/ProjectErrors.h"
#include "core/RunningTaskList.h"
#include "engine/DownloadProject.h"
#include "engine/NetErrors.h"
#include "engine/PartialFiles.h"
#include "engine/ProgressSink.h"
#include "engine/ProjectDownload.h"
#include "engine/RunCounters.h"
#include "engine/TakeName.h"
#include "engine/XInternet.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestProxy.h"
#include "tests/support/TestServer.h"
#include "tests/support/TestPictures.h"
#include "platform/image/ImageFormat.h"
#include "tests/support/ToolSkip.h"

namespace fs = std::filesystem;

namespace {

// A JPEG of the given size whose frame header comes after `padding` bytes of
// application segments; its scan is filler that depends on seed.
std::string Jpeg(unsigned width, unsigned height, size_t size, int seed, size_t padding = 0)
{
    std::string b = "\xFF\xD8";
    auto be16 = [&b](unsigned v) {
        b.push_back(static_cast<char>(v >> 8));
        b.push_back(static_cast<char>(v & 0xFF));
    };
    b += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    while (padding > 0) {
        const size_t n = std::min<size_t>(padding, 60000);
        b += "\xFF\xE1";
        be16(static_cast<unsigned>(n + 2));
        b += std::string(n, static_cast<char>('a' + seed % 26));
        padding -= n;
    }
    b += "\xFF\xC0";
    be16(17);
    b.push_back(8);
    be16(height);
    be16(width);
    b.push_back(3);
    b += std::string("\x01\x22\x00\x02\x11\x01\x03\x11\x01", 9);
    // One scan whose coded data holds no marker, then the end marker: the
    // structure completes at the last byte.
    b += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    while (b.size() + 2 < size) {
        x = x * 1103515245u + 12345u;
        b.push_back(static_cast<char>(std::min<uint32_t>((x >> 16) & 0xFF, 0xFE)));
    }
    b.resize(size - 2);
    b += "\xFF\xD9";
    return b;
}

// The unique string the way the project makes it: MD5 of the size text and
// the first 8 KB, Base64, "/" as "-", 22 characters.
std::string UniqueOf(const std::string& data, int32_t size)
{
    CImageInfo info;
    return info.MakeUniqueString(size, data.data(), data.size()).substr(0, 22);
}

class FakeProject : public IDownloadProject {
public:
    std::string folder;
    int folderMode = 1;
    int namingMode = 2;
    bool restoreTime = false;
    bool keepDuplicates = false;
    bool sequence = false;
    std::set<std::string> known;  // unique strings already in the project
    std::function<std::string(const CURLParser&, const std::string&, const std::string&)> templateName;

    std::string PictureFolder() const override { return folder; }
    int FolderMode() const override { return folderMode; }
    int NamingMode() const override { return namingMode; }
    bool RestoreFileTime() const override { return restoreTime; }
    bool KeepDuplicates() const override { return keepDuplicates; }
    bool TemplateUsesSequence() const override { return sequence; }
    bool HasUniqueString(const std::string& uid) override { return known.count(uid) > 0; }
    std::set<std::string> recorded;  // paths the project's records name
    bool RecordsFile(const std::string& path, const struct stat&) override { return recorded.count(path) > 0; }
    // The run's numbered names, as the program's project gives them; none
    // walks every numbered name plainly.
    CNumberedNames names;
    bool rememberNames = true;
    CNumberedNames* NumberedNames() override { return rememberNames ? &names : nullptr; }
    std::string FormatFileName(const CURLParser& url, const std::string&, const CImageInfo&, const std::string& note,
                               const std::string&, const std::string& date) override
    {
        return templateName ? templateName(url, note, date) : std::string();
    }
};

class XInternetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project.folder = pictures.path().string();
        client = std::make_unique<CXInternet>();
        client->SetProject(&project);
        client->SetStatusBar(&bar);
        client->SetRequestAttempts(1);
        client->SetTimeout(10000);
        g_bAbortRequested = 0;
        ASSERT_EQ(client->OpenSession(), 0);
        // Every picture passes the default profile, videos aside.
    }
    void TearDown() override
    {
        client.reset();
        CXInternet::CloseSession();
    }

    kvtest::TestServer& Server()
    {
        if (!server) {
            server = std::make_unique<kvtest::TestServer>();
        }
        return *server;
    }
    std::string Url(const std::string& path) const { return server->BaseUrl() + path; }

    int32_t Get(const std::string& path, const std::string& taskFolder = "task")
    {
        std::string url = Url(path);
        const int32_t rc = client->Connect(url, "");
        if (rc != 0)
            return -100 - rc;
        return client->DownloadToFile(nullptr, nullptr, 0, taskFolder);
    }
    std::string Saved() const { return pictures.file(client->SavedFile()); }

    kvtest::TempDir pictures{"kv-pictures"};
    FakeProject project;
    ProgressSink bar;
    std::unique_ptr<kvtest::TestServer> server;  // stops after the client has closed its connections
    std::unique_ptr<CXInternet> client;
};

void Serve(kvtest::TestServer& server, const std::string& path, const std::string& body,
           const std::string& type = "image/jpeg")
{
    server.Server().Get(path, [body, type](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, type);
    });
}

} // namespace

TEST_F(XInternetTest, StatusCodesBecomeTheClientsCodes)
{
    struct Case {
        int status;
        bool error;
        int32_t code;
    };
    const Case cases[] = {
        {200, false, 0},     {206, false, 0},   {301, false, 0},       {400, true, NETERR_CONNECT},
        {401, true, NETERR_ACCESS_DENIED},      {403, true, NETERR_ACCESS_DENIED},
        {404, true, NETERR_NOT_FOUND},          {407, true, NETERR_ACCESS_DENIED},
        {416, true, NETERR_CONNECT},            {449, true, NETERR_CONNECT},
        {450, false, 0},     {451, false, 0},   {499, false, 0},       {500, true, NETERR_SERVER},
        {503, true, NETERR_SERVER},
    };
    Server().Server().Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content("body", "text/plain");
    });
    server->Start();
    for (const Case& c : cases) {
        std::string url = Url("/status/" + std::to_string(c.status));
        ASSERT_EQ(client->Connect(url, ""), 0);
        const int32_t result = client->DownloadToFile(nullptr, nullptr, 0, "task");
        EXPECT_EQ(client->HttpStatus(), c.status);
        if (c.error) {
            EXPECT_EQ(result, -1) << c.status;
        } else {
            EXPECT_EQ(result, 4) << c.status;
            EXPECT_EQ(client->LastError(), 0) << c.status;
        }
    }
    // The codes themselves, before the download step replaces them.
    for (const Case& c : cases) {
        if (!c.error)
            continue;
        std::string url = Url("/status/" + std::to_string(c.status));
        ASSERT_EQ(client->Connect(url, ""), 0);
        EXPECT_EQ(client->SendRequest("GET", "Accept: */*\r\n", 13, nullptr, 0), 0u);
        EXPECT_EQ(client->LastError(), c.code) << c.status;
    }
}

TEST_F(XInternetTest, ConnectChecksTheUrlAndKeepsTheConnectionOfOneSite)
{
    std::vector<int> ports;
    Server().Server().Get("/p", [&](const httplib::Request& req, httplib::Response& res) {
        ports.push_back(req.remote_port);
        res.set_content("<html>", "text/html");
    });
    server->Start();
    std::string mail = "mailto:someone@example.com";
    EXPECT_EQ(client->Connect(mail, ""), NETERR_BAD_URL);
    std::string ftp = "ftp://127.0.0.1/x.jpg";
    EXPECT_EQ(client->Connect(ftp, ""), NETERR_BAD_URL);
    std::string longHost = "http://" + std::string(300, 'h') + "/";
    EXPECT_EQ(client->Connect(longHost, ""), NETERR_BUFFER_SMALL);
    std::string empty;
    EXPECT_EQ(client->Connect(empty, ""), 0);

    std::string url = "  127.0.0.1:" + std::to_string(server->Port()) + "/p  ";
    ASSERT_EQ(client->Connect(url, ""), 0);
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(server->Port()) + "/p");
    EXPECT_EQ(client->DownloadToFile(nullptr, nullptr, 0, "t"), 6);
    EXPECT_EQ(std::string(client->Data(), 6), "<html>");
    EXPECT_EQ(Get("/p"), 6);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0], ports[1]);
}

TEST_F(XInternetTest, TheSiteLoginGoesToItsOwnHostOnly)
{
    std::vector<std::string> seenHere, seenElsewhere;
    auto guard = [](std::vector<std::string>& seen) {
        return [&seen](const httplib::Request& req, httplib::Response& res) {
            const std::string auth = req.get_header_value("Authorization");
            seen.push_back(auth);
            if (auth == "Basic dXNlcjpwYXNz") {
                res.set_content("in", "text/plain");
            } else {
                res.status = 401;
                res.set_header("WWW-Authenticate", "Basic realm=\"x\"");
            }
        };
    };
    Server().Server().Get("/private", guard(seenHere));
    server->Start();
    kvtest::TestServer other;
    other.Server().Get("/private", guard(seenElsewhere));
    other.Start();

    client->SetSiteLogin("user", "pass", "127.0.0.1");
    EXPECT_EQ(Get("/private"), 2);
    EXPECT_EQ(seenHere, (std::vector<std::string>{"", "Basic dXNlcjpwYXNz"}));

    // Another host reached by the task asks too: it gets nothing.
    std::string elsewhere = "http://localhost:" + std::to_string(other.Port()) + "/private";
    ASSERT_EQ(client->Connect(elsewhere, ""), 0);
    EXPECT_EQ(client->DownloadToFile(nullptr, nullptr, 0, "t"), DOWNLOAD_FAILED);
    EXPECT_EQ(client->HttpStatus(), 401);
    EXPECT_EQ(seenElsewhere, std::vector<std::string>{""});

    // Credentials in the URL are its own, and a wrong pair is asked for once more only.
    seenHere.clear();
    std::string own = "http://user:bad@127.0.0.1:" + std::to_string(server->Port()) + "/private";
    ASSERT_EQ(client->Connect(own, ""), 0);
    EXPECT_EQ(client->DownloadToFile(nullptr, nullptr, 0, "t"), DOWNLOAD_FAILED);
    EXPECT_EQ(client->HttpStatus(), 401);
    EXPECT_EQ(seenHere.size(), 2u);
    EXPECT_EQ(seenHere.back(), "Basic dXNlcjpiYWQ=");
    client->SetSiteLogin("user", "nope", "127.0.0.1");
    std::string refused = Url("/private");
    ASSERT_EQ(client->Connect(refused, ""), 0);
    EXPECT_EQ(client->SendRequest("GET", nullptr, 0, nullptr, 0), 0u);
    EXPECT_EQ(client->LastError(), NETERR_ACCESS_DENIED);
}

TEST_F(XInternetTest, PagesComeIntoMemoryUpToTheirLimits)
{
    const std::string page(300000, 'p');
    Serve(Server(), "/script.js", page, "text/javascript");
    Serve(*server, "/huge.html", std::string(2200000, 'h'), "text/html");
    server->Server().Get("/nolength.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/html", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= 50000) {
                sink.done();
                return true;
            }
            sink.write(std::string(10000, 'n').data(), 10000);
            return true;
        });
    });
    server->Start();
    std::vector<char> memory(CXInternet::kBufferSize);
    std::string url = Url("/script.js");
    ASSERT_EQ(client->Connect(url, ""), 0);
    EXPECT_EQ(client->DownloadToMemory(memory.data(), nullptr, 0), CXInternet::kMaxMemory);
    EXPECT_EQ(memory[CXInternet::kMaxMemory], '\0');

    const int32_t before = g_nBytesReceived.load();
    EXPECT_EQ(Get("/huge.html"), CXInternet::kMaxHeld);
    EXPECT_EQ(g_nBytesReceived.load() - before, CXInternet::kMaxHeld);
    EXPECT_EQ(Get("/nolength.html"), 50000);
    EXPECT_EQ(std::string(client->Data(), 3), "nnn");
    EXPECT_EQ(client->URLInfo().m_nContentLength, 0);
    EXPECT_TRUE(fs::is_empty(pictures.path())) << "pages are never saved";
    EXPECT_EQ(bar.Text(), "Waiting...");
}

TEST_F(XInternetTest, FolderAndNamingModesPlaceThePicture)
{
    const std::string picture = Jpeg(640, 480, 30000, 1);
    Serve(Server(), "/gallery/sub/photo.one.jpg", picture);
    Serve(*server, "/noext", picture);
    server->Start();
    const std::string uid = UniqueOf(picture, 30000);
    const std::string host = "127.0.0.1";
    project.templateName = [](const CURLParser&, const std::string& note, const std::string& date) {
        return "t-" + note + "-" + date + ".jpg";
    };
    struct Case {
        int folderMode, namingMode;
        std::string expected;
    };
    const Case cases[] = {
        {0, 0, uid.substr(0, 1) + "/" + uid.substr(1) + ".jpg"},
        {1, 0, uid.substr(1) + ".jpg"},
        {2, 1, "task/photo_" + uid.substr(1) + ".jpg"},
        {3, 2, host + "/gallery/sub/photo.one.jpg"},
        {1, 3, "t--" + [] {
             char text[16];
             const time_t zero = 0;
             struct tm parts {};
             localtime_r(&zero, &parts);
             strftime(text, sizeof text, "%Y-%m-%d", &parts);
             return std::string(text);
         }() + ".jpg"},
    };
    for (const Case& c : cases) {
        project.folderMode = c.folderMode;
        project.namingMode = c.namingMode;
        EXPECT_EQ(Get("/gallery/sub/photo.one.jpg"), 30000) << c.expected;
        EXPECT_EQ(client->SavedFile(), c.expected);
        EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file(c.expected)) == picture) << c.expected;
        EXPECT_EQ(client->ImageInfo().m_nWidth, 640);
        EXPECT_EQ(client->ImageInfo().UniqueString(), uid);
    }
    // Mode 1 on a name without a dot after its first character.
    project.folderMode = 1;
    project.namingMode = 1;
    EXPECT_EQ(Get("/noext"), 30000);
    EXPECT_EQ(client->SavedFile(), "noext" + uid.substr(1) + ".jpg");
}

TEST_F(XInternetTest, SameNamesAreNumberedAndTheSamePictureIsFound)
{
    const std::string small1 = Jpeg(10, 10, 5000, 1), small2 = Jpeg(10, 10, 5000, 2);
    const std::string large1 = Jpeg(800, 600, 400000, 3);
    Serve(Server(), "/x/a.jpg", small1);
    Serve(*server, "/y/a.jpg", large1);
    Serve(*server, "/z/a.jpg", small2);
    server->Start();
    project.namingMode = 2;
    EXPECT_EQ(Get("/x/a.jpg"), 5000);
    EXPECT_EQ(client->SavedFile(), "a.jpg");
    // A picture decided at its end takes its length for the unique string.
    EXPECT_EQ(client->ImageInfo().UniqueString(), UniqueOf(small1, 5000));
    EXPECT_EQ(Get("/y/a.jpg"), 400000);
    EXPECT_EQ(client->SavedFile(), "a_1.jpg");
    EXPECT_EQ(client->ImageInfo().UniqueString(), UniqueOf(large1, 400000));
    EXPECT_EQ(Get("/z/a.jpg"), 5000);
    EXPECT_EQ(client->SavedFile(), "a_2.jpg");
    EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("a_1.jpg")) == large1);

    // The same picture again: found under its name, nothing numbered.
    EXPECT_EQ(Get("/y/a.jpg"), DOWNLOAD_ON_DISK);
    EXPECT_EQ(client->SavedFile(), "a_1.jpg");
    EXPECT_FALSE(fs::exists(pictures.file("a_3.jpg")));
}

// A small picture sent without a length is decided at its end, its unique
// string made over the bytes received: the file it left (a picture whose
// record was lost) is found again under its name, not saved a second time.
TEST_F(XInternetTest, APictureSentWithoutALengthIsFoundAgainOnDisk)
{
    const std::string small = Jpeg(10, 10, 5000, 7);
    Server().Server().Get("/s.jpg", [&small](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("image/jpeg", [&small](size_t offset, httplib::DataSink& sink) {
            if (offset >= small.size()) {
                sink.done();
                return true;
            }
            sink.write(small.data() + offset, std::min<size_t>(3000, small.size() - offset));
            return true;
        });
    });
    server->Start();
    project.namingMode = 2;
    for (bool remember : {true, false}) {
        SCOPED_TRACE(remember);
        project.rememberNames = remember;
        fs::remove(pictures.file("s.jpg"));
        EXPECT_EQ(Get("/s.jpg"), 5000);
        EXPECT_EQ(client->SavedFile(), "s.jpg");
        EXPECT_EQ(Get("/s.jpg"), DOWNLOAD_ON_DISK);
        EXPECT_EQ(client->SavedFile(), "s.jpg");
        EXPECT_FALSE(fs::exists(pictures.file("s_1.jpg")));
    }
}

// A JPEG segment placed right after the start marker of `jpeg`.
std::string WithSegment(const std::string& jpeg, unsigned char marker, const std::string& data)
{
    const size_t length = data.size() + 2;
    return jpeg.substr(0, 2) + std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                                           static_cast<char>(length & 0xFF)} +
           data + jpeg.substr(2);
}

// What a killed run left under a picture's name: an empty file (the name
// made, no byte written yet), or the picture cut where an end marker stands
// (its EXIF thumbnail's; its own, where bytes follow it). The picture takes
// its name: continued, or saved whole in the cut's place; no numbered copy,
// nothing left over. A file a record names is a stored picture: another
// picture that begins with its bytes takes a numbered name.
TEST_F(XInternetTest, WhatAKilledRunLeftUnderTheNameBecomesThePictureAndARecordedFileStays)
{
    const std::string jpeg = kvtest::EncodePicture(kvtest::MakeNoisyPicture(200, 150, 1), kv::ImageFormatJpg);
    const std::string thumbnail = kvtest::EncodePicture(kvtest::MakeNoisyPicture(16, 16, 2), kv::ImageFormatJpg);
    const std::string exif = std::string("Exif\0\0II*\0\x08\0\0\0", 14) + std::string(9000, 'm') + thumbnail;
    const std::string camera = WithSegment(jpeg, 0xE1, exif);
    const std::string trailing = jpeg + std::string(64, 't');
    const std::string png = kvtest::EncodePicture(kvtest::MakeNoisyPicture(80, 80, 3), kv::ImageFormatPng);
    const std::string tiff = kvtest::EncodePicture(kvtest::MakeNoisyPicture(80, 80, 4), kv::ImageFormatTif);
    const struct {
        const char* name;
        std::string served;
        std::string left;  // under its name before the fetch
        bool recorded;
        const char* savedAs;
    } cases[] = {
        {"empty.jpg", jpeg, "", false, "empty.jpg"},
        {"thumbnail.jpg", camera, camera.substr(0, 2 + 4 + exif.size()), false, "thumbnail.jpg"},
        {"trailing.jpg", trailing, jpeg, false, "trailing.jpg"},
        {"trailing.png", png + std::string(64, 't'), png, false, "trailing.png"},
        {"cut.tif", tiff + std::string(200, 'x'), tiff.substr(0, tiff.size() - 300), false, "cut.tif"},
        {"recorded.tif", tiff + std::string(200, 'x'), tiff, true, "recorded_1.tif"},
        {"recorded.jpg", trailing + std::string(200, 'x'), trailing, true, "recorded_1.jpg"},
    };
    for (const auto& c : cases)
        Serve(Server(), std::string("/site/") + c.name, c.served);
    server->Start();
    // Also where the file system cannot exchange two names: the cut is
    // renamed over after the same checks.
    for (const bool refuseExchange : {false, true}) {
    SCOPED_TRACE(refuseExchange ? "exchange refused" : "exchange");
    const bool exchanging = !RefuseNameExchangeForTest(refuseExchange);
    fs::remove_all(pictures.path());
    fs::create_directories(pictures.path());
    project.names.Clear();
    for (const auto& c : cases) {
        ASSERT_TRUE(kvtest::WriteFileBytes(pictures.file(c.name), c.left));
        ::chmod(pictures.file(c.name).c_str(), 0600);
        if (c.recorded)
            project.recorded.insert(pictures.file(c.name));
    }
    std::set<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t rc = Get(std::string("/site/") + c.name);
        if (rc == DOWNLOAD_ON_DISK)  // as the worker continues it
            rc = client->ResumeDownload(client->SavedFile(), nullptr, 0);
        EXPECT_EQ(rc, static_cast<int32_t>(c.served.size()));
        EXPECT_EQ(client->SavedFile(), c.savedAs);
        EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file(c.savedAs)) == c.served);
        EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file(c.name)) == (c.recorded ? c.left : c.served));
        expected.insert(c.name);
        expected.insert(c.savedAs);
    }
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(pictures.path())) {
        files.insert(entry.path().filename().string());
    }
    // A picture that took the name of the whole-looking cut keeps the
    // permissions the user gave that file.
    for (const char* name : {"trailing.jpg", "trailing.png"})
        EXPECT_EQ(fs::status(pictures.file(name)).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << name;
    EXPECT_EQ(files, expected);
    RefuseNameExchangeForTest(!exchanging);
    }
}

TEST_F(XInternetTest, RejectedAndDuplicatePicturesLeaveNoFile)
{
    const std::string picture = Jpeg(50, 40, 20000, 4);
    Serve(Server(), "/small.jpg", picture);
    server->Start();
    client->Filter().m_profile.minWidth = 100;
    EXPECT_EQ(Get("/small.jpg"), DOWNLOAD_FILTERED);
    EXPECT_TRUE(fs::is_empty(pictures.path()));

    client->Filter().m_profile.minWidth = 0;
    project.known.insert(UniqueOf(picture, 20000));
    EXPECT_EQ(Get("/small.jpg"), DOWNLOAD_DUPLICATE);
    EXPECT_EQ(client->LastError(), PRJERR_DUPLICATE);
    EXPECT_TRUE(fs::is_empty(pictures.path()));

    project.keepDuplicates = true;
    EXPECT_EQ(Get("/small.jpg"), 20000);
    EXPECT_EQ(client->LastError(), 0);
}

TEST_F(XInternetTest, TheDecisionWaitsForTheFrameHeaderUpToItsLimit)
{
    // Dimensions after 70000 bytes: decided beyond 60000 without them.
    const std::string late = Jpeg(300, 200, 200000, 5, 70000);
    // Dimensions after 20000 bytes: found once enough has come.
    const std::string early = Jpeg(300, 200, 200000, 6, 20000);
    Serve(Server(), "/late.jpg", late);
    Serve(*server, "/early.jpg", early);
    server->Server().Get("/nolength.jpg", [&early](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("image/jpeg", [&early](size_t offset, httplib::DataSink& sink) {
            if (offset >= early.size()) {
                sink.done();
                return true;
            }
            sink.write(early.data() + offset, std::min<size_t>(30000, early.size() - offset));
            return true;
        });
    });
    server->Start();
    project.namingMode = 2;
    EXPECT_EQ(Get("/late.jpg"), 200000);
    // Decided without its size; measured on disk once it is whole.
    EXPECT_EQ(client->ImageInfo().m_nWidth, 300);
    EXPECT_EQ(client->ImageInfo().m_nHeight, 200);
    EXPECT_EQ(client->ImageInfo().UniqueString(), UniqueOf(late, 200000));
    EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("late.jpg")) == late);
    EXPECT_EQ(Get("/early.jpg"), 200000);
    EXPECT_EQ(client->ImageInfo().m_nWidth, 300);
    // Without a length the unique string is made with the size text "0".
    EXPECT_EQ(Get("/nolength.jpg"), 200000);
    EXPECT_EQ(client->ImageInfo().UniqueString(), UniqueOf(early, 0));
    EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("nolength.jpg")) == early);
}

TEST_F(XInternetTest, AnEncodedPageIsReadDecodedOrFails)
{
    std::string html = "<html>";
    for (int i = 0; i < 500; ++i)
        html += "<a href=\"p" + std::to_string(i) + ".html\">p</a>";
    html += "</html>";
    // Much larger than the page limit once decoded.
    const std::string bomb(20u * 1024 * 1024, ' ');
    struct Case {
        const char* path;
        std::string encoding, body;
        int32_t result;
    };
    const Case cases[] = {
        {"/gzip.html", "gzip", kvtest::Compressed(html, 31), static_cast<int32_t>(html.size())},
        {"/deflate.html", "deflate", kvtest::Compressed(html, 15), static_cast<int32_t>(html.size())},
        {"/bomb.html", "gzip", kvtest::Compressed(bomb, 31), CXInternet::kMaxHeld},
        {"/broken.html", "gzip", "no gzip at all, but a page", DOWNLOAD_FAILED},
    };
    for (const Case& c : cases) {
        Server().Server().Get(c.path, [&c](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", c.encoding);
            res.set_content(c.body, "text/html");
        });
    }
    server->Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Get(c.path), c.result);
        if (c.result == static_cast<int32_t>(html.size())) {
            EXPECT_EQ(std::string(client->Data()), html);
        }
        if (c.result == DOWNLOAD_FAILED) {
            EXPECT_NE(client->LastError(), 0);
        }
        EXPECT_EQ(client->ImageInfo().m_nType, IMGTYPE_OTHER);
    }
}

// The server answered, but with nothing the client can take: a data error,
// not a connection that failed.
TEST_F(XInternetTest, AnswersThatCannotBeTakenAreDataErrors)
{
    Server().Server().Get("/loop.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/loop.html");
    });
    Server().Server().Get("/header.html", [](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 100; ++i)
            res.set_header("X-Filler-" + std::to_string(i), std::string(1000, 'f'));
        res.set_content("<html></html>", "text/html");
    });
    Server().Server().Get("/squeezed.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "x-squeeze");
        res.set_content("<html></html>", "text/html");
    });
    Server().Server().Get("/broken.jpg", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "br");
        res.set_content(std::string(20000, 'x'), "image/jpeg");
    });
    server->Start();
    for (const char* path : {"/loop.html", "/header.html", "/squeezed.html", "/broken.jpg"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Get(path), DOWNLOAD_FAILED);
        EXPECT_EQ(client->LastError(), NETERR_READ);
    }
}

// Only a site that could not be reached is a failed connect (the worker
// tries it again); a site that answered, even with an error or with an
// answer cut short, is not. A cut answer gives what arrived, with the
// break's error.
TEST_F(XInternetTest, OnlyASiteThatCannotBeReachedIsAFailedConnect)
{
    client.reset();
    CXInternet::CloseSession();
    client = std::make_unique<CXInternet>();
    client->SetProject(&project);
    client->SetRequestAttempts(1);
    client->SetTimeout(1000);  // the connect and the answer's time-out
    ASSERT_EQ(client->OpenSession(), 0);

    kvtest::ClosedPort closed;
    kvtest::UnansweredPort unanswered;
    ASSERT_TRUE(unanswered.Ready());
    kvtest::RawHttpServer raw([](const std::string& request, int fd) {
        if (request.find("GET /missing.html") == 0) {
            kvtest::RawHttpServer::Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone");
        } else if (request.find("GET /cut.jpg") == 0) {
            kvtest::RawHttpServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 50000\r\n\r\n" + std::string(100, 'x'));
        } else {
            // Connected, but no answer comes within the time-out.
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        }
    });
    struct Case {
        std::string url;
        int32_t result;
        bool connectFailed;
        int32_t error;
    };
    const Case cases[] = {
        {raw.BaseUrl() + "/missing.html", DOWNLOAD_FAILED, false, NETERR_NOT_FOUND},
        {raw.BaseUrl() + "/cut.jpg", 100, false, NETERR_CONNECT},
        {raw.BaseUrl() + "/silent.html", DOWNLOAD_FAILED, false, NETERR_CONNECT},
        {closed.BaseUrl() + "/index.html", DOWNLOAD_FAILED, true, NETERR_CONNECT},
        {unanswered.BaseUrl() + "/index.html", DOWNLOAD_FAILED, true, NETERR_CONNECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string url = c.url;
        ASSERT_EQ(client->Connect(url, ""), 0);  // the connection is made by the request
        EXPECT_EQ(client->DownloadToFile(nullptr, nullptr, 0, "task"), c.result);
        EXPECT_EQ(client->ConnectFailed(), c.connectFailed);
        EXPECT_EQ(client->LastError(), c.error);
    }
    // A request that is answered clears what a failed one left.
    std::string url = raw.BaseUrl() + "/missing.html";
    ASSERT_EQ(client->Connect(url, ""), 0);
    std::vector<char> buffer(CXInternet::kBufferSize);
    EXPECT_EQ(client->DownloadToMemory(buffer.data(), nullptr, 0), DOWNLOAD_FAILED);
    EXPECT_FALSE(client->ConnectFailed());
}

TEST_F(XInternetTest, EveryFailedStepSaysWhy)
{
    // No connection yet: every reading step fails with its code, none with
    // what an earlier step left behind.
    std::vector<char> buffer(CXInternet::kBufferSize);
    EXPECT_EQ(client->DownloadToMemory(buffer.data(), nullptr, 0), DOWNLOAD_FAILED);
    EXPECT_EQ(client->LastError(), NETERR_CONNECT);
    EXPECT_EQ(client->ResumeDownload("a.jpg", nullptr, 0), DOWNLOAD_FAILED);
    EXPECT_EQ(client->LastError(), NETERR_CONNECT);
    EXPECT_EQ(client->DownloadToFile(nullptr, nullptr, 0, "t"), DOWNLOAD_FAILED);
    EXPECT_EQ(client->LastError(), NETERR_CONNECT);
}

TEST_F(XInternetTest, APictureWhoseSizeComesLateIsFilteredByItsMeasuredSize)
{
    // Frame headers after 70000 bytes: beyond the decision window.
    const std::string wide = Jpeg(800, 600, 150000, 11, 70000);
    const std::string narrow = Jpeg(40, 30, 150000, 12, 70000);
    Serve(Server(), "/wide.jpg", wide);
    Serve(*server, "/narrow.jpg", narrow);
    server->Start();
    project.namingMode = 2;
    client->Filter().m_profile.minWidth = 100;
    client->Filter().m_profile.minHeight = 100;
    EXPECT_EQ(Get("/wide.jpg"), 150000);
    EXPECT_EQ(client->ImageInfo().m_nWidth, 800);
    EXPECT_EQ(client->ImageInfo().m_nColorDepth, 24);
    EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("wide.jpg")) == wide);
    EXPECT_EQ(Get("/narrow.jpg"), DOWNLOAD_FILTERED);
    EXPECT_FALSE(fs::exists(pictures.file("narrow.jpg")));
    // Refused, it may come again: the project took no claim on it.
    client->Filter().m_profile.minWidth = 0;
    client->Filter().m_profile.minHeight = 0;
    EXPECT_EQ(Get("/narrow.jpg"), 150000);
}

// A picture whose size comes after the decision window and whose answer
// breaks off is measured and filtered once its resume has made it whole.
TEST_F(XInternetTest, APictureCutBeforeItsSizeCameIsMeasuredWhenItsResumeMakesItWhole)
{
    const std::string wide = Jpeg(800, 600, 150000, 16, 70000);
    kvtest::RawHttpServer raw([&wide](const std::string& request, int fd) {
        const std::string range = kvtest::RawHttpServer::Header(request, "Range");
        const size_t from = range.empty() ? 0 : std::stoul(range.substr(6));
        std::string head = range.empty() ? "HTTP/1.1 200 OK\r\n"
                                         : "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                                               std::to_string(from) + "-" + std::to_string(wide.size() - 1) + "/" +
                                               std::to_string(wide.size()) + "\r\n";
        head += "Content-Type: image/jpeg\r\nAccept-Ranges: bytes\r\nContent-Length: " +
                std::to_string(wide.size() - from) + "\r\n\r\n";
        // The first answer breaks off past the window, before the frame header's end.
        kvtest::RawHttpServer::Send(fd, head + wide.substr(from, range.empty() ? 65000 : std::string::npos));
    });
    project.namingMode = 2;
    for (const unsigned minWidth : {0u, 1000u}) {
        SCOPED_TRACE(minWidth);
        client->Filter().m_profile.minWidth = minWidth;
        std::string url = raw.BaseUrl() + "/wide.jpg";
        ASSERT_EQ(client->Connect(url, ""), 0);
        ASSERT_EQ(client->DownloadToFile(nullptr, nullptr, 0, "t"), 65000);
        EXPECT_EQ(client->ImageInfo().m_nWidth, 0);
        ASSERT_EQ(client->Connect(url, ""), 0);
        const int32_t resumed = client->ResumeDownload(client->SavedFile(), nullptr, 0);
        if (minWidth == 0) {
            EXPECT_EQ(resumed, 150000);
            EXPECT_EQ(client->ImageInfo().m_nWidth, 800);
            EXPECT_EQ(client->ImageInfo().m_nHeight, 600);
            EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("wide.jpg")) == wide);
            fs::remove(pictures.file("wide.jpg"));
        } else {
            EXPECT_EQ(resumed, DOWNLOAD_FILTERED);
            EXPECT_FALSE(fs::exists(pictures.file("wide.jpg")));
        }
    }
    thePartialFiles.Clear();
}

TEST_F(XInternetTest, SiteNamesLongerThanAFileNameAreCutKeepingTheExtension)
{
    const std::string picture = Jpeg(20, 20, 9000, 13);
    const std::string longName = std::string(300, 'n');
    Serve(Server(), "/" + longName + ".jpg", picture);
    server->Start();
    const std::string uid = UniqueOf(picture, 9000);
    struct Case {
        int namingMode;
        std::string expected;
    };
    const Case cases[] = {
        {CProject::NAME_SITE, std::string(196, 'n') + ".jpg"},
        {CProject::NAME_SITE_AND_UNIQUE, std::string(196, 'n') + ".jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.namingMode);
        project.namingMode = c.namingMode;
        ASSERT_EQ(Get("/" + longName + ".jpg"), 9000);
        EXPECT_EQ(client->SavedFile(), c.expected);
        EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file(client->SavedFile())) == picture);
        fs::remove(pictures.file(client->SavedFile()));
    }
}

TEST_F(XInternetTest, PathsFromUrlsAndTemplatesStayInThePictureFolder)
{
    const std::string picture = Jpeg(20, 20, 9000, 7);
    Server().Server().Get(R"(/.*)", [&picture](const httplib::Request&, httplib::Response& res) {
        res.set_content(picture, "image/jpeg");
    });
    server->Start();
    project.folderMode = 3;
    project.namingMode = 2;
    EXPECT_EQ(Get("/a/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/x.jpg"), 9000);
    EXPECT_EQ(client->SavedFile(), "127.0.0.1/a/etc/x.jpg");
    EXPECT_EQ(Get("/a/..%5C..%5C..%5Cb/y%01z.jpg"), 9000);
    EXPECT_EQ(client->SavedFile(), "127.0.0.1/a/b/y_z.jpg");
    // A name that is no name fails instead of naming the folder.
    EXPECT_EQ(Get("/a/%2e%2e"), DOWNLOAD_FAILED);
    EXPECT_EQ(client->LastError(), NETERR_CREATE_FILE);

    project.folderMode = 1;
    project.namingMode = 3;
    project.templateName = [](const CURLParser&, const std::string&, const std::string&) {
        return "../../../outside/t.jpg";
    };
    EXPECT_EQ(Get("/t.jpg"), 9000);
    EXPECT_EQ(client->SavedFile(), "outside/t.jpg");
    project.templateName = [](const CURLParser&, const std::string&, const std::string&) { return "/abs/../"; };
    EXPECT_EQ(Get("/t.jpg"), DOWNLOAD_FAILED);

    // A folder link that leads out of the picture folder is not followed.
    kvtest::TempDir elsewhere;
    fs::create_symlink(elsewhere.path(), pictures.path() / "localhost");
    project.folderMode = 3;
    project.namingMode = 2;
    std::string linked = "http://localhost:" + std::to_string(server->Port()) + "/sub/q.jpg";
    ASSERT_EQ(client->Connect(linked, ""), 0);
    EXPECT_EQ(client->DownloadToFile(nullptr, nullptr, 0, "t"), DOWNLOAD_FAILED);
    EXPECT_EQ(client->LastError(), NETERR_CREATE_FILE);
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "no folder is made through the link";

    // A picture folder that does not exist yet is made.
    project.folder = pictures.file("new/root");
    ASSERT_EQ(client->OpenSession(), 0);
    project.folderMode = 1;
    EXPECT_EQ(Get("/n.jpg"), 9000);
    EXPECT_TRUE(fs::is_regular_file(pictures.file("new/root/n.jpg")));
}

// The site's folders and name are shortened to what the picture list
// stores, the way a long name is: the picture is saved, not failed.
TEST_F(XInternetTest, LongSitePathsAreShortenedToFitThePictureList)
{
    const std::string picture = Jpeg(20, 20, 9000, 11);
    Server().Server().Get(R"(/.*)", [&picture](const httplib::Request&, httplib::Response& res) {
        res.set_content(picture, "image/jpeg");
    });
    server->Start();
    project.folderMode = 3;
    // The URL parser takes directories of up to 255 bytes.
    const std::string deep = "/" + std::string(120, 'a') + "/" + std::string(120, 'b') + "/";
    for (int naming : {0, 1, 2}) {
        for (const std::string& object : {deep + "picture.jpg", deep + std::string(150, 'n') + ".jpg",
                                          "/" + std::string(150, 'd') + "/" + std::string(100, 'e') + ".jpg"}) {
            SCOPED_TRACE(std::to_string(naming) + " " + object);
            project.namingMode = naming;
            ASSERT_EQ(Get(object), 9000) << client->LastError();
            const std::string saved = client->SavedFile();
            EXPECT_LE(saved.size(), 255u);
            EXPECT_EQ(saved.rfind("127.0.0.1/", 0), 0u) << saved;
            EXPECT_EQ(saved.substr(saved.size() - 4), ".jpg");
            EXPECT_TRUE(fs::is_regular_file(Saved()));
            fs::remove_all(pictures.file("127.0.0.1"));
        }
    }
}

TEST_F(XInternetTest, ANameTakenByALinkOrAPipeIsNumberedNeverFollowedOrRead)
{
    const std::string picture = Jpeg(20, 20, 9000, 8);
    Serve(Server(), "/a.jpg", picture);
    server->Start();
    kvtest::TempDir elsewhere;
    const std::string victim = elsewhere.file("victim.jpg");
    kvtest::WriteFileBytes(victim, picture);  // even the same picture: a link is not ours
    fs::create_symlink(victim, pictures.path() / "a.jpg");
    ASSERT_EQ(::mkfifo(pictures.file("a_1.jpg").c_str(), 0600), 0);
    project.namingMode = 2;
    EXPECT_EQ(Get("/a.jpg"), 9000);
    EXPECT_EQ(client->SavedFile(), "a_2.jpg");
    EXPECT_TRUE(kvtest::ReadFileBytes(victim) == picture);
    EXPECT_TRUE(fs::is_symlink(pictures.path() / "a.jpg"));
}

TEST_F(XInternetTest, TheFileTakesTheLastModifiedTimeWhenAsked)
{
    const std::string picture = Jpeg(20, 20, 9000, 9);
    Server().Server().Get("/dated.jpg", [&picture](const httplib::Request&, httplib::Response& res) {
        res.set_header("Last-Modified", "Sat, 02 Jan 2010 03:04:05 GMT");
        res.set_content(picture, "image/jpeg");
    });
    server->Start();
    project.restoreTime = true;
    ASSERT_EQ(Get("/dated.jpg"), 9000);
    struct stat st {};
    ASSERT_EQ(::stat(Saved().c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1262401445);
    EXPECT_EQ(client->URLInfo().m_lastModified.wYear, 2010);
}

// A picture that comes in two parts: the first part, then (until released)
// nothing. Ranges are answered as the test says.
class ResumeTest : public XInternetTest {
protected:
    enum class RangeAnswer { Partial, Whole, Unsatisfiable, WrongStart, HangUp };

    void SetUpServer()
    {
        picture = Jpeg(400, 300, 100000, 10);
        raw = std::make_unique<kvtest::RawHttpServer>([this](const std::string& request, int fd) {
            const std::string range = kvtest::RawHttpServer::Header(request, "Range");
            ranges.push_back(range);
            const std::string length = std::to_string(picture.size());
            if (range.empty()) {
                kvtest::RawHttpServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nAccept-Ranges: bytes\r\n"
                                                "Content-Length: " + length + "\r\n\r\n");
                kvtest::RawHttpServer::Send(fd, picture.substr(0, 40000));
                for (int i = 0; i < 2000 && !release; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return;
            }
            const size_t from = std::stoul(range.substr(6));
            switch (answer) {
            case RangeAnswer::Partial:
            case RangeAnswer::WrongStart: {
                const size_t start = answer == RangeAnswer::Partial ? from : from - 10;
                const std::string body = picture.substr(start);
                kvtest::RawHttpServer::Send(fd, "HTTP/1.1 206 Partial Content\r\nContent-Type: image/jpeg\r\n"
                                                "Content-Range: bytes " + std::to_string(start) + "-" +
                                                std::to_string(picture.size() - 1) + "/" + length +
                                                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
                return;
            }
            case RangeAnswer::Whole:
                kvtest::RawHttpServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                                length + "\r\n\r\n" + picture);
                return;
            case RangeAnswer::Unsatisfiable:
                kvtest::RawHttpServer::Send(fd, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n");
                return;
            case RangeAnswer::HangUp: return;
            }
        });
        project.namingMode = 2;
    }

    // Starts the download, stops it once the server holds back the rest.
    int32_t DownloadAndStop(bool abort)
    {
        std::string url = raw->BaseUrl() + "/big.jpg";
        EXPECT_EQ(client->Connect(url, ""), 0);
        const int32_t before = g_nBytesReceived.load();
        auto running = std::async(std::launch::async, [this] { return client->DownloadToFile(nullptr, nullptr, 0, "t"); });
        // Stopped once the client has taken the whole first part (it is
        // written in the step that counts it), however slow the machine.
        while (g_nBytesReceived.load() - before < 40000 &&
               running.wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout) {
        }
        g_bAbortRequested = abort ? 1 : 0;
        client->Stop();
        const int32_t result = running.get();
        release = true;
        return result;
    }

    int32_t Resume()
    {
        EXPECT_EQ(client->OpenSession(), 0);  // the next run
        std::string url = raw->BaseUrl() + "/big.jpg";
        EXPECT_EQ(client->Connect(url, ""), 0);
        return client->ResumeDownload("big.jpg", nullptr, 0);
    }

    std::unique_ptr<kvtest::RawHttpServer> raw;
    std::string picture;
    std::vector<std::string> ranges;
    RangeAnswer answer = RangeAnswer::Partial;
    std::atomic<bool> release{false};

    void TearDown() override
    {
        release = true;
        XInternetTest::TearDown();
        raw.reset();
    }
};

TEST_F(ResumeTest, AbortDeletesThePartialPicture)
{
    SetUpServer();
    EXPECT_EQ(DownloadAndStop(true), DOWNLOAD_FILTERED);
    EXPECT_FALSE(fs::exists(pictures.file("big.jpg")));
}

TEST_F(ResumeTest, PauseKeepsItAndTheNextRunAsksForTheRest)
{
    SetUpServer();
    EXPECT_EQ(DownloadAndStop(false), DOWNLOAD_PAUSED);
    ASSERT_TRUE(kvtest::ReadFileBytes(pictures.file("big.jpg")) == picture.substr(0, 40000));
    EXPECT_EQ(Resume(), 100000);
    EXPECT_EQ(ranges.back(), "bytes=40000-");
    EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("big.jpg")) == picture);
}

TEST_F(ResumeTest, AWholeAnswerToARangeRewritesTheFile)
{
    SetUpServer();
    answer = RangeAnswer::Whole;
    EXPECT_EQ(DownloadAndStop(false), DOWNLOAD_PAUSED);
    EXPECT_EQ(Resume(), 100000);
    EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("big.jpg")) == picture);
}

// A range answer that is not the rest of the part (a range it cannot give,
// another start) drops the part, for the picture to be fetched whole; a
// request that gets no answer at all keeps it for the next try. Both fail
// with their code.
TEST_F(ResumeTest, AnAnswerThatDoesNotFitDropsThePartAndNoAnswerKeepsIt)
{
    SetUpServer();
    EXPECT_EQ(DownloadAndStop(false), DOWNLOAD_PAUSED);
    const std::string part = picture.substr(0, 40000);
    const struct {
        RangeAnswer answer;
        Continuation how;
    } cases[] = {
        {RangeAnswer::HangUp, Continuation::Kept},
        {RangeAnswer::Unsatisfiable, Continuation::Dropped},
        {RangeAnswer::WrongStart, Continuation::Dropped},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(kvtest::WriteFileBytes(pictures.file("big.jpg"), part));
        answer = c.answer;
        EXPECT_EQ(Resume(), DOWNLOAD_FAILED);
        EXPECT_EQ(client->LastError(), NETERR_CONNECT);
        EXPECT_EQ(client->LastContinuation(), c.how);
        if (c.how == Continuation::Kept) {
            EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("big.jpg")) == part);
        } else {
            EXPECT_FALSE(fs::exists(pictures.file("big.jpg")));
        }
    }
}

TEST_F(ResumeTest, PauseOfATemplateNameWithASequenceNumberDeletesTheFile)
{
    SetUpServer();
    project.namingMode = 3;
    project.sequence = true;
    project.templateName = [](const CURLParser&, const std::string&, const std::string&) { return "seq-0001.jpg"; };
    EXPECT_EQ(DownloadAndStop(false), DOWNLOAD_PAUSED);
    EXPECT_FALSE(fs::exists(pictures.file("seq-0001.jpg")));
}

TEST_F(XInternetTest, WithoutRangesTheResumeFetchesTheWholePictureAgain)
{
    const std::string picture = Jpeg(30, 30, 50000, 11);
    Serve(Server(), "/full.jpg", picture);
    Serve(*server, "/page.html", "<html>", "text/html");
    server->Start();
    kvtest::WriteFileBytes(pictures.file("full.jpg"), picture.substr(0, 1000));
    std::string url = Url("/full.jpg");
    ASSERT_EQ(client->Connect(url, ""), 0);
    EXPECT_EQ(client->ResumeDownload("full.jpg", nullptr, 0), 50000);
    EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("full.jpg")) == picture);

    // A target file that the profile rejects is not left behind.
    client->Filter().m_profile.getJpg = 0;
    ASSERT_EQ(client->Connect(url, ""), 0);
    EXPECT_EQ(client->DownloadToFile(pictures.file("target.jpg").c_str(), nullptr, 0, ""), DOWNLOAD_FILTERED);
    EXPECT_FALSE(fs::exists(pictures.file("target.jpg")));
}

TEST_F(XInternetTest, AResumeWritesOnlyRegularFilesInsideThePictureFolder)
{
    const std::string picture = Jpeg(30, 30, 20000, 14);
    Serve(Server(), "/r.jpg", picture);
    server->Start();
    std::string url = Url("/r.jpg");

    // A kept path that climbs out of the folder names no file of ours.
    kvtest::TempDir outside;
    const std::string escape = "../" + outside.path().filename().string() + "/r.jpg";
    ASSERT_EQ(client->Connect(url, ""), 0);
    EXPECT_EQ(client->ResumeDownload(escape, nullptr, 0), DOWNLOAD_FAILED);
    EXPECT_EQ(client->LastError(), NETERR_CREATE_FILE);
    EXPECT_EQ(client->ResumeDownload("/r.jpg", nullptr, 0), DOWNLOAD_FAILED);
    EXPECT_TRUE(fs::is_empty(outside.path()));

    // A pipe where the kept file was: refused at once, never waited on.
    ASSERT_EQ(::mkfifo(pictures.file("r.jpg").c_str(), 0600), 0);
    auto resumed = std::async(std::launch::async, [this] { return client->ResumeDownload("r.jpg", nullptr, 0); });
    ASSERT_EQ(resumed.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "blocked on the pipe";
    EXPECT_EQ(resumed.get(), DOWNLOAD_FAILED);
    EXPECT_EQ(client->LastError(), NETERR_CREATE_FILE);
    EXPECT_TRUE(fs::is_fifo(pictures.path() / "r.jpg"));
}

TEST_F(XInternetTest, ProxyCredentialsAreAskedForByTheProxy)
{
    kvtest::TestProxy proxy("puser", "ppass");
    if (!proxy.Available())
        KV_SKIP_WITHOUT_TOOL("tinyproxy is not installed");
    Serve(Server(), "/via.html", "proxied", "text/html");
    server->Start();
    client.reset();
    CXInternet::CloseSession();
    for (const char* password : {"wrong", "ppass"}) {
        client = std::make_unique<CXInternet>();
        client->SetProject(&project);
        client->SetRequestAttempts(1);
        client->SetProxy(proxy.Address(), "puser", password);
        ASSERT_EQ(client->OpenSession(), 0);
        const int32_t result = Get("/via.html");
        if (std::string(password) == "wrong") {
            // tinyproxy answers a wrong password with 401, a missing one with 407.
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(client->HttpStatus() == 407 || client->HttpStatus() == 401) << client->HttpStatus();
        } else {
            EXPECT_EQ(result, 7);
            EXPECT_EQ(std::string(client->Data(), 7), "proxied");
        }
        client.reset();
        CXInternet::CloseSession();
    }
}

TEST_F(XInternetTest, SecureSitesNeedATrustedCertificate)
{
    const kvtest::TestCertificates certs = kvtest::MakeTestCertificates({"127.0.0.1"});
    server = std::make_unique<kvtest::TestServer>(certs);
    Serve(*server, "/s.html", "secure", "text/html");
    server->Start();
    EXPECT_EQ(Get("/s.html"), DOWNLOAD_FAILED) << "the test authority is not trusted yet";
    EXPECT_EQ(client->LastError(), NETERR_CONNECT);

    CXInternet::CloseSession();
    ASSERT_EQ(client->OpenSession(), 0);
    kvtest::TempDir dir;
    kvtest::WriteFileBytes(dir.file("ca.pem"), certs.caPem);
    kv::InternetSetOption(g_hInternetSession.load(), kv::INTERNET_OPTION_CA_FILE, dir.file("ca.pem"));
    EXPECT_EQ(Get("/s.html"), 6);
}

TEST_F(XInternetTest, RedirectsKeepTheOriginalNameAndLeaveOtherSchemesToTheWorker)
{
    const std::string picture = Jpeg(20, 20, 9000, 12);
    Serve(Server(), "/real/stored.jpg", picture);
    server->Server().Get("/wanted.jpg", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/real/stored.jpg", 302);
    });
    server->Server().Get("/away", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("ftp://127.0.0.1/x.jpg", 302);
    });
    server->Start();
    project.namingMode = 2;
    EXPECT_EQ(Get("/wanted.jpg"), 9000);
    EXPECT_EQ(client->SavedFile(), "wanted.jpg");
    EXPECT_EQ(client->URLInfo().m_strLocation, "");
    EXPECT_EQ(Get("/away"), 0);
    EXPECT_EQ(client->HttpStatus(), 302);
    EXPECT_EQ(client->URLInfo().m_strLocation, "ftp://127.0.0.1/x.jpg");
}

TEST_F(XInternetTest, ProgressTextsNameTheStepAndTheUrl)
{
    Serve(Server(), "/p.html", "<html>", "text/html");
    server->Start();
    std::string url = Url("/p.html");
    ASSERT_EQ(client->Connect(url, ""), 0);
    EXPECT_EQ(bar.Text(), "Connecting <" + url + ">");
    // The same site again: only the analysis step shows.
    ASSERT_EQ(client->Connect(url, ""), 0);
    EXPECT_EQ(bar.Text(), "Analysing URL<" + url + ">");
    EXPECT_EQ(bar.Position(), 0);
    ASSERT_EQ(client->DownloadToFile(nullptr, nullptr, 0, "t"), 6);
    EXPECT_EQ(bar.Text(), "Waiting...");
    EXPECT_EQ(client->Transfer().received, 6);
    EXPECT_EQ(client->Transfer().total, 6);
    // A URL text is cut at 255 bytes.
    std::string longUrl = Url("/p.html?" + std::string(400, 'q'));
    ASSERT_EQ(client->Connect(longUrl, ""), 0);
    EXPECT_EQ(client->Transfer().urlText.size(), 255u);
}

TEST_F(XInternetTest, WithoutAProjectOfItsOwnTheClientSavesIntoTheOpenProject)
{
    const std::string picture = Jpeg(30, 20, 12000, 13);
    Serve(Server(), "/open.jpg", picture);
    server->Start();
    theProject.SetPictureFolder(pictures.path().string());
    theProject.SetFolderMode(CProject::FOLDER_BY_TASK);
    theProject.SetNamingMode(CProject::NAME_SITE);
    theProject.SetKeepDuplicates(false);
    CXInternet fresh;
    fresh.SetRequestAttempts(1);
    ASSERT_EQ(fresh.OpenSession(), 0);
    std::string url = Url("/open.jpg");
    ASSERT_EQ(fresh.Connect(url, ""), 0);
    EXPECT_EQ(fresh.DownloadToFile(nullptr, nullptr, 0, "cats"), 12000);
    EXPECT_EQ(fresh.SavedFile(), "cats/open.jpg");
    EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("cats/open.jpg")) == picture);
    theProject.Reset();
}

// Two links may fetch one picture under two names at once; a picture is
// recorded only after its download. A copy never waits for another's
// transfer: a broken copy keeps its part for its link, while the other is
// saved; once a copy is recorded, every other copy is a duplicate at its next
// step and leaves no file. A copy that arrives whole while another whole one
// is being recorded waits only for that record: it is a duplicate when the
// record was written, and is saved when it was not. A stop ends that wait.
TEST_F(XInternetTest, CopiesOfOnePictureNeverWaitForEachOthersTransfer)
{
    const std::string picture = Jpeg(30, 20, 30000, 14);
    Serve(Server(), "/one.jpg", picture);
    Serve(*server, "/two.jpg", picture);
    server->Server().Get("/cut.jpg", [&picture](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(picture.size(), "image/jpeg",
                                 [&picture](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset >= 20000)
                                         return false;  // the connection breaks
                                     sink.write(picture.data() + offset, 20000 - offset);
                                     return true;
                                 });
    });
    server->Start();
    theProject.SetPictureFolder(pictures.path().string());
    theProject.SetFolderMode(CProject::FOLDER_BY_TASK);
    theProject.SetNamingMode(CProject::NAME_SITE);
    theProject.SetKeepDuplicates(false);

    auto fetch = [this](CXInternet& client, const std::string& path) {
        std::string url = Url(path);
        EXPECT_EQ(client.Connect(url, ""), 0);
        return client.DownloadToFile(nullptr, nullptr, 0, "t");
    };
    auto fresh = [&]() {
        TheProjectDownload().ClearPictureClaims();
        thePartialFiles.Clear();
        std::filesystem::remove_all(pictures.file("t"));
    };

    {
        fresh();
        CXInternet first, second;
        for (CXInternet* client : {&first, &second}) {
            client->SetRequestAttempts(1);
            ASSERT_EQ(client->OpenSession(), 0);
        }
        // A broken download gives what came, kept in its file and listed.
        EXPECT_EQ(fetch(first, "/cut.jpg"), 20000);
        EXPECT_EQ(first.LastError(), NETERR_CONNECT);
        EXPECT_EQ(first.SavedFile(), "t/cut.jpg");
        EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("t/cut.jpg")) == picture.substr(0, 20000));
        EXPECT_TRUE(thePartialFiles.Find(pictures.file("t/cut.jpg")).has_value());
        // Its copy comes whole at once, and is recorded.
        EXPECT_EQ(fetch(second, "/two.jpg"), 30000);
        EXPECT_FALSE(first.RecordedElsewhere());
        second.EndPicture(true);
        // The broken one is a duplicate at its next step and leaves nothing.
        EXPECT_TRUE(first.RecordedElsewhere());
        ASSERT_EQ(first.Connect(*std::make_unique<std::string>(Url("/cut.jpg")), ""), 0);
        EXPECT_EQ(first.ResumeDownload("t/cut.jpg", nullptr, 0), DOWNLOAD_DUPLICATE);
        EXPECT_EQ(first.LastError(), PRJERR_DUPLICATE);
        EXPECT_FALSE(kv::FileExists(pictures.file("t/cut.jpg")));
        EXPECT_FALSE(thePartialFiles.Find(pictures.file("t/cut.jpg")).has_value());
        first.EndPicture(false);
        EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("t/two.jpg")) == picture);
    }

    enum class FirstEnds { NotRecorded, Recorded, Stop };
    for (const FirstEnds how : {FirstEnds::NotRecorded, FirstEnds::Recorded, FirstEnds::Stop}) {
        SCOPED_TRACE(static_cast<int>(how));
        fresh();
        CXInternet first, second;
        for (CXInternet* client : {&first, &second}) {
            client->SetRequestAttempts(1);
            ASSERT_EQ(client->OpenSession(), 0);
        }
        ASSERT_EQ(fetch(first, "/one.jpg"), 30000);  // whole, its record to come
        auto copy = std::async(std::launch::async, [&] { return fetch(second, "/two.jpg"); });
        EXPECT_EQ(copy.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        if (how == FirstEnds::NotRecorded)
            first.EndPicture(false);
        else if (how == FirstEnds::Recorded)
            first.EndPicture(true);
        else
            second.Stop();
        ASSERT_EQ(copy.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const int32_t result = copy.get();
        switch (how) {
        case FirstEnds::NotRecorded:
            EXPECT_EQ(result, 30000);
            EXPECT_TRUE(kvtest::ReadFileBytes(pictures.file("t/two.jpg")) == picture);
            break;
        case FirstEnds::Recorded:
            EXPECT_EQ(result, DOWNLOAD_DUPLICATE);
            EXPECT_EQ(second.LastError(), PRJERR_DUPLICATE);
            EXPECT_FALSE(kv::FileExists(pictures.file("t/two.jpg")));
            break;
        case FirstEnds::Stop:
            EXPECT_LT(result, 0);
            EXPECT_FALSE(kv::FileExists(pictures.file("t/two.jpg")));
            break;
        }
    }
    // A new run starts without the claims of the last one.
    fresh();
    theProject.Reset();
}
