#pragma once
// A memory device context with its 24-bit image selected: the image plus the
// clip state the blits obey. Only what the transition engine does to its work
// image is offered: replace the clip, intersect it, remove it.
//
// The clip limits BitBlt, StretchBlt and FillRect; code that writes straight
// into the pixels (through Image()) is not clipped, as on Windows.
#include "platform/raster/Dib24.h"
#include "platform/raster/Region.h"

namespace kv {

class MemoryDC {
public:
    MemoryDC() = default;
    explicit MemoryDC(Dib24 image) : image_(std::move(image)) {}

    Dib24& Image() { return image_; }
    const Dib24& Image() const { return image_; }
    int Width() const { return image_.Width(); }
    int Height() const { return image_.Height(); }
    bool IsNull() const { return image_.IsNull(); }

    bool HasClip() const { return hasClip_; }
    // The clip, already limited to the image; meaningful only with HasClip().
    const Region& Clip() const { return clip_; }

    // SelectClipRgn: the clip becomes a copy of the region (null: no clip).
    void SelectClip(const Region* region);
    void RemoveClip() { SelectClip(nullptr); }
    // ExtSelectClipRgn with RGN_AND: the clip becomes its intersection with the
    // region; without a clip (the whole image) it becomes the region.
    void AndClip(const Region& region);
    void AndClip(Region&& region);

private:
    Dib24 image_;
    Region clip_;
    bool hasClip_ = false;
};

} // namespace kv
