// Per-thread evaluation cache (and the pawn cache record, never allocated).
#pragma once

#include "board/types.h"

struct ThreadData;

// An entry counts only while its stamp is the table's generation; any other
// entry reads as an empty one (key 0, score 0), exactly as after a clear.
struct HashEvalEntry {
  u64 key;
  i16 score;
  u16 stamp;
};

struct HashPawnEntry {
  u64 key;
  i16 valueA;
  i16 valueB;
};

// A table carries its entry count (and, for the evaluation cache, its current
// generation) in a header line in front of its first entry.
constexpr u64 EVAL_CACHE_HEADER_BYTES = 64;
template <typename Entry>
inline u64 evalCacheCount(const Entry* table) {
  return *(const u64*)((const char*)table - EVAL_CACHE_HEADER_BYTES);
}
// Starts loading the entry of `key` of an evaluation cache (null: absent)
// into the cache: called when a move is made, before the child evaluates.
inline void prefetchHashEval(const HashEvalEntry* table, u64 key) {
  if (table) __builtin_prefetch(table + (key & (evalCacheCount(table) - 1)));
}

void allocHashEval(ThreadData* t, u64 count, i32 sizeMB, i32 verbose, i32 threadNumber);
// Empties count entries. A clear of the whole table costs the same whatever
// its size: it starts a new generation, and the entries of older ones read
// as empty. Every 65536th whole clear (the stamps would come round again)
// and every partial clear zero the memory itself.
void clearHashEval(ThreadData* t, u64 count);
void freeHashEval(ThreadData* t);
i16 probeHashEval(ThreadData* t);
void storeHashEval(ThreadData* t, i16 score);

void allocHashPawn(ThreadData* t, u64 count, i32 sizeMB, i32 verbose, i32 threadNumber);
void clearHashPawn(ThreadData* t, u64 count);
void freeHashPawn(ThreadData* t);
i32 probeHashPawn(ThreadData* t, HashPawnEntry* out);
void storeHashPawn(ThreadData* t, i16 valueA, i16 valueB);
