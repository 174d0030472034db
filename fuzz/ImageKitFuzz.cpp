// Fuzzes the codec kit's loaders: the first byte picks the format id the
// caller names (0 = detect), the rest is the file. A picture that loads is
// also put through the operations the thumbnail maker and the viewer use.
// The data are copied to a buffer of their exact size so that
// AddressSanitizer sees any read past their end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/ImageKit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 1)
        return 0;
    static const int kFormats[] = {
        kv::ImageFormatUnknown, kv::ImageFormatBmp, kv::ImageFormatGif, kv::ImageFormatJpg, kv::ImageFormatPng,
        kv::ImageFormatTif,     kv::ImageFormatPcx, kv::ImageFormatJp2, kv::ImageFormatJ2k,
    };
    const int format = kFormats[input[0] % (sizeof kFormats / sizeof kFormats[0])];
    const bool hinted = (input[0] & 0x80) != 0;
    std::vector<uint8_t> data(input + 1, input + size);
    kv::ImageKit img;
    const kv::ShrinkHint hint{90, 90};
    if (!img.LoadMemory(data.data(), data.size(), format, hinted ? &hint : nullptr))
        return 0;
    // Keep the operations cheap for large pictures.
    if (static_cast<int64_t>(img.GetWidth()) * img.GetHeight() > 4'000'000)
        return 0;
    kv::ImageKit copy(img);
    copy.Thumbnail(90, 80, kv::Rgb{255, 0, 0});
    img.IsGrayScale();
    img.RotateLeft();
    img.Mirror();
    img.Resample(17, 11);
    img.IncreaseBpp(24);
    std::string out;
    img.Encode(kv::ImageFormatJpg, out);
    return 0;
}
