/*
 * Keeps one direct-mapped quiescence table per thread: each key owns exactly one entry, and every
 * store overwrites it. The block starts with a 64-byte header that holds the entry count, and the
 * thread keeps a pointer just past that header; blockTable and tableBlock convert between the two
 * pointers. Without a table, every probe misses and every store is dropped.
 */
#include <cstdio>

#include "frontend/state.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/tablealloc.h"
#include "search/thread.h"

namespace {

// The quiescence table adjusts mate scores beyond this bound.
constexpr int HASHQ_MATE_LIMIT = 19871;

// The entry count in the header makes a probe independent of any count
// configured after the allocation.
constexpr u64 HEADER_BYTES = HASHQ_HEADER_BYTES;

inline u64 tableCount(const HashQEntry* table) { return hashQTableCount(table); }
inline HashQEntry* blockTable(void* block) { return (HashQEntry*)((char*)block + HEADER_BYTES); }
inline void* tableBlock(HashQEntry* table) { return (char*)table - HEADER_BYTES; }

}  // namespace

void allocHashQ(ThreadData* t, u64 count, i32 sizeMB, i32 verbose, i32 threadNumber) {
  freeHashQ(t);
  // A zero count allocates nothing and reports a failure, which leaves the thread without a table.
  void* block = count ? allocTableBlock(HEADER_BYTES + count * sizeof(HashQEntry), false) : nullptr;
  if (!block) {
    printLocked("HashQ Table Memory Allocation Failed!\n");
    return;
  }
  *(u64*)block = count;
  t->hashQTable = blockTable(block);
  if (verbose) printLocked("Allocated %5i MB for the HashQ Table for Thread %i\n", sizeMB, threadNumber);
}

void clearHashQ(ThreadData* t, u64 count) {
  if (!t->hashQTable) return;
  u64 n = tableCount(t->hashQTable);
  // The count is clamped to the allocated one. The zeroing also covers the header, which is why
  // the count is written back afterwards.
  if (count > n) count = n;
  // Keep the header: zero from the table's first entry.
  void* block = tableBlock(t->hashQTable);
  zeroTableBlock(block, HEADER_BYTES + count * sizeof(HashQEntry));
  *(u64*)block = n;
}

void freeHashQ(ThreadData* t) {
  if (!t->hashQTable) return;
  freeTableBlock(tableBlock(t->hashQTable));
  t->hashQTable = nullptr;
}

i16 probeHashQ(ThreadData* t, HashQEntry* out, u8 depth, u8 ply, i16 alpha, i16 beta) {
  HashQEntry* table = t->hashQTable;
  if (!table) return SCORE_NOT_FOUND;
  const u64 key = t->currentPosition->hashKey;
  const HashQEntry& e = table[key & (tableCount(table) - 1)];
  // Only the full key is compared. Depth, mate adjustment and bounds then follow the same rules as
  // the shared table.
  if (e.key != key) return SCORE_NOT_FOUND;
  *out = e;
  if (e.depth < (int)depth) return SCORE_UNUSABLE;
  int s = e.score;
  if (s > HASHQ_MATE_LIMIT) s -= ply;
  else if (s < -HASHQ_MATE_LIMIT) s += ply;
  switch (e.bound) {
    case BOUND_EXACT: return (i16)s;
    case BOUND_UPPER: return s <= alpha ? (i16)s : SCORE_UNUSABLE;
    case BOUND_LOWER: return s >= beta ? (i16)s : SCORE_UNUSABLE;
    default: return SCORE_UNUSABLE;
  }
}

void storeHashQ(ThreadData* t, i32 depth, u8 ply, u32 bound, i16 score, Move move) {
  HashQEntry* table = t->hashQTable;
  if (!table) return;
  if (engineState.stopSearch.load(std::memory_order_relaxed) ||
      engineState.abortIteration.load(std::memory_order_relaxed))
    return;
  const u64 key = t->currentPosition->hashKey;
  HashQEntry& e = table[key & (tableCount(table) - 1)];
  int s = score;
  if (s > HASHQ_MATE_LIMIT) s += ply;
  else if (s < -HASHQ_MATE_LIMIT) s -= ply;
  e.key = key;
  // Shifting the 6 bits to the top and back restores the sign: -1 masks to 63 and comes back as
  // -1.
  e.depth = (i32)((u32)(depth & 63) << 26) >> 26;  // low 6 bits, sign-extended
  e.bound = bound & 3;
  e.score = (i16)s;
  e.move = move;
}
