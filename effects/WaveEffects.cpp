#include "effects/WaveEffects.h"

#include "platform/raster/Blit.h"

// NOT YET DONE: the waves, curtains and bands are still to be written. Until
// then each of these entries behaves as the plain cut.
int TransitionWaveEffect(int /*index*/, kv::MemoryDC& work, const kv::MemoryDC& source, int left, int top,
                         int right, int bottom, int /*step*/, int /*percent*/)
{
    kv::BitBlt(work, 0, 0, right - left, bottom - top, source, 0, 0);
    return 1;
}
