// Thumbnails of a corpus of generated JPEGs (640 x 480 up to 4000 x 3000):
// our thumbnail maker beside vipsthumbnail (Debian libvips-tools) and
// ImageMagick's convert -thumbnail (Debian imagemagick), same files, same box,
// same run. Each makes a 90 x 90 thumbnail and writes it as a JPEG at quality
// 75. The tools run with one worker thread each; the summary gives pictures
// per second of wall time and per CPU second (children included), and the
// ratios against us. bench/run-thumbnail-bench installs the two packages.
//
// KV_BENCH_PICTURES sets the corpus size (default 200); the corpus is kept in
// the temporary folder between runs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/ImageTypes.h"
#include "core/Thumbnail.h"
#include "platform/image/ImageKit.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kBox = 90;

int PictureCount()
{
    const char* n = std::getenv("KV_BENCH_PICTURES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 200;
}

// A photo-like picture: smooth colour fields, a soft pattern and fine noise,
// so that the files have the size and entropy of real photos.
kv::ImageKit MakePhoto(int w, int h, uint32_t seed)
{
    kv::ImageKit img;
    img.Create(w, h, 24);
    uint32_t r = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = img.Row(y);
        const double fy = static_cast<double>(y) / h;
        for (int x = 0; x < w; ++x) {
            const double fx = static_cast<double>(x) / w;
            r = r * 1664525u + 1013904223u;
            const int noise = static_cast<int>((r >> 24) & 15) - 8;
            const double wave = 30.0 * std::sin(fx * 40.0 + seed) * std::cos(fy * 25.0);
            auto clamp = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
            row[x * 3] = clamp(60 + 150 * fy + wave + noise);
            row[x * 3 + 1] = clamp(90 + 100 * fx * fy - wave + noise);
            row[x * 3 + 2] = clamp(200 - 140 * fx + wave / 2 + noise);
        }
    }
    return img;
}

const std::vector<std::string>& Corpus()
{
    static const std::vector<std::string> files = [] {
        const int n = PictureCount();
        const fs::path dir = fs::temp_directory_path() / ("kv-thumb-corpus-" + std::to_string(n));
        fs::create_directories(dir);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            const double t = n > 1 ? static_cast<double>(i) / (n - 1) : 1.0;
            int w = static_cast<int>(640 + t * (4000 - 640)), h = w * 3 / 4;
            if (i % 5 == 4)
                std::swap(w, h);  // some portraits
            const fs::path file = dir / ("p" + std::to_string(i) + ".jpg");
            if (!fs::exists(file)) {
                kv::ImageKit img = MakePhoto(w, h, static_cast<uint32_t>(i));
                img.SetJpegQuality(90);
                img.Save(file.string(), kv::ImageFormatJpg);
            }
            out.push_back(file.string());
        }
        return out;
    }();
    return files;
}

