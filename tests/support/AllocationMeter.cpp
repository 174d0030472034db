#include "tests/support/AllocationMeter.h"

#include <malloc.h>

#include <cerrno>
#include <cstdint>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
}

namespace {

// Plain thread-locals: reading them allocates nothing, so the allocator
// entries below may use them.
thread_local bool tMetering = false;
thread_local int64_t tHeld = 0;
thread_local int64_t tPeak = 0;

void Count(void* p)
{
    if (!tMetering || p == nullptr)
        return;
    tHeld += static_cast<int64_t>(malloc_usable_size(p));
    if (tHeld > tPeak)
        tPeak = tHeld;
}

void Uncount(void* p)
{
    if (tMetering && p != nullptr)
        tHeld -= static_cast<int64_t>(malloc_usable_size(p));
}

} // namespace

extern "C" {

void* malloc(size_t size)
{
    void* p = __libc_malloc(size);
    Count(p);
    return p;
}

void* calloc(size_t count, size_t size)
{
    void* p = __libc_calloc(count, size);
    Count(p);
    return p;
}

void* realloc(void* old, size_t size)
{
    Uncount(old);
    void* p = __libc_realloc(old, size);
    // A failed realloc keeps the old block.
    Count(p != nullptr || size == 0 ? p : old);
    return p;
}

// The aligned forms: libraries (OpenJPEG among them) take their big buffers
// this way and give them back with free, which subtracts what was counted.
int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    Count(p);
    *out = p;
    return 0;
}

void* aligned_alloc(size_t alignment, size_t size)
{
    void* p = __libc_memalign(alignment, size);
    Count(p);
    return p;
}

void* memalign(size_t alignment, size_t size)
{
    void* p = __libc_memalign(alignment, size);
    Count(p);
    return p;
}

void* valloc(size_t size)
{
    void* p = __libc_valloc(size);
    Count(p);
    return p;
}

void* pvalloc(size_t size)
{
    void* p = __libc_pvalloc(size);
    Count(p);
    return p;
}

void free(void* p)
{
    Uncount(p);
    __libc_free(p);
}

} // extern "C"

namespace kvtest {

AllocationMeter::AllocationMeter()
{
    tHeld = 0;
    tPeak = 0;
    tMetering = true;
}

AllocationMeter::~AllocationMeter()
{
    tMetering = false;
}

size_t AllocationMeter::Peak() const
{
    return static_cast<size_t>(tPeak);
}

} // namespace kvtest
