// The picture list control: painting a page of 500 thumbnail cells, one
// scroll frame of the detail rows over 100,000 pictures, and a Shift range of
// 10,000 pictures checked the way the picture view does it (the database's
// state update and the row's check box for each). Offscreen platform.
#include "browser/qt/XListCtrl.h"
#include "core/PictureDatabase.h"
#include "core/ThumbBmp.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "bench/OffscreenApp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <cstdlib>
#include <filesystem>
#include <unordered_map>

namespace {

using kvbench::App;

PictureRecord Record(int i)
{
    PictureRecord r;
    r.taskId = 1;
    r.pictureId = i + 1;
    r.localName = "picture-" + std::to_string(i) + ".jpg";
    r.localFolder = "/pictures/gallery/";
    r.referrer = "http://example.com/gallery/page-" + std::to_string(i / 20) + ".html";
    r.mediaType = static_cast<uint8_t>(i % 10);
    r.rating = static_cast<char>('0' + i % 6);
    r.state = i % 3 == 0 ? 1 : 0;
    return r;
}

void AddColumns(kv::CXListCtrl& list)
{
    const char* names[] = {"", "Filename", "Size", "Type", "Created", "Downloaded", "Notes"};
    for (int c = 0; c < 7; ++c)
        list.InsertColumn(c, names[c], c == 0 ? 40 : 140, 0, c == 0 ? 0 : 5);
}

void Fill(kv::CXListCtrl& list, int count)
{
    std::vector<PictureRecord> page;
    page.reserve(count);
    for (int i = 0; i < count; ++i)
        page.push_back(Record(i));
    list.FillPage(page, [&](int row, const PictureRecord& r) {
        list.SetCellText(row, 1, QString::fromStdString(r.localName));
        list.SetCellText(row, 2, QString::number(10000 + row * 7));
        list.SetCellText(row, 3, QStringLiteral("JPEG"));
        list.SetCellText(row, 4, QStringLiteral("2026-12-14 20:00"));
        list.SetCellText(row, 5, QStringLiteral("2026-12-14 20:01"));
        list.SetCellText(row, 6, QStringLiteral("some notes"));
    });
}

void BM_ThumbnailPagePaint(benchmark::State& state)
{
    App();
    // 25 x 20 cells of a 100 x 90 thumbnail size: the whole page is visible.
    kv::CXListCtrl list;
    AddColumns(list);
    list.SetThumbSize(100, 90);
    list.SetViewMode(kv::CXListCtrl::LVS_ICON);
    list.resize(25 * 116 + 30, 20 * 125 + 10);
    const int cells = static_cast<int>(state.range(0));
    Fill(list, cells);
    std::vector<CThumbBmp> thumbs(cells);
    for (int i = 0; i < cells; ++i) {
        thumbs[i].m_image.Create(100 - i % 20, 75 + i % 15, 24);
        list.SetRowThumbnail(i, &thumbs[i]);
    }
    QImage target(list.viewport()->size(), QImage::Format_RGB32);
    list.viewport()->render(&target);  // the thumbnails are converted on their first paint
    for (auto _ : state) {
        QPainter p(&target);
        list.viewport()->render(&p);
        benchmark::DoNotOptimize(target.bits());
    }
    state.counters["cells"] = cells;
}
// 1 cell: what the viewport alone costs at this size.
BENCHMARK(BM_ThumbnailPagePaint)->Arg(500)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DetailScrollFrame(benchmark::State& state)
{
    App();
    kv::CXListCtrl list;
    AddColumns(list);
    list.resize(1200, 900);
    Fill(list, 100000);
    QImage target(list.viewport()->size(), QImage::Format_RGB32);
    QScrollBar* bar = list.verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value += 3 * list.RowHeight() + 7;  // a wheel step
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        QPainter p(&target);
        list.viewport()->render(&p);
        benchmark::DoNotOptimize(target.bits());
    }
    state.counters["rows"] = list.GetRowCount();
}
BENCHMARK(BM_DetailScrollFrame)->Unit(benchmark::kMillisecond);

// The view's part of a Shift range: every picture between the anchor and
// the clicked one is checked in the database and on its row.
struct RangeView : kv::MessageTarget {
    CPictureDatabase* db = nullptr;
    kv::CXListCtrl* list = nullptr;
    kv::LRESULT WndProc(kv::UINT message, kv::WPARAM wParam, kv::LPARAM lParam) override
    {
        if (message != kv::WM_CHECK_RANGE)
            return 0;
        std::unordered_map<int32_t, int> rowOf;
        for (int row = 0; row < list->GetRowCount(); ++row)
            rowOf[list->GetRecord(row)->pictureId] = row;
        int a = rowOf[static_cast<int32_t>(wParam)], b = rowOf[static_cast<int32_t>(lParam)];
        if (a > b)
            std::swap(a, b);
        for (int row = a; row <= b; ++row) {
            const PictureRecord* r = list->GetRecord(row);
            if (db->SetState(r->taskId, r->pictureId, PICSTATE_CHECKED))
                list->SetCheck(row, 0, 1);
        }
        return 0;
    }
};

void BM_ShiftCheckRange(benchmark::State& state)
{
    App();
    const std::string dir = std::filesystem::temp_directory_path() / ("kv-xlist-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    CPictureDatabase db;
    db.Create(dir + "/KestInfo.dat");
    for (int i = 0; i < 10000; ++i) {
        NewPicture p;
        p.taskId = 1;
        p.localName = "p" + std::to_string(i) + ".jpg";
        p.localFolder = "/pictures/";
        p.referrer = "http://example.com/page";
        char unique[23];
        std::snprintf(unique, sizeof unique, "UQ%018dxx", i);
        p.SetUniqueString(unique);
        db.AddPicture(p, nullptr);
    }
    QWidget host;
    RangeView view;
    kv::RegisterWidget(&host, &view, 0);
    auto* list = new kv::CXListCtrl(&host);
    list->resize(1200, 900);
    list->Attach();
    list->SetDatabase(&db);
    AddColumns(*list);
    list->FillPage(db.GetPictureList().GetRecords());
    view.db = &db;
    view.list = list;
    for (auto _ : state) {
        state.PauseTiming();
        for (int row = 0; row < list->GetRowCount(); ++row)
            db.SetState(1, list->GetRecord(row)->pictureId, PICSTATE_NORMAL);
        list->FillPage(db.GetPictureList().GetRecords());
        kv::theCheckAnchor = list->GetRecord(0)->pictureId;
        list->SelectRow(9999, true);
        state.ResumeTiming();
        list->ToggleCheckSelected(true);  // Shift+Space on the last picture
    }
    state.counters["checked"] = list->CountChecked(0);
    kv::UnregisterWidget(&host);
    db.Close();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ShiftCheckRange)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
