/*
 * Defines the thread records and the node, tablebase-hit and think-time counters the search
 * shares.
 */
#include "search/thread.h"

ThreadData mainThread;
ThreadData workerThreads[MAX_WORKERS];
// Added to the root depth, so each even-numbered worker searches one ply deeper.
const i32 depthOffset[MAX_WORKERS] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1,
                                      0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
u64 totalNodes;
u64 totalTbHits;
i32 lastThinkMs;
