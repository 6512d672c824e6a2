// The optimisers on injected objectives: no position file is involved, so
// what is tested is the arithmetic of the derivatives, the line search and
// the drivers.
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "tests/tuner_support.h"
#include "tuner/optimiser.h"

namespace {

using Optimiser = double (*)(ThreadData*, Objective, TuneStopRule);

struct DriverCase {
  const char* name;
  Optimiser run;
  TuneStopRule rule;
};

const DriverCase drivers[] = {
    {"steepest/search", steepestDescent, TuneStopRule::Search},
    {"steepest/texel", steepestDescent, TuneStopRule::Texel},
    {"conjugate/search", conjugateGradient, TuneStopRule::Search},
    {"conjugate/texel", conjugateGradient, TuneStopRule::Texel},
};

// Targets of the synthetic objective, one per record.
i32 targets[TUNE_PARAM_COUNT];

// Squared distance of the tuned records to their targets, scaled as the real
// error is: a change of one unit moves it by about 1e-5, so the scaled
// gradient steps are a few units and a step of h = 1 along them descends.
double distanceToTargets(ThreadData*) {
  double sum = 0;
  for (int i = 0; i < TUNE_PARAM_COUNT; i++)
    if (tuneParams[i].tune) sum += std::pow((double)tuneParams[i].value - targets[i], 2);
  return sum / 1e5;
}

// Falls for ever as the values grow.
double unbounded(ThreadData*) {
  double sum = 0;
  for (const TuneParam& p : tuneParams)
    if (p.tune) sum -= p.value;
  return sum / 1000.0;
}

double notANumber(ThreadData*) { return NAN; }

int objectiveCalls = 0;
double countedDistance(ThreadData*) {
  objectiveCalls++;
  return distanceToTargets(nullptr);
}

class TunerOptimiser : public TunerTest {
 protected:
  // Runs a driver with its printing captured.
  double run(const DriverCase& d, Objective f) {
    testing::internal::CaptureStdout();
    double e = d.run(nullptr, f, d.rule);
    output = testing::internal::GetCapturedStdout();
    return e;
  }
  std::string output;
};

TEST_F(TunerOptimiser, RecordOperationsCountOnlyTunedRecordsAndNeverOverflow) {
  TuneParam a[3] = {}, b[3] = {};
  for (int i = 0; i < 3; i++) a[i].tune = i < 2;  // the third is fixed
  struct Case {
    i32 a0, b0, a1, b1, a2, b2;
    i32 delta;
    double distance;
  };
  const Case cases[] = {
      {3, 0, -3, 0, 500, 0, 0, std::sqrt(18.0)},                // +3 and -3 cancel; the fixed one is ignored
      {40000, 0, 40000, 0, 0, 0, 14464, std::sqrt(2 * 1.6e9)},  // the sum wraps in 16 bits
      {INT32_MAX, INT32_MIN, 0, 0, 0, 0, 1, 4294967295.0},      // squares beyond 32 bits
      {7, 7, -2, -2, 1, 9, 0, 0.0},
  };
  for (const Case& c : cases) {
    a[0].value = c.a0, b[0].value = c.b0, a[1].value = c.a1, b[1].value = c.b1, a[2].value = c.a2, b[2].value = c.b2;
    EXPECT_EQ(paramDelta(a, b, 3), c.delta) << c.a0;
    EXPECT_NEAR(paramDistance(a, b, 3), c.distance, 1e-6 * (1 + c.distance)) << c.a0;
  }

  // Moved values truncate towards zero and stay within 32 bits.
  struct Move {
    i32 value;
    double amount;
    i32 moved;
  };
  const Move moves[] = {
      {0, 1.9, 1},
      {0, -1.9, -1},
      {10, -10.5, 0},
      {INT32_MAX, 1.0, INT32_MAX},
      {INT32_MIN, -1e300, INT32_MIN},
      {5, INFINITY, INT32_MAX},
      {5, NAN, 5},
      {-7, 3e9, INT32_MAX},
  };
  for (const Move& m : moves) EXPECT_EQ(movedValue(m.value, m.amount), m.moved) << m.value << " " << m.amount;

  double x[2] = {1.5, -2}, y[2] = {4, 3};
  EXPECT_EQ(vecDot(x, y, 2), 0.0);
  EXPECT_EQ(vecDot(x, y, 0), 0.0);
  vecAxpy(y, 2.0, x, 2);
  EXPECT_EQ(y[0], 7.0);
  EXPECT_EQ(y[1], -1.0);

  // The copy leaves the destination's variable alone.
  i32 variable = 0;
  TuneParam to = {&variable, 0, 0, "", 0};
  TuneParam from = {nullptr, 12, 34, "P_Named", 1};
  paramCopy(&from, &to, 1);
  EXPECT_EQ(to.var, &variable);
  EXPECT_EQ(to.value, 12);
  EXPECT_EQ(to.tunedValue, 34);
  EXPECT_STREQ(to.name, "P_Named");
  EXPECT_EQ(to.tune, 1);
}

// The gradient takes the error at the records as they are once, then one
// error per tuned record moved by h: entry i is (f(x + h e_i) - f(x)) / h,
// scaled by 50,000, and every record is as it was afterwards.
TEST_F(TunerOptimiser, GradientTakesTheBaseErrorOnce) {
  for (int i = 0; i < TUNE_PARAM_COUNT; i++) targets[i] = saved(i).value + 3 * (i % 5) - 6;
  std::vector<double> g(TUNE_PARAM_COUNT, 0.0);
  objectiveCalls = 0;
  paramGradient(nullptr, countedDistance, tuneParams, g.data(), TUNE_PARAM_COUNT, 1.0);
  EXPECT_EQ(objectiveCalls, 42 + 1);
  const double f0 = distanceToTargets(nullptr);
  for (int i = 0; i < TUNE_PARAM_COUNT; i++) {
    TuneParam& p = tuneParams[i];
    EXPECT_EQ(p.value, saved(i).value) << p.name;
    if (!p.tune) {
      EXPECT_EQ(g[i], 0.0) << p.name;
      continue;
    }
    p.value++;
    const double f1 = distanceToTargets(nullptr);
    p.value--;
    EXPECT_EQ(g[i], (f1 - f0) / 1.0 * 50000.0) << p.name;
  }

  // Without a tuned record nothing is evaluated.
  for (TuneParam& p : tuneParams) p.tune = 0;
  objectiveCalls = 0;
  paramGradient(nullptr, countedDistance, tuneParams, g.data(), TUNE_PARAM_COUNT, 1.0);
  EXPECT_EQ(objectiveCalls, 0);
}

TEST_F(TunerOptimiser, PrintShowsTunedRecordsAndOneErrorLine) {
  TuneParam p[2] = {{nullptr, 81, 0, "PT_pieceValuesMg[PAWN]", 1}, {nullptr, 5, 0, "P_Fixed", 0}};
  double v[2] = {-0.5, 9};
  testing::internal::CaptureStdout();
  paramPrint(p, v, 2, 1, 0.25);
  // The name in 30 columns, six blanks, the value in five, five blanks.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "PT_pieceValuesMg[PAWN]" + std::string(8 + 6, ' ') + "  +81" +
                                                        std::string(5, ' ') + "-0.500000\ne +0.250000\n");
}

