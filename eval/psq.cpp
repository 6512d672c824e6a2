// Applying the parameter records to the live variables, and the
// material-plus-piece-square tables that makeMove sums incrementally.
#include "board/position.h"
#include "eval/eval.h"
#include "eval/evalparams.h"

namespace {

// Wrapping 32-bit sum: tuned values may be anything.
i32 add32(i32 a, i32 b) { return (i32)((u32)a + (u32)b); }

// Files e-h take the values of files d-a.
int foldFile(int f) { return f < 4 ? f : 7 - f; }

void mirrorFiles(i32* a) {
  a[4] = a[3];
  a[5] = a[2];
  a[6] = a[1];
  a[7] = a[0];
}

}  // namespace

void mirrorPawnParams() {
  mirrorFiles(PT_PawnIsolatedMg);
  mirrorFiles(PT_PawnIsolatedEg);
  mirrorFiles(PT_PawnDoubledMg);
  mirrorFiles(PT_PawnDoubledEg);
  mirrorFiles(PT_BackwardPawnMg);
  mirrorFiles(PT_BackwardPawnEg);
}

void buildPsqTables() {
  for (int t = PAWN; t <= KING; t++) {
    i32 materialMg = t == KING ? 0 : PT_pieceValuesMg[t];
    i32 materialEg = t == KING ? 0 : PT_pieceValuesEg[t];
    for (int s = 0; s < 64; s++) {
      int folded = (s & 56) | foldFile(s & 7);
      psqTableMg[t][s] = add32(materialMg, PT_PstMg[t][folded]);
      psqTableEg[t][s] = add32(materialEg, PT_PstEg[t][folded]);
    }
  }
}

void applyEvalParams() {
  for (TuneParam& p : tuneParams) *p.var = p.value;
  mirrorPawnParams();
  buildPsqTables();
}

i32 pieceValue(int type) {
  switch (type) {
    case PAWN: return P_Pawn;
    case KNIGHT: return P_Knight;
    case BISHOP: return P_Bishop;
    case ROOK: return P_Rook;
    case QUEEN: return P_Queen;
    case KING: return P_King;
    default: return 0;
  }
}
