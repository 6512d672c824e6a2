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

#include "board/movegen.h"
#include "frontend/state.h"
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
  std::string output;
  const MoveEntry result = searchPastTheDeadline(PROMOTIONS_FEN, never, 200, &output);
  ASSERT_EQ(workerThreads[0].completedRootBest.move, 0u) << "the first root move took under 200 ms";
  EXPECT_EQ(output.find("info depth"), std::string::npos);
  EXPECT_EQ(result.move, end[-1].move);
  EXPECT_EQ(engineState.stopSearch.load(), 0);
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
