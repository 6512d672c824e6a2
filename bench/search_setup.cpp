/*
 * Sets up and resets the tables the search benchmarks share: benchSearchSetUp allocates the
 * transposition table and each thread's evaluation and quiescence tables and fixes the settings
 * and time control, and benchSearchClear wipes the same tables and the move-ordering records
 * before each search. Both reach only mainThread and the first `workers` worker records.
 */
#include "bench/search_setup.h"

#include "eval/eval.h"
#include "eval/evalcache.h"
#include "frontend/state.h"
#include "search/hash.h"
#include "search/ordering.h"
#include "search/thread.h"
#include "search/timecontrol.h"

namespace {

template <typename F>
void forBenchThreads(int workers, F f) {
  f(&mainThread);
  for (int i = 0; i < workers; i++) f(&workerThreads[i]);
}

}  // namespace

void benchSearchSetUp(int workers) {
  applyEvalParams();
  engineState.largePages = 0;
  engineState.protocolMode = PROTOCOL_CONSOLE;
  engineState.postThinking = 0;
  engineState.hashEntries = BENCH_TT_ENTRIES;
  engineState.hashQEntries = BENCH_THREAD_ENTRIES;
  engineState.hashEvalEntries = BENCH_THREAD_ENTRIES;
  allocHash(BENCH_TT_ENTRIES, 16);
  forBenchThreads(workers, [](ThreadData* t) {
    allocHashEval(t, BENCH_THREAD_ENTRIES, 1, 0, 0);
    allocHashQ(t, BENCH_THREAD_ENTRIES, 1, 0, 0);
  });
  // Every limit starts unlimited, so a search stops on depth unless its caller sets maxTime.
  timeControl = {};
  timeControl.suddenDeath = 20;
  timeControl.moreTime = timeControl.lessTime = timeControl.fastGame = 5;
  timeControl.fastOpening = 15;
  timeControl.maxTime = timeControl.myTime = timeControl.timeForMove = TIME_UNLIMITED;
}

void benchSearchClear(int workers) {
  clearHash(BENCH_TT_ENTRIES);
  forBenchThreads(workers, [](ThreadData* t) {
    clearHashQ(t, BENCH_THREAD_ENTRIES);
    clearHashEval(t, BENCH_THREAD_ENTRIES);
    clearKillers(t);
    clearCounterMoves(t);
    clearHistory(t);
  });
  engineState.searchAge = 0;
}
