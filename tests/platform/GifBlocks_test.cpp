/*
 * Tests the GIF block parser, which reads the signature, logical screen and colour table, walks
 * the following blocks into frames, classifies and measures single blocks, copies one frame into a
 * stand-alone GIF and decodes a frame to ARGB pixels. Inputs come from the test GIF writer or from
 * hand-built byte strings, and damaged or truncated copies check that each entry point reports
 * failure instead of running past the data. Frames found by the walk feed MakeFrameGif, whose
 * output is walked and decoded again, tying the layout offsets to what the decoder and ImageKit
 * accept.
 */
#include <gtest/gtest.h>

#include "platform/image/GifBlocks.h"
#include "platform/image/ImageKit.h"
#include "tests/support/GuardedBytes.h"
#include "tests/support/TestGifs.h"

namespace kv {
namespace {

using kvtest::GuardedBytes;
using kvtest::GifFrame;
using kvtest::MakeTestGif;
using kvtest::TestGifFrame;

// Views the string's bytes as unsigned without copying; the string must outlive the pointer.
const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// RGB entries; decoded pixels come back with an opaque alpha byte added, for example 0xFF0000 as
// 0xFFFF0000.
const std::vector<uint32_t> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// Three frames as an animation tool writes them: loop block, comments,
// delays 0, 3 and 50, disposal 1, 2 and 3, the second frame offset.
std::string ThreeFrames()
{
    TestGifFrame a = GifFrame(0, 0, 8, 6, 1, 0, 1);
    TestGifFrame b = GifFrame(2, 1, 3, 2, 2, 3, 2, 0);
    TestGifFrame c = GifFrame(5, 4, 2, 2, 3, 50, 3);
    // Indices into kPalette; the split-frame test expects index 0 to be transparent in this frame
    // and decode to 0.
    b.pixels = {2, 0, 2, 0, 2, 0};
    return MakeTestGif(8, 6, kPalette, {a, b, c}, kvtest::WithExtensions());
}

TEST(GifBlocks, SignatureAndScreen)
{
    // first is the offset of the first block: 13 header and screen bytes plus the colour table,
    // which for five colours is rounded up to eight entries of three bytes (24), and for two
    // colours is 6.
    struct Case { const char* name; std::string data; bool gif; bool screen; int w, h; size_t first; } cases[] = {
        {"89a", MakeTestGif(8, 6, kPalette, {TestGifFrame{}}), true, true, 8, 6, 13 + 24},
        {"87a", MakeTestGif(300, 2, {0, 1}, {TestGifFrame{}}, kvtest::Gif87()), true, true, 300, 2, 13 + 6},
        {"90a", std::string("GIF90a\x08\x00\x06\x00\x00\x00\x00", 13), false, false, 0, 0, 0},
        {"no table", std::string("GIF89a\x08\x00\x06\x00\x00\x00\x00", 13), true, true, 8, 6, 13},
        {"screen cut", std::string("GIF89a\x08\x00\x06\x00\x00", 11), true, false, 0, 0, 0},
        {"table cut", std::string("GIF89a\x08\x00\x06\x00\x81\x00\x00\x01\x02\x03\x04\x05", 18), true, false, 0, 0, 0},
        {"signature only", "GIF89a", true, false, 0, 0, 0},
        {"png", "\x89PNG\r\n\x1a\n0000000", false, false, 0, 0, 0},
        {"empty", "", false, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        GuardedBytes bytes(c.data);
        EXPECT_EQ(IsGifData(bytes.data(), bytes.size()), c.gif) << c.name;
        GifScreen screen;
        // ReadGifScreen needs the whole screen and any declared colour table; a buffer that stops
        // short fails it.
        ASSERT_EQ(ReadGifScreen(bytes.data(), bytes.size(), screen), c.screen) << c.name;
        if (c.screen) {
            EXPECT_EQ(screen.width, c.w) << c.name;
            EXPECT_EQ(screen.height, c.h) << c.name;
            EXPECT_EQ(screen.firstBlock, c.first) << c.name;
        }
    }
}

TEST(GifBlocks, WalkFindsEachFrameWithItsControlAndPlace)
{
    const std::string gif = ThreeFrames();
    GifLayout layout;
    ASSERT_TRUE(WalkGifBlocks(U8(gif), gif.size(), layout));
    EXPECT_TRUE(layout.complete);
    ASSERT_EQ(layout.frames.size(), 3u);
    // waitMs: delays 0 and 3 both become 100 ms, while 50 hundredths become 500 ms.
    struct Want { int delay, disposal, left, top, width, height, waitMs; } want[] = {
        {0, 1, 0, 0, 8, 6, 100}, {3, 2, 2, 1, 3, 2, 100}, {50, 3, 5, 4, 2, 2, 500}};
    for (size_t i = 0; i < 3; ++i) {
        const GifFrameBlock& f = layout.frames[i];
        EXPECT_TRUE(f.hasControl) << i;
        EXPECT_EQ(f.delay, want[i].delay) << i;
        EXPECT_EQ(f.disposal, want[i].disposal) << i;
        EXPECT_EQ(f.left, want[i].left) << i;
        EXPECT_EQ(f.top, want[i].top) << i;
        EXPECT_EQ(f.width, want[i].width) << i;
        EXPECT_EQ(f.height, want[i].height) << i;
        EXPECT_EQ(GifFrameWaitMs(f), want[i].waitMs) << i;
        // A frame starts at its control extension (after the comment).
        EXPECT_EQ(ClassifyGifBlock(U8(gif), gif.size(), f.begin), GifBlockKind::GraphicControl) << i;
        EXPECT_FALSE(f.plainText);
    }
    // The last frame ends right where the trailer starts, so no block is left between them.
    EXPECT_EQ(ClassifyGifBlock(U8(gif), gif.size(), layout.frames[2].end), GifBlockKind::Trailer);
}

TEST(GifBlocks, FrameWithoutControlWaitsTheDefault)
{
    const std::string gif = MakeTestGif(4, 4, kPalette, {GifFrame(0, 0, 4, 4, 0)}, kvtest::Gif87());
    GifLayout layout;
    ASSERT_TRUE(WalkGifBlocks(U8(gif), gif.size(), layout));
    ASSERT_EQ(layout.frames.size(), 1u);
    EXPECT_FALSE(layout.frames[0].hasControl);
    // Without a control block the frame waits the same 100 ms as a zero delay.
    EXPECT_EQ(GifFrameWaitMs(layout.frames[0]), 100);
    EXPECT_EQ(ClassifyGifBlock(U8(gif), gif.size(), layout.frames[0].begin), GifBlockKind::Image);
    GifFrameBlock four, five;
    four.hasControl = five.hasControl = true;
    four.delay = 4;
    five.delay = 5;
    // Worked: delay 4 is still raised to 100 ms, while delay 5 is taken as 5 hundredths, 50 ms.
    EXPECT_EQ(GifFrameWaitMs(four), 100);
    EXPECT_EQ(GifFrameWaitMs(five), 50);
}

TEST(GifBlocks, BlockLengthsByKind)
{
    // One of each block, built from the byte table.
    std::string data = "GIF89a";
    data += std::string("\x02\x00\x02\x00\x00\x00\x00", 7);                          // no colour table
    // Each offset is taken before its block is appended, so it is that block's first byte and the
    // case table can check classify and length there.
    const size_t app = data.size();
    data += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);            // 14 + 4 + 1
    const size_t comment = data.size();
    data += std::string("\x21\xFE\x02hi\x00", 6);                                    // 2 + 3 + 1
    const size_t control = data.size();
    data += std::string("\x21\xF9\x04\x08\x0A\x00\x00\x00", 8);
    const size_t text = data.size();
    data += std::string("\x21\x01\x0C", 3) + std::string(12, '\0') + std::string("\x01x\x00", 3);  // 15 + 2 + 1
    const size_t image = data.size();
    data += std::string("\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x80", 10) + std::string(6, '\x11') +
            std::string("\x02\x02\x44\x01\x00", 5);                                 // 10 + 6 + 1 + 3 + 1
    const size_t trailer = data.size();
    data += "\x3B";
    // Each length covers the whole block, including any terminating sub-block.
    struct Case { size_t offset; GifBlockKind kind; size_t length; } cases[] = {
        {app, GifBlockKind::Application, 19}, {comment, GifBlockKind::Comment, 6},
        {control, GifBlockKind::GraphicControl, 8}, {text, GifBlockKind::PlainText, 18},
        {image, GifBlockKind::Image, 21}, {trailer, GifBlockKind::Trailer, 1},
    };
    GuardedBytes bytes(data);
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyGifBlock(bytes.data(), bytes.size(), c.offset), c.kind) << c.offset;
        size_t length = 0;
        ASSERT_TRUE(GifBlockLength(bytes.data(), bytes.size(), c.offset, length)) << c.offset;
        EXPECT_EQ(length, c.length) << c.offset;
    }
    // The plain text block is a graphic block with the control before it;
    // the image has none of its own.
    GifLayout layout;
    ASSERT_TRUE(WalkGifBlocks(bytes.data(), bytes.size(), layout));
    EXPECT_TRUE(layout.complete);
    ASSERT_EQ(layout.frames.size(), 2u);
    EXPECT_TRUE(layout.frames[0].plainText);
    EXPECT_EQ(layout.frames[0].begin, control);
    // Delay 10 and disposal 2 come from the control block built above, now owned by the plain text
    // frame.
    EXPECT_EQ(layout.frames[0].delay, 10);
    EXPECT_EQ(layout.frames[0].disposal, 2);
    EXPECT_FALSE(layout.frames[1].hasControl);
    EXPECT_EQ(layout.frames[1].begin, image);
}

