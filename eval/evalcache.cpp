// Per-thread evaluation cache (direct-mapped, always replace) and the pawn
// cache beside it. Each table remembers the number of entries it was
// allocated with in a header line just before its first entry, so a probe can
// never index past the table whatever count the caller configured later.
// The evaluation cache keeps its generation in the same header line: a whole
// clear only starts a new generation (see evalcache.h).
// The tables come from the same allocator as the other search tables
// (huge-page aligned): the cache is probed at nearly every node, so its
// misses, TLB misses included, bound the speed.
#include "eval/evalcache.h"

#include <cstdio>
#include <cstring>

#include "search/tablealloc.h"
#include "search/thread.h"

namespace {

template <typename Entry>
Entry* allocTable(u64 count) {
  static_assert(sizeof(Entry) == 16);
  if (count == 0 || count > (UINT64_MAX - EVAL_CACHE_HEADER_BYTES) / sizeof(Entry)) return nullptr;
  void* block = allocTableBlock(EVAL_CACHE_HEADER_BYTES + count * sizeof(Entry), false);
  if (!block) return nullptr;
  *(u64*)block = count;
  return (Entry*)((char*)block + EVAL_CACHE_HEADER_BYTES);
}

template <typename Entry>
void* tableBlock(Entry* table) {
  return (char*)table - EVAL_CACHE_HEADER_BYTES;
}

template <typename Entry>
u64 tableEntries(const Entry* table) {
  return evalCacheCount(table);
}

template <typename Entry>
void freeTable(Entry*& table) {
  if (table) freeTableBlock(tableBlock(table));
  table = nullptr;
}

template <typename Entry>
void clearTable(Entry* table, u64 count) {
  if (!table) return;
  const u64 n = tableEntries(table);
  if (count > n) count = n;
  // Zero from the first entry; the header keeps the count.
  void* block = tableBlock(table);
  zeroTableBlock(block, EVAL_CACHE_HEADER_BYTES + count * sizeof(Entry));
  *(u64*)block = n;
}

template <typename Entry>
Entry* entryFor(Entry* table, u64 key) {
  return &table[key & (tableEntries(table) - 1)];
}

// The generation of an evaluation cache, in its header after the count.
u16* generationOf(HashEvalEntry* table) {
  return (u16*)((char*)table - EVAL_CACHE_HEADER_BYTES + sizeof(u64));
}

}  // namespace

void allocHashEval(ThreadData* t, u64 count, i32 sizeMB, i32 verbose, i32 threadNumber) {
  freeTable(t->hashEvalTable);
  t->hashEvalTable = allocTable<HashEvalEntry>(count);
  if (!t->hashEvalTable)
    std::printf("HashEval Table Memory Allocation Failed!\n");
  else if (verbose)
    std::printf("Allocated %5i MB for the HashEval Table for Thread %i\n", sizeMB, threadNumber);
}

void clearHashEval(ThreadData* t, u64 count) {
  HashEvalEntry* table = t->hashEvalTable;
  if (!table) return;
  u16* generation = generationOf(table);
  const bool whole = count >= tableEntries(table);
  if (whole && *generation != UINT16_MAX) {
    ++*generation;  // the entries of older generations now read as empty
    return;
  }
  // A partial clear, or a whole one after which the next generation would
  // be 0 again, the stamp of entries left from long ago: zero the memory.
  // Zeroed entries read as empty in any generation.
  const u16 next = whole ? 0 : *generation;
  clearTable(table, count);
  *generation = next;
}

void freeHashEval(ThreadData* t) { freeTable(t->hashEvalTable); }

i16 probeHashEval(ThreadData* t) {
  if (!t->hashEvalTable) return SCORE_NOT_FOUND;
  u64 key = t->currentPosition->hashKey;
  const HashEvalEntry* e = entryFor(t->hashEvalTable, key);
  // An entry of an older generation is an empty one: key 0, score 0.
  const bool live = e->stamp == *generationOf(t->hashEvalTable);
  const u64 storedKey = live ? e->key : 0;
  const i16 storedScore = live ? e->score : 0;
  return storedKey == key ? storedScore : (i16)SCORE_NOT_FOUND;
}

void storeHashEval(ThreadData* t, i16 score) {
  if (!t->hashEvalTable) return;
  u64 key = t->currentPosition->hashKey;
  HashEvalEntry* e = entryFor(t->hashEvalTable, key);
  e->key = key;
  e->score = score;
  e->stamp = *generationOf(t->hashEvalTable);
}

void allocHashPawn(ThreadData* t, u64 count, i32 sizeMB, i32 verbose, i32 threadNumber) {
  freeTable(t->hashPawnTable);
  t->hashPawnTable = allocTable<HashPawnEntry>(count);
  if (!t->hashPawnTable)
    std::printf("HashPawn Table Memory Allocation Failed!\n");
  else if (verbose)
    std::printf("Allocated %5i MB for the HashPawn Table for Thread %i\n", sizeMB, threadNumber);
}

void clearHashPawn(ThreadData* t, u64 count) { clearTable(t->hashPawnTable, count); }

void freeHashPawn(ThreadData* t) { freeTable(t->hashPawnTable); }

i32 probeHashPawn(ThreadData* t, HashPawnEntry* out) {
  if (!t->hashPawnTable) return 0;
  u64 key = t->currentPosition->hashPawnKey;
  *out = *entryFor(t->hashPawnTable, key);
  return out->key == key;
}

void storeHashPawn(ThreadData* t, i16 valueA, i16 valueB) {
  if (!t->hashPawnTable) return;
  u64 key = t->currentPosition->hashPawnKey;
  HashPawnEntry* e = entryFor(t->hashPawnTable, key);
  e->key = key;
  e->valueA = valueA;
  e->valueB = valueB;
}
