#pragma once
// The effect routine contract and the table of the 311 effect entries.
//
// A routine draws one frame of its effect into the work image, reading only
// the source (picture) image, for the local rectangle (left, top, right,
// bottom) = (0, 0, width, height), the step and the percent (step, 2 * step,
// ... below 100). It keeps no state between frames and returns nonzero when
// it drew; a frame that returns 0 is not followed by the delay.
#include <array>

#include "platform/raster/MemoryDC.h"

using TransitionEffectProc = int (*)(kv::MemoryDC& work, const kv::MemoryDC& source, int left, int top,
                                     int right, int bottom, int step, int percent);

constexpr int TRANSITION_EFFECT_COUNT = 311;
constexpr int TRANSITION_LAST_EFFECT = TRANSITION_EFFECT_COUNT - 1;

// Entry 0 is the plain cut; 1-150 the basic effects, 151-294 the composites
// (254 is the very same routine as 253), 295-310 the waves, curtains and
// bands.
extern const std::array<TransitionEffectProc, TRANSITION_EFFECT_COUNT> g_transitionEffects;
