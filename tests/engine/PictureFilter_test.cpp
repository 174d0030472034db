/*
 * Checks PictureFilter's verdicts from a table. Each row gets a fresh filter, a lambda edits its
 * m_profile, and the row's FileFacts are copied into m_info field by field; Accepts() must then
 * give the row's answer. A second test sets only m_info.m_nType on one filter and checks
 * IsPictureType() against two lists of type constants. Both tests write the filter's members
 * directly, so the rows depend on those member names and on the profile a plain PictureFilter
 * starts with.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/PictureFilter.h"

namespace {

// The seven facts a row gives about a file, copied one by one into m_info; type is kept as int
// here and narrowed to int16_t when it is stored.
struct FileFacts {
    int type;
    int32_t width;
    int32_t height;
    uint16_t depth;
    int32_t size;
    int32_t frames;
    int32_t resolution;
};

// One table row: the name reported on failure, a lambda that changes only the profile fields the
// row is about, the file, and the verdict Accepts() must return.
struct FilterCase {
    const char* name;
    std::function<void(ProfileRecord&)> profile;
    FileFacts file;
    bool accepts;
};

// The base file that most boundary rows test against: 800 by 600, depth 24, 120000 bytes, one
// frame, resolution 72. The limits in those rows sit one step past it, as 801 or 799 for width,
// 599 for height, and 200000 or 100000 for size.
const FileFacts kJpeg{IMGTYPE_JPEG, 800, 600, 24, 120000, 1, 72};

TEST(PictureFilter, GivesItsVerdictForATableOfFiles)
{
    // Leaves the profile as a fresh PictureFilter has it; the rows show that this accepts JPEG,
    // still GIF, PNG and PCX and refuses AVI and MPEG.
    auto defaults = [](ProfileRecord&) {};
    // The rows expect a size or resolution of 0 to be passed over, so a 0-byte file clears both a
    // minimum of 200000 and a maximum of 1. The two casts store limits that read as negative in
    // signed fields: 0x80000000u becomes the lowest int32_t, and 40000 becomes -25536 in an
    // int16_t. Files below those limits must still be refused.
    const FilterCase cases[] = {
        {"jpeg, default profile", defaults, kJpeg, true},
        {"page passes every profile", [](ProfileRecord& p) { p.minWidth = 5000; p.getJpg = 0; },
         {IMGTYPE_OTHER, 0, 0, 0, 0, 0, 0}, true},
        // width and height, unsigned
        {"narrower than minimum", [](ProfileRecord& p) { p.minWidth = 801; }, kJpeg, false},
        {"at the minimum", [](ProfileRecord& p) { p.minWidth = 800; p.minHeight = 600; }, kJpeg, true},
        {"wider than maximum", [](ProfileRecord& p) { p.maxWidth = 799; }, kJpeg, false},
        {"taller than maximum", [](ProfileRecord& p) { p.maxHeight = 599; }, kJpeg, false},
        {"width unknown, minimum set", [](ProfileRecord& p) { p.minWidth = 100; },
         {IMGTYPE_JPEG, 0, 600, 24, 1000, 1, 0}, false},
        {"top-down bmp passes a minimum", [](ProfileRecord& p) { p.minHeight = 100; },
         {IMGTYPE_BMP, 100, -100, 24, 1000, 1, 0}, true},
        {"top-down bmp fails a maximum", [](ProfileRecord& p) { p.maxHeight = 100000; },
         {IMGTYPE_BMP, 100, -100, 24, 1000, 1, 0}, false},
        // colour depth, signed bytes
        {"depth below minimum", [](ProfileRecord& p) { p.minDepth = 32; }, kJpeg, false},
        {"depth above maximum", [](ProfileRecord& p) { p.maxDepth = 8; }, kJpeg, false},
        {"depth maximum 200 reads as -56", [](ProfileRecord& p) { p.maxDepth = 200; }, kJpeg, false},
        {"depth unknown, minimum 1", [](ProfileRecord& p) { p.minDepth = 1; },
         {IMGTYPE_JPEG, 800, 600, 0, 1000, 1, 0}, false},
        // size: 0 means none given
        {"smaller than minimum size", [](ProfileRecord& p) { p.minSize = 200000; }, kJpeg, false},
        {"larger than maximum size", [](ProfileRecord& p) { p.maxSize = 100000; }, kJpeg, false},
        {"size 0 passes any size", [](ProfileRecord& p) { p.minSize = 200000; p.maxSize = 1; },
         {IMGTYPE_JPEG, 800, 600, 24, 0, 1, 0}, true},
        {"minimum size above 2 GB", [](ProfileRecord& p) { p.minSize = static_cast<int32_t>(0x80000000u); },
         kJpeg, false},
        // resolution: 0 means none stated
        {"resolution below minimum", [](ProfileRecord& p) { p.minResolution = 300; }, kJpeg, false},
        {"resolution above maximum", [](ProfileRecord& p) { p.maxResolution = 50; }, kJpeg, false},
        {"resolution 0 passes", [](ProfileRecord& p) { p.minResolution = 300; p.maxResolution = 1; },
         {IMGTYPE_JPEG, 800, 600, 24, 1000, 1, 0}, true},
        {"resolution minimum above 32767",
         [](ProfileRecord& p) { p.minResolution = static_cast<int16_t>(40000); },
         {IMGTYPE_JPEG, 800, 600, 24, 1000, 1, 35000}, false},
        // type flags
        {"jpeg off", [](ProfileRecord& p) { p.getJpg = 0; }, kJpeg, false},
        {"still gif", defaults, {IMGTYPE_GIF, 10, 10, 8, 500, 1, 0}, true},
        {"still gif, only animated", [](ProfileRecord& p) { p.onlyAnimatedGif = 1; },
         {IMGTYPE_GIF, 10, 10, 8, 500, 1, 0}, false},
        {"animated gif, only animated", [](ProfileRecord& p) { p.onlyAnimatedGif = 1; },
         {IMGTYPE_GIF, 10, 10, 8, 500, 2, 0}, true},
        {"gif off", [](ProfileRecord& p) { p.getGif = 0; }, {IMGTYPE_GIF, 10, 10, 8, 500, 2, 0}, false},
        {"png", defaults, {IMGTYPE_PNG, 10, 10, 32, 500, 1, 0}, true},
        {"png off", [](ProfileRecord& p) { p.getPng = 0; }, {IMGTYPE_PNG, 10, 10, 32, 500, 1, 0}, false},
        {"tiff off", [](ProfileRecord& p) { p.getTif = 0; }, {IMGTYPE_TIFF, 10, 10, 24, 500, 1, 0}, false},
        {"pcx", defaults, {IMGTYPE_PCX, 10, 10, 8, 500, 1, 0}, true},
        {"bmp off", [](ProfileRecord& p) { p.getBmp = 0; }, {IMGTYPE_BMP, 10, 10, 24, 500, 1, 0}, false},
        {"avi off by default", defaults, {IMGTYPE_AVI, 0, 0, 0, 500, 1, 0}, false},
        {"avi on", [](ProfileRecord& p) { p.getAvi = 1; }, {IMGTYPE_AVI, 0, 0, 0, 500, 1, 0}, true},
        {"mpeg on", [](ProfileRecord& p) { p.getMpg = 1; }, {IMGTYPE_MPEG, 0, 0, 0, 500, 1, 0}, true},
        {"mpeg off", defaults, {IMGTYPE_MPEG, 0, 0, 0, 500, 1, 0}, false},
        {"asf on", [](ProfileRecord& p) { p.getAsf = 1; }, {IMGTYPE_ASF, 0, 0, 0, 500, 1, 0}, true},
        {"realmedia on", [](ProfileRecord& p) { p.getRm = 1; }, {IMGTYPE_RM, 0, 0, 0, 500, 1, 0}, true},
        {"mov never", [](ProfileRecord& p) {
             // Every video flag is switched on in one chained assignment, and MOV must still be
             // refused, so no profile flag admits it.
             p.getAvi = p.getMpg = p.getAsf = p.getRm = p.getWmf = 1;
         }, {IMGTYPE_MOV, 0, 0, 0, 500, 1, 0}, false},
        {"unknown never", defaults, {IMGTYPE_UNKNOWN, 0, 0, 0, 500, 1, 0}, false},
        {"executable never", defaults, {IMGTYPE_EXE, 0, 0, 0, 500, 1, 0}, false},
    };
    for (const FilterCase& c : cases) {
        // A new filter for each row, so no profile change from an earlier row carries over.
        PictureFilter filter;
        c.profile(filter.m_profile);
        filter.m_info.m_nType = static_cast<int16_t>(c.file.type);
        filter.m_info.m_nWidth = c.file.width;
        filter.m_info.m_nHeight = c.file.height;
        filter.m_info.m_nColorDepth = c.file.depth;
        filter.m_info.m_nFileSize = c.file.size;
        filter.m_info.m_nFrames = c.file.frames;
        filter.m_info.m_nResolution = c.file.resolution;
        // The row's name goes with a failure, since all rows run inside one test.
        EXPECT_EQ(filter.Accepts(), c.accepts) << c.name;
    }
}

// MOV and ASF count as picture types here, although every profile above refuses MOV. RM, which a
// profile can accept, does not count as one.
TEST(PictureFilter, KnowsWhichTypesAreSavedAsPictures)
{
    const int pictures[] = {IMGTYPE_GIF,  IMGTYPE_BMP,  IMGTYPE_PNG, IMGTYPE_JPEG, IMGTYPE_AVI,
                            IMGTYPE_MPEG, IMGTYPE_TIFF, IMGTYPE_PCX, IMGTYPE_MOV,  IMGTYPE_ASF};
    const int others[] = {IMGTYPE_UNKNOWN, IMGTYPE_PCD, IMGTYPE_PSD,  IMGTYPE_RM,
                          IMGTYPE_OTHER,   IMGTYPE_EXE, IMGTYPE_MORE_DATA};
    // One filter is reused; only m_nType changes between checks.
    PictureFilter filter;
    for (int t : pictures) {
        filter.m_info.m_nType = static_cast<int16_t>(t);
        EXPECT_TRUE(filter.IsPictureType()) << t;
    }
    for (int t : others) {
        filter.m_info.m_nType = static_cast<int16_t>(t);
        EXPECT_FALSE(filter.IsPictureType()) << t;
    }
}

} // namespace
