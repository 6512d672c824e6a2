/*
 * Sets up a new game and manages the life cycle of the shared hash table and the per-thread
 * evaluation and Q tables. newGame zeroes the main thread's position stack, writes the start
 * position into the first slot, and resets the search age and every thread's move-ordering
 * records. The worker loops run i from 1 to threadCount and use workerThreads[i - 1].
 */
#include "frontend/game.h"

#include <cstring>

#include "board/position.h"
#include "eval/evalcache.h"
#include "frontend/state.h"
#include "search/hash.h"
#include "search/ordering.h"
#include "search/thread.h"

// The initial set-up seen from White.
static void writeStartPosition(Position* p) {
  p->us = 0xFFFF;
  p->typeBit0 = 0x2cff00000000ff2cULL;
  p->typeBit1 = 0x7600000000000076ULL;
  p->typeBit2 = 0x9900000000000099ULL;
  p->castle = 0x33;
  p->epFile = 8;
  p->halfMoves = 0;
  p->repetition = 0;
  p->side = WHITE;
  p->move = 0;
  p->psqMg = 0;
  p->psqEg = 0;
  // The keys are computed last, from the fields already written, so they agree with the board and
  // side just set.
  p->hashKey = computeHashKey(p);
  p->hashPawnKey = computeHashPawnKey(p);
}

static void clearOrdering(ThreadData* t) {
  clearKillers(t);
  clearCounterMoves(t);
  clearHistory(t);
}

Position* newGame() {
  // Zeroing the whole stack first leaves at zero every field that is not written below, and every
  // deeper slot.
  memset(mainThread.positionStack, 0, sizeof mainThread.positionStack);
  writeStartPosition(&mainThread.positionStack[0]);
  engineState.searchAge = 0;
  clearOrdering(&mainThread);
  // Only the first threadCount workers are reset.
  for (int i = 1; i <= engineState.threadCount; i++) clearOrdering(&workerThreads[i - 1]);
  return &mainThread.positionStack[0];
}

void allocTables() {
  allocHash(engineState.hashEntries, engineState.hashSizeMB);
  allocHashEval(&mainThread, engineState.hashEvalEntries, engineState.hashEvalSizeMB, 0, 0);
  for (int i = 1; i <= engineState.threadCount; i++)
    allocHashEval(&workerThreads[i - 1], engineState.hashEvalEntries, engineState.hashEvalSizeMB, 1, i);
  allocHashQ(&mainThread, engineState.hashQEntries, engineState.hashQSizeMB, 0, 0);
  for (int i = 1; i <= engineState.threadCount; i++)
    allocHashQ(&workerThreads[i - 1], engineState.hashQEntries, engineState.hashQSizeMB, 1, i);
}

void clearTables() {
  engineState.searchAge = 0;
  clearHash(engineState.hashEntries);
  for (int i = 1; i <= engineState.threadCount; i++) clearHashEval(&workerThreads[i - 1], engineState.hashEvalEntries);
  for (int i = 1; i <= engineState.threadCount; i++) clearHashQ(&workerThreads[i - 1], engineState.hashQEntries);
}

void freeTables() {
  freeHash();
  for (int i = 1; i <= engineState.threadCount; i++) freeHashEval(&workerThreads[i - 1]);
  for (int i = 1; i <= engineState.threadCount; i++) freeHashQ(&workerThreads[i - 1]);
}
