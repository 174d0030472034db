#pragma once
// Entries 295 to 310: waves (295-302), curtains (303-308) and bands (309,
// 310), with the routine arguments of the table.
#include "platform/raster/MemoryDC.h"

int TransitionWaveEffect(int index, kv::MemoryDC& work, const kv::MemoryDC& source, int left, int top,
                         int right, int bottom, int step, int percent);
