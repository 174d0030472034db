#include "platform/raster/MemoryDC.h"

namespace kv {

void MemoryDC::SelectClip(const Region* region)
{
    if (region == nullptr) {
        clip_ = Region();
        hasClip_ = false;
        return;
    }
    clip_ = Region::Combine(*region, Region::FromRect(0, 0, image_.Width(), image_.Height()),
                            RegionOp::And);
    hasClip_ = true;
}

void MemoryDC::AndClip(const Region& region)
{
    if (!hasClip_) {
        SelectClip(&region);
        return;
    }
    clip_ = Region::Combine(clip_, region, RegionOp::And);
}

} // namespace kv
