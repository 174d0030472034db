// The Pictures view over a project of 100,000 pictures, in the order a user
// meets it: opening the view, paging forward 100 times (each page shown with
// placeholders at once, its thumbnails arriving from the loader), sorting by
// each of the thirteen kinds, checking all, rating a Shift range of 10,000,
// deleting 1,000 checked pictures, and the longest stall of the event loop
// while 50 workers announce 500 new pictures a second. Each benchmark runs
// once, in this order, on the same view, and reports the process's peak
// resident memory so far ("peak_MB"). Offscreen platform.
//
// The fixture is written once per run in a temporary folder: 100,000 records
// whose thumbnail offsets point at 1,000 stored thumbnails.
#include "browser/qt/ThumbView.h"
#include "browser/qt/XListCtrl.h"
#include "core/AppOptions.h"
#include "core/CoreUi.h"
#include "core/KestInfoFormat.h"
#include "core/PictureDatabase.h"
#include "core/PictureList.h"
#include "core/ProjectReadOnly.h"
#include "engine/PictureAnnouncer.h"
#include "platform/fields/LeFields.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/settings/SettingsStore.h"
#include "bench/OffscreenApp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPictures = 100000;
// The 100,000 records share these thumbnails. Record i uses thumbnail i % 1000, so records 1000
// and 2000 both use thumbnail 0.
constexpr int kThumbnails = 1000;

// VmHWM is reported in kB. atof skips the spaces after the colon, and dividing by 1024 gives MB,
// so "VmHWM: 204800 kB" yields 200. It returns 0 if the line is missing.
double PeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

using kvbench::App;

// Answers every question with Yes, shows nothing, runs walks without a dialog.
class QuietUi final : public CoreUi {
public:
    // The last message is kept so that BM_CheckAll and BM_Delete1000 can show it as their label.
    void ShowMessage(const std::string& text) override { last = text; }
    int Ask(const std::string&, AskButtons) override { return kv::IDYES; }
    bool AskPassword(const uint8_t*) override { return false; }
    // Returns no progress object, so walks run without one.
    std::unique_ptr<kv::IProgress> CreateProgress(const std::string&) override { return nullptr; }
    std::string last;
};

