#pragma once
// Heap settings for a process that runs many worker threads at once.

namespace kv {

// Keeps blocks of 1 MB and more (picture decoding, page and download buffers)
// out of the C library's per-thread heaps: they are mapped when allocated and
// given back to the system when freed. Left alone, the allocator raises that
// limit each time such a block is freed, and every worker's heap then holds
// on to the largest pictures it has ever decoded: with 50 workers that is
// several times the memory the run really uses. Safe to call more than once
// and from any thread; does nothing where the C library has no such setting.
void KeepLargeBlocksOutOfThreadHeaps();

} // namespace kv