TEST(GifBlocks, UnknownOrOverrunningBlocksEndTheWalkAsAFailure)
{
    const std::string gif = ThreeFrames();
    GifLayout full;
    ASSERT_TRUE(WalkGifBlocks(U8(gif), gif.size(), full));
    // Damage offsets come from an undamaged walk, so each case hits the first block, a frame end,
    // or a byte inside the third frame.
    const size_t first = full.screen.firstBlock;
    struct Case { const char* name; size_t at; char byte; size_t frames; } cases[] = {
        {"bad byte first", first, '\x99', 0},
        {"bad extension label", first + 1, '\x02', 0},
        {"bad byte after a frame", full.frames[0].end, '\x00', 1},
        {"sub-block past the end", full.frames[2].begin + 19, '\x7F', 2},
    };
    for (const auto& c : cases) {
        std::string bad = gif;
        bad[c.at] = c.byte;
        GuardedBytes bytes(bad);
        GifLayout layout;
        // The header and screen are intact, so the walk itself succeeds; only complete drops, and
        // the frames before the damage are kept.
        ASSERT_TRUE(WalkGifBlocks(bytes.data(), bytes.size(), layout)) << c.name;
        EXPECT_FALSE(layout.complete) << c.name;
        EXPECT_EQ(layout.frames.size(), c.frames) << c.name;
    }
}

