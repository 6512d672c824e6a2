// Iterative deepening over lazy-SMP worker threads and the election of each
// iteration's winner.
#include <pthread.h>
#include <sys/mman.h>

#include <cstring>
#include <mutex>

#include "board/bitboard.h"
#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "frontend/state.h"
#include "search/hash.h"
#include "search/ordering.h"
#include "search/output.h"
#include "search/search.h"
#include "search/tablealloc.h"
#include "search/tbprobe.h"
#include "search/timecontrol.h"

namespace {

std::mutex winnerLock;

// A worker recurses up to 63 plies of the main search and 64 more of the
// quiescence search, each frame holding its move lists: give it room well
// beyond that (sanitizer builds use much larger frames).
constexpr size_t WORKER_STACK_BYTES = 64u << 20;
constexpr size_t STACK_GUARD_BYTES = 64u << 10;
constexpr int ASPIRATION_HALF_WIDTH = 50;
// A search climbs at most 128 slots above its root; a longer game record
// is handed to the workers without its oldest slots (the repetition scan
// never looks back more than 255 plies).
constexpr long MAX_ROOT_SLOT = POSITION_STACK_SIZE - 129;

void* SearchWorker(void* arg) {
  ThreadData* w = (ThreadData*)arg;
  PvLine line;
  line.length = 0;
  const MoveEntry result =
      rootSearch(w, w->rootDepth, w->rootAlpha, w->rootBeta, w->rootMoves, w->rootMovesEnd, w->tbMen, &line);
  {
    std::lock_guard<std::mutex> lock(winnerLock);
    if (engineState.winnerThread == 0 && !engineState.abortIteration.load(std::memory_order_relaxed) &&
        !engineState.stopSearch.load(std::memory_order_relaxed)) {
      engineState.abortIteration.store(1, std::memory_order_relaxed);
      engineState.winnerThread = w->threadNumber;
      engineState.winnerSelDepth = w->selDepth;
      engineState.bestPv = line;
      memcpy(mainThread.rootMoves, w->rootMoves, sizeof mainThread.rootMoves);
    }
  }
  w->workerResult = result;
  return nullptr;
}

// One stack per worker record, mapped at its first use and kept for the
// whole run: a fresh stack per iteration cost a map, page faults and an unmap
// (a TLB flush on every processor running a worker) for every worker at
// every iteration. The lowest pages are a guard.
void* workerStacks[MAX_WORKERS];

void* workerStack(int index) {
  if (workerStacks[index]) return workerStacks[index];
  void* p = mmap(nullptr, WORKER_STACK_BYTES, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (mprotect(p, STACK_GUARD_BYTES, PROT_NONE) != 0) {
    munmap(p, WORKER_STACK_BYTES);
    return nullptr;
  }
  workerStacks[index] = p;
  return p;
}

bool startWorker(ThreadData* w, int index) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // The stack's previous thread has been joined.
  if (void* stack = workerStack(index))
    pthread_attr_setstack(&attr, (char*)stack + STACK_GUARD_BYTES, WORKER_STACK_BYTES - STACK_GUARD_BYTES);
  else
    pthread_attr_setstacksize(&attr, WORKER_STACK_BYTES);
  const bool ok = pthread_create(&w->threadHandle, &attr, SearchWorker, w) == 0;
  pthread_attr_destroy(&attr);
  return ok;
}

// Lowers the flags once the search (and with it its timer) has ended.
MoveEntry finishThink(ThreadData* t, MoveEntry result) {
  lastThinkMs = elapsedMs(timeControl.startMs, getTimeMs());
  closeSearchSession();
  engineState.stopSearch.store(0, std::memory_order_relaxed);
  engineState.abortIteration.store(0, std::memory_order_relaxed);
  (void)t;
  return result;
}

// The move to play when the first iteration was cut short (it outlasted its
// grace): the best root move that a worker searched to the end, or, when none
// did, the first move in search order. Workers at different depths disagree
// at times; the higher score wins, the shallower on a tie.
MoveEntry bestCompletedRootMove(MoveEntry unsearched) {
  int workers = engineState.threadCount;
  if (workers > MAX_WORKERS) workers = MAX_WORKERS;
  MoveEntry best = unsearched;
  bool found = false;
  for (int i = 0; i < workers; i++) {
    const MoveEntry e = workerThreads[i].completedRootBest;
    if (e.move && (!found || e.score > best.score)) {
      best = e;
      found = true;
    }
  }
  return best;
}

}  // namespace

bool runIteration(ThreadData* t, MoveEntry* result, bool alone) {
  int workers = engineState.threadCount;
  if (workers > MAX_WORKERS) workers = MAX_WORKERS;
  const int searching = alone && workers > 1 ? 1 : workers;
  bool started[MAX_WORKERS] = {};

  for (int i = 1; i <= workers; i++) {
    ThreadData* w = &workerThreads[i - 1];
    const long rootSlot = t->currentPosition - t->positionStack;
    const long dropped = rootSlot > MAX_ROOT_SLOT ? rootSlot - MAX_ROOT_SLOT : 0;
    memcpy(w->positionStack, t->positionStack + dropped, (POSITION_STACK_SIZE - dropped) * sizeof(Position));
    memcpy(w->rootMoves, t->rootMoves, sizeof w->rootMoves);
    w->threadNumber = (u8)i;
    w->currentPosition = w->positionStack + (rootSlot - dropped);
    w->rootMovesEnd = w->rootMoves + (t->rootMovesEnd - t->rootMoves);
    w->workerResult = {0, 0};
    w->completedRootBest = {0, 0};
    w->rootDepth = (u8)(t->rootDepth + depthOffset[i - 1]);
    w->rootAlpha = t->rootAlpha;
    w->rootBeta = t->rootBeta;
    w->selDepth = 0;
    w->nodes = 0;
    w->tbHits = 0;
    w->tbMen = t->tbMen;
    if (t->rootDepth == 1) {
      clearKillers(w);
      clearCounterMoves(w);
      ageHistory(w);
    }
  }
  for (int i = 1; i <= searching; i++) started[i - 1] = startWorker(&workerThreads[i - 1], i - 1);
  for (int i = 1; i <= searching; i++) {
    ThreadData* w = &workerThreads[i - 1];
    if (!started[i - 1]) continue;
    pthread_join(w->threadHandle, nullptr);
    totalNodes += w->nodes;
    totalTbHits += w->tbHits;
  }
  if (engineState.winnerThread == 0) return false;
  *result = workerThreads[engineState.winnerThread - 1].workerResult;
  return true;
}

