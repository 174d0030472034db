#pragma once
// Measures what the calling thread allocates on the heap while a meter is in
// scope: the largest number of bytes it held at once above what it held when
// the meter began. The test binaries route malloc, calloc, realloc, the
// aligned allocations (posix_memalign, aligned_alloc, memalign, valloc,
// pvalloc) and free through AllocationMeter.cpp, which forwards them to the C
// library; only a thread with a meter in scope pays for the counting.
#include <cstddef>

namespace kvtest {

class AllocationMeter {
public:
    AllocationMeter();
    ~AllocationMeter();
    AllocationMeter(const AllocationMeter&) = delete;
    AllocationMeter& operator=(const AllocationMeter&) = delete;

    // Peak bytes held at once since the meter began.
    size_t Peak() const;
};

} // namespace kvtest
