// Several threads on one picture database: pictures added from three threads
// while loaders read and store thumbnails, workers run the duplicate test and
// the user checks, rates and sorts. Nothing may be lost and every id must be
// given out once. (Run it under ThreadSanitizer to check the locking.)
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "core/AppOptions.h"
#include "core/PictureDatabase.h"
#include "core/ProjectReadOnly.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace {

// One database is shared by three adders, two thumbnail loaders, two duplicate checkers and one
// user thread. The adders run to a fixed count and stop; every other thread loops until done is
// set.
TEST(PictureDatabaseThreads, ConcurrentAddsLoadsAndUpdatesLoseNothing)
{
    theProjectReadOnly = false;
    theOptions.saveThumb = 1;
    kvtest::TempDir dir;
    const std::string path = dir.file("KestInfo.dat");
    CPictureDatabase db;
    ASSERT_EQ(db.Create(path), 1);

    constexpr int kAdders = 3;
    constexpr int kPerAdder = 150;
    CThumbBmp thumb;
    thumb.m_image = kvtest::MakeColorPicture(40, 30);

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int a = 0; a < kAdders; ++a) {
        threads.emplace_back([&, a] {
            for (int i = 0; i < kPerAdder; ++i) {
                NewPicture p;
                p.taskId = 1 + a;
                p.localName = "t" + std::to_string(a) + "-" + std::to_string(i) + ".jpg";
                p.localFolder = "/p/";
                p.fileSize = i;
                char unique[21];
                // The 21-byte buffer holds "xx", a two-digit adder number and a sixteen-digit
                // index, 20 characters plus the terminator. For example, a=1 and i=7 give
                // "xx010000000000000007", so no two adds share a unique string.
                std::snprintf(unique, sizeof unique, "xx%02d%016d", a, i);
                p.SetUniqueString(unique);
                // Odd indexes are added with a thumbnail and even ones without, so the loaders
                // meet both kinds.
                if (!db.AddPicture(p, (i % 2) ? &thumb : nullptr))
                    ++failures;
            }
        });
    }
    // Thumbnail loaders: read what is stored, store what is missing.
    for (int l = 0; l < 2; ++l) {
        threads.emplace_back([&, l] {
            // Each loader gets its own seed so the two pick different pictures. The unsigned
            // multiply-add wraps modulo 2^32, which is well defined.
            unsigned seed = 17u + unsigned(l);
            while (!done) {
                seed = seed * 1103515245u + 12345u;
                const int32_t last = db.GetLastPictureId();
                // Before the first add lands, last is 0, and seed % last would divide by zero, so
                // the loader spins until then.
                if (last == 0)
                    continue;
                // seed % last + 1 stays within 1..last. The lookup result is still checked before
                // use.
                const auto r = db.GetPictureList().FindPicture(int32_t(seed % unsigned(last)) + 1);
                if (!r)
                    continue;
                if (r->HasThumbnail()) {
                    if (!db.LoadThumbnail(*r))
                        ++failures;
                } else {
                    // Storing a missing thumbnail here races with the adders that are still
                    // writing new records.
                    db.UpdateThumbnail(r->taskId, r->pictureId, thumb);
                }
            }
        });
    }
    // Download workers: the duplicate test.
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&] {
            // The answer is ignored. Only concurrent reads of the unique-string index are
            // exercised.
            while (!done)
                db.GetPictureList().HasUniqueString("xx00000000000000000001");
        });
    }
    // The user: checks, rates, sorts and pages.
    threads.emplace_back([&] {
        // n drives every choice. The checked and rated id walks 1..last in turn, the sort key
        // cycles through 0..12 with its flag alternating, and the filter and page arguments cycle
        // as well.
        int n = 0;
        while (!done) {
            const int32_t last = db.GetLastPictureId();
            if (last > 0) {
                const auto r = db.GetPictureList().FindPicture(n % last + 1);
                if (r) {
                    db.SetState(r->taskId, r->pictureId, PICSTATE_CHECKED);
                    db.SetRating(r->taskId, r->pictureId, '3');
                }
            }
            CPictureList& list = db.GetPictureList();
            list.Sort(n % 13, n % 2 == 0);
            list.SetTaskFilter(n % 4);
            list.LoadPage(n % 4, 24, 1 + n % 3);
            list.FindPageOf(0, 24, n);
            ++n;
        }
    });

    // The adders are joined before done is set, so the other threads run through the whole add
    // phase. Setting done first would stop them early.
    for (int a = 0; a < kAdders; ++a)
        threads[size_t(a)].join();
    done = true;
    for (size_t i = kAdders; i < threads.size(); ++i)
        threads[i].join();

    EXPECT_EQ(failures, 0);
    // Three adders times 150 pictures give 450 pictures, and the last id must be exactly 450.
    EXPECT_EQ(db.GetCount(), kAdders * kPerAdder);
    EXPECT_EQ(db.GetLastPictureId(), kAdders * kPerAdder);
    db.Close();

    // Reopening from disk checks that everything written under contention was stored.
    CPictureDatabase again;
    ASSERT_EQ(again.Open(path), 1);
    const std::vector<PictureRecord> records = again.GetPictureList().GetRecords();
    ASSERT_EQ(records.size(), size_t(kAdders * kPerAdder));
    std::set<int32_t> ids;
    std::set<std::string> names;
    for (const PictureRecord& r : records) {
        ids.insert(r.pictureId);
        names.insert(r.localName);
        if (r.HasThumbnail()) {
            EXPECT_TRUE(again.LoadThumbnail(r)) << r.pictureId;
        }
    }
    // With 450 distinct ids, a minimum of 1 and a maximum of 450, the ids are exactly 1..450, so
    // each was given out once.
    EXPECT_EQ(ids.size(), records.size());
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), kAdders * kPerAdder);
    EXPECT_EQ(names.size(), records.size());
    for (int a = 0; a < kAdders; ++a)
        for (int i = 0; i < kPerAdder; i += 37) {
            char unique[21];
            std::snprintf(unique, sizeof unique, "yy%02d%016d", a, i);
            EXPECT_EQ(again.GetPictureList().HasUniqueString(unique), 1);  // "yy": the first two are not compared
        }
}

} // namespace
