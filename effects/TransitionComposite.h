#pragma once
// Composite effects (entries 151-294): one basic effect in each of two
// complementary halves of the target, during an active range of percents.
// The table of composites is data (CompositeEffects.cpp); one routine runs
// every row.
#include "effects/TransitionRegions.h"
#include "platform/raster/MemoryDC.h"

enum class TransitionRange {
    All,              // every frame
    Below50,          // p < 50
    From50,           // p >= 50
    Below75,          // p < 75
    From25,           // p >= 25
    From40,           // p >= 40
    Below25Or50To74,  // p < 25, or 50 <= p < 75
    From25To49Or75,   // 25 <= p < 50, or p >= 75
};

bool TransitionInRange(TransitionRange range, int percent);

struct TransitionCompositeRow {
    int first;        // basic effect (0..150) drawn in firstHalf
    int firstHalf;    // TransitionHalf
    int second;       // basic effect drawn in secondHalf
    int secondHalf;
    TransitionRange range;
};

constexpr int TRANSITION_FIRST_COMPOSITE = 151;
constexpr int TRANSITION_LAST_COMPOSITE = 294;
constexpr int TRANSITION_COMPOSITE_COUNT = TRANSITION_LAST_COMPOSITE - TRANSITION_FIRST_COMPOSITE + 1;

// Row i is table entry 151 + i.
extern const TransitionCompositeRow g_transitionComposites[TRANSITION_COMPOSITE_COUNT];

// Outside the range: draws nothing and returns 0. Otherwise selects the
// first half as the work image's clip (replacing any clip), runs the first
// effect with the composite's own arguments, removes the clip, does the same
// for the second half, and returns 1.
int TransitionComposite(const TransitionCompositeRow& row, kv::MemoryDC& work, const kv::MemoryDC& source,
                        int left, int top, int right, int bottom, int step, int percent);
