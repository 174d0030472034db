// A project of 100,000 pictures: opening its KestInfo.dat and Thumbnail.dat,
// sorting by each of the thirteen kinds, paging through it, adding 10,000
// pictures, the duplicate test for 10,000 new unique strings, lookups by id,
// and checking and unchecking every picture. Each benchmark reports the
// process's peak resident memory so far ("peak_MB").
//
// The fixture is made once per run in a temporary folder: 100,000 records
// with realistic texts; their thumbnail offsets point at 1,000 stored
// thumbnails, so the thumbnail file stays small.
#include "core/AppOptions.h"
#include "core/KestInfoFormat.h"
#include "core/PictureDatabase.h"
#include "core/ProjectReadOnly.h"
#include "platform/fields/LeFields.h"
#include "platform/file/CoreFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Each stored thumbnail is shared by 100 records, because record i points at offsets[i %
// kThumbnails].
constexpr int kPictures = 100000;
constexpr int kThumbnails = 1000;

// VmHWM in /proc/self/status is given in kB, so dividing by 1024 gives MB; if the line is missing,
// the result is 0.
double PeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

CThumbBmp MakeThumb()
{
    CThumbBmp thumb;
    // The picture is a 90 x 68, 24-bit gradient, so the JPEG encoder has real content to compress.
    thumb.m_image.Create(90, 68, 24);
    for (int y = 0; y < 68; ++y)
        for (int x = 0; x < 90; ++x)
            thumb.m_image.SetPixelColor(x, y, kv::Rgb{uint8_t(x * 3), uint8_t(y * 5), uint8_t(x ^ y)});
    return thumb;
}

// The same n always gives the same 22 characters; each character takes 6 bits of the mixed value,
// (x >> 40) & 63, as an index into the 64-letter table. The benchmarks make fresh strings by
// passing n beyond kPictures.
std::string UniqueOf(int n)
{
    // 22 characters like the real ones: Base64 letters.
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
    std::string s(22, 'A');
    uint64_t x = uint64_t(n) * 0x9E3779B97F4A7C15ull + 12345;
    for (char& c : s) {
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ull;
        c = kChars[(x >> 40) & 63];
    }
    return s;
}

struct Fixture {
    std::filesystem::path folder;
    std::string list;

