// The search with real worker and timer threads: legal results and lines
// with 1, 2 and 8 workers over a few hundred positions, and the stop and
// timer regressions. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "board/fen.h"
#include "board/movegen.h"
#include "board/position.h"
#include "frontend/state.h"
#include "frontend/suites.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "tests/search_support.h"

namespace {

// Positions reached by pseudo-random legal playouts from the perft positions.
std::vector<std::string> playoutPositions(int count) {
  // The scratch thread is static, so it lives on between calls. Its currentPosition is reset to
  // the bottom of its stack before each playout.
  static ThreadData scratch;
  std::vector<std::string> fens;
  // The xorshift step uses a fixed seed, so every run produces the same list of positions.
  u64 rng = 0x9E3779B97F4A7C15ULL;
  auto next = [&] {
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return rng;
  };
  // i walks the perft rows in turn until count FENs are kept. A row the FEN reader refuses is
  // skipped.
  for (int i = 0; (int)fens.size() < count; i++) {
    scratch.currentPosition = scratch.positionStack;
    if (!setBoardFromFen(&scratch, perftTable[i % PERFT_ROWS].fen, nullptr)) continue;
    const int plies = (int)(next() % 60);
    for (int ply = 0; ply < plies; ply++) {
      MoveEntry list[MAX_MOVES];
      MoveEntry* end = genLegalMoves(scratch.currentPosition, list);
      // A playout stops early once the side to move has no legal move.
      if (end == list) break;
      scratch.currentPosition = makeMove(scratch.currentPosition, list[next() % (end - list)].move);
    }
    MoveEntry list[MAX_MOVES];
    // Final positions without legal moves are dropped. A search there returns move 0, which
    // checkRun would reject.
    if (genLegalMoves(scratch.currentPosition, list) == list) continue;
    char fen[128];
    getBoardFen(scratch.currentPosition, fen);
    fens.push_back(fen);
  }
  return fens;
}

bool isLegalIn(const Position* p, const std::string& text) {
  const auto legal = legalMoveTexts(p);
  return std::find(legal.begin(), legal.end(), text) != legal.end();
}

// Replays every printed line from the root; checks legality and depths.
void checkRun(const SearchRun& run, const std::string& fen) {
  // The root is copied by value. The replay then plays its moves on a separate stack, so
  // mainThread's game is left untouched.
  static ThreadData replay;
  const Position root = *mainThread.currentPosition;
  const std::string best = moveText(&root, run.result.move);
  ASSERT_TRUE(isLegalIn(&root, best)) << fen << " best " << best;

  replay.positionStack[0] = root;
  registerPositionStack(replay.positionStack);
  Position* afterBest = makeMove(&replay.positionStack[0], run.result.move);
  // The ponder move belongs to the position after the best move, so it is checked there.
  if (engineState.expectedPonderMove) {
    EXPECT_TRUE(isLegalIn(afterBest, moveText(afterBest, engineState.expectedPonderMove))) << fen;
  }

  int lastDepth = -1;
  for (const std::string& line : run.infoLines) {
    std::istringstream in(line);
    std::string word;
    int depth = -1;
    // Words are read up to "pv", and the depth is picked up on the way. The rest of the line is
    // the move line, which is replayed from the root.
    while (in >> word && word != "pv")
      if (word == "depth") in >> depth;
    // Depths may repeat between lines but must never fall.
    EXPECT_GE(depth, lastDepth) << fen << "\n" << line;
    lastDepth = depth;
    Position* p = &replay.positionStack[0];
    while (in >> word) {
      ASSERT_TRUE(isLegalIn(p, word)) << fen << "\n" << line << "\nat " << word;
      p = makeMove(p, textToMove(p, word.c_str()));
    }
  }
}

class SearchThreads : public ::testing::TestWithParam<int> {};

// A run returns on the first fatal failure so that one broken case does not flood the output with
// 240 reports.
TEST_P(SearchThreads, LegalMovesAndLinesAtShortTime) {
  const int workers = GetParam();
  prepareSearchEngine(workers);
  const std::vector<std::string> fens = playoutPositions(240);
  for (const std::string& fen : fens) {
    setPosition(fen.c_str());
    const SearchRun run = runSearch(64, 1);  // 10 ms
    checkRun(run, fen);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, SearchThreads, ::testing::Values(1, 2, 8));

// With the stop raised at once, a two-worker search must answer within 200 ms with a legal move
// and print no info line.
TEST(SearchStopThreads, StopBeforeThinkEndsTheSearchAtOnce) {
  prepareSearchEngine(2);
  setPosition("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10");
  const SearchRun run = runSearch(64, 0, true);
  EXPECT_LT(run.elapsedMs, 200);
  EXPECT_TRUE(isLegalIn(mainThread.currentPosition, moveText(mainThread.currentPosition, run.result.move)));
  EXPECT_TRUE(run.infoLines.empty());
}

// The monitor reads this fake clock through setMonitorClock, so the tests can move time forward at
// will.
std::atomic<i32> fakeNow{0};
i32 fakeClock() { return fakeNow.load(); }

TEST(SearchStopThreads, TimedSearchThatEndedEarlyLeavesNoTimer) {
  prepareSearchEngine(2);
  const struct {
    const char* fen;
    int depth;
  } early[] = {
      {"k7/8/1K6/8/8/8/8/7R b - - 0 1", 64},                                    // single legal move
      {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 2},  // depth limit
  };
  setMonitorClock(fakeClock);
  for (const auto& e : early) {
    // The fake time is set to the real time first, so the 200 ms timer counts from now.
    fakeNow = getTimeMs();
    setPosition(e.fen);
    const SearchRun first = runSearch(e.depth, 20);  // timer of 200 ms
    ASSERT_TRUE(first.result.move != 0) << e.fen;
    // Far past the old limit: a timer still alive would stop the next search.
    fakeNow = getTimeMs() + 1000000;
    setPosition("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10");
    // If an old timer were still alive, it would cut this search short. Reaching depth 6 in the
    // last line shows that none is.
    const SearchRun next = runSearch(6);
    ASSERT_FALSE(next.infoLines.empty());
    EXPECT_EQ(next.infoLines.back().rfind("info depth  6 ", 0), 0u) << next.infoLines.back();
  }
  // This undoes the setMonitorClock call above.
  setMonitorClock(nullptr);
}

TEST(SearchStopThreads, TimedSearchStopsNearItsLimit) {
  prepareSearchEngine(2);
  setPosition("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10");
  // A movetime of 100 ms: stopped inside it, keeping room to answer.
  const SearchRun run = runSearch(64, 10);
  // A 10 cs timer is 100 ms. The search must run at least 90 ms but end well before one second.
  EXPECT_GE(run.elapsedMs, 90);
  EXPECT_LT(run.elapsedMs, 1000);
  EXPECT_TRUE(isLegalIn(mainThread.currentPosition, moveText(mainThread.currentPosition, run.result.move)));
}

}  // namespace

namespace {

TEST(SearchStopThreads, LongGameRecordFitsTheWorkerStacks) {
  prepareSearchEngine(2);
  setPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  // Shuffle the knights until the root stands near the top of the stack.
  const char* shuffle[4] = {"f3g1", "c6b8", "g1f3", "b8c6"};
  // 780 knight moves are 195 round trips, pushing the root 780 positions up the game stack. The
  // clock ends at 2 + 780 = 782 and the position repeats, so draws may be scored. Only the legal
  // move and the six lines are checked.
  for (int i = 0; i < 780; i++) {
    Position* p = mainThread.currentPosition;
    mainThread.currentPosition = makeMove(p, textToMove(p, shuffle[i % 4]));
  }
  ASSERT_EQ(mainThread.currentPosition - mainThread.positionStack, 780);
  const SearchRun run = runSearch(6);
  EXPECT_TRUE(isLegalIn(mainThread.currentPosition, moveText(mainThread.currentPosition, run.result.move)));
  EXPECT_EQ(run.infoLines.size(), 6u);
}

}  // namespace
