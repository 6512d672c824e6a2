// Pieces of the evaluation exposed for its tests and for the benchmark.
#pragma once

#include "board/types.h"

namespace evalterms {

// One side's view of the board: "own" pieces are those of the side whose
// frame the sets are in.
struct BoardView {
  u64 own, occ, pawns, knights, bishops, rooks, queens, kings;
};

// Running middle-game and end-game totals, 16 bits wide, wrapping.
struct Totals {
  i16 mg = 0, eg = 0;
  void addMg(int x) { mg = (i16)(mg + x); }
  void add(int m, int e) {
    mg = (i16)(mg + m);
    eg = (i16)(eg + e);
  }
  void negate() {
    mg = (i16)-mg;
    eg = (i16)-eg;
  }
};

BoardView viewOf(const Position* p);
BoardView mirrored(const BoardView& v);
int kingSquare(u64 king);
int gamePhase(const BoardView& v);
i16 taper(i16 mg, i16 eg, int phase);
void pawnTerms(const BoardView& v, Totals& t);
// Returns this side's king attack units modulo 256.
u8 pieceTerms(const BoardView& v, Totals& t);
// Attack units that the king's open files give the attacker (at most 18).
int shelterUnits(const BoardView& v);
i16 kingSafety(u8 unitsUs, u8 unitsThem, int phase);

}  // namespace evalterms

// The evaluation without the cache; the position is only read.
i16 evaluateNoCache(const Position* p);
