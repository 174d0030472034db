#pragma once
// A small pool of helper threads shared by the effect routines that split a
// large frame: the rows (or columns) of a frame are cut into a fixed number of
// parts, which the calling thread and the helpers draw, and the call returns
// once every part is drawn. The parts depend only on the frame's size, never
// on how many threads happen to run them, so a frame is the same whichever
// thread drew which part (a routine only splits work whose parts touch
// disjoint pixels).
#include <cstdint>
#include <functional>

// How many parts a frame of this many pixels is cut into: 1 below
// 1024 x 512, a few above.
int TransitionFrameParts(int64_t pixels);

// Runs part(0) .. part(parts - 1), on the pool and on this thread, and
// returns when all have returned. When the pool is busy with another
// caller's frame, or no helper thread can be had, this thread runs them all.
// The first exception a part throws is thrown again here, once the other
// parts have run.
void TransitionRunParts(int parts, const std::function<void(int part)>& part);

// Splits [0, count) into `parts` consecutive ranges of near equal size and
// runs body(first, last) for each, as TransitionRunParts.
void TransitionSplitRange(int count, int parts, const std::function<void(int first, int last)>& body);
