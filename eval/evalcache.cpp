// Per-thread evaluation cache (direct-mapped, always replace) and the pawn
// cache beside it. Each table remembers the number of entries it was
// allocated with in a header slot just before its first entry, so a probe can
// never index past the table whatever count the caller configured later.
#include "eval/evalcache.h"

#include <cstdio>
#include <cstdlib>

#include "search/thread.h"

namespace {

// Tables are arrays of 16-byte entries preceded by one header entry whose key
// holds the entry count.
template <typename Entry>
Entry* allocTable(u64 count) {
  static_assert(sizeof(Entry) == 16);
  if (count == 0 || count > (SIZE_MAX / sizeof(Entry)) - 1) return nullptr;
  Entry* base = (Entry*)std::calloc(count + 1, sizeof(Entry));
  if (!base) return nullptr;
  base->key = count;
  return base + 1;
}

template <typename Entry>
u64 tableEntries(const Entry* table) {
  return (table - 1)->key;
}

template <typename Entry>
void freeTable(Entry*& table) {
  if (table) std::free(table - 1);
  table = nullptr;
}

template <typename Entry>
void clearTable(Entry* table, u64 count) {
  if (!table) return;
  u64 n = tableEntries(table);
  if (count > n) count = n;
  for (u64 i = 0; i < count; i++) table[i] = Entry{};
}

template <typename Entry>
Entry* entryFor(Entry* table, u64 key) {
  return &table[key & (tableEntries(table) - 1)];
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

void clearHashEval(ThreadData* t, u64 count) { clearTable(t->hashEvalTable, count); }

void freeHashEval(ThreadData* t) { freeTable(t->hashEvalTable); }

i16 probeHashEval(ThreadData* t) {
  if (!t->hashEvalTable) return SCORE_NOT_FOUND;
  u64 key = t->currentPosition->hashKey;
  const HashEvalEntry* e = entryFor(t->hashEvalTable, key);
  return e->key == key ? e->score : (i16)SCORE_NOT_FOUND;
}

void storeHashEval(ThreadData* t, i16 score) {
  if (!t->hashEvalTable) return;
  u64 key = t->currentPosition->hashKey;
  HashEvalEntry* e = entryFor(t->hashEvalTable, key);
  e->key = key;
  e->score = score;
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