// Maps n to a fixed 22-character string. Each character is chosen from the 64-character table by 6
// bits of the mixed state, and "& 63" keeps the index within the table. The same n always gives
// the same string.
std::string UniqueOf(int n)
{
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

// A single Harness is shared by every benchmark through H(). The view it holds is created by
// BM_OpenView and used, in registration order, by the benchmarks after it.
struct Harness {
    std::filesystem::path folder;
    std::string pictures;
    CPictureDatabase db;
    QuietUi ui;
    std::unique_ptr<kv::CThumbView> view;

    Harness()
    {
        App();
        kv::SetProcessSettings(kv::MakeMemorySettingsStore());
        SetCoreUi(&ui);
        // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array
        // rather than a literal.
        char pattern[] = "/tmp/kv-thumbview-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        pictures = (folder / "pics").string() + "/";
        std::filesystem::create_directories(pictures);

        // A 90×68, 24-bit gradient is encoded to JPEG once, and that same JPEG is stored 1,000
        // times.
        CThumbBmp thumb;
        thumb.m_image.Create(90, 68, 24);
        for (int y = 0; y < 68; ++y)
            for (int x = 0; x < 90; ++x)
                thumb.m_image.SetPixelColor(x, y, kv::Rgb{uint8_t(x * 3), uint8_t(y * 5), uint8_t(x ^ y)});
        std::string jpeg;
        thumb.m_image.Encode(kv::ImageFormatJpg, jpeg);
        // The layout is the header followed, for each thumbnail, by a 4-byte length and then the
        // JPEG bytes. Each offset points at the length field. If the header is H bytes and the
        // JPEG is J bytes, thumbnail k starts at H + k × (4 + J).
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
        // Reserves about 520 bytes per record, so appending 100,000 records does not keep
        // reallocating.
        text.reserve(size_t(kPictures) * 520);
        for (int i = 1; i <= kPictures; ++i) {
            PictureRecord r;
            // The offset is taken before this record's lines are appended, so it marks where the
            // record begins in the file.
            r.recordOffset = int32_t(text.size());
            r.thumbOffset = offsets[size_t(i % kThumbnails)];
            r.pictureId = i;
            r.taskId = 1 + i % 20;
            // The table has seven characters. Multiples of 7 get a space, and the others get '0'
            // to '5'.
            r.rating = " 012345"[i % 7];
            const std::string unique = UniqueOf(i);
            r.SetUniqueString(unique);
            r.localFolder = pictures;
            r.localName = unique + ".jpg";
            r.sourceName = "IMG_" + std::to_string(10000 + (i * 7919) % 90000) + ".JPG";
            r.notes = i % 10 == 0 ? "a note & some words" : "";
            r.referrer = "http://www.example.com/gallery/album" + std::to_string(i % 500) + "/page" +
                         std::to_string(i % 37) + ".html";
            r.fileTime = int32_t(1100000000 + (int64_t(i) * 104729) % 100000000);
            r.downloadTime = 1200000000 + i * 13;
            r.fileSize = int32_t(20000 + (int64_t(i) * 7727) % 3000000);
            r.width = 320 + (i * 31) % 3000;
            r.height = 240 + (i * 17) % 2000;
            r.resolution = i % 3 == 0 ? 300 : 72;
            r.colorDepth = 24;
            r.frames = 1;
            // Cycles mediaType through 1 to 13.
            r.mediaType = uint8_t(1 + i % 13);
            kv::AppendRecordLines(text, r);
        }
        text.append(kv::kRootEndLine);
        kv::WriteFileAtomic((folder / "KestInfo.dat").string(), text);
        // Cleared before Open, so the later benchmarks can rate and delete records in this
        // database.
        theProjectReadOnly = false;
        // Any result other than 1 ends the process, since every benchmark needs the open database.
        if (db.Open((folder / "KestInfo.dat").string()) != 1)
            std::abort();
    }
    ~Harness()
    {
        // Static destruction runs after Qt's own teardown: the view stays.
        (void)view.release();
        SetCoreUi(nullptr);
        // Removes the fixture folder along with its pictures subfolder.
        std::filesystem::remove_all(folder);
    }

    // Processes events until the deadline, at most 5 ms per call, so the loop checks the clock
    // often.
    void Serve(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Serves events until the page's thumbnails are all in their rows.
    bool ThumbnailsIn(int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            bool all = true;
            // A row counts only when it has a thumbnail whose width is positive. The check stops
            // at the first row that fails.
            for (int row = 0; row < view->List()->GetRowCount() && all; ++row)
                all = view->RowThumb(row) && view->RowThumb(row)->m_nWidth > 0;
            if (all)
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
        }
    }
};

Harness& H()
{
    // A function-local static, so the fixture is written on the first benchmark's first call.
    static Harness harness;
    return harness;
}

void Report(benchmark::State& state) { state.counters["peak_MB"] = PeakMegabytes(); }

void BM_OpenView(benchmark::State& state)
{
    Harness& h = H();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        h.view = std::make_unique<kv::CThumbView>();
        h.view->SetDatabase(&h.db);
        h.view->SetPictureFolder(h.pictures);
        h.view->resize(1000, 700);
        h.view->OnInitialUpdate();
        h.view->show();
        // Waits until the view reports a sort kind, which marks when first_page_ms is taken.
        while (h.view->SortKind() < 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        const auto shown = std::chrono::steady_clock::now();
        // The result is ignored. If the thumbnails never all arrive, thumbs_in_ms includes the
        // full 5,000 ms timeout.
        h.ThumbnailsIn(5000);
        state.counters["first_page_ms"] = Ms(shown - start);
        state.counters["thumbs_in_ms"] = Ms(std::chrono::steady_clock::now() - start);
    }
    Report(state);
}

void BM_PageForward100(benchmark::State& state)
{
    Harness& h = H();
    for (auto _ : state) {
        double worst = 0, total = 0, worstThumbs = 0;
        for (int i = 0; i < 100; ++i) {
            const auto start = std::chrono::steady_clock::now();
            // Only ShowPage itself counts toward page_avg_ms and page_max_ms. thumbs_in_max_ms
            // also includes the wait for the thumbnails.
            h.view->ShowPage(kv::CThumbView::PAGE_NEXT);
            const double ms = Ms(std::chrono::steady_clock::now() - start);
            h.ThumbnailsIn(5000);
            worstThumbs = std::max(worstThumbs, Ms(std::chrono::steady_clock::now() - start));
            worst = std::max(worst, ms);
            total += ms;
        }
        state.counters["page_avg_ms"] = total / 100;
        state.counters["page_max_ms"] = worst;
        state.counters["thumbs_in_max_ms"] = worstThumbs;
        state.counters["page"] = h.view->CurrentPage();
    }
    Report(state);
}

void BM_SortByKind(benchmark::State& state)
{
    Harness& h = H();
    const int kind = static_cast<int>(state.range(0));
    // Row 3 is selected before the sort and stays selected across all thirteen kinds.
    h.view->List()->SelectRow(3, true);
    for (auto _ : state)
        h.view->OnSortChanged(1, kind);
    state.counters["page"] = h.view->CurrentPage();
    Report(state);
}

void BM_CheckAll(benchmark::State& state)
{
    Harness& h = H();
    for (auto _ : state)
        h.view->CheckAllPictures();
    state.counters["checked"] = h.view->CheckedCount();
    state.SetLabel(h.ui.last);
    Report(state);
}

void BM_RateShiftRange10000(benchmark::State& state)
{
    Harness& h = H();
    // The copy fixes list positions before rating. The anchor is at index 20000 and the click at
    // 29999, so the range is 10,000 records inclusive.
    std::vector<PictureRecord> records = h.db.GetPictureList().GetRecords();
    kv::theRateAnchor = records[20000].pictureId;
    const int32_t clicked = records[29999].pictureId;
    for (auto _ : state)
        kv::SendMessage(kv::WidgetHandle(h.view.get()), kv::WM_RATE_RANGE, '3', clicked);
    int rated = 0;
    for (int i = 20000; i < 30000; ++i)
        rated += h.db.GetPictureList().FindRecord(records[i].taskId, records[i].pictureId)->rating == '3';
    state.counters["rated"] = rated;
    Report(state);
}

void BM_Delete1000(benchmark::State& state)
{
    Harness& h = H();
    for (auto _ : state) {
        // The setup is excluded from the timing. Records 0, 50, 100, … 49,950 are checked, which
        // is 1,000 records, and then task 1 is shown before the measured delete.
        state.PauseTiming();
        h.view->UncheckAllPictures();
        std::vector<PictureRecord> records = h.db.GetPictureList().GetRecords();
        for (int i = 0; i < 1000; ++i)
            h.db.SetState(records[size_t(i) * 50].taskId, records[size_t(i) * 50].pictureId, PICSTATE_CHECKED);
        h.view->ShowTask(1, 0);
        const int32_t before = h.db.GetCount();
        state.ResumeTiming();
        h.view->DeleteCheckedPictures();
        // Deleted is the drop in the database count across DeleteCheckedPictures.
        state.counters["deleted"] = before - h.db.GetCount();
    }
    state.SetLabel(h.ui.last);
    Report(state);
}

// The longest gap between two runs of a zero-interval timer while 50 workers
// store and announce 10 pictures a second each (500 a second) for three
// seconds.
void BM_EventLoopWhileAnnouncing(benchmark::State& state)
{
    Harness& h = H();
    // Sets autoSelect to 1 before the pictures are announced.
    theOptions.autoSelect = 1;
    // One announcer is shared by the workers and the view's picture source, which takes the stored
    // pictures from it.
    auto announcer = std::make_shared<PictureAnnouncer>(kv::WidgetHandle(h.view.get()), &h.db);
    h.view->SetPictureSource([announcer] { return announcer->TakeStored(); });
    CThumbBmp thumb;
    thumb.m_image.Create(90, 68, 24);
    for (auto _ : state) {
        const int32_t before = h.db.GetCount();
        std::atomic<bool> stop{false};
        std::atomic<int> serial{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < state.range(0); ++w) {
            workers.emplace_back([&, w] {
                // Advancing a fixed deadline by 100 ms keeps each worker at 10 announcements a
                // second, however long Announce takes.
                auto next = std::chrono::steady_clock::now();
                while (!stop) {
                    NewPicture p;
                    const int n = serial++;
                    p.taskId = 1 + w % 20;
                    p.localName = "new" + std::to_string(n) + ".jpg";
                    p.localFolder = H().pictures;
                    p.sourceName = "new.jpg";
                    p.mediaType = 5;
                    // Starting at kPictures + 1 keeps the inputs apart from the fixture's 1 to
                    // kPictures.
                    p.SetUniqueString(UniqueOf(kPictures + 1 + n));
                    announcer->Announce(p, &thumb);
                    next += std::chrono::milliseconds(100);
                    std::this_thread::sleep_until(next);
                }
            });
        }
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.elapsed(), worst = 0;
        QTimer tick;
        // A zero interval fires whenever the loop is free, so the widest gap between runs is the
        // longest stall.
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        tick.start();
        h.Serve(3000);
        tick.stop();  // joining the workers below is the benchmark's own wait
        stop = true;
        for (auto& t : workers)
            t.join();
        // Gives the last announcements 300 ms to be handled before the recorded count is read.
        h.Serve(300);
        state.counters["max_stall_ms"] = double(worst);
        state.counters["announced"] = serial.load();
        state.counters["recorded"] = h.db.GetCount() - before;
    }
    // The empty function leaves the view with no picture source after the benchmark.
    h.view->SetPictureSource({});
    Report(state);
}

// Registration order is run order. Each benchmark runs once on the state the one before it left.
BENCHMARK(BM_OpenView)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageForward100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByKind)->DenseRange(0, 12)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckAll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RateShiftRange10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delete1000)->Iterations(1)->Unit(benchmark::kMillisecond);
// Arg(0) runs with no workers as the baseline for the 50-worker case.
BENCHMARK(BM_EventLoopWhileAnnouncing)->Arg(0)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
