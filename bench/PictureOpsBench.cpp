// The picture views' operations over a project of 100,000 pictures: check
// all, invert, rate a Shift range of 10,000 and delete 1,000 checked
// pictures with their files. Each run works on a fresh copy of the project;
// "peak_MB" is the process's peak resident memory during the operation (the
// peak is reset before it), "base_MB" the resident memory before it.
//
// The project lives in tmpfs (/dev/shm when it is there, else the temporary
// folder), the 1,000 files to delete too. The progress dialog is a stand-in
// that counts how often the walk serves it ("pumps").
#include "browser/PictureOps.h"
#include "core/CoreUi.h"
#include "core/KestInfoFormat.h"
#include "core/PictureDatabase.h"
#include "core/ProjectReadOnly.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/MessageTypes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kPictures = 100000;

double StatusMegabytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::char_traits<char>::length(key)) / 1024.0;
    return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A progress dialog that only counts how often it is served and the longest
// time between two servings (how long the windows would wait).
int64_t thePumps = 0;
double theLongestGapMs = 0;
class CountingProgress final : public kv::IProgress {
public:
    void Begin(int32_t) override {}
    void Step(int) override {}
    void PumpPending(int) override
    {
        const auto now = std::chrono::steady_clock::now();
        if (thePumps++ > 0)
            theLongestGapMs = std::max(theLongestGapMs, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }
    bool Cancelled() const override { return false; }

private:
    std::chrono::steady_clock::time_point last_;
};

// Answers every question with Yes; messages go nowhere.
class YesUi final : public CoreUi {
public:
    void ShowMessage(const std::string&) override {}
    int Ask(const std::string&, AskButtons) override { return kv::IDYES; }
    bool AskPassword(const uint8_t*) override { return false; }
    std::unique_ptr<kv::IProgress> CreateProgress(const std::string&) override
    {
        return std::make_unique<CountingProgress>();
    }
};

struct Project {
    fs::path folder;
    std::string pictures;  // the picture folder, ending in "/"

    Project()
    {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "kv-picops-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        pictures = (folder / "pictures").string() + "/";
        std::string text = kv::FormatHeadLines(kPictures);
        text.reserve(size_t(kPictures) * 480);
        for (int i = 1; i <= kPictures; ++i) {
            PictureRecord r;
            r.recordOffset = int32_t(text.size());
            r.pictureId = i;
            r.taskId = 1 + i % 20;
            r.state = i % 97 == 0 ? PICSTATE_DELETED : PICSTATE_NORMAL;
            r.rating = ' ';
            char unique[24];
            std::snprintf(unique, sizeof unique, "B%07dxxxxxxxxxxxxxx", i);
            r.SetUniqueString(unique);
            r.localFolder = pictures + char('A' + i % 16) + "/";
            r.localName = std::string(unique) + ".jpg";
            r.sourceName = "IMG_" + std::to_string(i) + ".JPG";
            r.referrer = "http://www.example.com/gallery/album" + std::to_string(i % 500) + "/page.html";
            r.downloadTime = 1200000000 + i;
            r.fileSize = 50000 + i;
            r.width = 1024;
            r.height = 768;
            r.mediaType = 5;
            kv::AppendRecordLines(text, r);
        }
        text.append(kv::kRootEndLine);
        kv::WriteFileAtomic((folder / "Master.dat").string(), text);
    }
    ~Project() { fs::remove_all(folder); }

    // A fresh copy of the list file, opened.
    std::unique_ptr<CPictureDatabase> Open() const
    {
        const fs::path list = folder / "KestInfo.dat";
        fs::remove(list);
        fs::remove(folder / "Thumbnail.dat");
        fs::copy_file(folder / "Master.dat", list);
        auto db = std::make_unique<CPictureDatabase>();
        if (db->Open(list.string()) != 1)
            return nullptr;
        return db;
    }
};

const Project& TheProject()
{
    static const Project project;
    return project;
}

kv::PictureOps OpsFor(CPictureDatabase& db)
{
    CPictureList& list = db.GetPictureList();
    list.SetTaskFilter(0);
    kv::PictureOps ops(list, db);
    ops.task = 0;
    ops.pictureCount = list.ShownCount();
    ops.pictureFolder = TheProject().pictures;
    return ops;
}

// Runs `prepare` untimed on a fresh project, then `op` timed.
template <typename Prepare, typename Op>
void RunOnFreshProject(benchmark::State& state, Prepare prepare, Op op)
{
    theProjectReadOnly = false;
    YesUi ui;
    SetCoreUi(&ui);
    double base = 0, peak = 0;
    int64_t counted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CPictureDatabase> db = TheProject().Open();
        if (!db) {
            state.SkipWithError("open failed");
            break;
        }
        kv::PictureOps ops = OpsFor(*db);
        prepare(*db, ops);
        base = StatusMegabytes("VmRSS:");
        thePumps = 0;
        theLongestGapMs = 0;
        ResetPeak();
        state.ResumeTiming();
        counted = op(ops);
        state.PauseTiming();
        peak = StatusMegabytes("VmHWM:");
        db.reset();
        state.ResumeTiming();
    }
    SetCoreUi(nullptr);
    state.counters["base_MB"] = base;
    state.counters["peak_MB"] = peak;
    state.counters["changed"] = double(counted);
    state.counters["pumps"] = double(thePumps);  // the dialog served, last run
    state.counters["gap_ms"] = theLongestGapMs;  // longest time between two, last run
}

void BM_CheckAll100k(benchmark::State& state)
{
    RunOnFreshProject(
        state, [](CPictureDatabase&, kv::PictureOps&) {}, [](kv::PictureOps& ops) { return ops.CheckAll().count; });
}
BENCHMARK(BM_CheckAll100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Invert100k(benchmark::State& state)
{
    RunOnFreshProject(
        state,
        [](CPictureDatabase& db, kv::PictureOps&) {
            for (int id = 1; id <= kPictures; id += 2)
                if (id % 97 != 0)
                    db.SetState(1 + id % 20, id, PICSTATE_CHECKED);
        },
        [](kv::PictureOps& ops) {
            const kv::PictureOpResult r = ops.InvertChecks();
            return int64_t(r.count) + r.unchecked;
        });
}
BENCHMARK(BM_Invert100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RateRange10k(benchmark::State& state)
{
    // A Shift range of 10,000 pictures in the middle of the list.
    RunOnFreshProject(
        state, [](CPictureDatabase&, kv::PictureOps&) {},
        [](kv::PictureOps& ops) { return ops.RateRange('4', 55000, 45001).count; });
}
BENCHMARK(BM_RateRange10k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeleteChecked1000(benchmark::State& state)
{
    // 1,000 checked pictures spread over the list, each with its file.
    RunOnFreshProject(
        state,
        [](CPictureDatabase& db, kv::PictureOps&) {
            for (int n = 0; n < 1000; ++n) {
                const int id = 1 + n * 97 + 1;
                db.SetState(1 + id % 20, id, PICSTATE_CHECKED);
                const std::optional<PictureRecord> r = db.GetPictureList().FindRecord(1 + id % 20, id);
                fs::create_directories(r->localFolder);
                std::ofstream(r->Path()) << "a picture";
            }
        },
        [](kv::PictureOps& ops) { return ops.DeleteChecked().count; });
}
BENCHMARK(BM_DeleteChecked1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
