/*
 * Tests the picture search, in which RunPictureSearch applies a SearchCriteria and an optional
 * ProfileRecord to a CPictureList project, fills a second list with the matches, and reports steps
 * and polls for cancel through ISearchProgress. A fixture of seven records with Berlin times feeds
 * a table of criteria, each paired with the exact ids it must find. Other tests cover the
 * ';'-separated pieces of SearchPattern, bad and runaway regular expressions, rating numbers and
 * local midnight, and saving criteria to a settings store. The last tests change the project
 * during the pass by adding records or sorting it, and check that the pass keeps its starting set
 * or begins again. The results list is reused between runs, so each run must replace what the
 * previous one left.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "browser/PictureSearch.h"
#include "core/ImageTypes.h"
#include "core/PictureList.h"
#include "platform/settings/SettingsStore.h"

namespace kv {
namespace {

// Times of the fixture (UTC seconds).
constexpr int32_t kMay1 = 1714514400;   // 2024-05-01 00:00 in Berlin (CEST, UTC+2)
constexpr int32_t kDay = 86400;

// Builds one record with a fixed folder, colour depth 24 and one frame; taskId alternates with id
// parity (id 1 gives 2, id 2 gives 1). The defaults give an 800x600 JPEG of 50000 bytes, which the
// profile test measures against its limits.
PictureRecord Picture(int32_t id, const char* source, const char* local, const char* referrer, const char* notes,
                      char rating, uint8_t state, int32_t fileTime, int32_t downloadTime, uint8_t media = MEDIA_JPG,
                      int32_t width = 800, int32_t height = 600, int32_t size = 50000)
{
    PictureRecord r;
    r.pictureId = id;
    r.taskId = 1 + id % 2;
    r.sourceName = source;
    r.localName = local;
    r.localFolder = "/pictures/";
    r.referrer = referrer;
    r.notes = notes;
    r.rating = rating;
    r.state = state;
    r.fileTime = fileTime;
    r.downloadTime = downloadTime;
    r.mediaType = media;
    r.width = width;
    r.height = height;
    r.fileSize = size;
    r.colorDepth = 24;
    r.frames = 1;
    return r;
}

// A small project: names, referrers, notes, ratings, states, times and
// types chosen so that each criterion of the table separates them.
std::vector<PictureRecord> FixtureRecords()
{
    // Picture 3 is created exactly at kMay1 and picture 4 is downloaded exactly one day later, so
    // the date cases show that the bounds are strict. Picture 6 is deleted but named like a cat,
    // picture 2 has an empty note and picture 4 an empty referrer. The ratings of pictures 1 to 7
    // read as 3, 5, 0, 0, 2, 4 and 4.
    return {
        Picture(1, "BigCat.jpg", "a0001.jpg", "http://zoo.example/cats.html", "sleepy", '3', PICSTATE_NORMAL,
                kMay1 + 3600, kMay1 + 5 * kDay),
        Picture(2, "dog.JPG", "a0002.jpg", "http://zoo.example/dogs.html", "", '5', PICSTATE_CHECKED,
                kMay1 - 3600, kMay1 + 2 * kDay),
        Picture(3, "bird.png", "b0003.png", "http://birds.example/", "red bird", ' ', PICSTATE_NORMAL, kMay1,
                kMay1 - kDay, MEDIA_PNG, 120, 90, 3000),
        Picture(4, "hotdog.gif", "b0004.gif", "", "lunch", '0', PICSTATE_CHECKED, kMay1 + kDay, kMay1 + kDay,
                MEDIA_GIF),
        Picture(5, "cat;dog.jpg", "c0005.jpg", "http://zoo.example/mix.html", "two", '2', PICSTATE_NORMAL,
                kMay1 + 10 * kDay, kMay1 + 10 * kDay),
        Picture(6, "deletedcat.jpg", "d0006.jpg", "http://zoo.example/", "gone", '4', PICSTATE_DELETED,
                kMay1 + kDay, kMay1 + kDay),
        Picture(7, "clip.avi", "e0007.avi", "http://video.example/", "movie", '4', PICSTATE_NORMAL, kMay1 + kDay,
                kMay1 + kDay, MEDIA_AVI, 640, 480, 9000000),
    };
}

class PictureSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TZ is set and tzset is called so that local-time conversions agree with the Berlin
        // midnight that kMay1 stands for; the variable stays set for the rest of the process.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        project.Assign(FixtureRecords());
    }
    void TearDown() override { results.Clear(); }

    // Collects the ids into a set, so the order in which the search stored its matches does not
    // matter, and a picture stored twice counts once; the sorting test compares this count with
    // Size for that reason.
    std::set<int32_t> Found()
    {
        std::set<int32_t> ids;
        results.ForEach([&](const PictureRecord& r) { ids.insert(r.pictureId); });
        return ids;
    }

    CPictureList project;
    CPictureList results;
};

// One table row holds a label for SCOPED_TRACE, the criteria, and the exact set of ids expected.
struct Case {
    const char* what;
    SearchCriteria criteria;
    std::set<int32_t> expected;
};

SearchCriteria Names(const char* name) { SearchCriteria c; c.name = name; return c; }

std::vector<Case> Table()
{
    std::vector<Case> cases;
    auto add = [&](const char* what, SearchCriteria c, std::set<int32_t> ids) {
        cases.push_back({what, std::move(c), std::move(ids)});
    };
    // Letter case is ignored: "cat" finds BigCat.jpg (1), and "dog" finds dog.JPG (2) and
    // hotdog.gif (4). Picture 5 contains both pieces, and the deleted picture 6 is left out.
    add("any letter case, either piece", Names("cat;dog"), {1, 2, 4, 5});
    // Pieces are regular expressions and case is ignored here too, so BigCat.jpg and bird.png both
    // match ^b.
    add("regular expression", Names("^b.*\\.(jpg|png)$"), {1, 3});
    add("deleted pictures never match", Names("deleted"), {});
    // Split turns "xyz;dog;" into xyz, dog and "dog;", and only dog finds anything, giving 2, 4
    // and 5.
    add("a trailing ';' repeats the last piece with it", Names("xyz;dog;"), {2, 4, 5});
    // The pieces are zzz, the empty piece and ";". The empty piece matches every name, so all six
    // live records are found.
    add("an empty piece matches any non-empty text", Names("zzz;;"), {1, 2, 3, 4, 5, 7});
    {
        // "." needs at least one character, so picture 2 fails with its empty note, and the
        // deleted picture 6 fails as well.
        SearchCriteria c; c.note = "."; add("an empty record text fails", c, {1, 3, 4, 5, 7});
    }
    {
        // ^b matches only the local names b0003.png and b0004.gif.
        SearchCriteria c; c.localName = "^b"; add("local file name", c, {3, 4});
    }
    {
        // Upper-case ZOO still matches zoo.example. The alternation takes the cats and mix pages
        // (1, 5) but not the dogs page (2) or the bare site (6, which is deleted anyway).
        SearchCriteria c; c.url = "ZOO\\.example/(cats|mix)"; add("referrer", c, {1, 5});
    }
    {
        // Only pictures 2 and 4 are PICSTATE_CHECKED; picture 6 is deleted, not checked.
        SearchCriteria c; c.onlyChecked = true; add("only checked", c, {2, 4});
    }
    {
        // The creation times of 1 (+1 h), 4 and 7 (+1 day) and 5 (+10 days) lie above kMay1.
        // Picture 3, created exactly at kMay1, does not, so the bound is strict.
        SearchCriteria c; c.createAfterOn = true; c.createAfter = kMay1;
        add("created strictly after", c, {1, 4, 5, 7});
    }
    {
        // Only picture 2, at kMay1 − 1 h, lies below the bound; picture 3, at exactly kMay1, is
        // excluded.
        SearchCriteria c; c.createBeforeOn = true; c.createBefore = kMay1;
        add("created strictly before", c, {2});
    }
    {
        // Downloads that fall on a bound fail: 4 and 7 at +1 day, and 5 at +10 days. Picture 1 (+5
        // days) and picture 2 (+2 days) lie between the bounds; picture 3 (−1 day) lies before
        // them.
        SearchCriteria c; c.downAfterOn = true; c.downAfter = kMay1 + kDay;
        c.downBeforeOn = true; c.downBefore = kMay1 + 10 * kDay;
        add("downloaded between", c, {1, 2});
    }
    {
        // createAfterOn stays false, so a date later than every record changes nothing.
        SearchCriteria c; c.createAfter = kMay1 + 100 * kDay;
        add("a date without its flag is ignored", c, {1, 2, 3, 4, 5, 7});
    }
    // Each row gives a rating method, startRating, endRating and the expected ids, with ratings
    // 1→3, 2→5, 3→0, 4→0, 5→2 and 7→4. Method 1 keeps ratings equal to startRating (4 gives
    // picture 7; 0 gives the unrated 3 and 4). Method 2 keeps any non-zero rating, 3 keeps ratings
    // below, 4 at most, 5 above and 6 at least. Method 7 keeps ratings between both bounds
    // inclusive (2..4 gives 1, 5 and 7). Methods -1 and 8 match nothing.
    struct R { int method, a, b; std::set<int32_t> ids; };
    for (const R& r : std::vector<R>{{1, 4, 0, {7}},
                                     {2, 0, 0, {1, 2, 5, 7}},
                                     {3, 3, 0, {3, 4, 5}},
                                     {4, 3, 0, {1, 3, 4, 5}},
                                     {5, 3, 0, {2, 7}},
                                     {6, 3, 0, {1, 2, 7}},
                                     {7, 2, 4, {1, 5, 7}},
                                     {1, 0, 0, {3, 4}},
                                     {-1, 0, 0, {}},
                                     {8, 0, 0, {}}}) {
        SearchCriteria c; c.ratingMethod = r.method; c.startRating = r.a; c.endRating = r.b;
        add("rating method", c, r.ids);
    }
    {
        // Picture 4 is checked but named hotdog, and the cat names (1, 5) are not checked, so no
        // record passes both tests.
        SearchCriteria c; c.name = "cat"; c.onlyChecked = true;
        add("all criteria must pass", c, {});
    }
    return cases;
}

TEST_F(PictureSearchTest, TableOfCriteriaGivesTheResultSets)
{
    // Every row runs on the same project into the same results list, and the exact set comparison
    // requires each run to replace the previous row's matches.
    for (const Case& c : Table()) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(RunPictureSearch(project, c.criteria, nullptr, results, nullptr));
        EXPECT_EQ(Found(), c.expected);
    }
}

TEST_F(PictureSearchTest, ProfileFiltersByTypeAndLimits)
{
    ProfileRecord profile;  // JPEG, GIF, BMP, TIFF, PCX, PNG on; AVI off
    SearchCriteria c;
    c.profileIndex = 0;  // the first profile offered still applies
    EXPECT_TRUE(RunPictureSearch(project, c, &profile, results, nullptr));
    EXPECT_EQ(Found(), (std::set<int32_t>{1, 2, 3, 4, 5}));

    // With a width of at least 200 and a size of at most 40000, nothing passes: picture 3 is 120
    // wide, and the others hold 50000 or 9000000 bytes.
    profile.minWidth = 200;
    profile.maxSize = 40000;
    profile.getAvi = 1;
    EXPECT_TRUE(RunPictureSearch(project, c, &profile, results, nullptr));
    EXPECT_EQ(Found(), (std::set<int32_t>{}));
    // A maxSize of 0 lifts the size limit, so every picture at least 200 wide comes back, now
    // including the AVI picture 7; picture 3 still fails on width.
    profile.maxSize = 0;
    EXPECT_TRUE(RunPictureSearch(project, c, &profile, results, nullptr));
    EXPECT_EQ(Found(), (std::set<int32_t>{1, 2, 4, 5, 7}));
}

TEST(PictureSearchPieces, SplitKeepsAtMostAHundredPieces)
{
    // A trailing ';' repeats the last piece with the semicolon attached, so ";" alone gives the
    // empty piece and ";". The middle empty piece of "a;;b" is kept.
    EXPECT_EQ(SearchPattern::Split("a;b;"), (std::vector<std::string>{"a", "b", "b;"}));
    EXPECT_EQ(SearchPattern::Split("a"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(SearchPattern::Split("a;;b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SearchPattern::Split(";"), (std::vector<std::string>{"", ";"}));

    // The text holds 130 pieces, "_0_;" to "_129_;". Split stops at 100, and the hundredth piece
    // keeps all the remaining text, semicolons included, from "_99_;" to the end.
    std::string text;
    for (int i = 0; i < 130; ++i)
        text += "_" + std::to_string(i) + "_;";
    const auto pieces = SearchPattern::Split(text);
    ASSERT_EQ(pieces.size(), 100u);
    EXPECT_EQ(pieces[98], "_98_");
    EXPECT_EQ(pieces[99].substr(0, 10), "_99_;_100_");
    EXPECT_EQ(pieces[99].back(), ';');

    // The hundredth piece with its semicolons is one pattern: _120_ alone
    // no longer matches, the whole rest does.
    SearchPattern p;
    p.Set(text);
    // _98_ is an ordinary piece and is found anywhere inside the text.
    EXPECT_TRUE(p.Matches("x_98_x"));
    EXPECT_FALSE(p.Matches("_120_"));
    EXPECT_TRUE(p.Matches(text.substr(text.find("_99_"))));
}

TEST(PictureSearchPieces, BadPatternIsReportedAndNeverMatches)
{
    SearchPattern p;
    // Pieces are tried from left to right. "cat" compiles; "([a-z" does not, and it is reported as
    // the first error.
    p.Set("cat;([a-z");
    ASSERT_TRUE(p.FirstError().has_value());
    EXPECT_EQ(p.FirstError()->piece, "([a-z");
    EXPECT_FALSE(p.FirstError()->message.empty());
    EXPECT_TRUE(p.Matches("cat"));     // an earlier piece matched
    EXPECT_FALSE(p.Matches("dog"));    // the bad piece ends the test
    p.Set("([a-z;dog");
    EXPECT_FALSE(p.Matches("dog"));    // even when a later piece would match

    SearchCriteria c;
    c.url = "ok";
    c.note = "a(b";
    // PictureMatcher builds patterns from the criteria. FirstError pairs a field number with the
    // piece's error: here 3 stands for the note field, because url "ok" compiles.
    PictureMatcher matcher(c, nullptr);
    auto error = matcher.FirstError();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->first, 3);
    EXPECT_EQ(error->second.piece, "a(b");
}

TEST(PictureSearchPieces, RunawayBacktrackingEndsAsNoMatch)
{
    SearchPattern p;
    // The nested quantifier before '$' cannot match ahead of the '!', so it backtracks over every
    // split of the 40 letters.
    p.Set("(a+)+$;a");
    const std::string text = std::string(40, 'a') + "!";
    // The first piece hits the match limit and ends the test although the
    // second would match; nothing hangs.
    EXPECT_FALSE(p.Matches(text));
}

TEST(PictureSearchRating, NumbersAndLocalMidnight)
{
    EXPECT_EQ(RatingNumber('1'), 1);
    EXPECT_EQ(RatingNumber('5'), 5);
    // Only '1' to '5' give numbers. A blank, '0', NUL, '6' and letters all count as 0, which the
    // rating table treats as unrated.
    for (char c : {' ', '0', '\0', '6', 'a'})
        EXPECT_EQ(RatingNumber(c), 0);
    // The type codes are pinned for two media kinds and for media 0, and compared exactly as
    // given.
    EXPECT_EQ(TypeFromMediaType(MEDIA_ASF), 20017);
    EXPECT_EQ(TypeFromMediaType(MEDIA_PCD), 20009);
    EXPECT_EQ(TypeFromMediaType(0), 20020);

    // TZ is set again because this test has no fixture.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    EXPECT_EQ(LocalMidnight(2024, 5, 1), kMay1);
    EXPECT_EQ(LocalMidnight(2024, 1, 1), 1704063600);    // CET, UTC+1
    // Midnight falls before the switch to summer time, so the value is exactly 90 days of 86400 s
    // after the value for 1 January.
    EXPECT_EQ(LocalMidnight(2024, 3, 31), 1711839600);   // the day clocks go forward
}

TEST(PictureSearchCriteria, SettingsRoundTripAndNothingEntered)
{
    auto store = MakeMemorySettingsStore();
    SearchCriteria c;
    EXPECT_TRUE(c.NothingEntered());
    c.ratingMethod = 3;
    // No rating method counts as something entered, but onlyChecked does.
    EXPECT_TRUE(c.NothingEntered());  // a rating method alone is no search
    c.onlyChecked = true;
    EXPECT_FALSE(c.NothingEntered());

    c.name = "cat;dog";
    c.note = "n";
    c.url = "u";
    c.localName = "l";
    c.profileIndex = 2;
    c.startRating = 1;
    c.endRating = 4;
    c.createAfterOn = true;
    c.createAfter = kMay1;
    c.downBefore = 12345;  // flag clear: stored as 0
    c.Save(*store);
    // The default -1 would appear if the key were missing; 0 shows that a date whose flag is clear
    // is written as 0, not skipped.
    EXPECT_EQ(store->GetInt("search", "downbefore", -1), 0);
    // The section and key are looked up once in lower case and once in upper case, so the store
    // matches names regardless of case.
    EXPECT_EQ(store->GetInt("SEARCH", "CREATEAFTER", -1), kMay1);

    SearchCriteria back;
    back.Load(*store);
    EXPECT_EQ(back.name, "cat;dog");
    EXPECT_EQ(back.note, "n");
    EXPECT_EQ(back.url, "u");
    EXPECT_EQ(back.localName, "l");
    EXPECT_EQ(back.profileIndex, 2);
    EXPECT_EQ(back.ratingMethod, 3);
    EXPECT_EQ(back.startRating, 1);
    EXPECT_EQ(back.endRating, 4);
    EXPECT_TRUE(back.createAfterOn);
    EXPECT_EQ(back.createAfter, kMay1);
    EXPECT_FALSE(back.downBeforeOn);
    EXPECT_FALSE(back.createBeforeOn);
    EXPECT_TRUE(back.onlyChecked);
}

// A progress that cancels after a number of steps.
class CountingProgress : public ISearchProgress {
public:
    explicit CountingProgress(int cancelAfter) : cancelAfter_(cancelAfter) {}
    void SetTotal(int64_t count) override { total = count; }
    // A non-zero argument marks a record that did not match, so matched and unmatched split the
    // steps between them.
    void Step(int notMatched) override { (notMatched ? unmatched : matched)++; }
    // A negative limit never cancels. Otherwise Cancelled turns true once the steps reach the
    // limit; with a limit of 1, that happens right after the first record.
    bool Cancelled() override { return cancelAfter_ >= 0 && matched + unmatched >= cancelAfter_; }
    int64_t total = -1;
    int matched = 0, unmatched = 0;

private:
    int cancelAfter_;
};

TEST_F(PictureSearchTest, CountsAddUpAndCancelDiscardsResults)
{
    SearchCriteria c = Names("cat");
    CountingProgress all(-1);
    EXPECT_TRUE(RunPictureSearch(project, c, nullptr, results, &all));
    EXPECT_EQ(all.total, 7);  // the deleted record counts
    EXPECT_EQ(all.matched + all.unmatched, 7);
    // Only BigCat.jpg and cat;dog.jpg match. deletedcat.jpg is stepped as unmatched.
    EXPECT_EQ(all.matched, 2);
    EXPECT_EQ(results.Size(), 2u);

    // A cancelled search leaves nothing, not even the previous results.
    CountingProgress cancel(1);
    // The search stops after its first step and returns false, and results is emptied even though
    // it still held the two matches of the previous run.
    EXPECT_FALSE(RunPictureSearch(project, c, nullptr, results, &cancel));
    EXPECT_EQ(results.Size(), 0u);
}

TEST_F(PictureSearchTest, PicturesAddedDuringThePassDoNotDisturbIt)
{
    // The progress adds pictures to the project while the pass walks, as a
    // download arriving during the search would.
    class Adding : public ISearchProgress {
    public:
        explicit Adding(CPictureList& list) : list_(list) {}
        void SetTotal(int64_t) override {}
        void Step(int) override {}
        bool Cancelled() override
        {
            // Each poll adds fifty "newcat.jpg" records that would all match "cat". The expected
            // set {1, 5} shows that the pass covers only the records present when it began.
            for (int i = 0; i < 50; ++i)
                list_.Add(Picture(1000 + next_++, "newcat.jpg", "n.jpg", "", "", ' ', 0, 0, 0));
            return false;
        }
    private:
        CPictureList& list_;
        int next_ = 0;
    } adding(project);
    EXPECT_TRUE(RunPictureSearch(project, Names("cat"), nullptr, results, &adding));
    EXPECT_EQ(Found(), (std::set<int32_t>{1, 5}));
}

TEST_F(PictureSearchTest, RecordsThatChangePlacesDuringThePassStartItAgain)
{
    // A large project sorted once while the pass serves the user interface,
    // as a view sorting the list would: every match is found once.
    std::vector<PictureRecord> many;
    // Every fourth id (4, 8, …, 10000) is named cat.jpg, which gives 2500 matches.
    for (int i = 1; i <= 10000; ++i)
        many.push_back(Picture(i, i % 4 ? "dog.jpg" : "cat.jpg", "n.jpg", "", "", ' ', 0, 0, 0));
    project.Assign(std::move(many));
    class Sorting : public ISearchProgress {
    public:
        explicit Sorting(CPictureList& list) : list_(list) {}
        void SetTotal(int64_t count) override { totals.push_back(count); }
        void Step(int) override { ++steps; }
        bool Cancelled() override
        {
            // The third poll reorders the whole list once, in the middle of the pass; Sort's
            // arguments are passed as they stand.
            if (++calls == 3)
                list_.Sort(0, false);
            return false;
        }
        std::vector<int64_t> totals;
        int calls = 0;
        int64_t steps = 0;
    private:
        CPictureList& list_;
    } sorting(project);
    EXPECT_TRUE(RunPictureSearch(project, Names("cat"), nullptr, results, &sorting));
    EXPECT_EQ(results.Size(), 2500u);
    EXPECT_EQ(Found().size(), 2500u) << "no picture twice";
    // SetTotal is seen twice with 10000, so the pass noticed that records moved and began again.
    // The results still hold 2500 distinct ids, so the restart counted no picture twice.
    EXPECT_EQ(sorting.totals, (std::vector<int64_t>{10000, 10000})) << "started again";
}

} // namespace
} // namespace kv
