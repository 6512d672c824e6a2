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
// An ordinary block fails when it is larger than the memory the machine can
// still give (MemAvailable less the part of the live blocks not yet faulted
// in), so that a table the machine cannot hold takes the allocation-failure
// path instead of the kernel's out-of-memory kill.
void* allocTableBlock(u64 bytes, bool hugeTlb);
// For tests: the machine's available memory in bytes, in place of
// MemAvailable, on a machine where every live block is faulted in
// (UINT64_MAX: the real figure again). The program reads a starting value in
// MB from the environment variable TARVELION_TEST_MEMORY_MB, so that tests
// of the real program need not exhaust the machine.
void setSystemMemoryForTest(u64 bytes);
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

// While one lives, the background prefault thread stands aside after the huge
// page it is faulting in (unless someone waits for it): a search faults in
// what it touches itself, and never waits behind the prefaulter to start its
// threads or to stop on time.
struct TablePrefaultPause {
  TablePrefaultPause();
  ~TablePrefaultPause();
  TablePrefaultPause(const TablePrefaultPause&) = delete;
  TablePrefaultPause& operator=(const TablePrefaultPause&) = delete;
};
