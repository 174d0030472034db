// kv-crawl: runs every enabled task of a project to its end with the real
// engine, without a display. A test and benchmark tool.
//
//   kv-crawl --project FILE.kvp [--url URL] [--threads N]
//            [--pause-after N | --abort-after N]
//            [--folder-mode M] [--naming-mode M] [--template T] [--depth D]
//            [--page-scope S] [--picture-scope S]
//
// As the program does at its start, it loads the program options from the
// settings store (time-out, retries, delay, proxy, agent, ...); only the
// number of workers comes from --threads.
//
// The last line printed is "pictures=N pages=N failed=N bytes=N seconds=S".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/AppOptions.h"
#include "engine/RunSession.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: kv-crawl --project FILE.kvp [--url URL] [--threads N] [--pause-after N | --abort-after N]\n"
                 "                [--folder-mode M] [--naming-mode M] [--template T] [--depth D]\n"
                 "                [--page-scope S] [--picture-scope S]\n"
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
        } else {
            return Usage();
        }
    }
    if (options.project.empty())
        return Usage();

    if (!theOptions.Load())
        std::fprintf(stderr, "kv-crawl: the settings cannot be read; the defaults apply\n");

    RunSessionResult result;
    const int status = RunSession(options, result);
    if (!result.error.empty())
        std::fprintf(stderr, "kv-crawl: %s\n", result.error.c_str());
    std::printf("pictures=%lld pages=%lld failed=%lld bytes=%lld seconds=%.3f\n",
                static_cast<long long>(result.pictures), static_cast<long long>(result.pages),
                static_cast<long long>(result.failed), static_cast<long long>(result.bytes), result.seconds);
    return status;
}
