// Time allotment, the time test and the timer's life within its search.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "frontend/state.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "tests/search_support.h"

namespace {

struct AllotmentCase {
  i32 myTime, oppTime, increment, movesToGo, moveNumber;
  i32 suddenDeath, moreTime;
  i32 expected;
};

TEST(TimeAllotment, TableOfClocks) {
  const AllotmentCase cases[] = {
      {4000, 2000, 0, 0, 30, 20, 5, 266},
      {30000, 30000, 0, 0, 0, 20, 5, 857},
      {30000, 30000, 200, 0, 0, 20, 5, 1057},
      {30000, 30000, 200, 0, 25, 20, 5, 1700},
      {30000, 30000, 0, 40, 0, 20, 5, 750},
      {720000, 0, 0, 0, 0, 20, 5, 24000},
      // The increment only when more than 5 s remain beyond it.
      {1000, 1000, 300, 0, 30, 20, 5, 350},
      {800, 800, 300, 0, 30, 20, 5, 40},
      // One move to go never spends the whole clock.
      {30000, 30000, 0, 1, 0, 20, 5, 28500},
      {150, 150, 0, 1, 0, 20, 5, 140},
      // Accepted settings that leave no divisor.
      {30000, 20000, 0, 0, 30, 10, 15, 28500},
      {30000, 20000, 0, 0, 30, 10, 10, 28500},
      // An empty clock still gets 1 cs.
      {5, 5, 0, 0, 30, 20, 5, 1},
      {0, 0, 0, 1, 30, 20, 5, 1},
  };
  for (const AllotmentCase& c : cases) {
    TimeControl tc = startupTimeControl();
    tc.myTime = c.myTime;
    tc.oppTime = c.oppTime;
    tc.increment = c.increment;
    tc.movesToGo = c.movesToGo;
    tc.suddenDeath = c.suddenDeath;
    tc.moreTime = c.moreTime;
    EXPECT_EQ(computeTimeForMove(&tc, c.moveNumber), c.expected)
        << c.myTime << "/" << c.oppTime << " inc " << c.increment << " mtg " << c.movesToGo << " move "
        << c.moveNumber;
  }
}

TEST(TimeAllotment, ShortOpponentClockTurnsPonderingOff) {
  engineState.protocolMode = PROTOCOL_CONSOLE;  // no timer without "st"
  for (i32 opp : {1199, 1200}) {
    engineState.ponderAllowed = 1;
    engineState.ponderFlag = 1;
    TimeControl tc = startupTimeControl();
    tc.oppTime = opp;
    allocateTime(&tc, 0);
    EXPECT_EQ(tc.timeForMove, computeTimeForMove(&tc, 0));
    EXPECT_EQ(engineState.ponderAllowed.load(), opp == 1200 ? 1 : 0) << opp;
    EXPECT_EQ(engineState.ponderFlag.load(), opp == 1200 ? 1 : 0) << opp;
  }
  engineState.ponderAllowed = 0;
  engineState.ponderFlag = 0;
}

struct StopCase {
  i32 myTimeMs, oppTimeMs, incrementMs, movesToGo, moveNumber, maxTime;
  i32 expectedMs;
};

// A clock as "go" gives it, in milliseconds.
TimeControl clockOf(const StopCase& c) {
  TimeControl tc = startupTimeControl();
  tc.myTime = c.myTimeMs / 10;
  tc.myTimeRestMs = c.myTimeMs % 10;
  tc.oppTime = c.oppTimeMs / 10;
  tc.increment = c.incrementMs / 10;
  tc.movesToGo = c.movesToGo;
  tc.maxTime = c.maxTime;
  return tc;
}

TEST(TimeAllotment, StopPointsOfShortAndComfortableClocks) {
  const i32 none = TIME_UNLIMITED;
  const StopCase cases[] = {
      // Short clocks, with and without increment: the share of the clock to
      // the millisecond (a fortieth in the opening, a 25th later), stopped
      // one millisecond past it, and never within 10 ms of the end.
      {1, 1, 0, 0, 0, none, 0},
      {1, 1, 10, 0, 0, none, 0},
      {5, 5, 0, 0, 0, none, 0},
      {5, 5, 1000, 0, 30, none, 0},
      {10, 10, 0, 0, 0, none, 0},
      {10, 10, 10, 0, 30, none, 0},
      {11, 11, 0, 0, 0, none, 1},
      {50, 50, 0, 0, 0, none, 2},
      {50, 50, 10, 0, 30, none, 3},
      {100, 100, 0, 0, 0, none, 3},
      {100, 100, 10, 0, 30, none, 5},
      {100, 100, 1000, 0, 30, none, 5},
      {100, 100, 3000, 0, 30, none, 6},  // no fast-game term: a 20th
      {500, 500, 10, 0, 30, none, 21},
      {999, 999, 0, 0, 0, none, 25},
      // The whole clock for one move: all of it but a 20th and the margin.
      {20, 20, 0, 1, 0, none, 10},
      {100, 100, 0, 1, 0, none, 90},
      {100, 100, 0, 2, 0, none, 51},
      {999, 999, 0, 1, 0, none, 951},
      // A move time under a centisecond leaves nothing to search.
      {500, 500, 0, 0, 30, 0, 0},
      // An empty or overdrawn clock.
      {0, 0, 0, 0, 0, none, 0},
      {-37, 100, 0, 0, 0, none, 0},
      // Comfortable clocks: the centisecond allotment, stopped in the first
      // millisecond of the centisecond past it.
      {1000, 1000, 0, 0, 0, none, 30},
      {1009, 1000, 0, 0, 0, none, 30},
      {40000, 20000, 0, 0, 30, none, 2670},
      {300000, 300000, 2000, 0, 25, none, 17010},
      {300000, 300000, 0, 1, 0, none, 285010},
      // A movetime shorter than the allotment: stopped inside it.
      {60000, 60000, 0, 0, 30, 50, 490},
      {none * 10, 0, 0, 0, 0, 100, 990},
  };
  for (const StopCase& c : cases) {
    const TimeControl tc = clockOf(c);
    EXPECT_EQ(computeStopMs(&tc, c.moveNumber), c.expectedMs)
        << c.myTimeMs << "/" << c.oppTimeMs << " inc " << c.incrementMs << " mtg " << c.movesToGo << " move "
        << c.moveNumber << " maxTime " << c.maxTime;
  }
}

// A movetime is a time by which the move must be out: its hard deadline
// keeps the own clock's margin, shrinking to half of a tiny movetime, and the
// soft stop never passes it, whatever the own clock allows.
TEST(TimeAllotment, MovetimeDeadlinesLieInsideTheMovetime) {
  const struct {
    i32 movetimeMs;
    i32 hardStopMs;
  } cases[] = {{1, 0}, {5, 2}, {10, 5}, {19, 9}, {20, 10}, {25, 15}, {100, 90}, {1000, 990}, {1234, 1224}};
  for (const auto& c : cases) {
    for (const i32 clockMs : {TIME_UNLIMITED * 10, 60000}) {
      SCOPED_TRACE(std::to_string(c.movetimeMs) + " ms, own clock " + std::to_string(clockMs));
      TimeControl tc = startupTimeControl();
      tc.myTime = clockMs / 10;
      tc.maxTime = c.movetimeMs / 10;
      tc.maxTimeRestMs = c.movetimeMs % 10;
      EXPECT_EQ(computeHardStopMs(&tc), c.hardStopMs);
      EXPECT_LT(computeHardStopMs(&tc), c.movetimeMs);
      for (int moveNumber : {0, 30}) EXPECT_LE(computeStopMs(&tc, moveNumber), computeHardStopMs(&tc));
    }
  }
  // A shorter own clock still comes first.
  TimeControl tc = startupTimeControl();
  tc.myTime = 5;  // 50 ms
  tc.maxTime = 100;
  EXPECT_EQ(computeHardStopMs(&tc), 40);
}

TEST(TimeAllotment, TimeIsUpFromTheStopPoint) {
  TimeControl tc = startupTimeControl();
  tc.startMs = -5;  // across the wrap of the clock
  tc.stopMs = 510;
  EXPECT_FALSE(timeIsUp(&tc, -5 + 509));
  EXPECT_TRUE(timeIsUp(&tc, -5 + 510));
  tc.stopMs = 0;
  EXPECT_TRUE(timeIsUp(&tc, -5));
  tc.startMs = INT32_MAX - 100;
  tc.stopMs = 300;
  EXPECT_FALSE(timeIsUp(&tc, (i32)((u32)INT32_MAX + 199)));
  EXPECT_TRUE(timeIsUp(&tc, (i32)((u32)INT32_MAX + 200)));
}

TEST(TimeAllotment, ClockIsMonotonicMilliseconds) {
  const i32 a = getTimeMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const i32 b = getTimeMs();
  EXPECT_GE(elapsedMs(a, b), 19);
  EXPECT_LT(elapsedMs(a, b), 2000);
}

// A clock the test moves by hand.
std::atomic<i32> fakeNow{0};
i32 fakeClock() { return fakeNow.load(); }

class TimerThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setMonitorClock(fakeClock);
    engineState.protocolMode = PROTOCOL_UCI;
    fakeNow = 1000;
  }
  void TearDown() override {
    closeSearchSession();
    setMonitorClock(nullptr);
    engineState.stopSearch = 0;
    engineState.abortIteration = 0;
    engineState.protocolMode = PROTOCOL_CONSOLE;
  }
  static bool stopWithin(int ms) {
    for (int i = 0; i < ms; i++) {
      if (engineState.stopSearch.load()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return engineState.stopSearch.load() != 0;
  }
};

TEST_F(TimerThreadsTest, StopFiresAtTheStopPoint) {
  const struct {
    i32 myTimeMs;
    i32 stopMs;
  } clocks[] = {
      {10000, 9510},  // comfortable: one centisecond past the 950 cs allotment
      {100, 90},      // short: the clock less the safety margin
  };
  for (const auto& c : clocks) {
    openSearchSession();
    ASSERT_TRUE(searchMayDeepen());  // the first iteration is complete
    TimeControl tc = startupTimeControl();
    tc.startMs = 1000;
    tc.movesToGo = 1;
    tc.myTime = c.myTimeMs / 10;
    fakeNow = 1000;
    allocateTime(&tc, 0);
    ASSERT_EQ(tc.stopMs, c.stopMs);
    fakeNow = 1000 + c.stopMs - 1;
    EXPECT_FALSE(stopWithin(30)) << c.myTimeMs;
    fakeNow = 1000 + c.stopMs;
    EXPECT_TRUE(stopWithin(2000)) << c.myTimeMs;
    EXPECT_EQ(engineState.abortIteration.load(), 1);
    EXPECT_TRUE(searchMayDeepen());  // the stop flags end it, not this
    closeSearchSession();
    engineState.stopSearch = 0;
    engineState.abortIteration = 0;
  }
}

TEST_F(TimerThreadsTest, TimeUpInTheFirstIterationEndsTheSearchAfterIt) {
  // Time up or a deadline passed while the first iteration runs, from the
  // timer or at once with nothing left on the clock: the iteration is
  // finished and no other follows. Only a first iteration still running at
  // the hard deadline and past its grace is stopped; the soft allotment
  // never stops one.
  const struct {
    i32 myTimeMs;
    i32 movetimeMs;  // 0: none
    i32 hardStopMs;
    i32 cutMs;  // when a first iteration that never ends is cut
  } clocks[] = {
      {100, 0, 90, 90},
      {20000, 0, 19990, 19990},
      {60000, 100, 90, 90},
      {60000, 60, 50, FIRST_ITERATION_GRACE_MS},
      {5, 0, 2, FIRST_ITERATION_GRACE_MS},
      {1, 0, 0, FIRST_ITERATION_GRACE_MS},
      {0, 0, 0, FIRST_ITERATION_GRACE_MS},
  };
  static_assert(FIRST_ITERATION_GRACE_MS > 50 && FIRST_ITERATION_GRACE_MS <= 90, "the rows above assume it");
  for (const auto& c : clocks) {
    SCOPED_TRACE(std::to_string(c.myTimeMs) + " ms, movetime " + std::to_string(c.movetimeMs));
    for (bool completes : {true, false}) {
      SCOPED_TRACE(completes ? "the first iteration completes" : "the first iteration runs on");
      fakeNow = 1000;
      openSearchSession();
      TimeControl tc = startupTimeControl();
      tc.startMs = 1000;
      tc.myTime = c.myTimeMs / 10;
      tc.myTimeRestMs = c.myTimeMs % 10;
      if (c.movetimeMs) {
        tc.maxTime = c.movetimeMs / 10;
        tc.maxTimeRestMs = c.movetimeMs % 10;
      }
      // A first iteration that completes: the allotment is gone, and a
      // deadline within the grace too, as the timer starts, which then acts
      // at once rather than on a tick of its thread.
      const i32 upMs = c.cutMs > c.hardStopMs ? c.hardStopMs : computeStopMs(&tc, 0);
      const bool upFirst = completes && upMs < c.cutMs;
      if (upFirst) fakeNow = 1000 + upMs;
      allocateTime(&tc, 0);
      ASSERT_EQ(tc.hardStopMs, c.hardStopMs);
      ASSERT_LE(tc.stopMs, tc.hardStopMs);
      EXPECT_EQ(searchTimeIsTiny(), upFirst || c.hardStopMs < FIRST_ITERATION_GRACE_MS);
      if (upFirst) {
        EXPECT_FALSE(stopWithin(30));
        EXPECT_FALSE(searchMayDeepen());
        if (c.cutMs > c.hardStopMs) {
          fakeNow = 1000 + c.cutMs;  // nothing is cut once the iteration is complete
          EXPECT_FALSE(stopWithin(30));
        }
        EXPECT_FALSE(searchCutFirstIteration());
      } else if (!completes) {
        fakeNow = 1000 + c.cutMs - 1;
        EXPECT_FALSE(stopWithin(30));
        EXPECT_EQ(engineState.abortIteration.load(), 0);
        fakeNow = 1000 + c.cutMs;
        EXPECT_TRUE(stopWithin(2000));
        EXPECT_EQ(engineState.abortIteration.load(), 1);
        EXPECT_TRUE(searchCutFirstIteration());
      }
      closeSearchSession();
      EXPECT_FALSE(searchCutFirstIteration());
      EXPECT_FALSE(searchTimeIsTiny());
      engineState.stopSearch = 0;
      engineState.abortIteration = 0;
    }
  }
  // The next search starts afresh.
  openSearchSession();
  EXPECT_TRUE(searchMayDeepen());
}

// "stop" (or a quit that ends a search at once) is a move-now: at once once
// an iteration is complete; before that, right after the first iteration,
// which is cut only when it outlasts its grace. With or without a timer.
TEST_F(TimerThreadsTest, StopBeforeTheFirstIterationEndsTheSearchAfterIt) {
  for (bool timed : {false, true}) {
    SCOPED_TRACE(timed ? "timed search" : "infinite search");
    for (int stage = 0; stage < 3; stage++) {
      SCOPED_TRACE(stage == 0 ? "after the first iteration" : stage == 1 ? "it completes" : "it runs on");
      fakeNow = 1000;
      openSearchSession();
      if (timed) {
        TimeControl tc = startupTimeControl();
        tc.startMs = 1000;
        tc.maxTime = 100;  // 1 s
        allocateTime(&tc, 0);
      }
      if (stage == 0) {
        ASSERT_TRUE(searchMayDeepen());
      }
      fakeNow = 1010;
      requestSearchStop();
      if (stage == 0) {
        EXPECT_EQ(engineState.stopSearch.load(), 1);
        EXPECT_EQ(engineState.abortIteration.load(), 1);
      } else {
        EXPECT_EQ(engineState.stopSearch.load(), 0);
        EXPECT_TRUE(searchTimeIsTiny());
        if (stage == 1) {
          EXPECT_FALSE(searchMayDeepen());
          fakeNow = 1000 + FIRST_ITERATION_GRACE_MS;
          EXPECT_FALSE(stopWithin(30));
        } else {
          fakeNow = 1000 + FIRST_ITERATION_GRACE_MS - 1;
          EXPECT_FALSE(stopWithin(30));
          fakeNow = 1000 + FIRST_ITERATION_GRACE_MS;
          EXPECT_TRUE(stopWithin(2000));
          EXPECT_EQ(engineState.abortIteration.load(), 1);
          EXPECT_TRUE(searchCutFirstIteration());
        }
      }
      closeSearchSession();
      engineState.stopSearch = 0;
      engineState.abortIteration = 0;
    }
  }
  // A stop with no search open raises the flags, as before.
  requestSearchStop();
  EXPECT_EQ(engineState.stopSearch.load(), 1);
}

TEST_F(TimerThreadsTest, NoTimerWithoutAnOpenSearch) {
  closeSearchSession();
  TimeControl tc = startupTimeControl();
  tc.startMs = 1000;
  tc.maxTime = 1;
  allocateTime(&tc, 0);
  fakeNow = 100000;
  EXPECT_FALSE(stopWithin(30));
}

TEST_F(TimerThreadsTest, TimerEndsWithItsSearchAndNeverStopsTheNext) {
  openSearchSession();
  TimeControl tc = startupTimeControl();
  tc.startMs = 1000;
  tc.maxTime = 10;
  allocateTime(&tc, 0);
  closeSearchSession();  // the search ended early
  openSearchSession();   // the next one runs without a timer
  fakeNow = 100000;
  EXPECT_FALSE(stopWithin(30));
}

TEST_F(TimerThreadsTest, OpeningASearchLowersTheStopFlags) {
  engineState.stopSearch = 1;
  engineState.abortIteration = 1;
  openSearchSession();
  EXPECT_EQ(engineState.stopSearch.load(), 0);
  EXPECT_EQ(engineState.abortIteration.load(), 0);
  EXPECT_TRUE(searchSessionOpen());
  closeSearchSession();
  EXPECT_FALSE(searchSessionOpen());
}

}  // namespace
