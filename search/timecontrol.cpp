#include "search/timecontrol.h"

#include <atomic>
#include <chrono>

#include "frontend/state.h"

namespace {
std::atomic<ClockFn> monitorClock{nullptr};
}

i32 getTimeMs() {
  const u64 ms = (u64)std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
                     .count();
  return (i32)(u32)ms;
}

void setMonitorClock(ClockFn fn) { monitorClock.store(fn, std::memory_order_relaxed); }

i32 monitorClockMs() {
  ClockFn fn = monitorClock.load(std::memory_order_relaxed);
  return fn ? fn() : getTimeMs();
}

i32 computeTimeForMove(const TimeControl* tc, int moveNumber) {
  const i64 myTime = tc->myTime;
  i64 allotted;
  if (tc->movesToGo > 0) {
    allotted = myTime / tc->movesToGo;
  } else {
    i32 divisor = tc->suddenDeath;
    if (tc->myTime > tc->oppTime) divisor -= tc->moreTime;
    else if (tc->myTime < tc->oppTime) divisor += tc->lessTime;
    if (tc->myTime <= 1500 && tc->increment <= 200) divisor += tc->fastGame;
    if (moveNumber <= 20) divisor += tc->fastOpening;
    // Accepted settings (SuddenDeath 10 with MoreTime 10..15) can leave no
    // divisor at all.
    if (divisor < 1) divisor = 1;
    const float share = (float)tc->myTime / (float)divisor;
    allotted = (i64)share;
  }
  i64 timeForMove = allotted;
  if (tc->increment > 0 && myTime - allotted - tc->increment > 500) timeForMove = allotted + tc->increment;
  // Never spend the whole clock: keep a reserve for the lag of the GUI and
  // the moves still to come.
  const i64 reserve = myTime / 20 > 10 ? myTime / 20 : 10;
  if (timeForMove > myTime - reserve) timeForMove = myTime - reserve;
  if (timeForMove < 1) timeForMove = 1;
  return (i32)timeForMove;
}

bool timeIsUp(const TimeControl* tc, i32 nowMs) {
  const i64 elapsed = (u32)elapsedMs(tc->startMs, nowMs) / 10;
  return elapsed > tc->maxTime || elapsed > tc->timeForMove;
}

void allocateTime(TimeControl* tc, int moveNumber) {
  tc->timeForMove = computeTimeForMove(tc, moveNumber);
  withdrawPonderOnShortClock(tc);
  if (engineState.protocolMode == PROTOCOL_CONSOLE && tc->maxTime == TIME_UNLIMITED) return;
  startTimeMonitor(tc);
}

void withdrawPonderOnShortClock(const TimeControl* tc) {
  // Under 12 s the opponent has no time to ponder against: offer no move.
  if (tc->oppTime < 1200) {
    engineState.ponderAllowed.store(0, std::memory_order_relaxed);
    engineState.ponderFlag.store(0, std::memory_order_relaxed);
  }
}
