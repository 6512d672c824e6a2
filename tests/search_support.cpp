/*
 * Shared setup for search tests. It allocates the engine's global hash tables once, resets search
 * settings and per-thread tables between tests, and runs searches with standard output captured.
 * prepareSearchEngine has to run before setPosition or runSearch. runSearch sets the depth, can
 * request a stop before think starts, and splits the captured text into info lines.
 */
#include "tests/search_support.h"

#include <gtest/gtest.h>

#include "tests/board_tables.h"

#include <mutex>
#include <sstream>

#include "board/fen.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "eval/evalcache.h"
#include "frontend/state.h"
#include "search/hash.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/timecontrol.h"

namespace {
// The transposition table size for every test; prepareSearchEngine reallocates when the table has
// a different size.
constexpr u64 TT_ENTRIES = 1 << 18;
constexpr u64 SMALL_ENTRIES = 1 << 15;
}  // namespace

void clearSearchState() {
  clearHash(TT_ENTRIES);
  // Index -1 stands for mainThread, so one loop clears it together with each worker slot.
  for (int i = -1; i < MAX_WORKERS; i++) {
    ThreadData* t = i < 0 ? &mainThread : &workerThreads[i];
    clearHashQ(t, SMALL_ENTRIES);
    clearHashEval(t, SMALL_ENTRIES);
    clearKillers(t);
    clearCounterMoves(t);
    clearHistory(t);
  }
  engineState.searchAge = 0;
}

TimeControl startupTimeControl() {
  TimeControl tc{};
  tc.suddenDeath = 20;
  tc.moreTime = 5;
  tc.lessTime = 5;
  tc.fastGame = 5;
  tc.fastOpening = 15;
  tc.maxTime = TIME_UNLIMITED;
  tc.myTime = TIME_UNLIMITED;
  tc.timeForMove = TIME_UNLIMITED;
  return tc;
}

void prepareSearchEngine(int threads) {
  static std::once_flag once;
  // Allocation happens once per test binary, and the capture swallows whatever the allocators
  // print.
  std::call_once(once, [] {
    ensureAttackTables();
    applyEvalParams();
    testing::internal::CaptureStdout();
    engineState.largePages = 0;
    allocHash(TT_ENTRIES, 4);
    allocHashEval(&mainThread, SMALL_ENTRIES, 1, 0, 0);
    allocHashQ(&mainThread, SMALL_ENTRIES, 1, 0, 0);
    for (int i = 0; i < MAX_WORKERS; i++) {
      allocHashEval(&workerThreads[i], SMALL_ENTRIES, 1, 0, i + 1);
      allocHashQ(&workerThreads[i], SMALL_ENTRIES, 1, 0, i + 1);
    }
    testing::internal::GetCapturedStdout();
  });
  // A test may resize the transposition table after the first call, so its size is restored here.
  if (hashTableEntries != TT_ENTRIES) {
    testing::internal::CaptureStdout();
    allocHash(TT_ENTRIES, 4);
    testing::internal::GetCapturedStdout();
  }
  engineState.hashEntries = TT_ENTRIES;
  engineState.hashQEntries = SMALL_ENTRIES;
  engineState.hashEvalEntries = SMALL_ENTRIES;
  engineState.threadCount = (u8)threads;
  engineState.maxDepth = 64;
  engineState.protocolMode = PROTOCOL_UCI;
  engineState.postThinking = 1;
  engineState.syzygyEnabled = 0;
  engineState.syzygyMen = 5;
  engineState.ponderAllowed = 0;
  engineState.ponderFlag = 0;
  engineState.stopSearch = 0;
  engineState.abortIteration = 0;
  timeControl = startupTimeControl();
  clearSearchState();
}

void setPosition(const char* fen) {
  mainThread.currentPosition = mainThread.positionStack;
  // ASSERT_EQ in a void helper returns only from setPosition, not from the calling test.
  ASSERT_EQ(setBoardFromFen(&mainThread, fen, nullptr), 1) << fen;
}

SearchRun runSearch(int depth, int maxTimeCs, bool stopFirst) {
  SearchRun run;
  engineState.maxDepth = (u8)depth;
  testing::internal::CaptureStdout();
  openSearchSession();
  if (stopFirst) {
    // With both flags set before think, the search stops before any iteration completes, which the
    // deadline tests rely on.
    engineState.stopSearch = 1;
    engineState.abortIteration = 1;
  }
  timeControl.startMs = getTimeMs();
  // A limit of zero or less leaves the time control unlimited.
  if (maxTimeCs > 0) {
    timeControl.maxTime = maxTimeCs;
    allocateTime(&timeControl, 0);
  }
  run.result = think(&mainThread);
  run.elapsedMs = elapsedMs(timeControl.startMs, getTimeMs());
  // Resetting the limit keeps a later untimed run from being cut short.
  timeControl.maxTime = TIME_UNLIMITED;
  run.output = testing::internal::GetCapturedStdout();
  run.nodes = totalNodes;
  std::istringstream in(run.output);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("info ", 0) == 0) run.infoLines.push_back(l);
  return run;
}

std::string moveText(const Position* p, Move m) {
  char buf[8];
  moveToText(buf, m, (int)p->side);
  return buf;
}

std::vector<std::string> legalMoveTexts(const Position* p) {
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genLegalMoves(p, list);
  std::vector<std::string> texts;
  for (MoveEntry* e = list; e < end; e++) texts.push_back(moveText(p, e->move));
  return texts;
}
