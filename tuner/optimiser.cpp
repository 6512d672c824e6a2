#include "tuner/optimiser.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tuner/stages.h"
#include "tuner/texel.h"

namespace {

constexpr double STEP_H = 1.0;
// A derivative along the direction must fall below -D_MIN to count as descent.
constexpr double D_MIN = 0.00001;

using Records = std::vector<TuneParam>;

}  // namespace

void paramCopy(const TuneParam* from, TuneParam* to, int n) {
  for (int i = 0; i < n; i++) {
    to[i].value = from[i].value;
    to[i].tunedValue = from[i].tunedValue;
    to[i].tune = from[i].tune;
    memcpy(to[i].name, from[i].name, sizeof to[i].name);
  }
}

void vecCopy(const double* from, double* to, int n) {
  for (int i = 0; i < n; i++) to[i] = from[i];
}

void vecAxpy(double* y, double a, const double* x, int n) {
  for (int i = 0; i < n; i++) y[i] += a * x[i];
}

double vecDot(const double* x, const double* y, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; i++) sum += x[i] * y[i];
  return sum;
}

void vecNegate(double* v, int n) {
  for (int i = 0; i < n; i++) v[i] = -v[i];
}

double paramDistance(const TuneParam* a, const TuneParam* b, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; i++) {
    if (!a[i].tune) continue;
    // Values may lie at both ends of the 32-bit range: square in 64 bits.
    u64 d = (u64)std::llabs((i64)a[i].value - (i64)b[i].value);
    sum += (double)(d * d);
  }
  return sqrt(sum);
}

i32 paramDelta(const TuneParam* a, const TuneParam* b, int n) {
  u16 sum = 0;  // the sum wraps in 16 bits, as the stop rule always saw it
  for (int i = 0; i < n; i++)
    if (a[i].tune) sum = (u16)(sum + (u16)(u64)((i64)a[i].value - (i64)b[i].value));
  return std::abs((i32)(i16)sum);
}

void paramPrint(const TuneParam* p, const double* v, int n, int count, ...) {
  for (int i = 0; i < n; i++)
    if (p[i].tune) printf("%-30s      %+5i     %+f\n", p[i].name, p[i].value, v[i]);
  va_list errors;
  va_start(errors, count);
  for (int i = 0; i < count; i++) printf("e %+f\n", va_arg(errors, double));
  va_end(errors);
}

i32 movedValue(i32 value, double amount) {
  double v = (double)value + amount;
  if (std::isnan(v)) return value;
  if (v <= (double)INT32_MIN) return INT32_MIN;
  if (v >= (double)INT32_MAX) return INT32_MAX;
  return (i32)v;  // truncation towards zero
}

void paramStep(TuneParam* p, double t, const double* d, int n) {
  for (int i = 0; i < n; i++)
    if (p[i].tune) p[i].value = movedValue(p[i].value, t * d[i]);
}

void paramGradient(ThreadData* thread, Objective f, TuneParam* p, double* g, int n, double h) {
  // The error at the records as they are: the same for every record, since
  // each is put back before the next one moves and the objective depends on
  // the values alone. Taken once, before the first tuned record moves.
  double f0 = 0.0;
  bool haveF0 = false;
  for (int i = 0; i < n; i++) {
    if (!p[i].tune) continue;
    if (!haveF0) {
      f0 = f(thread);
      haveF0 = true;
    }
    i32 saved = p[i].value;
    p[i].value = movedValue(saved, h);
    double f1 = f(thread);
    p[i].value = saved;
    g[i] = (f1 - f0) / h * 50000.0;
  }
}

double paramPartialDeriv(ThreadData* thread, Objective f, TuneParam* p, int i, double h) {
  i32 saved = p[i].value;
  p[i].value = movedValue(saved, h);
  double f1 = f(thread);
  p[i].value = saved;
  double f0 = f(thread);
  return (f1 - f0) / h;
}

double paramDirDeriv(ThreadData* thread, Objective f, TuneParam* p, const double* d, int n, double h) {
  Records backup(n);
  paramCopy(p, backup.data(), n);
  double f0 = f(thread);
  paramStep(p, h, d, n);
  double f1 = f(thread);
  paramCopy(backup.data(), p, n);
  return (f1 - f0) / h;
}

double paramDirDeriv2(ThreadData* thread, Objective f, TuneParam* p, const double* d, int n, double h) {
  Records backup(n);
  paramCopy(p, backup.data(), n);
  double d0 = paramDirDeriv(thread, f, p, d, n, h);
  paramStep(p, h, d, n);
  double d1 = paramDirDeriv(thread, f, p, d, n, h);
  paramCopy(backup.data(), p, n);
  return (d1 - d0) / h;
}

