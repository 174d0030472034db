/*
 * Builds GIF files in memory with giflib for tests. MakeTestGif opens an encoder whose write
 * callback, Append, adds each chunk to a std::string. It then writes the screen descriptor with a
 * padded global colour table and an optional looping application block. For each frame it writes
 * an optional comment, an optional graphic control extension, the image descriptor and the rows in
 * the order the file stores them. Check turns every giflib error code into an exception, so a
 * returned string is a finished file.
 */
#include "tests/support/TestGifs.h"

#include <gif_lib.h>

#include <cstring>
#include <stdexcept>

namespace kvtest {
namespace {

int Append(GifFileType* gif, const GifByteType* data, int length)
{
    // UserData is the string given to EGifOpen; returning the full length reports the whole chunk
    // as written.
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return length;
}

void Check(int rc, const char* what)
{
    if (rc == GIF_ERROR)
        throw std::runtime_error(std::string("giflib: ") + what);
}

} // namespace

TestGifFrame GifFrame(int left, int top, int width, int height, uint8_t fill, int delay, int disposal, int transparent)
{
    TestGifFrame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.fill = fill;
    f.delay = delay;
    f.disposal = disposal;
    f.transparent = transparent;
    return f;
}

std::string MakeTestGif(int width, int height, const std::vector<uint32_t>& palette,
                        const std::vector<TestGifFrame>& frames, TestGifOptions options)
{
    // The table size must be a power of two and at least 2: five colours go 2, 4, 8 and give eight
    // entries, the last three black.
    int colors = 2;
    while (colors < static_cast<int>(palette.size()))
        colors *= 2;
    std::vector<GifColorType> table(static_cast<size_t>(colors), GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size(); ++i)
        table[i] = GifColorType{uint8_t(palette[i] >> 16), uint8_t(palette[i] >> 8), uint8_t(palette[i])};
    std::string out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, Append, &err);
    if (gif == nullptr)
        throw std::runtime_error("giflib: open");
    // The flag selects GIF89a when true, so gif87 writes a GIF87a header.
    EGifSetGifVersion(gif, !options.gif87);
    ColorMapObject* map = GifMakeMapObject(colors, table.data());
    Check(EGifPutScreenDesc(gif, width, height, 8, 0, map), "screen");
    GifFreeMapObject(map);
    if (options.extensions) {
        static const GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        // Sub-block id 1, then a loop count of 0 in little-endian order, which means loop forever.
        static const GifByteType kLoop[] = {1, 0, 0};
        Check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), "app");
        Check(EGifPutExtensionBlock(gif, sizeof kNetscape, kNetscape), "app");
        Check(EGifPutExtensionBlock(gif, sizeof kLoop, kLoop), "app");
        Check(EGifPutExtensionTrailer(gif), "app");
    }
    for (const TestGifFrame& f : frames) {
        if (options.extensions) {
            static const char kComment[] = "made in a test";
            Check(EGifPutComment(gif, kComment), "comment");
        }
        // A delay of -1 writes no control block, so the frame has no delay, disposal or
        // transparency.
        if (f.delay >= 0) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = f.disposal;
            gcb.DelayTime = f.delay;
            gcb.TransparentColor = f.transparent;
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext), "control");
        }
        // No local colour map, so every frame uses the global table.
        Check(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr), "image");
        std::vector<int> rows;
        // EGifPutLine takes rows in stored order; an interlaced frame of height 5 is fed as rows
        // 0, 4, 2, 1, 3.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < (f.interlaced ? 4 : 1); ++pass)
            for (int y = f.interlaced ? kStart[pass] : 0; y < f.height; y += f.interlaced ? kStep[pass] : 1)
                rows.push_back(y);
        std::vector<GifPixelType> line(static_cast<size_t>(f.width));
        for (int y : rows) {
            for (int x = 0; x < f.width; ++x)
                line[static_cast<size_t>(x)] =
                    f.pixels.empty() ? f.fill : f.pixels[static_cast<size_t>(y * f.width + x)];
            Check(EGifPutLine(gif, line.data(), f.width), "line");
        }
    }
    // Closing writes the trailer; only after it is out a complete file.
    Check(EGifCloseFile(gif, &err), "close");
    return out;
}

} // namespace kvtest
