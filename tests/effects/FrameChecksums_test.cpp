// Every frame of every effect entry, pinned byte for byte by a checksum: the
// per-frame loops may be rewritten or split over threads for speed, but no
// frame may change. Each entry draws its frames at step 4 (percents 4 to 96)
// one after another into the same work image, from a flat background, with
// the random generator seeded to 1, and the checksum runs over all of them.
//
// The wide size has more than 1024 x 512 pixels, so the routines that split
// their rows over threads do so; the tall odd size takes the other branch of
// the extents and odd halves. After a deliberate change of a frame, run the
// test with KV_PRINT_FRAME_CHECKSUMS=1 to print the new table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "effects/TransitionEffect.h"
#include "platform/random/CrtRandom.h"
#include "tests/effects/TransitionFixtures.h"

namespace {

// A 64-bit mix over the image's bytes, eight at a time (the tail byte by byte).
uint64_t MixBytes(uint64_t h, const uint8_t* p, size_t n)
{
    constexpr uint64_t kPrime = 0x100000001B3ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        h = (h ^ word) * kPrime;
        h ^= h >> 29;
    }
    for (; i < n; ++i)
        h = (h ^ p[i]) * kPrime;
    return h;
}

uint64_t EntryChecksum(int effect, const kv::Dib24& background, const kv::Dib24& picture)
{
    kv::MemoryDC work(background);
    const kv::MemoryDC source(picture);
    const int W = picture.Width();
    const int H = picture.Height();
    kv::CrtSrand(1);
    uint64_t h = 0xCBF29CE484222325ull;
    for (int p = 4; p < 100; p += 4) {
        const int drew = g_transitionEffects[size_t(effect)](work, source, 0, 0, W, H, 4, p);
        h = MixBytes(h ^ uint64_t(drew), work.Image().Bits(), work.Image().ByteSize());
    }
    return h;
}

struct SizeTable {
    int w, h;
    const uint64_t* sums;
};

// Checksums at 820 x 650 and at 131 x 203, entry by entry.
const uint64_t kWide[TRANSITION_EFFECT_COUNT] = {
#include "tests/effects/FrameChecksumsWide.inc"
};
const uint64_t kTall[TRANSITION_EFFECT_COUNT] = {
#include "tests/effects/FrameChecksumsTall.inc"
};

void CheckSize(const SizeTable& size)
{
    const kv::Dib24 background = kvtest::SolidImage(size.w, size.h, kvtest::kBackgroundColor);
    const kv::Dib24 picture = kvtest::GradientPicture(size.w, size.h);
    const bool print = std::getenv("KV_PRINT_FRAME_CHECKSUMS") != nullptr;
    for (int e = 0; e < TRANSITION_EFFECT_COUNT; ++e) {
        const uint64_t sum = EntryChecksum(e, background, picture);
        if (print)
            std::printf("    0x%016llXull,  // %d\n", static_cast<unsigned long long>(sum), e);
        else
            EXPECT_EQ(sum, size.sums[e]) << "entry " << e << " at " << size.w << "x" << size.h;
    }
}

TEST(FrameChecksums, EveryFrameOfEveryEntryOnAWideTarget)
{
    CheckSize({820, 650, kWide});
}

TEST(FrameChecksums, EveryFrameOfEveryEntryOnATallOddTarget)
{
    CheckSize({131, 203, kTall});
}

} // namespace
