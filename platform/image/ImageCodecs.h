#pragma once
// The per-format decoders and encoders behind ImageKit::LoadMemory and
// ImageKit::Encode. A decoder fills `image` or calls image.Fail(...) and
// leaves it empty; it checks the declared size against ImageLimits.h before
// it allocates. An encoder appends nothing to `out` when it fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image/ImageKit.h"

namespace kv {

bool DecodeJpeg(const uint8_t* data, size_t size, ImageKit& image, const ShrinkHint* hint);
bool DecodePng(const uint8_t* data, size_t size, ImageKit& image, const ShrinkHint* hint);
bool DecodeGif(const uint8_t* data, size_t size, ImageKit& image);
bool DecodeTiff(const uint8_t* data, size_t size, ImageKit& image);
bool DecodeJp2(const uint8_t* data, size_t size, ImageKit& image, bool codeStream);
bool DecodeBmp(const uint8_t* data, size_t size, ImageKit& image);
bool DecodePcx(const uint8_t* data, size_t size, ImageKit& image);

bool EncodeJpeg(const ImageKit& image, int quality, std::string& out, std::string& error);
bool EncodePng(const ImageKit& image, std::string& out, std::string& error);
bool EncodeGif(const ImageKit& image, std::string& out, std::string& error);
bool EncodeTiff(const ImageKit& image, std::string& out, std::string& error);
bool EncodeJp2(const ImageKit& image, std::string& out, std::string& error, bool codeStream);
bool EncodeBmp(const ImageKit& image, std::string& out, std::string& error);
bool EncodePcx(const ImageKit& image, std::string& out, std::string& error);

// Background that alpha is blended over where a format keeps no alpha.
constexpr Rgb kFlattenBackground{255, 255, 255};

} // namespace kv
