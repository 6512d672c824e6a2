// The record of one search thread: its stack of positions, move-ordering
// tables, root move list, counters and per-thread caches. mainThread holds
// the game; workerThreads[i-1] is searched by worker i.
#pragma once

#include <pthread.h>

#include "board/types.h"

struct HashEvalEntry;
struct HashPawnEntry;
struct HashQEntry;

struct PvLine {
  u8 length;
  u32 moves[MAX_PLY];
};

struct ThreadData {
  Position positionStack[POSITION_STACK_SIZE];
  Position* currentPosition;
  u32 killers[MAX_PLY][2];
  u16 history[2][64][64];
  u32 counterMoves[2][64][64];
  u8 threadNumber;
  pthread_t threadHandle;
  u8 rootDepth;
  u8 selDepth;
  i16 rootAlpha;
  i16 rootBeta;
  MoveEntry* rootMovesEnd;
  MoveEntry rootMoves[MAX_MOVES];
  u8 tbMen;
  u64 nodes;
  u64 tbHits;
  MoveEntry workerResult;
  // The best root move of the running iteration whose search has completed,
  // with its score; move 0 while none has.
  MoveEntry completedRootBest;
  HashPawnEntry* hashPawnTable;
  HashEvalEntry* hashEvalTable;
  HashQEntry* hashQTable;
};

constexpr int MAX_WORKERS = 24;

extern ThreadData mainThread;
extern ThreadData workerThreads[MAX_WORKERS];
extern const i32 depthOffset[MAX_WORKERS];
extern u64 totalNodes;
extern u64 totalTbHits;
extern i32 lastThinkMs;
