#pragma once
// The Windows C library's rand(): a per-thread linear congruential generator
// (state * 214013 + 2531011) giving 15-bit values from bits 16-30. Everything
// that picks "at random" (effects, the viewer's random picture) uses it, so the
// sequences match the original program for the same seed.
#include <cstdint>

namespace kv {

constexpr int CRT_RAND_MAX = 0x7FFF;

// Seeds the calling thread's generator (the initial seed of a thread is 1).
void CrtSrand(uint32_t seed);
// Next value in 0..CRT_RAND_MAX from the calling thread's generator.
int CrtRand();

} // namespace kv