int paramLineSearch(ThreadData* thread, Objective f, TuneParam* p, const double* d, int n, double h) {
  Records backup(n);
  paramCopy(p, backup.data(), n);
  auto moveTo = [&](double t) {
    paramCopy(backup.data(), p, n);
    paramStep(p, t, d, n);
  };
  auto derivative = [&] { return paramDirDeriv(thread, f, p, d, n, h); };

  double D = -derivative();
  printf("derA  %f\n", D);
  // Written so that a derivative that is not a number is no descent either.
  if (!(D >= D_MIN)) return 1;

  // Bracket: double the step while the objective still falls at the trial
  // point, but not beyond the point where every value is out of range.
  double a = 0.0, b = h;
  for (int doublings = 1;; doublings++) {
    moveTo(b);
    double db = derivative();
    b = 2.0 * b;
    if (!(db < 0.0) || doublings >= LINE_SEARCH_MAX_DOUBLINGS) break;
  }

  // Bisect on the sign of the derivative. Derivatives without a sign (zero,
  // or not a number) close the interval at once, so the loop always ends.
  double m = (a + b) / 2.0;
  do {
    moveTo(a);
    double da = derivative();
    moveTo(m);
    double dm = derivative();
    double product = da * dm;
    if (product > 0.0)
      a = m;
    else if (product < 0.0)
      b = m;
    else
      a = b = m;
    m = (a + b) / 2.0;
  } while (fabs(a - b) > h);

  moveTo(m);
  return 0;
}

namespace {

void keepTunedValues() {
  for (TuneParam& p : tuneParams)
    if (p.tune) p.tunedValue = p.value;
}

// The Texel stop rule: the iteration's parameter delta at most 1.
bool printDeltaAndStop(const TuneParam* start) {
  i32 delta = paramDelta(tuneParams, start, TUNE_PARAM_COUNT);
  printf("d %d\n", delta);
  printf("\n");
  return !(delta > 1);
}

}  // namespace

double steepestDescent(ThreadData* thread, Objective f, TuneStopRule rule) {
  const int n = TUNE_PARAM_COUNT;
  Records start(n);
  std::vector<double> G(n, 0.0);
  for (int k = 1;; k++) {
    printf("Iteration %i\n", k);
    paramCopy(tuneParams, start.data(), n);
    paramGradient(thread, f, tuneParams, G.data(), n, STEP_H);
    vecNegate(G.data(), n);
    int noDescent = paramLineSearch(thread, f, tuneParams, G.data(), n, STEP_H);
    double e = f(thread);
    paramPrint(tuneParams, G.data(), n, 1, e);
    if (rule == TuneStopRule::Texel) {
      if (printDeltaAndStop(start.data())) break;
    } else {
      double distance = paramDistance(tuneParams, start.data(), n);
      printf("norm    %f\n", distance);
      printf("\n");
      // An iteration that moved nothing would repeat itself for ever: the
      // line search can settle on a step too short to move any value.
      if (noDescent == 1 || distance == 0.0) break;
    }
  }
  keepTunedValues();
  return f(thread);
}

double conjugateGradient(ThreadData* thread, Objective f, TuneStopRule rule) {
  const int n = TUNE_PARAM_COUNT;
  Records start(n);
  std::vector<double> G(n, 0.0), S(n, 0.0), Gp(n, 0.0), Sp(n, 0.0);
  double beta = 0.0;
  for (int k = 1;; k++) {
    if (rule == TuneStopRule::Texel) printf("Iteration %i\n", k);
    paramCopy(tuneParams, start.data(), n);
    paramGradient(thread, f, tuneParams, G.data(), n, STEP_H);
    vecNegate(G.data(), n);
    vecCopy(G.data(), S.data(), n);
    double q = vecDot(Gp.data(), Gp.data(), n);
    if (q != 0.0) beta = vecDot(G.data(), G.data(), n) / q;  // Fletcher-Reeves
    vecAxpy(S.data(), beta, Sp.data(), n);
    if (rule == TuneStopRule::Search) printf("Iteration %i\n", k);
    paramLineSearch(thread, f, tuneParams, S.data(), n, STEP_H);
    double e = f(thread);
    paramPrint(tuneParams, G.data(), n, 1, e);
    vecCopy(S.data(), Sp.data(), n);
    vecCopy(G.data(), Gp.data(), n);
    if (rule == TuneStopRule::Texel) {
      if (printDeltaAndStop(start.data())) break;
    } else {
      double distance = paramDistance(tuneParams, start.data(), n);
      printf("norm    %f\n", distance);
      printf("\n");
      if (distance < 1.0) break;
    }
  }
  keepTunedValues();
  return f(thread);
}

double tuneSteepestSearch(ThreadData* thread) { return steepestDescent(thread, tuneErrorSearch, TuneStopRule::Search); }
double tuneSteepestTexel(ThreadData* thread) { return steepestDescent(thread, tuneErrorTexel, TuneStopRule::Texel); }
double tuneConjugateSearch(ThreadData* thread) {
  return conjugateGradient(thread, tuneErrorSearch, TuneStopRule::Search);
}
double tuneConjugateTexel(ThreadData* thread) { return conjugateGradient(thread, tuneErrorTexel, TuneStopRule::Texel); }
