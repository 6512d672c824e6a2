// The hard deadline of a timed search: a first iteration that runs past it
// is cut short, and the move played is the best root move searched to the
// end, never one that was cut off.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "board/fen.h"
#include "board/movegen.h"
#include "frontend/state.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "tests/search_support.h"

namespace {

// Iteration 1 here runs a quiescence search over eight promotions a side
// for seconds.
constexpr const char* PROMOTIONS_FEN = "8/PPPPPPPP/8/8/8/8/pppppppp/K6k w - - 0 1";

std::atomic<i32> fakeNow{0};
i32 fakeClock() { return fakeNow.load(); }

class SearchDeadline : public ::testing::Test {
 protected:
  void SetUp() override { prepareSearchEngine(1); }
  void TearDown() override { setMonitorClock(nullptr); }
};

TEST_F(SearchDeadline, ACompletedIterationLeavesItsResultAsTheCompletedRootBest) {
  setPosition("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R b KQ - 0 8");
  for (int depth : {1, 3}) {
    const SearchRun run = runSearch(depth);
    ASSERT_NE(run.result.move, 0u);
    EXPECT_EQ(workerThreads[0].completedRootBest.move, run.result.move) << depth;
    EXPECT_EQ(workerThreads[0].completedRootBest.score, run.result.score) << depth;
  }
  // A search stopped before it began completes nothing.
  runSearch(3, 0, true);
  EXPECT_EQ(workerThreads[0].completedRootBest.move, 0u);
}

// Runs a search of the position with a movetime of 100 ms on the test's
// clock, and passes the deadline once `ready` returns true (polled every
// millisecond, at most `waitMs`). Returns the move played; *output gets
// what the search printed.
MoveEntry searchPastTheDeadline(const char* fen, bool (*ready)(), int waitMs, std::string* output) {
  setPosition(fen);
  clearSearchState();
  workerThreads[0].completedRootBest = {0, 0};
  setMonitorClock(fakeClock);
  fakeNow = 1000;
  engineState.maxDepth = 64;
  openSearchSession();
  timeControl = startupTimeControl();
  timeControl.startMs = 1000;
  timeControl.maxTime = 10;
  allocateTime(&timeControl, 0);
  testing::internal::CaptureStdout();
  MoveEntry result{};
  std::thread searcher([&result] { result = think(&mainThread); });
  for (int i = 0; i < waitMs && !ready(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  fakeNow = 1000 + 110;
  searcher.join();
  *output = testing::internal::GetCapturedStdout();
  timeControl = startupTimeControl();
  return result;
}

bool never() { return false; }
bool aRootMoveCompleted() { return std::atomic_ref<u32>(workerThreads[0].completedRootBest.move).load() != 0; }

// Nothing searched to the end yet: the first move in search order, as a
// "stop" plays it.
TEST_F(SearchDeadline, WithNoRootMoveCompletedTheDeadlinePlaysWhatAStopPlays) {
  setPosition(PROMOTIONS_FEN);
  MoveEntry legal[MAX_MOVES];
  MoveEntry* end = genLegalMoves(mainThread.currentPosition, legal);
  const Move first = firstRootMoveInSearchOrder(mainThread.currentPosition, legal, end, true, &workerThreads[0]).move;
  std::string output;
  const MoveEntry result = searchPastTheDeadline(PROMOTIONS_FEN, never, 200, &output);
  ASSERT_EQ(workerThreads[0].completedRootBest.move, 0u) << "the first root move took under 200 ms";
  EXPECT_EQ(output.find("info depth"), std::string::npos);
  EXPECT_EQ(result.move, first);
  EXPECT_EQ(engineState.stopSearch.load(), 0);
}

// The move played when not one iteration is complete is the root move that
// the search's own order tries first, never simply the last one generated
// (a knight promotion, a pawn capture that loses, a pawn push): the hash
// move, captures and promotions that lose nothing (queen promotions before
// the others, the most valuable victim first), quiet moves by history,
// losing captures last.
TEST_F(SearchDeadline, NothingSearchedPlaysTheFirstMoveInSearchOrder) {
  const struct {
    const char* fen;
    const char* hashMove;  // stored for the root first, or null
    const char* history;   // a quiet move given history, or null
    bool afterProbe;       // a tablebase root probe ordered the list
    const char* expected;
  } cases[] = {
      {"8/5P2/8/8/8/k7/p7/4K3 w - - 0 1", nullptr, nullptr, false, "f7f8q"},
      {"4k3/8/1p6/2pq4/1P6/8/3R4/4K3 w - - 0 1", nullptr, nullptr, false, "d2d5"},
      {"4k3/3r4/8/1p6/2PQ4/1P6/8/4K3 b - - 0 1", nullptr, nullptr, false, "d7d4"},
      // The only capture loses the queen: a quiet move first, the best by history.
      {"4k3/8/1p6/2p5/3Q4/8/8/4K3 w - - 0 1", nullptr, "d4d6", false, "d4d6"},
      {"4k3/8/1p6/2p5/3Q4/8/8/4K3 w - - 0 1", nullptr, "e1f1", false, "e1f1"},
      // The hash move goes before everything.
      {"8/5P2/8/8/8/k7/p7/4K3 w - - 0 1", "e1d2", nullptr, false, "e1d2"},
      {"8/5P2/8/8/8/k7/p7/4K3 w - - 0 1", "e1d2", nullptr, true, "f7f8n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + (c.hashMove ? " hash " : "") + (c.hashMove ? c.hashMove : "") +
                 (c.history ? " history " : "") + (c.history ? c.history : ""));
    clearSearchState();
    setPosition(c.fen);
    Position* pos = mainThread.currentPosition;
    MoveEntry list[MAX_MOVES];
    MoveEntry* end = genLegalMoves(pos, list);
    if (c.hashMove) storeHash(pos, 5, 0, BOUND_EXACT, 0, textToMove(pos, c.hashMove));
    if (c.history) {
      const Move m = textToMove(pos, c.history);
      workerThreads[0].history[pos->side & 1][moveFrom(m) & 63][moveTo(m) & 63] = 100;
    }
    const MoveEntry first = firstRootMoveInSearchOrder(pos, list, end, !c.afterProbe, &workerThreads[0]);
    EXPECT_EQ(moveText(pos, first.move), c.expected);
    // The game's own positions are left as they were.
    EXPECT_EQ(mainThread.currentPosition, pos);
    EXPECT_EQ((int)(genLegalMoves(pos, list) - list), (int)(end - list));
    if (c.afterProbe) continue;
    // And think plays it when stopped before any iteration is complete.
    const SearchRun run = runSearch(3, 0, true);
    EXPECT_EQ(moveText(pos, run.result.move), c.expected);
    EXPECT_TRUE(run.infoLines.empty());
  }
}

// Here the first root move takes a few seconds of an iteration that takes
// several.
TEST_F(SearchDeadline, TheDeadlinePlaysTheBestCompletedRootMoveSlow) {
  const char* fen = "8/PPPPPPP1/8/8/8/8/ppppppp1/K6k w - - 0 1";
  std::string output;
  const MoveEntry result = searchPastTheDeadline(fen, aRootMoveCompleted, 120000, &output);
  ASSERT_EQ(output.find("info depth"), std::string::npos) << "the first iteration ended first";
  const MoveEntry completed = workerThreads[0].completedRootBest;
  ASSERT_NE(completed.move, 0u);
  EXPECT_EQ(result.move, completed.move);
  EXPECT_EQ(result.score, completed.score);
  const std::vector<std::string> legal = legalMoveTexts(mainThread.currentPosition);
  EXPECT_NE(std::find(legal.begin(), legal.end(), moveText(mainThread.currentPosition, result.move)), legal.end());
}

}  // namespace
