// The thumbnail loader and how the view takes its thumbnails: real pictures,
// stored thumbnails only, old pages' results dropped, joins without pumping.
#include "tests/browser/ThumbViewTestFixture.h"

#include <atomic>

#include "browser/ThumbLoader.h"

namespace kvtest {
namespace {

using kv::CThumbView;

class ThumbViewLoader : public ThumbViewFixture {};

TEST_F(ThumbViewLoader, RealPicturesGetTheirOwnThumbnailsAsTheyLoad)
{
    const std::vector<int32_t> ids = AddPictures(30, 1, true);
    MakeView();
    ASSERT_EQ(view->List()->GetRowCount(), 24);
    // Every row ends up with the thumbnail of its own picture (the full width
    // tells whose it is), each at most the cell less 10.
    ASSERT_TRUE(WaitUntil([&] {
        for (int row = 0; row < 24; ++row)
            if (view->RowThumb(row)->m_nWidth == 0)
                return false;
        return true;
    }));
    for (int row = 0; row < 24; ++row) {
        const PictureRecord* r = view->List()->GetRecord(row);
        const CThumbBmp* t = view->RowThumb(row);
        EXPECT_EQ(t->m_nWidth, r->width) << row;
        EXPECT_LE(t->m_image.GetWidth(), 90);
        EXPECT_LE(t->m_image.GetHeight(), 80);
        EXPECT_EQ(view->List()->GetRowData(row)->thumb, t);
    }
    // SAVETHUMB on: the thumbnails are in the thumbnail file now.
    const auto stored = db.GetPictureList().FindRecord(1, ids[3]);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->HasThumbnail());
}

TEST_F(ThumbViewLoader, StoresOnlyTheThumbnailNeverAnOlderCopyOfTheRecord)
{
    const std::vector<int32_t> ids = AddPictures(24, 1, true);
    // The loader's page copy is taken now; the user then checks, rates and
    // annotates before the loader stores the thumbnails it makes.
    CThumbLoader loader;
    std::vector<PictureRecord> page = db.GetPictureList().GetRecords();
    for (int32_t id : ids) {
        ASSERT_EQ(db.SetState(1, id, PICSTATE_CHECKED), 1);
        ASSERT_EQ(db.SetRating(1, id, '4'), 1);
        ASSERT_EQ(db.SetNotes(1, id, "kept"), 1);
    }
    ASSERT_TRUE(loader.Start(db, page, {90, 80, true}));
    ASSERT_TRUE(WaitUntil([&] { return !loader.Running(); }));
    EXPECT_EQ(loader.TakeResults().size(), 24u);
    for (int32_t id : ids) {
        const auto r = db.GetPictureList().FindRecord(1, id);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->state, PICSTATE_CHECKED);
        EXPECT_EQ(r->rating, '4');
        EXPECT_EQ(r->notes.view(), "kept");
        EXPECT_TRUE(r->HasThumbnail());
    }
    // Reopened from disk, the changes are still there.
    db.Close();
    CPictureDatabase again;
    ASSERT_EQ(again.Open(dir.file("KestInfo.dat")), 1);
    const auto r = again.GetPictureList().FindRecord(1, ids[5]);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->state, PICSTATE_CHECKED);
    EXPECT_EQ(r->notes.view(), "kept");
    EXPECT_TRUE(r->HasThumbnail());
}

TEST_F(ThumbViewLoader, ReadOnlyProjectShowsThumbnailsButStoresNone)
{
    const std::vector<int32_t> ids = AddPictures(3, 1, true);
    theProjectReadOnly = true;
    MakeView();
    ASSERT_TRUE(WaitUntil([&] { return view->RowThumb(2)->m_nWidth > 0 && !view->Loader().Running(); }));
    for (int32_t id : ids)
        EXPECT_FALSE(db.GetPictureList().FindRecord(1, id)->HasThumbnail());
}

TEST_F(ThumbViewLoader, ResultsOfAnOlderPageAreNeverHandedOut)
{
    AddPictures(40, 1, true);
    const std::vector<PictureRecord> all = db.GetPictureList().GetRecords();
    const std::vector<PictureRecord> first(all.begin(), all.begin() + 20);
    const std::vector<PictureRecord> second(all.begin() + 20, all.end());
    std::atomic<int> notices{0};
    CThumbLoader loader([&] { ++notices; });
    ASSERT_TRUE(loader.Start(db, first, {90, 80, false}));
    ASSERT_TRUE(WaitUntil([&] { return notices > 0; }));
    const uint64_t old = loader.Generation();
    ASSERT_TRUE(loader.Start(db, second, {90, 80, false}));
    EXPECT_GT(loader.Generation(), old);
    ASSERT_TRUE(WaitUntil([&] { return !loader.Running(); }));
    const std::vector<ThumbResult> results = loader.TakeResults();
    EXPECT_EQ(results.size(), second.size());
    for (const ThumbResult& r : results) {
        EXPECT_EQ(r.generation, loader.Generation());
        EXPECT_GE(r.pictureId, second.front().pictureId);
    }
}

TEST_F(ThumbViewLoader, NextPageWhileLoadingStopsTheLoaderAndGivesPage2ItsOwn)
{
    AddPictures(48, 1, true);
    MakeView();
    // Straight on, before page 1's thumbnails have all been taken.
    Click(CThumbView::IDC_PAGE_NEXT);
    ASSERT_EQ(view->CurrentPage(), 2);
    ASSERT_TRUE(WaitUntil([&] {
        for (int row = 0; row < 24; ++row)
            if (view->RowThumb(row)->m_nWidth == 0)
                return false;
        return !view->Loader().Running();
    }));
    Serve();
    for (int row = 0; row < 24; ++row)
        EXPECT_EQ(view->RowThumb(row)->m_nWidth, view->List()->GetRecord(row)->width) << row;
}

TEST_F(ThumbViewLoader, ViewGoesWhileItsLoaderRuns)
{
    AddPictures(24, 1, true);
    for (int i = 0; i < 5; ++i) {
        MakeView();
        view.reset();  // joins the loader; nothing is served meanwhile
    }
    Serve();  // a notice queued by the gone view's loader reaches nothing
    SUCCEED();
}

TEST_F(ThumbViewLoader, PageWithoutRecordsStartsNoLoader)
{
    MakeView();
    EXPECT_EQ(view->List()->GetRowCount(), 0);
    EXPECT_FALSE(view->Loader().Running());
    EXPECT_EQ(view->Loader().Pending(), 0u);
}

} // namespace
} // namespace kvtest
