/*
 * Keeps the device context's clip inside its image. SelectClip replaces the clip or removes it.
 * The AndClip overloads intersect it with a region, and fall back to SelectClip while no clip is
 * set.
 */
#include "platform/raster/MemoryDC.h"

#include <utility>

namespace kv {

void MemoryDC::SelectClip(const Region* region)
{
    if (region == nullptr) {
        clip_ = Region();
        hasClip_ = false;
        return;
    }
    const RasterRect b = region->Bounds();
    // A region already inside the image is copied as it is, with no Combine against the image
    // rectangle.
    if (b.left >= 0 && b.top >= 0 && b.right <= image_.Width() && b.bottom <= image_.Height())
        clip_ = *region;  // already inside the image
    else
        clip_ = Region::Combine(*region, Region::FromRect(0, 0, image_.Width(), image_.Height()),
                                RegionOp::And);
    hasClip_ = true;
}

void MemoryDC::AndClip(Region&& region)
{
    const RasterRect b = region.Bounds();
    // Without a clip, an in-bounds region is moved in rather than copied; every other case goes to
    // the copying overload.
    if (!hasClip_ && b.left >= 0 && b.top >= 0 && b.right <= image_.Width() && b.bottom <= image_.Height()) {
        clip_ = std::move(region);
        hasClip_ = true;
        return;
    }
    AndClip(static_cast<const Region&>(region));
}

void MemoryDC::AndClip(const Region& region)
{
    if (!hasClip_) {
        SelectClip(&region);
        return;
    }
    // clip_ already lies inside the image, so its intersection with any region does too.
    clip_ = Region::Combine(clip_, region, RegionOp::And);
}

} // namespace kv
