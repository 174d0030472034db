// The headless crawl tool as a user runs it: it keeps a crawl to the scopes it
// is given and takes the program options from the settings store, as the
// program does at its start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/AppOptions.h"
#include "core/Project.h"
#include "platform/file/CoreFile.h"
#include "platform/settings/SettingsStore.h"
#include "res/Strings.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"
#include "tests/support/TestServer.h"

extern char** environ;

namespace {

#ifdef KV_CRAWL_EXE

// Runs kv-crawl with the given arguments in this process's environment (the
// test's own configuration and data folders); its exit status, or -1. What
// it writes to its error output goes to the file `errors` when one is named.
int RunKvCrawl(const std::vector<std::string>& args, const std::string& errors = {})
{
    std::vector<std::string> all = {KV_CRAWL_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!errors.empty())
        ::posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class KvCrawlToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        picture = kvtest::EncodePicture(kvtest::MakeColorPicture(40, 30), kv::ImageFormatJpg);
        auto& server = http.Server();
        // The other host is this server again under the name "localhost".
        server.Get("/index.html", [this](const httplib::Request& req, httplib::Response& res) {
            Seen(req);
            const std::string other = "http://localhost:" + std::to_string(http.Port());
            res.set_content("<html><a href=\"near.html\">near</a> <img src=\"near.jpg\">"
                            "<a href=\"" + other + "/far.html\">far</a> <img src=\"" + other + "/far.jpg\"></html>",
                            "text/html");
        });
        server.Get("/near.html", [this](const httplib::Request& req, httplib::Response& res) {
            Seen(req);
            res.set_content("<html>near</html>", "text/html");
        });
        server.Get("/far.html", [this](const httplib::Request& req, httplib::Response& res) {
            Seen(req);
            res.set_content("<html>far</html>", "text/html");
        });
        for (const char* path : {"/near.jpg", "/far.jpg"}) {
            server.Get(path, [this](const httplib::Request& req, httplib::Response& res) {
                Seen(req);
                res.set_content(picture, "image/jpeg");
            });
        }
        http.Start();
        start = http.BaseUrl() + "/index.html";
    }

    void Seen(const httplib::Request& req)
    {
        std::lock_guard l(lock);
        paths.insert(req.path);
        agents.insert(req.get_header_value("User-Agent"));
    }
    std::set<std::string> Paths()
    {
        std::lock_guard l(lock);
        return paths;
    }

    kvtest::RunGlobals globals;
    kvtest::TempDir dir{"kv-crawl-tool"};
    kvtest::TestServer http;
    std::string picture;
    std::string start;
    std::mutex lock;
    std::set<std::string> paths;
    std::set<std::string> agents;
};

TEST_F(KvCrawlToolTest, ScopesKeepTheCrawlOnItsSite)
{
    ASSERT_EQ(RunKvCrawl({"--project", dir.file("scoped.kvp"), "--url", start, "--threads", "2", "--page-scope",
                          "1", "--picture-scope", "1"}),
              0);
    EXPECT_EQ(Paths(), (std::set<std::string>{"/index.html", "/near.html", "/near.jpg"}));

    // Without them the task's own scopes (anywhere) let the other host in.
    {
        std::lock_guard l(lock);
        paths.clear();
    }
    ASSERT_EQ(RunKvCrawl({"--project", dir.file("open.kvp"), "--url", start, "--threads", "2"}), 0);
    EXPECT_EQ(Paths(), (std::set<std::string>{"/index.html", "/near.html", "/near.jpg", "/far.html", "/far.jpg"}));

    EXPECT_EQ(RunKvCrawl({"--project", dir.file("bad.kvp"), "--page-scope", "5"}), 2);
}

