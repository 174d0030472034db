/*
 * Runs one composite row. Outside the row's active range of percents it draws nothing. Inside the
 * range it draws its two basic effects one after the other, each clipped to its own half of the
 * target. TransitionInRange decides the range for each case.
 */
#include "effects/TransitionComposite.h"

#include "effects/BasicEffects.h"

bool TransitionInRange(TransitionRange range, int p)
{
    switch (range) {
    case TransitionRange::All:
        return true;
    case TransitionRange::Below50:
        return p < 50;
    case TransitionRange::From50:
        return p >= 50;
    case TransitionRange::Below75:
        return p < 75;
    case TransitionRange::From25:
        return p >= 25;
    case TransitionRange::From40:
        return p >= 40;
    // For example, p = 60 is true, while p = 80 and p = 25 are false.
    case TransitionRange::Below25Or50To74:
        return p < 25 || (p >= 50 && p < 75);
    case TransitionRange::From25To49Or75:
        return (p >= 25 && p < 50) || p >= 75;
    }
    // A value that is not among the listed ranges gives false, so the composite draws nothing.
    return false;
}

int TransitionComposite(const TransitionCompositeRow& row, kv::MemoryDC& work, const kv::MemoryDC& source,
                        int left, int top, int right, int bottom, int step, int percent)
{
    if (!TransitionInRange(row.range, percent))
        return 0;
    const int W = right - left;
    const int H = bottom - top;
    const kv::Region first = TransitionHalfRegion(W, H, row.firstHalf);
    work.SelectClip(&first);
    TransitionBasicEffect(row.first, work, source, left, top, right, bottom, step, percent);
    work.RemoveClip();
    const kv::Region second = TransitionHalfRegion(W, H, row.secondHalf);
    work.SelectClip(&second);
    TransitionBasicEffect(row.second, work, source, left, top, right, bottom, step, percent);
    work.RemoveClip();
    return 1;
}
