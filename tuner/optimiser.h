// Optimisers over the tuned records of tuneParams: forward-difference
// derivatives, a line search, and steepest-descent and conjugate-gradient
// (Fletcher-Reeves) drivers. Only records whose `tune` is set are ever moved,
// differentiated, printed or measured; vectors hold one double per record.
#pragma once

#include "board/types.h"
#include "eval/eval.h"

struct ThreadData;

// A function of the thread to minimise; it reads the records' current
// values (and applies them itself when it evaluates).
using Objective = double (*)(ThreadData* thread);

// Vector and record operations.
void paramCopy(const TuneParam* from, TuneParam* to, int n);  // all but `var`
void vecCopy(const double* from, double* to, int n);
void vecAxpy(double* y, double a, const double* x, int n);  // y += a x
double vecDot(const double* x, const double* y, int n);     // 0 when n < 1
void vecNegate(double* v, int n);
// sqrt of the sum of squared differences over the records tuned in a.
double paramDistance(const TuneParam* a, const TuneParam* b, int n);
// |sum of differences| over the records tuned in a; the sum wraps in 16 bits.
i32 paramDelta(const TuneParam* a, const TuneParam* b, int n);
// One line per tuned record (name, value, v[i]), then "e %+f" per error.
void paramPrint(const TuneParam* p, const double* v, int n, int count, ...);

// A tuned value moved by `amount`, truncated towards zero and kept within
// the 32-bit range; a move that is not a number leaves the value.
i32 movedValue(i32 value, double amount);
// Moves every tuned record by t along d.
void paramStep(TuneParam* p, double t, const double* d, int n);

// Derivatives by forward differences with step h.
void paramGradient(ThreadData* thread, Objective f, TuneParam* p, double* g, int n, double h);
double paramPartialDeriv(ThreadData* thread, Objective f, TuneParam* p, int i, double h);
double paramDirDeriv(ThreadData* thread, Objective f, TuneParam* p, const double* d, int n, double h);
double paramDirDeriv2(ThreadData* thread, Objective f, TuneParam* p, const double* d, int n, double h);

// Doublings the bracketing of the line search may make: 2^30 steps of h
// already carry any value across the whole 32-bit range.
constexpr int LINE_SEARCH_MAX_DOUBLINGS = 30;
// Moves the records along d to the point the line search finds; 0, or 1
// (records unchanged) when d leads to no descent or the objective is not a
// number there.
int paramLineSearch(ThreadData* thread, Objective f, TuneParam* p, const double* d, int n, double h);

// What a driver stops on, and where the conjugate driver prints its
// "Iteration" line. Search: the line search reporting no descent (steepest)
// or a parameter distance below 1 (conjugate). Texel: the iteration's
// parameter delta at most 1.
enum class TuneStopRule { Search, Texel };

// The drivers over all records of tuneParams with h = 1; each ends by copying
// value into tunedValue of the tuned records and returns the objective there.
double steepestDescent(ThreadData* thread, Objective f, TuneStopRule rule);
double conjugateGradient(ThreadData* thread, Objective f, TuneStopRule rule);

double tuneSteepestSearch(ThreadData* thread);   // tuneErrorSearch
double tuneSteepestTexel(ThreadData* thread);    // tuneErrorTexel
double tuneConjugateSearch(ThreadData* thread);  // tuneErrorSearch
double tuneConjugateTexel(ThreadData* thread);   // tuneErrorTexel
