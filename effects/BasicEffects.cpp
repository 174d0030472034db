/*
 * Packs the routine arguments into a TransitionFrame and passes it to the effect family that the
 * index belongs to.
 */
#include "effects/BasicEffects.h"

int TransitionBasicEffect(int index, kv::MemoryDC& work, const kv::MemoryDC& source, int left, int top,
                          int right, int bottom, int step, int percent)
{
    const TransitionFrame f(work, source, left, top, right, bottom, step, percent);
    // Indexes 118 to 122 go to the pixel family; every index not matched above or here, including
    // 58 to 117, 123 to 127 and those above 135, goes to the shape family.
    if (index <= 57 || (index >= 128 && index <= 135))
        TransitionBlitEffect(index, f);
    else if (index >= 118 && index <= 122)
        TransitionPixelEffect(index, f);
    else
        TransitionShapeEffect(index, f);
    return 1;
}
