// Time allotment and the timer thread.
#pragma once

#include "board/types.h"

struct TimeControl;

// Wall-clock milliseconds, wrapping modulo 2^32 (only differences are used).
i32 getTimeMs();
void allocateTime(TimeControl* tc, int moveNumber);
void startTimeMonitor(TimeControl* tc);
