#pragma once
// The basic effects, entries 0 to 150 of the effect table, by family. Each
// draws one frame and returns 1 on every frame (also when it drew nothing
// visible); the composites call them inside half regions.
#include "effects/TransitionFrame.h"

// Any basic entry 0..150 with the routine arguments of the table.
int TransitionBasicEffect(int index, kv::MemoryDC& work, const kv::MemoryDC& source, int left, int top,
                          int right, int bottom, int step, int percent);

// Cut, squeezes, slides, wipes, unzooms, folds, smears (0-34), corners and
// boxes (35-57), rolls (128-135).
void TransitionBlitEffect(int index, const TransitionFrame& f);
// Region effects: curved fronts, strips, jagged edges, triangles, blocks,
// cells, bars, grids, clock wipes, rotating shapes.
void TransitionShapeEffect(int index, const TransitionFrame& f);
// Fade (118) and rotations (119-122), straight on the pixels.
void TransitionPixelEffect(int index, const TransitionFrame& f);
