// The picture search over a large project: a name pattern and the size
// limits of a profile, over 100,000 pictures, progress counted per record.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "browser/PictureSearch.h"
#include "core/ImageTypes.h"
#include "core/PictureList.h"

namespace {

constexpr int kPictures = 100'000;

// Builds all kPictures records in a local vector and hands them to the list in one Assign call.
// Each field is a function of the index i, so every run gets the same project. Example for i = 15:
// sourceName "bird_15.png" (15 % 8 is 7, 15 % 3 is 0), taskId 16, width 655.
void Fill(CPictureList& list)
{
    static const char* const kWords[] = {"cat", "dog", "beach", "sunset", "city", "forest", "car", "bird"};
    std::vector<PictureRecord> records;
    records.reserve(kPictures);
    for (int i = 0; i < kPictures; ++i) {
        PictureRecord r;
        r.pictureId = i + 1;
        r.taskId = 1 + i % 20;
        // The file extension and mediaType both turn on i % 3, so a ".png" name always goes with
        // MEDIA_PNG and a ".jpg" name with MEDIA_JPG.
        r.sourceName = std::string(kWords[i % 8]) + "_" + std::to_string(i) + (i % 3 ? ".jpg" : ".png");
        r.localName = "pic" + std::to_string(i) + ".jpg";
        r.localFolder = "/home/user/Pictures/project/task/";
        r.referrer = "http://www.example.com/gallery/" + std::to_string(i / 50) + "/index.html";
        r.notes = i % 10 ? "" : "favourite";
        // This spreads sizes from 1,000 to just under 2,001,000 bytes. For example, i = 1 gives
        // 1000 + 7919 = 8,919.
        r.fileSize = 1000 + (i * 7919) % 2'000'000;
        r.width = 640 + i % 1000;
        r.height = 480 + i % 700;
        r.colorDepth = 24;
        r.frames = 1;
        r.mediaType = i % 3 ? MEDIA_JPG : MEDIA_PNG;
        // Every 97th picture is marked deleted, starting with i = 0 (pictureId 1). That gives
        // 1,031 deleted records among the 100,000.
        r.state = i % 97 == 0 ? PICSTATE_DELETED : PICSTATE_NORMAL;
        // Ratings cycle through the characters '0' to '5'.
        r.rating = static_cast<char>('0' + i % 6);
        records.push_back(std::move(r));
    }
    list.Assign(std::move(records));
}

// Records the total and counts each Step call. Cancelled always answers false, so every search
// runs over the whole project.
class Counting : public kv::ISearchProgress {
public:
    void SetTotal(int64_t count) override { total = count; }
    void Step(int) override { ++done; }
    bool Cancelled() override { return false; }
    int64_t total = 0, done = 0;
};

void BM_SearchNamePatternAndSizeLimits(benchmark::State& state)
{
    CPictureList project;
    Fill(project);
    CPictureList results;
    kv::SearchCriteria criteria;
    // There are three pieces separated by semicolons. Names built by Fill, such as "bird_15.png",
    // have the shape the last piece describes.
    criteria.name = "cat;sun(set|rise);^bird_1\\d+\\.png$";
    ProfileRecord profile;
    // These bounds are set against fileSize values that Fill spreads from 1,000 to about
    // 2,001,000.
    profile.minSize = 100'000;
    profile.maxSize = 1'500'000;
    // The same results list is reused in every iteration, so each search starts with the previous
    // search's results still in it.
    for (auto _ : state) {
        Counting progress;
        kv::RunPictureSearch(project, criteria, &profile, results, &progress);
        benchmark::DoNotOptimize(progress.done);
    }
    // Both counters are read once, after the last iteration.
    state.counters["found"] = static_cast<double>(results.Size());
    state.counters["pictures"] = kPictures;
}
BENCHMARK(BM_SearchNamePatternAndSizeLimits)->Unit(benchmark::kMillisecond);

// A name every picture has: the pass hands 100,000 results over, replacing
// the 100,000 of the search before.
void BM_SearchEveryPictureMatches(benchmark::State& state)
{
    CPictureList project;
    Fill(project);
    CPictureList results;
    kv::SearchCriteria criteria;
    criteria.name = "_";
    for (auto _ : state) {
        Counting progress;
        // No profile is passed here, unlike the size-limited benchmark above.
        kv::RunPictureSearch(project, criteria, nullptr, results, &progress);
        benchmark::DoNotOptimize(progress.done);
    }
    state.counters["found"] = static_cast<double>(results.Size());
    state.counters["pictures"] = kPictures;
}
BENCHMARK(BM_SearchEveryPictureMatches)->Unit(benchmark::kMillisecond);

} // namespace
