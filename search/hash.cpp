/*
 * Keeps the transposition table as one block of 16-byte entries, read in buckets of four
 * consecutive entries whose start comes from masking the position key. Probes and stores both go
 * through probeBucket and storeBucket, which never lock and tie each data word to its key through
 * the check word. While hashTable is null, every probe misses and every store is dropped, so
 * allocHash must run before the table is of any use. The console entry points reach a bucket by an
 * explicit index instead of by the key.
 */
#include "search/hash.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>

#include "board/fen.h"
#include "frontend/state.h"
#include "search/output.h"
#include "search/tablealloc.h"
#include "search/thread.h"

// The mask key & (hashTableEntries - 1) reaches every bucket start only when the count is a power
// of two; the four spare entries let the last start read its three followers.
HashEntry* hashTable;
u64 hashTableEntries;

namespace {

// Mate scores are kept relative to the storing node.
constexpr int HASH_MATE_LIMIT = 19935;

// Entries are shared by every worker without a lock: each word is read and
// written whole, and the XOR of the two words guards against torn pairs.
inline u64 loadWord(u64& w) { return std::atomic_ref<u64>(w).load(std::memory_order_relaxed); }
inline void storeWord(u64& w, u64 v) { std::atomic_ref<u64>(w).store(v, std::memory_order_relaxed); }

inline bool stopRaised() {
  return engineState.stopSearch.load(std::memory_order_relaxed) ||
         engineState.abortIteration.load(std::memory_order_relaxed);
}

// Stops at the first of the four entries whose check XOR data equals the key. A hit copies the
// data out even when the score cannot be used, so the caller can still read the stored move.
i16 probeBucket(HashEntry* bucket, u64 key, u64* out, u8 depth, u8 ply, i16 alpha, i16 beta) {
  for (int i = 0; i < 4; i++) {
    u64 check = loadWord(bucket[i].check);
    u64 data = loadWord(bucket[i].data);
    if ((check ^ data) != key) continue;
    *out = data;
    if (hashDataDepth(data) < depth) return SCORE_UNUSABLE;
    int s = hashDataScore(data);
    // Adding ply at the store and subtracting it here turns a mate score from distance to the
    // storing node into distance to the root, e.g. a stored 19990 read at ply 5 gives 19985.
    if (s > HASH_MATE_LIMIT) s -= ply;
    else if (s < -HASH_MATE_LIMIT) s += ply;
    switch (hashDataBound(data)) {
      case BOUND_EXACT: return (i16)s;
      // An upper bound settles the node only at or below alpha, and a lower bound only at or above
      // beta; anything else is a hit without a cut.
      case BOUND_UPPER: return s <= alpha ? (i16)s : SCORE_UNUSABLE;
      case BOUND_LOWER: return s >= beta ? (i16)s : SCORE_UNUSABLE;
      default: return SCORE_UNUSABLE;
    }
  }
  return SCORE_NOT_FOUND;
}

void storeBucket(HashEntry* bucket, u64 key, u32 depth, u8 ply, u32 bound, i16 score, Move move) {
  if (stopRaised()) return;
  const u32 age = engineState.searchAge.load(std::memory_order_relaxed);
  u64 checks[4], datas[4];
  for (int i = 0; i < 4; i++) {
    checks[i] = loadWord(bucket[i].check);
    datas[i] = loadWord(bucket[i].data);
  }
  // First rule: the first entry that is empty (check 0) or that already holds this key.
  int slot = -1;
  bool sameOrEmpty = false;
  for (int i = 0; i < 4; i++)
    if (checks[i] == 0 || (checks[i] ^ datas[i]) == key) {
      slot = i;
      sameOrEmpty = true;
      break;
    }
  // Second rule: among the entries of another search age, the one with the lowest age value, so
  // the current search's entries are not evicted here.
  if (slot < 0) {
    for (int i = 0; i < 4; i++) {
      u32 a = hashDataAge(datas[i]);
      if (a != age && (slot < 0 || a < hashDataAge(datas[slot]))) slot = i;
    }
  }
  // Third rule, when all four entries belong to the current search: the shallowest one, the first
  // of them on a tie.
  if (slot < 0) {
    slot = 0;
    for (int i = 1; i < 4; i++)
      if (hashDataDepth(datas[i]) < hashDataDepth(datas[slot])) slot = i;
  }
  // A store without a move keeps the move already in a same-key slot, so a bound-only store does
  // not erase a known best move.
  if (sameOrEmpty && move == 0) move = hashDataMove(datas[slot]);
  int s = score;
  if (s > HASH_MATE_LIMIT) s += ply;
  else if (s < -HASH_MATE_LIMIT) s -= ply;
  // Depth is cut to 6 bits and bound to 2, so a depth of 64 would be stored as 0.
  u64 data = (u64)move << 32 | (u64)(u16)(i16)s << 16 | (u64)age << 8 | (u64)(bound & 3) << 6 | (depth & 63);
  // Data is written before check, so a reader between the two writes normally finds check XOR data
  // unequal to the key and counts a miss.
  storeWord(bucket[slot].data, data);
  storeWord(bucket[slot].check, key ^ data);
}

}  // namespace

