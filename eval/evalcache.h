// Per-thread evaluation cache (and the pawn cache record, never allocated).
#pragma once

#include "board/types.h"

struct ThreadData;

struct HashEvalEntry {
  u64 key;
  i16 score;
};

struct HashPawnEntry {
  u64 key;
  i16 valueA;
  i16 valueB;
};

// A table carries its entry count in a header line in front of its first
// entry.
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
void clearHashEval(ThreadData* t, u64 count);
void freeHashEval(ThreadData* t);
i16 probeHashEval(ThreadData* t);
void storeHashEval(ThreadData* t, i16 score);

void allocHashPawn(ThreadData* t, u64 count, i32 sizeMB, i32 verbose, i32 threadNumber);
void clearHashPawn(ThreadData* t, u64 count);
void freeHashPawn(ThreadData* t);
i32 probeHashPawn(ThreadData* t, HashPawnEntry* out);
void storeHashPawn(ThreadData* t, i16 valueA, i16 valueB);