TEST_F(KvCrawlToolTest, ProgramOptionsComeFromTheSettingsStore)
{
    theOptions.agent = "KvCrawlSettingsTest/1.0";
    theOptions.retry = 1;
    ASSERT_EQ(theOptions.Save(), 1);
    kv::theSettings().Flush();
    ASSERT_EQ(RunKvCrawl({"--project", dir.file("agent.kvp"), "--url", start, "--threads", "2",
                          "--page-scope", "1", "--picture-scope", "1"}),
              0);
    std::lock_guard l(lock);
    EXPECT_EQ(agents, std::set<std::string>{"KvCrawlSettingsTest/1.0"});
}

// A damaged project is named with what is wrong with it, and the run does
// not go on as if nothing had happened; a damaged picture list is told, and
// its bytes are kept.
TEST_F(KvCrawlToolTest, ADamagedProjectOrPictureListIsNamedWithWhatIsWrong)
{
    const std::string project = dir.file("damaged.kvp");
    const std::string list = CProject::DataFolderOf(project) + "KestInfo.dat";
    const std::string errors = dir.file("errors.txt");
    const std::vector<std::string> run = {"--project", project, "--url", start, "--threads", "2",
                                          "--page-scope", "1", "--picture-scope", "1"};
    ASSERT_EQ(RunKvCrawl(run), 0);
    const std::string projectBytes = kvtest::ReadFileBytes(project);
    const std::string listBytes = kvtest::ReadFileBytes(list);
    ASSERT_FALSE(projectBytes.empty());
    ASSERT_NE(listBytes.find("near.jpg"), std::string::npos);

    const std::string garbage(9000, '\x5a');
    ASSERT_TRUE(kvtest::WriteFileBytes(project, garbage));
    EXPECT_NE(RunKvCrawl(run, errors), 0);
    std::string said = kvtest::ReadFileBytes(errors);
    EXPECT_NE(said.find(project), std::string::npos) << said;
    EXPECT_NE(said.find("is not a Kestrovane project file"), std::string::npos) << said;
    EXPECT_EQ(kvtest::ReadFileBytes(project), garbage);
    EXPECT_EQ(kvtest::ReadFileBytes(list), listBytes);

    // The picture list cut inside its one record.
    ASSERT_TRUE(kvtest::WriteFileBytes(project, projectBytes));
    const std::string cut = listBytes.substr(0, listBytes.find("near.jpg"));
    ASSERT_TRUE(kvtest::WriteFileBytes(list, cut));
    EXPECT_EQ(RunKvCrawl(run, errors), 0);
    said = kvtest::ReadFileBytes(errors);
    EXPECT_NE(said.find(list), std::string::npos) << said;
    EXPECT_NE(said.find("could not be read"), std::string::npos) << said;
    EXPECT_EQ(kvtest::ReadFileBytes(list + ".damaged"), cut);
    // The picture whose record was lost, still on disk, is recorded again.
    EXPECT_NE(kvtest::ReadFileBytes(list).find("near.jpg"), std::string::npos);
}

// A project that another process holds (this one here, as a run of the
// program or another kv-crawl would) is opened only for reading: the tool
// runs no task on it, says so in the program's words and ends with a
// failure.
TEST_F(KvCrawlToolTest, AProjectHeldByAnotherProcessRunsNoTask)
{
    const std::string project = dir.file("held.kvp");
    const std::string errors = dir.file("errors.txt");
    const std::vector<std::string> run = {"--project", project, "--url", start, "--threads", "2",
                                          "--page-scope", "1", "--picture-scope", "1"};
    ASSERT_EQ(RunKvCrawl(run), 0);
    {
        std::lock_guard l(lock);
        paths.clear();
    }
    const std::string projectBytes = kvtest::ReadFileBytes(project);
    kv::CoreFile other;
    ASSERT_TRUE(other.Open(project, kv::CoreFile::Mode::Update));
    ASSERT_TRUE(other.TryLockExclusive());
    EXPECT_NE(RunKvCrawl(run, errors), 0);
    const std::string said = kvtest::ReadFileBytes(errors);
    EXPECT_NE(said.find(kv::LoadString(60116)), std::string::npos) << said;
    EXPECT_TRUE(Paths().empty());
    EXPECT_EQ(kvtest::ReadFileBytes(project), projectBytes);
}

#endif

} // namespace
