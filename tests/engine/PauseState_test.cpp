// The pause state is one set: its three files always describe one moment of
// the run, however a save ends (a failure, a kill between two files) and
// whichever part of the program saves, loads or sets it aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Project.h"
#include "engine/LinkBase.h"
#include "engine/PartialFiles.h"
#include "engine/RunController.h"
#include "engine/RunServices.h"
#include "engine/RunSession.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/MessageClock.h"
#include "platform/messages/Pumps.h"
#include "tests/core/FakeCoreUi.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class PauseStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunSessionOptions options;
        options.project = dir.file("pause.kvp");
        options.url = "http://127.0.0.1:1/index.html";
        std::string error;
        ASSERT_TRUE(OpenOrCreateRunProject(options, error)) << error;
        AddRunStartTask(options);
        ASSERT_TRUE(kv::CreateDirs(theProject.GetPictureFolder()));
        base = theProject.DataFolder() + "Pause";
    }
    void TearDown() override
    {
        thePartialFiles.Clear();
        theProject.Reset();
    }

    // Queues n picture links, as a paused run leaves them.
    static void Queue(int n, const std::string& name = "p")
    {
        theLinkBase.SetStopped(false);
        theLinkBase.Clear();
        for (int i = 0; i < n; ++i) {
            LinkItem link;
            link.url = "http://www.example.com/" + name + std::to_string(i) + ".jpg";
            link.taskId = 1;
            theLinkBase.PutBackLink(link);
        }
    }
    // A partial picture kept at `name` in the picture folder.
    std::string KeepPartial(const std::string& name)
    {
        const std::string path = theProject.GetPictureFolder() + name;
        EXPECT_TRUE(kvtest::WriteFileBytes(path, std::string(100, 'x')));
        thePartialFiles.Kept(path, std::string(22, 'A'), 1000);
        return path;
    }
    // The paths the list "<base>.m03" names.
    std::vector<std::string> Listed() const
    {
        CPartialFiles list;
        list.Load(base + ".m03", theProject.GetPictureFolder());
        std::vector<std::string> paths;
        for (const auto& e : list.Entries())
            paths.push_back(e.path);
        return paths;
    }
    // The URLs the queue file holds.
    std::vector<std::string> Saved(const std::string& pause) const
    {
        CLinkBase saved;
        std::vector<std::string> urls;
        if (saved.LoadQueue(pause, nullptr) != CLinkBase::PAUSE_LOADED)
            return urls;
        for (int32_t i = 0; i < saved.QueuedCount(); ++i)
            urls.push_back(saved.GetLinkUrlAt(size_t(i)));
        return urls;
    }
    std::vector<std::string> Saved() const { return Saved(base); }
    // The names in the data folder that begin with "Pause".
    std::vector<std::string> PauseNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(theProject.DataFolder()))
            if (entry.path().filename().string().rfind("Pause", 0) == 0)
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    kvtest::RunGlobals globals;
    kvtest::FakeCoreUi ui;
    kvtest::TempDir dir;
    std::string base;
};

// The automatic save while a run is on saves the partial pictures' list with
// the queue: after a kill the three files are of the same moment.
TEST_F(PauseStateTest, TheAutomaticSaveWritesTheListWithTheQueue)
{
    // The pause state of an earlier pause: another queue, another list.
    Queue(1, "old");
    const std::string earlier = KeepPartial("earlier.jpg");
    ASSERT_TRUE(SaveOrDropRunQueue(base, true));
    ASSERT_EQ(Listed(), std::vector<std::string>{earlier});

    // The run since: the earlier picture was finished, another one kept.
    thePartialFiles.Recorded(earlier);
    const std::string now = KeepPartial("now.jpg");
    Queue(3);
    theOptions.autoSaveQueue = 1;
    kv::ManualClock clock(kv::MessageClockNow());
    kv::SetMessageClock(&clock);
    CRunController run;
    run.Meter().SetAutoTick(false);
    kvtest::RunWindow window;
    window.onFinished = [&] { run.OnRunFinished(); };
    CRunController::StartOptions options;
    options.workers = 1;
    options.monitorWindow = window.hwnd;
    options.makeServices = [](std::shared_ptr<PictureAnnouncer>) { return std::make_shared<RunServices>(); };
    ASSERT_TRUE(run.Start(std::move(options)).Started());
    clock.Advance(61000);
    run.Meter().Tick();
    kv::SetMessageClock(nullptr);

    EXPECT_EQ(Saved().size(), 3u);
    EXPECT_EQ(Listed(), std::vector<std::string>{now});
    run.Abort();
    kv::PumpUntil([&] { return !run.GetStatus().active; }, 30000);
}

// A queue found damaged sets the whole pause state aside: the list of the
// same moment goes with it, for a look, and is not taken for the next run's.
TEST_F(PauseStateTest, ADamagedQueueSetsTheWholeStateAside)
{
    Queue(2);
    KeepPartial("cut.jpg");
    ASSERT_TRUE(SaveOrDropRunQueue(base, true));
    const std::string list = kvtest::ReadFileBytes(base + ".m03");
    ASSERT_FALSE(list.empty());
    ASSERT_TRUE(kvtest::WriteFileBytes(base + ".m02", "not a queue"));

    CRunController run;
    EXPECT_EQ(run.LoadPausedQueue(base), CLinkBase::PAUSE_DAMAGED);
    EXPECT_EQ(PauseNames(), (std::vector<std::string>{"Pause.m01.damaged", "Pause.m02.damaged", "Pause.m03.damaged"}));
    EXPECT_TRUE(kvtest::ReadFileBytes(base + ".m03.damaged") == list);
    EXPECT_EQ(ui.messages.size(), 1u);
}