TEST(GifBlocks, EveryPrefixIsWalkedWithoutReadingPastTheEnd)
{
    const std::string gif = ThreeFrames();
    GifLayout full;
    ASSERT_TRUE(WalkGifBlocks(U8(gif), gif.size(), full));
    for (size_t n = 0; n <= gif.size(); ++n) {
        // Every prefix length from 0 to the whole file, each in its own buffer sized to the
        // prefix.
        GuardedBytes bytes(std::string_view(gif).substr(0, n));
        GifLayout layout;
        const bool read = WalkGifBlocks(bytes.data(), bytes.size(), layout);
        // The walk returns true once the prefix holds the header, screen and colour table, and
        // false with no frames before that.
        EXPECT_EQ(read, n >= full.screen.firstBlock) << n;
        if (!read) {
            EXPECT_TRUE(layout.frames.empty()) << n;
            continue;
        }
        // Only whole frames count; a cut inside a block fails the walk.
        size_t whole = 0;
        // complete is checked only where the cut falls between blocks: right after the colour
        // table, at a frame end, or at the full size.
        bool boundary = n == full.screen.firstBlock || n == gif.size();
        for (const GifFrameBlock& f : full.frames) {
            // A frame counts once its end offset fits inside the prefix.
            whole += f.end <= n ? 1 : 0;
            boundary = boundary || f.end == n;
        }
        EXPECT_EQ(layout.frames.size(), whole) << n;
        if (boundary) {
            EXPECT_TRUE(layout.complete) << n;
        }
        for (const GifFrameBlock& f : layout.frames)
            EXPECT_FALSE(MakeFrameGif(bytes.data(), bytes.size(), layout, f).empty()) << n;
        // Every walk entry point agrees on a cut block.
        size_t length = 0;
        // GifBlockLength is tried at every offset, block start or not; whenever it succeeds, the
        // length must stay inside the prefix.
        for (size_t at = full.screen.firstBlock; at < n; ++at)
            if (GifBlockLength(bytes.data(), bytes.size(), at, length)) {
                EXPECT_LE(at + length, n) << n << " at " << at;
            }
    }
}