MoveEntry think(ThreadData* t) {
  const TablePrefaultPause prefaultPause;
  i16 tbScore = 0;
  bool probed = false;
  t->tbMen = (u8)(engineState.syzygyMen < 0 ? 0 : engineState.syzygyMen > 255 ? 255 : engineState.syzygyMen);

  if (engineState.searchAge.load(std::memory_order_relaxed) == 255) {
    engineState.searchAge.store(0, std::memory_order_relaxed);
    clearHash(engineState.hashEntries);
  } else {
    engineState.searchAge.fetch_add(1, std::memory_order_relaxed);
  }

  engineState.expectedPonderMove = 0;
  memset(&engineState.bestPv, 0, sizeof engineState.bestPv);
  memset(t->rootMoves, 0, sizeof t->rootMoves);
  t->threadNumber = 0;
  t->rootDepth = 0;
  t->selDepth = 0;
  t->rootAlpha = -SCORE_INFINITE;
  t->rootBeta = SCORE_INFINITE;
  totalNodes = 0;
  totalTbHits = 0;

  Position* pos = t->currentPosition;
  t->rootMovesEnd = genLegalMoves(pos, t->rootMoves);
  if (engineState.syzygyEnabled && popCount(occupancy(pos)) <= engineState.syzygyMen &&
      searchRootProbe(pos, t->rootMoves, &tbScore, &t->rootMovesEnd)) {
    probed = true;
    totalTbHits++;
    t->tbMen = 0;
  }

  const int count = (int)(t->rootMovesEnd - t->rootMoves);
  if (count == 0) return finishThink(t, {0, (i16)(kingAttackers(pos) ? -MATE_SCORE : 0)});

  // Before any iteration is complete, the move that the search's own order
  // tries first; with a single move, that move.
  MoveEntry best = firstRootMoveInSearchOrder(pos, t->rootMoves, t->rootMovesEnd, !probed, &workerThreads[0]);
  if (count == 1) {
    if (probed) best.score = tbScore;
    PvLine line;
    line.length = 1;
    line.moves[0] = best.move;
    printInfo(t, best, &line);
    return finishThink(t, best);
  }

  PvLine line;
  line.length = 0;
  int score = best.score;
  bool iterationCompleted = false;
  for (int depth = 1; depth <= engineState.maxDepth;) {
    t->rootDepth = (u8)depth;
    engineState.winnerThread = 0;
    engineState.abortIteration.store(0, std::memory_order_relaxed);

    // With a tiny time the first iteration is searched by worker 1 alone:
    // its result comes sooner than the starts of all the other workers.
    MoveEntry result;
    const bool won = runIteration(t, &result, depth == 1 && searchTimeIsTiny());
    // A winner completed its search before any stop was raised. Its result
    // is kept for the first iteration even when a stop came while the other
    // workers unwound: it is the searched move this search exists to give.
    const bool stopped = engineState.stopSearch.load(std::memory_order_relaxed) && iterationCompleted;
    if (stopped || !won) {
      engineState.abortIteration.store(1, std::memory_order_relaxed);
      break;
    }

    iterationCompleted = true;
    score = result.score;
    const bool inside = t->rootAlpha < score && score < t->rootBeta;
    if (inside) {
      best.move = result.move;
      line = engineState.bestPv;
      engineState.expectedPonderMove = engineState.bestPv.length >= 2 ? engineState.bestPv.moves[1] : 0;
    }
    if (probed && score < tbScore) score = tbScore;
    printInfo(t, {best.move, (i16)score}, &line);

    const bool fullWindow = t->rootAlpha == -SCORE_INFINITE && t->rootBeta == SCORE_INFINITE;
    if (score == tbScore) {
      t->rootAlpha = -SCORE_INFINITE;
      t->rootBeta = SCORE_INFINITE;
      depth++;
    } else if (inside) {
      t->rootAlpha = (i16)(score - ASPIRATION_HALF_WIDTH);
      t->rootBeta = (i16)(score + ASPIRATION_HALF_WIDTH);
      depth++;
    } else {
      // A failed aspiration window is searched again in full; a full window
      // that still fails cannot improve by repeating.
      t->rootAlpha = -SCORE_INFINITE;
      t->rootBeta = SCORE_INFINITE;
      if (fullWindow) depth++;
    }
    if (!searchMayDeepen()) break;
  }
  if (!iterationCompleted && searchCutFirstIteration()) {
    best = bestCompletedRootMove(best);
    score = best.score;
  }
  best.score = (i16)score;
  return finishThink(t, best);
}
