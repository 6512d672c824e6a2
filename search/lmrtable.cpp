/*
 * Computes two logarithmic reduction planes cell by cell, keeps them in lmrGenerated and prints
 * them as C source.
 */
#include "search/lmrtable.h"

#include <cmath>
#include <cstdio>

u8 lmrGenerated[2][64][64];

u8 lmrGeneratedValue(int plane, int depth, int moveNumber) {
  // ln(0) gives infinities and 0 * infinity no number: those cells stay 0.
  double x = std::log((double)depth) * std::log((double)moveNumber);
  if (!std::isfinite(x)) return 0;
  if (plane == 0) {
    // For example, depth 10 and move 10 give x of about 5.30 and b of about 2.69, so the value is
    // 2; plane 1 gives 5.30 / 3, so 1.
    double b = x / 2.25 + 0.33;
    if (b < 1.0) return 0;
    u8 v = (u8)std::floor(b);
    return v > 2 ? (u8)(v + 1) : v;
  }
  double a = x / 3.0;
  return a >= 1.0 ? (u8)std::floor(a) : 0;
}

void generateLmrTable() {
  printf("static const int CT_LMR_R[2][64][64]={\n");
  for (int plane = 0; plane < 2; plane++) {
    printf("{\n");
    for (int d = 0; d < 64; d++) {
      printf("{");
      for (int m = 0; m < 64; m++) {
        lmrGenerated[plane][d][m] = lmrGeneratedValue(plane, d, m);
        printf(m < 63 ? "%u," : "%u", (unsigned)lmrGenerated[plane][d][m]);
      }
      printf("},\n");
    }
    printf("},\n\n");
  }
  printf("}\n");
}
