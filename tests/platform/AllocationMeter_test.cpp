// The meter the decoding tests rely on: what a library takes through any of
// the C library's allocations counts, and what it gives back through free
// counts off exactly what was counted.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "tests/support/AllocationMeter.h"

namespace {

// Keeps the optimiser from dropping an allocation whose block is unused.
void Use(void* p)
{
    if (p != nullptr)
        std::memset(p, 1, 64);
    asm volatile("" : : "r"(p) : "memory");
}

TEST(AllocationMeter, CountsAlignedBlocksAndWhatTheirFreeGivesBack)
{
    constexpr size_t kBlock = 4u << 20;
    const struct {
        const char* name;
        std::function<void*()> allocate;
    } forms[] = {
        {"posix_memalign",
         [] {
             void* p = nullptr;
             return posix_memalign(&p, 64, kBlock) == 0 ? p : nullptr;
         }},
        {"aligned_alloc", [] { return aligned_alloc(4096, kBlock); }},
        {"memalign", [] { return memalign(256, kBlock); }},
        {"valloc", [] { return valloc(kBlock); }},
        {"pvalloc", [] { return pvalloc(kBlock); }},
        {"malloc", [] { return std::malloc(kBlock); }},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        size_t peak = 0;
        {
            kvtest::AllocationMeter meter;
            void* aligned = form.allocate();
            ASSERT_NE(aligned, nullptr);
            Use(aligned);
            std::free(aligned);
            // A block of the same size after the free: held at once, only one.
            void* plain = std::malloc(kBlock);
            Use(plain);
            std::free(plain);
            peak = meter.Peak();
        }
        EXPECT_GE(peak, kBlock);
        EXPECT_LT(peak, 2 * kBlock);
    }
}

} // namespace