    Fixture()
    {
        char pattern[] = "/tmp/kv-picdb-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        list = (folder / "KestInfo.dat").string();

        // Thumbnail.dat: header and 1,000 thumbnails of one picture.
        std::string jpeg;
        CThumbBmp thumb = MakeThumb();
        thumb.m_image.Encode(kv::ImageFormatJpg, jpeg);
        // Each thumbnail is stored as a 4-byte length followed by the JPEG bytes, and offsets
        // records where each length field starts.
        std::string thumbs = kv::ThumbnailHeader(0);
        std::vector<int32_t> offsets;
        for (int i = 0; i < kThumbnails; ++i) {
            offsets.push_back(int32_t(thumbs.size()));
            uint8_t len[4];
            kv::PutI32(len, 0, int32_t(jpeg.size()));
            thumbs.append(reinterpret_cast<const char*>(len), 4);
            thumbs.append(jpeg);
        }
        kv::WriteFileAtomic((folder / "Thumbnail.dat").string(), thumbs);

        std::string text = kv::FormatHeadLines(kPictures);
        // Reserving about 520 bytes per record keeps the text from growing again and again while
        // 100,000 records are appended.
        text.reserve(size_t(kPictures) * 520);
        const std::string pictureFolder = "/home/someone/Pictures/Holiday collection.files/";
        for (int i = 1; i <= kPictures; ++i) {
            PictureRecord r;
            // The offset is taken before the record is appended, so it is the byte position where
            // that record begins in the written file, after the head lines.
            r.recordOffset = int32_t(text.size());
            r.thumbOffset = offsets[size_t(i % kThumbnails)];
            r.pictureId = i;
            r.taskId = 1 + i % 20;
            // Every 97th picture is marked deleted: 1,030 of the 100,000.
            r.state = i % 97 == 0 ? PICSTATE_DELETED : PICSTATE_NORMAL;
            // The rating cycles through " 012345" by i % 7: i = 7 gives a blank and i = 3 gives
            // '2'.
            r.rating = " 012345"[i % 7];
            const std::string unique = UniqueOf(i);
            r.SetUniqueString(unique);
            r.localFolder = pictureFolder + unique.substr(0, 1) + "/";
            r.localName = unique + ".jpg";
            // (i * 7919) % 90000 + 10000 always has five digits, from 10000 to 99999.
            r.sourceName = "IMG_" + std::to_string(10000 + (i * 7919) % 90000) + ".JPG";
            r.notes = i % 10 == 0 ? "a note & some words" : "";
            r.referrer = "http://www.example.com/gallery/album" + std::to_string(i % 500) + "/page" +
                         std::to_string(i % 37) + ".html?sort=date&view=all";
            // The product is computed in 64 bits because 100,000 * 104,729 is about 1.05e10,
            // beyond int32.
            r.fileTime = int32_t(1100000000 + (int64_t(i) * 104729) % 100000000);
            r.downloadTime = 1200000000 + i * 13;
            // File sizes run from 20,000 to 3,019,999 bytes.
            r.fileSize = int32_t(20000 + (int64_t(i) * 7727) % 3000000);
            r.width = 320 + (i * 31) % 3000;
            r.height = 240 + (i * 17) % 2000;
            r.resolution = i % 3 == 0 ? 300 : 72;
            r.colorDepth = 24;
            r.frames = 1;
            // The 13 media types 1 to 13 are used in turn.
            r.mediaType = uint8_t(1 + i % 13);
            kv::AppendRecordLines(text, r);
        }
        text.append(kv::kRootEndLine);
        kv::WriteFileAtomic(list, text);
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    // A copy of the project for benchmarks that write.
    std::string Copy(const std::string& name) const
    {
        // An earlier copy of the same name is removed first, so each call starts again from the
        // fixture's files.
        const std::filesystem::path to = folder / name;
        std::filesystem::remove_all(to);
        std::filesystem::create_directory(to);
        std::filesystem::copy_file(folder / "KestInfo.dat", to / "KestInfo.dat");
        std::filesystem::copy_file(folder / "Thumbnail.dat", to / "Thumbnail.dat");
        return (to / "KestInfo.dat").string();
    }
};

// The fixture is built on first use, once per process, and its destructor removes the folder at
// exit.
const Fixture& TheFixture()
{
    static const Fixture fixture;
    return fixture;
}

void Report(benchmark::State& state)
{
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_Open100k(benchmark::State& state)
{
    const Fixture& f = TheFixture();
    theProjectReadOnly = false;
    for (auto _ : state) {
        auto db = std::make_unique<CPictureDatabase>();
        if (db->Open(f.list) != 1)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(db->GetCount());
        state.PauseTiming();  // freeing the records is not part of the open
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
    // Each iteration reads the whole list file, so bytes per second is counted from its size.
    state.SetBytesProcessed(state.iterations() * int64_t(kv::FileSizeOf(f.list)));
    Report(state);
}
BENCHMARK(BM_Open100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A single database is opened once and never freed. The benchmarks that share it leave their sort
// and filter on it, so each one sets its own sort first.
CPictureDatabase& OpenDatabase()
{
    static CPictureDatabase* db = [] {
        auto* d = new CPictureDatabase;
        d->Open(TheFixture().list);
        return d;
    }();
    return *db;
}

void BM_Sort100k(benchmark::State& state)
{
    CPictureList& list = OpenDatabase().GetPictureList();
    const int kind = int(state.range(0));
    bool ascending = true;
    for (auto _ : state) {
        list.Sort(kind, ascending);  // always sorts: the direction changes each time
        ascending = !ascending;
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
    state.SetLabel("kind " + std::to_string(kind));
    Report(state);
}
// DenseRange(0, 12) runs the thirteen sort kinds.
BENCHMARK(BM_Sort100k)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);

void BM_SortUnchanged100k(benchmark::State& state)
{
    CPictureList& list = OpenDatabase().GetPictureList();
    list.Sort(2, true);
    for (auto _ : state)
        list.SetTaskFilter(0);  // the same method, nothing added: skipped
    Report(state);
}
BENCHMARK(BM_SortUnchanged100k);

void BM_PageThrough100k(benchmark::State& state)
{
    CPictureList& list = OpenDatabase().GetPictureList();
    // Arg 0 pages through all tasks; Arg 7 pages through one of the 20 tasks given by 1 + i % 20.
    const int32_t task = int32_t(state.range(0));
    list.Sort(5, true);
    list.SetTaskFilter(task);
    const int size = 24;
    int pages = 0;
    for (auto _ : state) {
        pages = 0;
        // Pages of 24 are loaded until LoadPage returns 0 or less, which marks the end of the
        // filtered list.
        for (int page = 1; list.LoadPage(task, size, page) > 0; ++page) {
            ++pages;
            benchmark::DoNotOptimize(list.GetLastOfPage(task, size, page));
        }
    }
    // The filter is reset so the benchmarks that run later on the shared list see every task.
    list.SetTaskFilter(0);
    state.counters["pages"] = pages;
    state.SetItemsProcessed(state.iterations() * pages);
    state.SetLabel(task == 0 ? "all tasks" : "one task");
    Report(state);
}
BENCHMARK(BM_PageThrough100k)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_FindById100k(benchmark::State& state)
{
    CPictureList& list = OpenDatabase().GetPictureList();
    list.Sort(1, true);
    int32_t id = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.FindPicture(id));
        benchmark::DoNotOptimize(list.FindPageOf(0, 24, id));
        // The id cycles from 1 to kPictures: 100000 % 100000 + 1 gives 1 again.
        id = id % kPictures + 1;
    }
    state.SetItemsProcessed(state.iterations());
    Report(state);
}
BENCHMARK(BM_FindById100k);

void BM_DuplicateTest10k(benchmark::State& state)
{
    CPictureList& list = OpenDatabase().GetPictureList();
    std::vector<std::string> fresh;
    // These are the same strings, UniqueOf(100001) to UniqueOf(110000), that BM_Add10k adds.
    for (int i = 0; i < 10000; ++i)
        fresh.push_back(UniqueOf(kPictures + 1 + i));
    for (auto _ : state) {
        int found = 0;
        for (const std::string& u : fresh)
            found += list.HasUniqueString(u);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    Report(state);
}
BENCHMARK(BM_DuplicateTest10k)->Unit(benchmark::kMillisecond);

void BM_Add10k(benchmark::State& state)
{
    const bool withThumbnail = state.range(0) != 0;
    theOptions.saveThumb = 1;
    const CThumbBmp thumb = MakeThumb();
    for (auto _ : state) {
        // Each iteration copies and opens a fresh project outside the timing, so the strings added
        // in the previous iteration are not already in the list.
        state.PauseTiming();
        const std::string path = TheFixture().Copy("add");
        CPictureDatabase db;
        db.Open(path);
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            NewPicture p;
            p.taskId = 1 + i % 20;
            const std::string unique = UniqueOf(kPictures + 1 + i);
            p.SetUniqueString(unique);
            p.localName = unique + ".jpg";
            p.localFolder = "/home/someone/Pictures/Holiday collection.files/X/";
            p.sourceName = "IMG_1234.JPG";
            p.referrer = "http://www.example.com/gallery/album1/page2.html";
            p.fileSize = 123456;
            p.width = 1024;
            p.height = 768;
            if (!db.AddPicture(p, withThumbnail ? &thumb : nullptr))
                state.SkipWithError("add failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    state.SetLabel(withThumbnail ? "with thumbnails" : "records only");
    Report(state);
}
BENCHMARK(BM_Add10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CheckAllUncheckAll100k(benchmark::State& state)
{
    // Changing states on a copy leaves the shared fixture untouched for the other benchmarks.
    const std::string path = TheFixture().Copy("check");
    CPictureDatabase db;
    db.Open(path);
    // A snapshot is taken once; checking and then unchecking every live record brings each
    // iteration back to the starting state, and deleted records are skipped.
    const std::vector<PictureRecord> records = db.GetPictureList().GetRecords();
    for (auto _ : state) {
        for (uint8_t target : {PICSTATE_CHECKED, PICSTATE_NORMAL})
            for (const PictureRecord& r : records)
                if (!r.IsDeleted())
                    db.SetState(r.taskId, r.pictureId, target);
    }
    state.SetItemsProcessed(state.iterations() * 2 * int64_t(records.size()));
    Report(state);
}
BENCHMARK(BM_CheckAllUncheckAll100k)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
