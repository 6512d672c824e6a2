// The late-move reduction table and the late-move pruning counts, built at
// compile time into constant data.
#include "search/search.h"

namespace {

// For each group of depth rows: the first quiet-move index at which the
// reduction reaches 1, 2, ... (0 ends a row's list).
struct ReductionSteps {
  int firstRow, lastRow;
  int starts[6];
};

constexpr ReductionSteps STEPS[] = {
    {0, 2, {0}},
    {3, 4, {2}},
    {5, 6, {2, 10, 30}},
    {7, 8, {2, 10, 18, 46}},
    {9, 10, {2, 6, 14, 34}},
    {11, 12, {2, 6, 14, 30, 62}},
    {13, 14, {2, 6, 14, 26, 50}},
    {15, 16, {2, 6, 10, 22, 42}},
    {17, 18, {2, 6, 10, 18, 38}},
    {19, 20, {2, 6, 10, 18, 34}},
    {21, 22, {2, 6, 10, 18, 30, 58}},
    {23, 24, {2, 6, 10, 18, 30, 54}},
    {25, 26, {2, 6, 10, 18, 26, 50}},
    {27, 28, {2, 6, 10, 18, 26, 46}},
    {29, 63, {2, 6, 10, 18, 26, 42}},
};

constexpr LmrTable buildLmrTable() {
  LmrTable table{};
  for (const ReductionSteps& s : STEPS)
    for (int row = s.firstRow; row <= s.lastRow; row++)
      for (int index = 0; index < 64; index++) {
        u8 r = 0;
        for (int start : s.starts)
          if (start && index >= start) r++;
        table[row][index] = r;
      }
  return table;
}

}  // namespace

alignas(64) constexpr LmrTable lmrTable = buildLmrTable();
constexpr u8 lmpCount[8] = {0, 5, 8, 13, 21, 33, 50, 72};