TEST_F(TunerOptimiser, DriversReachTheTargetsOfASyntheticObjective) {
  for (const DriverCase& d : drivers) {
    for (int i = 0; i < TUNE_PARAM_COUNT; i++) {
      tuneParams[i].value = saved(i).value;
      tuneParams[i].tunedValue = 0;
      // Offsets of one sign: the Texel stop rule sums the changes, so changes
      // that cancel would end it early by design.
      targets[i] = saved(i).value + (tuneParams[i].tune ? 5 + (i * 37) % 31 : 0);
    }
    double e = run(d, distanceToTargets);
    int tuned = 0;
    for (int i = 0; i < TUNE_PARAM_COUNT; i++) {
      const TuneParam& p = tuneParams[i];
      if (!p.tune) {
        EXPECT_EQ(p.value, saved(i).value) << d.name << " " << p.name;
        EXPECT_EQ(p.tunedValue, 0) << d.name << " " << p.name;
        continue;
      }
      tuned++;
      EXPECT_NEAR(p.value, targets[i], 1) << d.name << " " << p.name;
      EXPECT_EQ(p.tunedValue, p.value) << d.name << " " << p.name;
    }
    EXPECT_EQ(tuned, 42);
    EXPECT_EQ(e, distanceToTargets(nullptr)) << d.name;
    EXPECT_NE(output.find("Iteration 1\n"), std::string::npos) << d.name;
  }
}

// Below these targets the line search settles on steps too short to move
// any value while it still sees descent: the steepest search driver must
// stop on an iteration that moved nothing instead of repeating it for ever.
TEST_F(TunerOptimiser, SteepestSearchStopsOnAnIterationThatMovesNothing) {
  for (int i = 0; i < TUNE_PARAM_COUNT; i++) targets[i] = saved(i).value - (tuneParams[i].tune ? 5 + (i * 37) % 31 : 0);
  run(drivers[0], distanceToTargets);
  EXPECT_EQ(output.substr(output.size() - 18), "norm    0.000000\n\n");
  for (int i = 0; i < TUNE_PARAM_COUNT; i++) EXPECT_NEAR(tuneParams[i].value, targets[i], 1) << tuneParams[i].name;
}

// Objectives without a minimum end: an unbounded one when every value is at
// the end of the range, one that is not a number at once.
TEST_F(TunerOptimiser, UnboundedAndNotANumberObjectivesTerminate) {
  for (const DriverCase& d : drivers) {
    for (int i = 0; i < TUNE_PARAM_COUNT; i++) tuneParams[i] = saved(i);
    run(d, unbounded);
    for (int i = 0; i < TUNE_PARAM_COUNT; i++)
      EXPECT_EQ(tuneParams[i].value, tuneParams[i].tune ? INT32_MAX : saved(i).value) << d.name;

    for (int i = 0; i < TUNE_PARAM_COUNT; i++) tuneParams[i] = saved(i);
    EXPECT_TRUE(std::isnan(run(d, notANumber))) << d.name;
    for (int i = 0; i < TUNE_PARAM_COUNT; i++) {
      EXPECT_EQ(tuneParams[i].value, saved(i).value) << d.name;
      EXPECT_EQ(tuneParams[i].tunedValue, tuneParams[i].tune ? saved(i).value : 0) << d.name;
    }
    EXPECT_EQ(count(output, "Iteration "), 1u) << d.name << output;
  }
}

// Without a tuned record nothing moves: the direction is 0, the line search
// finds no descent and every driver stops after its first iteration.
TEST_F(TunerOptimiser, NoTunedRecordStopsAfterOneIteration) {
  for (TuneParam& p : tuneParams) p.tune = 0;
  for (const DriverCase& d : drivers) {
    run(d, distanceToTargets);
    EXPECT_EQ(count(output, "Iteration "), 1u) << d.name << output;
    EXPECT_NE(output.find("derA  -0.000000\n"), std::string::npos) << d.name << output;
    for (int i = 0; i < TUNE_PARAM_COUNT; i++) EXPECT_EQ(tuneParams[i].value, saved(i).value);
  }
}

}  // namespace
