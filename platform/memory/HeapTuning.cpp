#include "platform/memory/HeapTuning.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kv {

void KeepLargeBlocksOutOfThreadHeaps()
{
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD)
    static std::once_flag once;
    std::call_once(once, [] {
        // Setting the thresholds stops glibc from moving them on its own. The
        // trim threshold goes back to the library's default (free memory a
        // heap keeps at its top): one large block freed before this call may
        // already have raised it far above that, for every worker's heap.
        constexpr int kLargeBlock = 1 << 20;
        constexpr int kKeptAtTop = 128 * 1024;
        mallopt(M_MMAP_THRESHOLD, kLargeBlock);
        mallopt(M_TRIM_THRESHOLD, kKeptAtTop);
    });
#endif
}

} // namespace kv
