#include "search/timecontrol.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>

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

i32 monitorCpuMs() {
  if (ClockFn fn = monitorClock.load(std::memory_order_relaxed)) return fn();
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return (i32)(u32)((u64)ts.tv_sec * 1000 + (u64)ts.tv_nsec / 1000000);
}

namespace {

// The number of moves the own clock is shared out over.
i32 sharesOfTheClock(const TimeControl* tc, int moveNumber) {
  i32 divisor = tc->suddenDeath;
  if (tc->myTime > tc->oppTime) divisor -= tc->moreTime;
  else if (tc->myTime < tc->oppTime) divisor += tc->lessTime;
  if (tc->myTime <= 1500 && tc->increment <= 200) divisor += tc->fastGame;
  if (moveNumber <= 20) divisor += tc->fastOpening;
  // Accepted settings (SuddenDeath 10 with MoreTime 10..15) can leave no
  // divisor at all.
  return divisor < 1 ? 1 : divisor;
}

i64 ownClockMs(const TimeControl* tc) { return (i64)tc->myTime * 10 + tc->myTimeRestMs; }
i64 moveTimeMs(const TimeControl* tc) { return (i64)tc->maxTime * 10 + tc->maxTimeRestMs; }

// The latest answer a time of `ms` allows: CLOCK_SAFETY_MS before its end
// for the answer to reach the GUI, but with only a few milliseconds half of
// them, which still answers in time and usually with a searched move.
i64 deadlineWithin(i64 ms) { return std::max<i64>(std::max(ms - CLOCK_SAFETY_MS, ms / 2), 0); }

// The share of a short clock, in milliseconds. The increment is left out: it
// counts only when more than 5 s would remain beside it.
i64 shortClockAllotmentMs(const TimeControl* tc, int moveNumber) {
  const i64 clockMs = ownClockMs(tc);
  i64 allotted;
  if (tc->movesToGo > 0)
    allotted = clockMs / tc->movesToGo;
  else
    allotted = (i64)((float)clockMs / (float)sharesOfTheClock(tc, moveNumber));
  if (allotted > clockMs - clockMs / 20) allotted = clockMs - clockMs / 20;
  return allotted < 0 ? 0 : allotted;
}

}  // namespace

i32 computeTimeForMove(const TimeControl* tc, int moveNumber) {
  const i64 myTime = tc->myTime;
  i64 allotted;
  if (tc->movesToGo > 0) {
    allotted = myTime / tc->movesToGo;
  } else {
    const float share = (float)tc->myTime / (float)sharesOfTheClock(tc, moveNumber);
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

i32 computeStopMs(const TimeControl* tc, int moveNumber) {
  const i64 clockMs = ownClockMs(tc);
  const i64 moveTimeStop = ((i64)tc->maxTime + 1) * 10;
  i64 stop;
  if (clockMs >= SHORT_CLOCK_MS) {
    // Stopped in the first millisecond of the centisecond past the limit.
    stop = ((i64)computeTimeForMove(tc, moveNumber) + 1) * 10;
  } else {
    stop = shortClockAllotmentMs(tc, moveNumber) + 1;
  }
  if (stop > moveTimeStop) stop = moveTimeStop;
  if (stop > clockMs - CLOCK_SAFETY_MS) stop = clockMs - CLOCK_SAFETY_MS;
  // The centisecond rule may run past the end of a movetime; the hard
  // deadline never does.
  stop = std::min<i64>(stop, computeHardStopMs(tc));
  if (stop < 0) stop = 0;
  return stop > INT32_MAX ? INT32_MAX : (i32)stop;
}

bool timeIsUp(const TimeControl* tc, i32 nowMs) {
  return (i64)(u32)elapsedMs(tc->startMs, nowMs) >= (i64)tc->stopMs;
}

i32 computeHardStopMs(const TimeControl* tc) {
  // The own clock and the movetime are both times by which the move must be
  // out, so each keeps the same margin.
  const i64 hard = std::min(deadlineWithin(ownClockMs(tc)), deadlineWithin(moveTimeMs(tc)));
  return hard > INT32_MAX ? INT32_MAX : (i32)hard;
}

bool hardDeadlinePassed(const TimeControl* tc, i32 nowMs) {
  return (i64)(u32)elapsedMs(tc->startMs, nowMs) >= (i64)tc->hardStopMs;
}

void allocateTime(TimeControl* tc, int moveNumber) {
  tc->timeForMove = computeTimeForMove(tc, moveNumber);
  tc->stopMs = computeStopMs(tc, moveNumber);
  tc->hardStopMs = computeHardStopMs(tc);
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
