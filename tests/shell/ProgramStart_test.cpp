// The program as a user starts it: the executable on the offscreen platform
// with a project on its command line, closed by SIGTERM the ordinary way.
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/Project.h"
#include "platform/settings/SettingsStore.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {

bool MapsHold(qint64 pid, const std::string& name)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}

// Whether the process has its own SIGTERM handler yet (SigCgt in its status).
bool CatchesSigterm(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

} // namespace

TEST(ProgramStart, StartsOffscreenOpensTheProjectAndSavesOnExit)
{
    kvtest::TestApp();
    kvtest::TempDir dir;
    const std::string path = dir.file("Start test.kvp");
    {
        CProject p;
        p.SetTitle("Start test");
        p.SetPictureFolder(dir.file("pics") + "/");
        TaskRecord def;
        def.name = "Start test";
        ASSERT_EQ(p.AddTask(def), 0);
        ASSERT_EQ(p.Create(path), 1);
        ASSERT_EQ(p.Save(), 1);
        p.CloseFiles();
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.file("config")));
    env.insert("XDG_DATA_HOME", QString::fromStdString(dir.file("data")));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(KV_KESTROVANE_EXE, {QString::fromStdString(path), "-x"});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The session-sharing library is loaded with the program.
    bool loaded = false;
    for (int i = 0; i < 100 && !loaded; ++i) {
        loaded = MapsHold(program.processId(), "libTarnMisc.so");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(loaded);
    // On a busy machine loading the program's libraries alone can take
    // seconds: a SIGTERM before main() would simply kill it.
    bool catches = false;
    for (int i = 0; i < 600 && !catches; ++i) {
        catches = CatchesSigterm(program.processId());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(catches);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    auto settings = kv::MakeFileSettingsStore(dir.file("config") + "/Tarnwik/Kestrovane.conf");
    const std::string full = std::filesystem::canonical(path).string();
    EXPECT_EQ(settings->GetString("Recent File List", "File1"), full);
    EXPECT_EQ(settings->GetString("PROJECT", "RECENT"), full);
    EXPECT_TRUE(settings->HasValue("WindowsInfo", "Geometry"));
    EXPECT_EQ(settings->GetInt("DEFAULT", "SortTasksBy", -9), -1);
    EXPECT_EQ(settings->GetInt("DEFAULT", "FIRSTRUN", 1), 0);
}
