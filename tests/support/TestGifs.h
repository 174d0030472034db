#pragma once
// GIF files made in the tests with giflib: animations with chosen frames,
// delays, disposal methods and transparency, and the extensions a real
// animation carries (the looping application block, comments).
#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

struct TestGifFrame {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    std::vector<uint8_t> pixels;  // width * height colour indices; empty: all `fill`
    uint8_t fill = 0;
    int delay = -1;               // hundredths; -1 writes no graphic control extension
    int disposal = 0;
    int transparent = -1;         // colour index, -1 none
    bool interlaced = false;      // rows stored in the four interlace passes
};

// A frame of one colour index.
TestGifFrame GifFrame(int left, int top, int width, int height, uint8_t fill, int delay = -1, int disposal = 0,
                      int transparent = -1);

struct TestGifOptions {
    bool gif87 = false;           // "GIF87a" in place of "GIF89a"
    bool extensions = false;      // NETSCAPE2.0 loop block and a comment before each frame
};

inline TestGifOptions Gif87() { TestGifOptions o; o.gif87 = true; return o; }
inline TestGifOptions WithExtensions() { TestGifOptions o; o.extensions = true; return o; }

// A GIF of `width` x `height` with the global colour table `palette`
// (0xRRGGBB, padded to a power of two) and the frames in order.
std::string MakeTestGif(int width, int height, const std::vector<uint32_t>& palette,
                        const std::vector<TestGifFrame>& frames, TestGifOptions options = {});

} // namespace kvtest