// A save that cannot write all three files changes none of them.
TEST_F(PauseStateTest, ASaveThatCannotBeWrittenWholeChangesNoFile)
{
    Queue(2, "old");
    ASSERT_TRUE(SaveOrDropRunQueue(base, true));
    const std::string visited = kvtest::ReadFileBytes(base + ".m01");
    const std::string queue = kvtest::ReadFileBytes(base + ".m02");

    Queue(5);
    KeepPartial("cut.jpg");
    // A folder where the list goes: it cannot be replaced.
    fs::create_directory(base + ".m03");
    EXPECT_FALSE(SaveOrDropRunQueue(base, true));
    EXPECT_TRUE(kvtest::ReadFileBytes(base + ".m01") == visited);
    EXPECT_TRUE(kvtest::ReadFileBytes(base + ".m02") == queue);
    EXPECT_EQ(PauseNames(), (std::vector<std::string>{"Pause.m01", "Pause.m02", "Pause.m03"}));

    // Once it can be, the whole set is saved.
    fs::remove(base + ".m03");
    EXPECT_TRUE(SaveOrDropRunQueue(base, true));
    EXPECT_EQ(Saved().size(), 5u);
    EXPECT_EQ(Listed().size(), 1u);
}

// A kill at any moment of a save leaves one set: the old one, or the new one
// once the next load has moved in what the save had finished.
TEST_F(PauseStateTest, ASaveCutShortByAKillLeavesOneSet)
{
    // The new set, as a save writes it; then the old one in force.
    Queue(4, "new");
    const std::string kept = KeepPartial("new.jpg");
    ASSERT_TRUE(SaveOrDropRunQueue(base, true));
    const std::string newDir = dir.file("new");
    fs::create_directory(newDir);
    for (const char* ext : {".m01", ".m02", ".m03"})
        fs::copy_file(base + ext, newDir + "/Pause" + ext);
    thePartialFiles.Clear();
    Queue(2, "old");
    const std::string oldList = "old list";
    struct Case {
        const char* name;
        std::vector<const char*> moved;  // the new set's files already in place
        bool committed;                  // the set's folder was renamed
        bool noList;                     // the new set has no partial picture
        size_t queued;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"killed while writing", {}, false, false, 2, {}},
        {"killed after the set was in force", {}, true, false, 4, {kept}},
        {"killed after moving one file", {".m01"}, true, false, 4, {kept}},
        {"killed after moving two files", {".m01", ".m02"}, true, false, 4, {kept}},
        {"killed before the folder went", {".m01", ".m02", ".m03"}, true, false, 4, {kept}},
        {"a set without partial pictures", {".m01"}, true, true, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(base + ".set");
        ASSERT_TRUE(SaveOrDropRunQueue(base, true));
        ASSERT_TRUE(kvtest::WriteFileBytes(base + ".m03", oldList));
        const std::string set = base + (c.committed ? ".set" : ".set.Ab12Cd");
        fs::create_directory(set);
        for (const char* ext : {".m01", ".m02", ".m03"}) {
            const bool moved = std::find(c.moved.begin(), c.moved.end(), std::string(ext)) != c.moved.end();
            const std::string from = newDir + "/Pause" + ext;
            const std::string to = moved ? base + ext : set + "/Pause" + ext;
            if (c.noList && std::string(ext) == ".m03")
                ASSERT_TRUE(kvtest::WriteFileBytes(to, ""));
            else
                fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        }
        CRunController run;
        ASSERT_EQ(run.LoadPausedQueue(base), CLinkBase::PAUSE_LOADED);
        EXPECT_EQ(theLinkBase.QueuedCount(), int32_t(c.queued));
        std::vector<std::string> listed;
        for (const auto& e : thePartialFiles.Entries())
            listed.push_back(e.path);
        if (c.queued == 2)
            EXPECT_EQ(kvtest::ReadFileBytes(base + ".m03"), oldList);
        else
            EXPECT_EQ(listed, c.listed);
        // Nothing of the save is left behind.
        EXPECT_EQ(PauseNames(), c.noList ? (std::vector<std::string>{"Pause.m01", "Pause.m02"})
                                         : (std::vector<std::string>{"Pause.m01", "Pause.m02", "Pause.m03"}));
        thePartialFiles.Clear();
        Queue(2, "old");
    }
}

// Dropping the pause state drops a saved set still waiting to be moved in:
// nothing of the dropped run comes back at the next opening.
TEST_F(PauseStateTest, ADropLeavesNoSetBehind)
{
    Queue(2);
    ASSERT_TRUE(SaveOrDropRunQueue(base, true));
    fs::create_directory(base + ".set");
    fs::copy_file(base + ".m02", base + ".set/Pause.m02");
    theLinkBase.Clear();
    EXPECT_TRUE(SaveOrDropRunQueue(base, false));
    EXPECT_TRUE(PauseNames().empty()) << ::testing::PrintToString(PauseNames());
    CRunController run;
    EXPECT_EQ(run.LoadPausedQueue(base), CLinkBase::PAUSE_MISSING);
}

} // namespace
