// The progress display of the long file passes (tuning stages, tablebase
// self-test): a cleared screen, then a percentage and a bar of 60 columns.
#pragma once

#include "board/types.h"

// Clears the terminal and puts the cursor home (an ANSI sequence; the engine
// never runs a shell command).
void clearScreen();

// done / total in single precision, clamped to [0, 1]. An unknown total (0)
// shows a full bar once any work is done: the count it came from is already
// exceeded.
float progressFraction(u64 done, u64 total);

// Prints "\r%3d%% [bars blanks]" for a fraction (clamped to [0, 1]; not a
// number counts as 0), flushes, then a line feed and flushes again. The
// percentage and the bar are the products with 100 and 60 in double
// precision, truncated, so 0.04 held as a float shows 3% and 2 bars.
void printProgressBar(float fraction);
