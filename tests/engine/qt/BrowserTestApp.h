#pragma once
// The QApplication of a browser test, with the browser engine prepared first
// (Chromium reads its switches once).
#include <QApplication>
#include <QElapsedTimer>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "engine/qt/BrowserEngine.h"
#include "tests/shell/QtTestApp.h"

namespace kvtest {

inline QApplication& BrowserTestApp()
{
    static bool prepared = [] {
        kv::PrepareBrowserEngine();
        return true;
    }();
    (void)prepared;
    return TestApp();
}

// Runs the GUI event loop until done() or the time is up; true when done.
inline bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The browser engine's renderer processes under this process: those its
// zygote made (a renderer keeps the zygote's command line).
inline int RendererProcessCount()
{
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, bool> zygotes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos || close + 4 >= line.size())
            continue;
        const pid_t pid = std::stoi(name);
        parents[pid] = std::stoi(line.substr(close + 4));  // ") S ppid"
        std::ifstream cmdline(entry.path() / "cmdline");
        const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        zygotes[pid] = args.find("--type=zygote") != std::string::npos;
    }
    int count = 0;
    for (const auto& [pid, parent] : parents) {
        if (zygotes.count(parent) && zygotes[parent] && parents.count(parent) && parents[parent] == ::getpid())
            ++count;
    }
    return count;
}

} // namespace kvtest
