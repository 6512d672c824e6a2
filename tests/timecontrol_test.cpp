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

TEST(TimeAllotment, TimeIsUpStrictlyAfterTheLimit) {
  TimeControl tc = startupTimeControl();
  tc.startMs = -5;  // across the wrap of the clock
  tc.timeForMove = 50;
  EXPECT_FALSE(timeIsUp(&tc, -5 + 509));
  EXPECT_TRUE(timeIsUp(&tc, -5 + 510));
  tc.timeForMove = TIME_UNLIMITED;
  tc.maxTime = 30;
  EXPECT_FALSE(timeIsUp(&tc, -5 + 300));
  EXPECT_TRUE(timeIsUp(&tc, -5 + 310));
  tc.startMs = INT32_MAX - 100;
  EXPECT_TRUE(timeIsUp(&tc, (i32)((u32)INT32_MAX + 300)));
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

TEST_F(TimerThreadsTest, StopFiresOneCentisecondAfterTheLimit) {
  openSearchSession();
  TimeControl tc = startupTimeControl();
  tc.startMs = 1000;
  tc.movesToGo = 1;
  tc.myTime = 1000;  // allotment 950 cs
  allocateTime(&tc, 0);
  ASSERT_EQ(tc.timeForMove, 950);
  fakeNow = 1000 + 9500 + 9;  // 950 cs: at the limit
  EXPECT_FALSE(stopWithin(30));
  fakeNow = 1000 + 9510;  // 951 cs
  EXPECT_TRUE(stopWithin(2000));
  EXPECT_EQ(engineState.abortIteration.load(), 1);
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
