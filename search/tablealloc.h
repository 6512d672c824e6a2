// Memory blocks for the big tables: Linux huge pages (MAP_HUGETLB) when asked
// for, else an anonymous mapping aligned to the huge-page size and advised for
// transparent huge pages. Both come zero-filled on demand, so allocating even
// a large table costs nothing until it is touched.
#pragma once

#include "board/types.h"

// Huge-page size in bytes from /proc/meminfo; 2 MiB when it cannot be read.
// Never 0.
u64 largePageSize();

// A block of at least `bytes` bytes, zero-filled, 64-byte aligned; null on
// failure. With `hugeTlb` the block is first tried in MAP_HUGETLB pages.
void* allocTableBlock(u64 bytes, bool hugeTlb);
// Releases a block from allocTableBlock the way it was obtained (null: no-op).
void freeTableBlock(void* block);
// Zero-fills the first `bytes` bytes of a block (at most its size); large
// ranges are handed back to the kernel, which refills them with zero pages.
void zeroTableBlock(void* block, u64 bytes);
// True when the block was obtained in MAP_HUGETLB pages.
bool tableBlockIsHugeTlb(const void* block);
// Waits until every block allocated or cleared so far has been faulted in by
// the background prefault thread (at once on kernels that cannot do it).
void waitTableBlocksReady();
