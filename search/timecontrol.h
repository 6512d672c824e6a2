// Time allotment and the timer thread.
#pragma once

#include "board/types.h"

struct TimeControl;

// Milliseconds of the steady clock, wrapping modulo 2^32 (only differences
// are used, and they are taken in unsigned arithmetic).
i32 getTimeMs();
// Milliseconds from `fromMs` to `toMs` across a wrap of the clock.
inline i32 elapsedMs(i32 fromMs, i32 toMs) { return (i32)((u32)toMs - (u32)fromMs); }

// Computes tc->timeForMove for the move, may switch pondering off, and starts
// a TimeMonitor for the open search session (none when no session is open,
// or in the console while maxTime holds its start value).
void allocateTime(TimeControl* tc, int moveNumber);
// The pondering part of the allotment alone: with the opponent's clock under
// 12 s, lowers ponderAllowed and ponderFlag. For a "ponderhit" that comes
// after its search has ended, when no time is left to allot.
void withdrawPonderOnShortClock(const TimeControl* tc);
// The allotment alone: never the whole clock, never below 1 cs.
i32 computeTimeForMove(const TimeControl* tc, int moveNumber);
// True once the elapsed centiseconds since tc->startMs exceed maxTime or
// timeForMove (strictly: equal to the limit is still in time).
bool timeIsUp(const TimeControl* tc, i32 nowMs);

// Starts a TimeMonitor for the open search session; does nothing when no
// session is open or when the session already has one.
void startTimeMonitor(TimeControl* tc);

// The clock the TimeMonitor reads; tests replace it (null restores it).
using ClockFn = i32 (*)();
void setMonitorClock(ClockFn fn);
i32 monitorClockMs();
