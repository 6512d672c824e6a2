// The shared transposition table and the per-thread quiescence table.
#pragma once

#include "board/types.h"

struct ThreadData;

enum Bound : u32 { BOUND_NONE = 0, BOUND_EXACT = 1, BOUND_UPPER = 2, BOUND_LOWER = 3 };

// One transposition-table entry: `check` is the key XOR `data`, so an entry
// torn by two writers fails the key test. data: bits 0-5 depth, 6-7 bound,
// 8-15 age, 16-31 score, 32-63 move.
struct HashEntry {
  u64 check;
  u64 data;
};

inline u32 hashDataDepth(u64 data) { return (u32)(data & 63); }
inline u32 hashDataBound(u64 data) { return (u32)((data >> 6) & 3); }
inline u32 hashDataAge(u64 data) { return (u32)((data >> 8) & 0xFF); }
inline i16 hashDataScore(u64 data) { return (i16)(u16)(data >> 16); }
inline Move hashDataMove(u64 data) { return (Move)(data >> 32); }

// The table block (null while absent) and the number of entries its index
// addresses; the block holds that many plus four.
extern HashEntry* hashTable;
extern u64 hashTableEntries;

// Starts loading the bucket of `key` into the cache: called when a move is
// made, so the child's probe finds its entries close.
inline void prefetchHash(u64 key) {
  if (!hashTable) return;
  const HashEntry* bucket = hashTable + (key & (hashTableEntries - 1));
  __builtin_prefetch(bucket);
  __builtin_prefetch(bucket + 3);
}

void allocHash(u64 entries, i32 sizeMB);
void clearHash(u64 entries);
void freeHash();
void dumpHash(u64 count);

// Returns the usable score, SCORE_UNUSABLE (hit, writes *data) or
// SCORE_NOT_FOUND (miss, *data untouched).
i16 probeHash(const Position* pos, u64* data, u8 depth, u8 ply, i16 alpha, i16 beta);
// Does nothing while a stop flag is raised.
void storeHash(const Position* pos, u32 depth, u8 ply, u32 bound, i16 score, Move move);
// The same on the bucket that starts at entry `index` (console "hprobe",
// "hstore"); an index outside the table finds and stores nothing.
i16 probeHashAt(const Position* pos, u64* data, u8 depth, u8 ply, i16 alpha, i16 beta, u64 index);
void storeHashAt(const Position* pos, u32 depth, u8 ply, u32 bound, i16 score, Move move, u64 index);

// Quiescence-table entry; the table is direct-mapped by hashKey.
struct HashQEntry {
  u64 key;
  i32 depth : 6;  // signed quiescence depth, -32..31
  u32 bound : 2;
  i16 score;
  u32 move;
};

void allocHashQ(ThreadData* t, u64 count, i32 sizeMB, i32 verbose, i32 threadNumber);
// A quiescence table carries its entry count in a header line in front of
// its first entry.
constexpr u64 HASHQ_HEADER_BYTES = 64;
inline u64 hashQTableCount(const HashQEntry* table) {
  return *(const u64*)((const char*)table - HASHQ_HEADER_BYTES);
}
// Starts loading the entry of `key` of a quiescence table into the cache.
inline void prefetchHashQ(const HashQEntry* table, u64 key) {
  if (table) __builtin_prefetch(table + (key & (hashQTableCount(table) - 1)));
}
void clearHashQ(ThreadData* t, u64 count);
void freeHashQ(ThreadData* t);
// `depth` is the quiescence depth as an unsigned byte (-1 arrives as 255).
i16 probeHashQ(ThreadData* t, HashQEntry* out, u8 depth, u8 ply, i16 alpha, i16 beta);
// Does nothing while a stop flag is raised: an aborted search's bounds are
// not to be trusted by later searches.
void storeHashQ(ThreadData* t, i32 depth, u8 ply, u32 bound, i16 score, Move move);
