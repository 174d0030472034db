#pragma once
// The QApplication of a browser test, with the browser engine prepared first
// (Chromium reads its switches once).
#include <QApplication>
#include <QElapsedTimer>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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
// zygote made (a renderer keeps the zygote's command line). Other processes
// come and go meanwhile: one that ends while it is read (its files gone or
// read short) is left out.
inline std::vector<pid_t> RendererProcesses()
{
    const auto number = [](std::string_view text, pid_t& value) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end != text.data();
    };
    std::map<pid_t, pid_t> parents;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        pid_t pid = 0;
        if (name.find_first_not_of("0123456789") != std::string::npos || !number(name, pid))
            continue;
        std::ifstream stat(it->path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');  // "pid (name) S ppid ...": the name may hold ')'
        pid_t parent = 0;
        if (close == std::string::npos || close + 4 >= line.size() ||
            !number(std::string_view(line).substr(close + 4), parent))
            continue;
        parents[pid] = parent;
    }
    // The zygotes are children of this process.
    std::set<pid_t> zygotes;
    for (const auto& [pid, parent] : parents) {
        if (parent != ::getpid())
            continue;
        // Read by the stream, which takes a failed read as the end (a read
        // from the buffer itself throws when the process has ended).
        std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
        for (std::string arg; std::getline(cmdline, arg, '\0');)
            if (arg == "--type=zygote")
                zygotes.insert(pid);
    }
    std::vector<pid_t> renderers;
    for (const auto& [pid, parent] : parents)
        if (zygotes.count(parent))
            renderers.push_back(pid);
    return renderers;
}

inline int RendererProcessCount()
{
    return static_cast<int>(RendererProcesses().size());
}

// The resident sizes of the renderer processes under this process, added
// up, in KB (one that ends while it is read counts nothing).
inline long RendererResidentKB()
{
    long total = 0;
    for (pid_t pid : RendererProcesses()) {
        std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
        long size = 0, resident = 0;
        if (statm >> size >> resident)
            total += resident * (::sysconf(_SC_PAGESIZE) / 1024);
    }
    return total;
}

} // namespace kvtest