fs::path OutputFolder(const char* name)
{
    const fs::path dir = fs::temp_directory_path() / "kv-thumb-out" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

double CpuSeconds(int who)
{
    rusage ru{};
    getrusage(who, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Runs a command with extra environment entries; true when it exits with 0.
bool Run(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    std::vector<std::string> envText = env;
    for (char** e = environ; *e; ++e)
        envText.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : envText)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string FindTool(const std::vector<std::string>& candidates)
{
    for (const auto& c : candidates)
        if (access(c.c_str(), X_OK) == 0)
            return c;
    return {};
}

struct Figures {
    double wallPerSecond = 0;
    double cpuPerSecond = 0;
};
std::map<std::string, Figures> theFigures;

// Times `body` over the corpus per iteration and records the rates.
template <typename Body>
void Measure(benchmark::State& state, const char* name, int who, Body body)
{
    const auto& files = Corpus();
    double cpu = 0, wall = 0;
    int64_t done = 0;
    for (auto _ : state) {
        const double cpu0 = CpuSeconds(who);
        const auto t0 = std::chrono::steady_clock::now();
        if (!body(files)) {
            state.SkipWithError("the tool failed");
            return;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += CpuSeconds(who) - cpu0;
        done += static_cast<int64_t>(files.size());
    }
    state.counters["pics/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
    state.counters["pics/cpu-s"] = cpu > 0 ? done / cpu : 0;
    theFigures[name] = Figures{wall > 0 ? done / wall : 0, cpu > 0 ? done / cpu : 0};
}

void BM_OurThumbnails(benchmark::State& state)
{
    const fs::path out = OutputFolder("ours");
    Measure(state, "ours", RUSAGE_SELF, [&](const std::vector<std::string>& files) {
        CThumbnail maker;
        maker.m_nBoxWidth = kBox;
        maker.m_nBoxHeight = kBox;
        std::string jpeg;
        int i = 0;
        for (const auto& f : files) {
            CThumbBmp* t = maker.MakeFromFile(f.c_str(), nullptr, MEDIA_JPG);
            if (!t->m_image.IsValid() || !t->m_image.Encode(kv::ImageFormatJpg, jpeg))
                return false;
            const std::string path = (out / ("t" + std::to_string(i++) + ".jpg")).string();
            if (FILE* fp = std::fopen(path.c_str(), "wb")) {
                std::fwrite(jpeg.data(), 1, jpeg.size(), fp);
                std::fclose(fp);
            }
        }
        return true;
    });
}

void BM_Vipsthumbnail(benchmark::State& state)
{
    const std::string tool = FindTool({"/usr/bin/vipsthumbnail"});
    if (tool.empty()) {
        state.SkipWithError("vipsthumbnail not found: apt-get install libvips-tools");
        return;
    }
    const fs::path out = OutputFolder("vips");
    Measure(state, "vipsthumbnail", RUSAGE_CHILDREN, [&](const std::vector<std::string>& files) {
        std::vector<std::string> args = {tool, "--size", std::to_string(kBox) + "x" + std::to_string(kBox),
                                         "-o", (out / "%s.jpg[Q=75]").string()};
        args.insert(args.end(), files.begin(), files.end());
        return Run(args, {"VIPS_CONCURRENCY=1"});
    });
}

void BM_ImageMagickConvert(benchmark::State& state)
{
    // The real convert, not a wrapper that may stand earlier on the PATH.
    const std::string tool = FindTool({"/usr/bin/convert", "/usr/bin/convert-im6.q16"});
    if (tool.empty()) {
        state.SkipWithError("convert not found: apt-get install imagemagick");
        return;
    }
    const fs::path out = OutputFolder("magick");
    Measure(state, "convert", RUSAGE_CHILDREN, [&](const std::vector<std::string>& files) {
        int i = 0;
        for (const auto& f : files) {
            const std::string target = (out / ("t" + std::to_string(i++) + ".jpg")).string();
            if (!Run({tool, f, "-thumbnail", std::to_string(kBox) + "x" + std::to_string(kBox), "-quality", "75",
                      target},
                     {"MAGICK_THREAD_LIMIT=1"}))
                return false;
        }
        return true;
    });
}

BENCHMARK(BM_OurThumbnails)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vipsthumbnail)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageMagickConvert)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintSummary()
{
    const auto ours = theFigures.find("ours");
    if (ours == theFigures.end())
        return;
    std::printf("\nThumbnails of %d JPEGs into %dx%d (one thread each):\n", PictureCount(), kBox, kBox);
    std::printf("  %-14s %10s %12s %14s %16s\n", "", "pics/s", "pics/cpu-s", "ours/them wall", "ours/them cpu");
    for (const auto& [name, f] : theFigures) {
        std::printf("  %-14s %10.1f %12.1f", name.c_str(), f.wallPerSecond, f.cpuPerSecond);
        if (name != "ours" && f.wallPerSecond > 0 && f.cpuPerSecond > 0)
            std::printf(" %14.2f %16.2f", ours->second.wallPerSecond / f.wallPerSecond,
                        ours->second.cpuPerSecond / f.cpuPerSecond);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Corpus();  // generated before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