i16 probeHash(const Position* pos, u64* data, u8 depth, u8 ply, i16 alpha, i16 beta) {
  if (!hashTable) return SCORE_NOT_FOUND;
  return probeBucket(hashTable + (pos->hashKey & (hashTableEntries - 1)), pos->hashKey, data, depth, ply, alpha, beta);
}

void storeHash(const Position* pos, u32 depth, u8 ply, u32 bound, i16 score, Move move) {
  if (!hashTable) return;
  storeBucket(hashTable + (pos->hashKey & (hashTableEntries - 1)), pos->hashKey, depth, ply, bound, score, move);
}

i16 probeHashAt(const Position* pos, u64* data, u8 depth, u8 ply, i16 alpha, i16 beta, u64 index) {
  // Any index below hashTableEntries is accepted, so a bucket may start at the last entry and run
  // into the four spare ones.
  if (!hashTable || index >= hashTableEntries) return SCORE_NOT_FOUND;
  return probeBucket(hashTable + index, pos->hashKey, data, depth, ply, alpha, beta);
}

void storeHashAt(const Position* pos, u32 depth, u8 ply, u32 bound, i16 score, Move move, u64 index) {
  if (!hashTable || index >= hashTableEntries) return;
  storeBucket(hashTable + index, pos->hashKey, depth, ply, bound, score, move);
}

void allocHash(u64 entries, i32 sizeMB) {
  // The old table is freed first, so any failure, a zero count included, leaves no table at all.
  freeHash();
  if (entries == 0) {
    printLocked("Hash Table Memory Allocation Failed!\n");
    return;
  }
  const bool large = engineState.largePages != 0;
  if (large) {
    printLocked("\nLarge Page hash table allocator used.\n");
    printLocked("LargePageMinimun: %" PRIu64 " MB\n", largePageSize() >> 20);
  }
  void* block = allocTableBlock((entries + 4) * sizeof(HashEntry), large);
  if (!block) {
    printLocked("Hash Table Memory Allocation Failed!\n");
    return;
  }
  hashTable = (HashEntry*)block;
  hashTableEntries = entries;
  printLocked("Allocated %5i MB for the Hash Table\n", sizeMB);
}

void clearHash(u64 entries) {
  if (!hashTable) return;
  // The count plus four entries are zeroed, so the caller must pass the count the table was
  // allocated with.
  zeroTableBlock(hashTable, (entries + 4) * sizeof(HashEntry));
}

void freeHash() {
  freeTableBlock(hashTable);
  hashTable = nullptr;
  hashTableEntries = 0;
}

void dumpHash(u64 count) {
  FILE* f = fopen("DumpHash/dump.csv", "w");
  if (!f) {
    printLocked("File non trovato\n");
    return;
  }
  fprintf(f, "Key;Score;Depth;Age;Best;Flags;\n");
  const int side = (int)mainThread.currentPosition->side;
  // At most the whole block is written, and nothing without a table; every move is rendered for
  // the side to move of the main thread's position.
  const u64 n = hashTable ? (count < hashTableEntries + 4 ? count : hashTableEntries + 4) : 0;
  for (u64 i = 0; i < n; i++) {
    const HashEntry& e = hashTable[i];
    char text[8];
    moveToText(text, hashDataMove(e.data), side);
    fprintf(f, "%" PRIu64 ";%i;%i;%i;%s;%i;\n", e.check, (int)hashDataScore(e.data), (int)hashDataDepth(e.data),
            (int)hashDataAge(e.data), text, (int)hashDataBound(e.data));
  }
  fclose(f);
  // This total is the requested count, not the number of rows written.
  printLocked("Tot: %i\n", (int)count);
}