TEST(GifBlocks, FramesSplitIntoStandAloneGifsThatDecode)
{
    const std::string gif = ThreeFrames();
    GifLayout layout;
    ASSERT_TRUE(WalkGifBlocks(U8(gif), gif.size(), layout));
    ASSERT_EQ(layout.frames.size(), 3u);
    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu;
    for (size_t i = 0; i < 3; ++i) {
        const GifFrameBlock& f = layout.frames[i];
        const std::string one = MakeFrameGif(U8(gif), gif.size(), layout, f);
        // Header, screen and colour table of the file, the frame, the trailer.
        ASSERT_EQ(one.size(), layout.screen.firstBlock + (f.end - f.begin) + 1) << i;
        // The first firstBlock bytes are copied unchanged, so the split file keeps the original
        // screen size and colour table.
        EXPECT_EQ(one.compare(0, layout.screen.firstBlock, gif, 0, layout.screen.firstBlock), 0) << i;
        EXPECT_EQ(one.back(), '\x3B');
        GifLayout single;
        ASSERT_TRUE(WalkGifBlocks(U8(one), one.size(), single)) << i;
        EXPECT_TRUE(single.complete) << i;
        ASSERT_EQ(single.frames.size(), 1u) << i;
        // The delay survives because the frame's bytes start at its control block.
        EXPECT_EQ(single.frames[0].delay, f.delay) << i;

        GuardedBytes bytes(one);
        GifFrameRaster raster;
        // The raster keeps the frame's own offset and size, not the screen's.
        ASSERT_TRUE(DecodeGifFrame(bytes.data(), bytes.size(), raster)) << i;
        EXPECT_EQ(raster.left, f.left);
        EXPECT_EQ(raster.top, f.top);
        ASSERT_EQ(raster.width, f.width);
        ASSERT_EQ(raster.height, f.height);
        ASSERT_EQ(raster.argb.size(), size_t(f.width * f.height));
        ImageKit kit;
        // ImageKit reads the split file as a GIF with exactly one frame.
        EXPECT_TRUE(kit.LoadMemory(one.data(), one.size(), ImageFormatGif)) << i;
        EXPECT_EQ(kit.GetNumFrames(), 1) << i;
    }
    GifFrameRaster raster;
    std::string one = MakeFrameGif(U8(gif), gif.size(), layout, layout.frames[0]);
    ASSERT_TRUE(DecodeGifFrame(U8(one), one.size(), raster));
    // Opaque ARGB, alpha in the top byte.
    EXPECT_EQ(raster.argb[0], red);
    // The second frame's index 0 is transparent.
    one = MakeFrameGif(U8(gif), gif.size(), layout, layout.frames[1]);
    ASSERT_TRUE(DecodeGifFrame(U8(one), one.size(), raster));
    // Transparent pixels decode to 0, alpha included.
    EXPECT_EQ(raster.argb, (std::vector<uint32_t>{green, 0, green, 0, green, 0}));
    one = MakeFrameGif(U8(gif), gif.size(), layout, layout.frames[2]);
    ASSERT_TRUE(DecodeGifFrame(U8(one), one.size(), raster));
    // Index 3 is the bottom-right pixel of the 2 by 2 frame.
    EXPECT_EQ(raster.argb[3], blue);
}

TEST(GifBlocks, InterlacedFrameDecodesInRowOrder)
{
    // One pixel wide and ten rows tall, so the decoded pixel order is the row order.
    TestGifFrame rows = GifFrame(0, 0, 1, 10, 0, 5);
    rows.interlaced = true;
    for (int y = 0; y < 10; ++y)
        rows.pixels.push_back(uint8_t(y % 4));
    const std::string gif = MakeTestGif(1, 10, kPalette, {rows});
    GifFrameRaster raster;
    ASSERT_TRUE(DecodeGifFrame(U8(gif), gif.size(), raster));
    // kPalette's first four entries with an opaque alpha byte.
    const uint32_t colours[4] = {0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    ASSERT_EQ(raster.argb.size(), 10u);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(raster.argb[size_t(y)], colours[y % 4]) << y;
}

TEST(GifBlocks, FrameDecodeRefusesDamage)
{
    std::string gif = MakeTestGif(4, 4, kPalette, {GifFrame(0, 0, 4, 4, 0, 10)});
    GifLayout layout;
    ASSERT_TRUE(WalkGifBlocks(U8(gif), gif.size(), layout));
    // Skips the eight-byte control block to the image descriptor; the width is at bytes 5 and 6
    // and the height at 7 and 8, low byte first.
    const size_t image = layout.frames[0].begin + 8;
    // The width here is 4, so clearing its low byte alone gives 0.
    std::string noWidth = gif;
    noWidth[image + 5] = 0;  // width 0
    // Dropping the last four bytes removes the trailer and the end of the frame's blocks.
    std::string cut = gif.substr(0, gif.size() - 4);
    std::string huge = gif;  // 65535 x 65535 declared on a tiny file
    huge[image + 5] = huge[image + 6] = huge[image + 7] = huge[image + 8] = '\xFF';
    for (const std::string* bad : {&noWidth, &cut, &huge}) {
        GuardedBytes bytes(*bad);
        GifFrameRaster raster;
        // On every refusal the raster is left with no pixels.
        EXPECT_FALSE(DecodeGifFrame(bytes.data(), bytes.size(), raster));
        EXPECT_TRUE(raster.argb.empty());
    }
}

} // namespace
} // namespace kv
