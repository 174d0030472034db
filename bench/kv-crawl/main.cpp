// kv-crawl: runs every enabled task of a project to its end with the real
// engine, without a display. A test and benchmark tool.
//
//   kv-crawl --project FILE.kvp [--url URL] [--threads N]
//            [--pause-after N | --abort-after N]
//            [--folder-mode M] [--naming-mode M] [--template T] [--depth D]
//            [--page-scope S] [--picture-scope S] [--scripts 0|1] [--analyst 0|1]
//
// A new task takes the project's default script support unless --scripts
// says otherwise. Pages of tasks that allow scripts run as in the program:
// with --analyst 1 (the default) in the analyst program beside the program
// (the build's, app/kestrovane-analyst), each worker falling back to its own
// hidden browser on this thread once the analyst cannot be started; with
// --analyst 0 in the workers' own hidden browsers only, offscreen, whose
// event loop runs the session. --scripts 0 runs without a browser.
//
// As the program does at its start, it loads the program options from the
// settings store (time-out, retries, delay, proxy, agent, free space, picture
// limit, ...); only the number of workers comes from --threads. The run's
// checks are the program's: too little free space or the picture limit
// pauses it, a one-folder project past 20,000 pictures aborts it.
//
// A project that another process holds (the program would open it read-only)
// runs no task: kv-crawl says so and exits 1, as the window refuses to start.
//
// The last line printed is "pictures=N pages=N failed=N bytes=N seconds=S".
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/AppOptions.h"
#include "engine/AnalystProcess.h"
#include "engine/RunSession.h"
#include "engine/qt/BrowserEngine.h"
#include "engine/qt/RunAnalysts.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/paths/Paths.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: kv-crawl --project FILE.kvp [--url URL] [--threads N] [--pause-after N | --abort-after N]\n"
                 "                [--folder-mode M] [--naming-mode M] [--template T] [--depth D]\n"
                 "                [--page-scope S] [--picture-scope S] [--scripts 0|1] [--analyst 0|1]\n"
                 "  scopes: 0 the start URL's folder, 4 and below it, 1 its host, 2 its domain, 3 anywhere\n");
    return 2;
}

bool ToInt(const char* text, long long lo, long long hi, long long& out)
{
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end != text && *end == 0 && out >= lo && out <= hi;
}

} // namespace

int main(int argc, char** argv)
{
    RunSessionOptions options;
    options.scriptSupport = -1;
    bool analyst = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        long long n = 0;
        if (arg == "--project") {
            options.project = value;
        } else if (arg == "--url") {
            options.url = value;
        } else if (arg == "--template") {
            options.fileTemplate = value;
        } else if (arg == "--threads" && ToInt(value, 1, 50, n)) {
            options.threads = static_cast<int>(n);
        } else if (arg == "--pause-after" && ToInt(value, 0, 1LL << 40, n)) {
            options.pauseAfter = n;
        } else if (arg == "--abort-after" && ToInt(value, 0, 1LL << 40, n)) {
            options.abortAfter = n;
        } else if (arg == "--folder-mode" && ToInt(value, 0, 3, n)) {
            options.folderMode = static_cast<int>(n);
        } else if (arg == "--naming-mode" && ToInt(value, 0, 3, n)) {
            options.namingMode = static_cast<int>(n);
        } else if (arg == "--depth" && ToInt(value, -1, 1000000, n)) {
            options.depth = static_cast<int>(n);
        } else if (arg == "--page-scope" && ToInt(value, 0, 4, n)) {
            options.pageScope = static_cast<int>(n);
        } else if (arg == "--picture-scope" && ToInt(value, 0, 4, n)) {
            options.pictureScope = static_cast<int>(n);
        } else if (arg == "--scripts" && ToInt(value, 0, 1, n)) {
            options.scriptSupport = static_cast<int>(n);
        } else if (arg == "--analyst" && ToInt(value, 0, 1, n)) {
            analyst = n != 0;
        } else {
            return Usage();
        }
    }
    if (options.project.empty())
        return Usage();

    if (!theOptions.Load())
        std::fprintf(stderr, "kv-crawl: the settings cannot be read; the defaults apply\n");

    // The hidden browser needs an application object and its event loop on
    // this thread; without a display it runs offscreen.
    std::unique_ptr<QApplication> app;
    std::shared_ptr<CRunAnalysts> analysts;
    if (options.scriptSupport != 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        kv::PrepareBrowserEngine();
        static int qtArgc = 1;
        static char qtName[] = "kv-crawl";
        static char* qtArgv[] = {qtName, nullptr};
        app = std::make_unique<QApplication>(qtArgc, qtArgv);
        kv::QtMessagePump::Install();
        // The program's runners: the analyst while it can be started, then
        // each worker's own hidden browser.
        if (analyst)
            SetAnalystProgram(kv::ExecutableFolder() + "../app/kestrovane-analyst");
        analysts = MakeRunAnalysts(analyst ? ScriptPages::Analyst : ScriptPages::InProcess, options.threads);
        options.scriptRunner = analysts->Runners();
        options.runEventLoop = kv::RunEventLoopFor;
    }

    RunSessionResult result;
    const int status = RunSession(options, result);
    if (!result.notice.empty())
        std::fprintf(stderr, "kv-crawl: %s\n", result.notice.c_str());
    if (const auto process = analyst && analysts ? SharedAnalystProcess() : nullptr; process && process->Starts() > 1)
        std::fprintf(stderr, "kv-crawl: the analyst was started %d times\n", process->Starts());
    if (!result.error.empty())
        std::fprintf(stderr, "kv-crawl: %s\n", result.error.c_str());
    if (result.limit == "disk")
        std::fprintf(stderr, "kv-crawl: paused: the disk has less free space than the options ask for\n");
    else if (result.limit == "pictures")
        std::fprintf(stderr, "kv-crawl: paused: the picture limit of the options was reached\n");
    else if (result.limit == "one-folder")
        std::fprintf(stderr, "kv-crawl: aborted: a one-folder project holds its 20,000 pictures\n");
    std::printf("pictures=%lld pages=%lld failed=%lld bytes=%lld seconds=%.3f\n",
                static_cast<long long>(result.pictures), static_cast<long long>(result.pages),
                static_cast<long long>(result.failed), static_cast<long long>(result.bytes), result.seconds);
    options.scriptRunner = nullptr;
    analysts.reset();
    return status;
}
