// Generator of candidate late-move-reduction tables ("red"): prints two
// 64 x 64 planes computed from logarithms as source text. The search keeps
// its own lmrTable; these planes are only printed.
#pragma once

#include "board/types.h"

// The last planes printed by generateLmrTable, by [plane][depth][move].
extern u8 lmrGenerated[2][64][64];

// The value of one cell: plane 0 from ln(d) ln(m) / 2.25 + 0.33 (values above
// 2 raised by one), plane 1 from ln(d) ln(m) / 3; 0 below 1 and wherever the
// product is not finite.
u8 lmrGeneratedValue(int plane, int depth, int moveNumber);

// Computes both planes and prints them as the constant table CT_LMR_R.
void generateLmrTable();
