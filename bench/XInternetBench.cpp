// Downloading pictures: 2,000 pictures of 50 KB from a local server, by 10
// threads each with its own CXInternet (picture test, naming, file writes
// included), against the curl command-line tool fetching the same list with
// --parallel --parallel-max 10 in the same run.
//
// Reports both rates and the ratio of our time to curl's (target: at most 1.2).
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/DownloadProject.h"
#include "engine/XInternet.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictures = 2000;
constexpr int kThreads = 10;
constexpr size_t kPictureSize = 50 * 1024;

std::string Picture(int seed)
{
    std::string b("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
                  "\xFF\xC0\x00\x11\x08\x01\xE0\x02\x80\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01",
                  39);
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 7;
    while (b.size() < kPictureSize) {
        x = x * 1103515245u + 12345u;
        b.push_back(static_cast<char>(x >> 16));
    }
    return b;
}

class BenchProject : public IDownloadProject {
public:
    explicit BenchProject(std::string folder) : m_folder(std::move(folder)) {}
    std::string PictureFolder() const override { return m_folder; }
    int FolderMode() const override { return 1; }
    int NamingMode() const override { return 2; }
    bool RestoreFileTime() const override { return false; }
    bool KeepDuplicates() const override { return true; }
    bool TemplateUsesSequence() const override { return false; }
    bool HasUniqueString(const std::string&) override { return false; }
    std::string FormatFileName(const CURLParser&, const std::string&, const CImageInfo&, const std::string&,
                               const std::string&, const std::string&) override
    {
        return std::string();
    }

private:
    std::string m_folder;
};

struct Site {
    httplib::Server server;
    std::vector<std::string> pictures;
    std::thread thread;
    int port = 0;

    Site()
    {
        for (int i = 0; i < kPictures; ++i)
            pictures.push_back(Picture(i));
        server.new_task_queue = [] { return new httplib::ThreadPool(32); };
        // Keep connections for the whole list and answer without Nagle's wait,
        // so that the server is not what is measured.
        server.set_keep_alive_max_count(100000);
        server.set_tcp_nodelay(true);
        server.Get(R"(/p/(\d+)\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content(pictures[static_cast<size_t>(std::stoi(req.matches[1])) % pictures.size()], "image/jpeg");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Site()
    {
        server.stop();
        thread.join();
    }
    std::string Url(int i) const { return "http://127.0.0.1:" + std::to_string(port) + "/p/" + std::to_string(i) + ".jpg"; }
};

double OurRun(const Site& site, const std::string& folder, int& saved)
{
    BenchProject project(folder);
    std::atomic<int> next{0};
    std::atomic<int> ok{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&] {
            CXInternet client;
            client.SetProject(&project);
            client.SetRequestAttempts(1);
            client.SetTimeout(30000);
            client.OpenSession();
            for (int i = next++; i < kPictures; i = next++) {
                std::string url = site.Url(i);
                if (client.Connect(url, "") == 0 &&
                    client.DownloadToFile(nullptr, nullptr, 0, "") == static_cast<int32_t>(kPictureSize))
                    ++ok;
            }
        });
    }
    for (auto& w : workers)
        w.join();
    saved = ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double CurlRun(const Site& site, const std::string& folder, const std::string& list)
{
    {
        std::ofstream out(list);
        for (int i = 0; i < kPictures; ++i)
            out << "url = \"" << site.Url(i) << "\"\noutput = \"" << folder << "/" << i << ".jpg\"\n";
    }
    const std::string command = "curl --silent --parallel --parallel-max " + std::to_string(kThreads) +
                                " --config '" + list + "' >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rc == 0 ? seconds : -1.0;
}

void BM_PicturesFromLocalSite(benchmark::State& state)
{
    Site site;
    const fs::path root = fs::temp_directory_path() / ("kv-inet-bench-" + std::to_string(::getpid()));
    double ours = 0, curl = 0;
    int runs = 0, saved = 0;
    for (auto _ : state) {
        fs::remove_all(root);
        fs::create_directories(root / "ours");
        fs::create_directories(root / "curl");
        const double o = OurRun(site, (root / "ours").string(), saved);
        const double c = CurlRun(site, (root / "curl").string(), (root / "list.txt").string());
        if (saved != kPictures || c < 0) {
            state.SkipWithError(saved != kPictures ? "not every picture was saved" : "curl failed");
            break;
        }
        state.SetIterationTime(o);
        ours += o;
        curl += c;
        ++runs;
        CXInternet::CloseSession();
    }
    fs::remove_all(root);
    if (runs > 0) {
        state.counters["ours_pictures_per_s"] = kPictures * runs / ours;
        state.counters["curl_pictures_per_s"] = kPictures * runs / curl;
        state.counters["ratio_ours_to_curl"] = ours / curl;
    }
}

} // namespace

BENCHMARK(BM_PicturesFromLocalSite)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
