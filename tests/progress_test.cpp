// The progress display shared by the long file passes.
#include "frontend/progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::string bar(const char* percent, int bars) {
  return std::string("\r") + percent + " [" + std::string(bars, '|') + std::string(60 - bars, ' ') + "]\n";
}

std::string shown(float fraction) {
  testing::internal::CaptureStdout();
  printProgressBar(fraction);
  return testing::internal::GetCapturedStdout();
}

TEST(ProgressDisplay, PercentAndBarTruncateTheDoubleProducts) {
  struct Case {
    float fraction;
    const char* percent;
    int bars;
  };
  const Case cases[] = {
      {100000.0f / 2500000.0f, "  3%", 2},  // 0.04 as a float lies just below 0.04
      {500000.0f / 2500000.0f, " 20%", 12},
      {1.0f, "100%", 60},
      {0.0f, "  0%", 0},
      {10000.0f / 25001.0f, " 39%", 23},
      {1.5f, "100%", 60},  // clamped
      {-0.25f, "  0%", 0},
      {NAN, "  0%", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.fraction), bar(c.percent, c.bars)) << c.fraction;
}

TEST(ProgressDisplay, FractionIsClampedAndKnowsAnUnknownTotal) {
  struct Case {
    u64 done, total;
    float fraction;
  };
  const Case cases[] = {
      {100000, 2500000, 100000.0f / 2500000.0f},
      {20000, 25001, 20000.0f / 25001.0f},
      {30, 20, 1.0f},    // more lines than line feeds counted
      {10000, 0, 1.0f},  // no line feed at all: the estimate is already passed
      {0, 0, 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(progressFraction(c.done, c.total), c.fraction) << c.done << "/" << c.total;

  testing::internal::CaptureStdout();
  clearScreen();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\033[2J\033[H");
}

}  // namespace
