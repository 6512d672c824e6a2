/*
 * Draws a text progress bar by printing a prefix of a fixed bar of 60 characters and padding the
 * remaining columns with blanks.
 */
#include "frontend/progress.h"

#include <cstdio>

namespace {
constexpr int BAR_WIDTH = 60;
const char BAR[BAR_WIDTH + 1] = "||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||";
static_assert(sizeof BAR == BAR_WIDTH + 1);
}  // namespace

void clearScreen() { fputs("\033[2J\033[H", stdout); }

float progressFraction(u64 done, u64 total) {
  if (total == 0) return done > 0 ? 1.0f : 0.0f;
  float r = (float)done / (float)total;
  return r > 1.0f ? 1.0f : r;
}

void printProgressBar(float fraction) {
  // Written so that a NaN fails both tests and lands on 0.
  if (!(fraction >= 0.0f)) fraction = 0.0f;
  if (fraction > 1.0f) fraction = 1.0f;
  int percent = (int)(fraction * 100.0);
  // Example: a fraction of 0.5 gives 50%, 30 bars and 30 blanks.
  int bars = (int)(fraction * 60.0);
  // %.*s takes the first bars characters of BAR, and %*s pads the remaining columns with blanks.
  printf("\r%3d%% [%.*s%*s]", percent, bars, BAR, BAR_WIDTH - bars, "");
  fflush(stdout);
  printf("\n");
  fflush(stdout);
}
