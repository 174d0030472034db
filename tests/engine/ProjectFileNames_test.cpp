// The name table of the project's own files against the code that writes
// them: every file the program makes in a project's data folder and beside
// its project file is one the table knows, under the spelling it was made
// with, so that the picture maintenance never takes one for a picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Project.h"
#include "core/ProjectFileNames.h"
#include "core/ScheduleRecord.h"
#include "engine/LinkBase.h"
#include "engine/PartialFiles.h"
#include "engine/PauseState.h"
#include "platform/file/CoreFile.h"
#include "tests/core/FakeCoreUi.h"
#include "tests/engine/LinkTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> FileNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        if (!e.is_directory())
            names.push_back(e.path().filename().string());
    return names;
}

TEST(ProjectFileNames, EveryFileTheProgramMakesInAProjectIsInTheTable)
{
    kvtest::TempDir dir{"kv-own-names"};
    kvtest::FakeCoreUi ui;
    const std::string projectPath = dir.file("Cats.kvp");
    CProject project;
    ASSERT_EQ(project.Create(projectPath), 1);
    ASSERT_EQ(project.Save(), 1);
    const std::string data = project.DataFolder();
    const std::string pause = data + kv::kPauseBaseName;

    // The run's files: the queue, the partial pictures, the error database.
    kvtest::RunningTasks tasks;
    tasks.Add(kvtest::MakeRunningTask(7, "http://www.example.com/"));
    kvtest::RecordingQueueView view;
    CLinkBase base;
    base.SetStopped(false);
    base.SetQueueView(&view, view.hwnd);
    LinkItem link;
    link.url = "http://www.example.com/a.html";
    link.referrer = "http://www.example.com/";
    link.taskId = 7;
    link.level = 1;
    ASSERT_EQ(base.AddLink(link), 1);
    ASSERT_EQ(base.SaveQueue(pause), 1);
    ASSERT_TRUE(base.OpenErrorLog(data + kv::kErrorLogName));
    // A partial picture is kept only while it is on disk; the picture
    // folder is a folder of its own below the data folder.
    const std::string pictures = data + "pics/";
    fs::create_directories(pictures);
    ASSERT_TRUE(kvtest::WriteFileBytes(pictures + "part.jpg", std::string(50, 'x')));
    CPartialFiles partial;
    partial.Kept(pictures + "part.jpg", std::string(22, 'A'), 100);
    ASSERT_TRUE(partial.Save(CPauseState(pause).PartialsFile(), pictures));
    // The schedule, damaged files kept aside, and work files being written.
    ScheduleRecord schedule;
    ASSERT_EQ(schedule.Save(data), 1);
    ASSERT_NE(kv::KeepDamagedFile(data + kv::kKestInfoName, true), "");
    ASSERT_NE(kv::KeepDamagedFile(data + kv::kKestInfoName, true), "");
    ASSERT_NE(kv::KeepDamagedFile(projectPath, true), "");
    kv::AtomicFileWriter listWork;
    kv::AtomicFileWriter projectWork;
    ASSERT_TRUE(listWork.Begin(data + kv::kThumbnailName));
    ASSERT_TRUE(projectWork.Begin(projectPath));

    const struct {
        std::string folder;
        kv::ProjectFolder kind;
        size_t atLeast;  // the files made there above
    } folders[] = {{data, kv::ProjectFolder::Data, 10}, {dir.path().string(), kv::ProjectFolder::ProjectFile, 3}};
    for (const auto& f : folders) {
        const std::vector<std::string> names = FileNames(f.folder);
        EXPECT_GE(names.size(), f.atLeast) << ::testing::PrintToString(names);
        for (const std::string& name : names)
            EXPECT_EQ(kv::ProjectFileSpelling(name, f.kind).value_or("(not in the table)"), name);
    }
    base.SetQueueView(nullptr, nullptr);
}

} // namespace
