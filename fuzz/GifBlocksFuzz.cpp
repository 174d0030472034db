// Fuzzes the GIF block walk, the splitting into one-frame GIFs and the
// decoding of each frame, as the animated picture loads a file. The data are
// copied to a buffer of their exact size so that AddressSanitizer sees any
// read past their end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/GifBlocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    const std::vector<uint8_t> data(input, input + size);
    kv::GifLayout layout;
    if (!kv::WalkGifBlocks(data.data(), data.size(), layout))
        return 0;
    size_t decoded = 0;
    for (const kv::GifFrameBlock& frame : layout.frames) {
        kv::GifFrameWaitMs(frame);
        const std::string one = kv::MakeFrameGif(data.data(), data.size(), layout, frame);
        if (one.empty())
            continue;
        const std::vector<uint8_t> copy(one.begin(), one.end());
        kv::GifLayout single;
        kv::WalkGifBlocks(copy.data(), copy.size(), single);
        kv::GifFrameRaster raster;
        // Keep each run short: decode the first few frames only.
        if (++decoded <= 4)
            kv::DecodeGifFrame(copy.data(), copy.size(), raster);
    }
    return 0;
}
