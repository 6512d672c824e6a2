// The Texel error: the mean squared difference between game results and a
// sigmoid of the static evaluation, over the labelled positions of
// "selected.csv"; and the console's scan of the sigmoid scale K ("mink").
#pragma once

#include "board/types.h"

struct ThreadData;

// The scale the optimisers tune with.
constexpr double TEXEL_K = 1.641;

// R of a result field, from White's side: "1-0" 1.0, "1/2-1/2" 0.5, anything
// else (a missing field too) 0.0. Line-end characters and blanks at the end
// of the field are not part of the result, so "1-0" as the last thing on a
// line, or in a CRLF file, is still a White win.
double resultFromField(const char* field);

// The expected score of White for White's evaluation s: 1 / (1 + 10^(-K s / 400)).
double texelSigmoid(int whiteScore, double K);

// The Texel error with scale K, evaluating on `thread` with the records'
// current values (applied first, with the thread's evaluation cache cleared).
// The mean is over the lines whose position was accepted and evaluated; with
// none it is not a number. A "selected.csv" that is missing or no regular
// file ends the process as openTunerInput does, and one that fails a read
// as readTunerLine does.
// Afterwards the thread's current position is the last accepted one.
double tuneErrorTexelK(ThreadData* thread, double K);
// The same with K = 1.641: the objective of the Texel optimisers.
double tuneErrorTexel(ThreadData* thread);
// Prints the error for K = 1.640, 1.641, ... 1.650 and the best K.
void tuneScanTexelK(ThreadData* thread);
