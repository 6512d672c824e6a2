// Time allotment and the timer thread.
#pragma once

#include "board/types.h"

struct TimeControl;

// An own clock below this many milliseconds is short: there a centisecond is
// a large share of a move's time, so the move is allotted and stopped to the
// millisecond. From here up the allotment and the test are in centiseconds.
constexpr i32 SHORT_CLOCK_MS = 1000;
// A move is stopped at the latest this many milliseconds before the own clock
// runs out: the timer's poll, the start and unwinding of the worker threads
// and the pipes to and from the GUI all come out of the clock, and on a busy
// machine each thread that has to wake up may wait a few milliseconds.
constexpr i32 CLOCK_SAFETY_MS = 10;
// The first iteration of a search is left to complete for at least this many
// milliseconds from the search's start, of the clock and of processor time
// alike, whatever its deadline or a "stop" says: it takes well under a
// millisecond in any normal position, and its move is a searched one. Only a
// first iteration still running by then (a quiescence search over many
// promotions can run for seconds) is cut by a hard deadline or a stop. A
// crowded machine that keeps the search from running does not use up its
// grace: the processor time it has not had is still to come.
constexpr i32 FIRST_ITERATION_GRACE_MS = 80;

// Milliseconds of the steady clock, wrapping modulo 2^32 (only differences
// are used, and they are taken in unsigned arithmetic).
i32 getTimeMs();
// Milliseconds from `fromMs` to `toMs` across a wrap of the clock.
inline i32 elapsedMs(i32 fromMs, i32 toMs) { return (i32)((u32)toMs - (u32)fromMs); }

// Computes tc->timeForMove, tc->stopMs and tc->hardStopMs for the move, may switch pondering
// off, and starts a TimeMonitor for the open search session (none when no
// session is open, or in the console while maxTime holds its start value).
void allocateTime(TimeControl* tc, int moveNumber);
// The pondering part of the allotment alone: with the opponent's clock under
// 12 s, lowers ponderAllowed and ponderFlag. For a "ponderhit" that comes
// after its search has ended, when no time is left to allot.
void withdrawPonderOnShortClock(const TimeControl* tc);
// The centisecond allotment alone: never the whole clock, never below 1 cs.
i32 computeTimeForMove(const TimeControl* tc, int moveNumber);
// The elapsed milliseconds at which the move is stopped. With a comfortable
// clock: once more than the centisecond allotment (or maxTime) has passed,
// counted in whole centiseconds. With a short clock: once more than the same
// share of the clock counted in milliseconds has passed. Never later than the
// clock less CLOCK_SAFETY_MS, nor than computeHardStopMs; 0 when nothing is
// left.
i32 computeStopMs(const TimeControl* tc, int moveNumber);
// True once tc->stopMs milliseconds have passed since tc->startMs.
bool timeIsUp(const TimeControl* tc, i32 nowMs);
// The elapsed milliseconds that no timed move passes once its first
// iteration is complete or has had FIRST_ITERATION_GRACE_MS: the movetime
// and the own clock, each less CLOCK_SAFETY_MS (but never less than half of
// it). Never before computeStopMs.
i32 computeHardStopMs(const TimeControl* tc);
// True once tc->hardStopMs milliseconds have passed since tc->startMs.
bool hardDeadlinePassed(const TimeControl* tc, i32 nowMs);

// Starts a TimeMonitor for the open search session; does nothing when no
// session is open or when the session already has one. When the time is
// already up it acts at once instead.
void startTimeMonitor(TimeControl* tc);

// The clock the TimeMonitor reads; tests replace it (null restores it).
using ClockFn = i32 (*)();
void setMonitorClock(ClockFn fn);
i32 monitorClockMs();
// Milliseconds of processor time used by the whole process, wrapping modulo
// 2^32; the test's clock while one replaces the monitor's.
i32 monitorCpuMs();
