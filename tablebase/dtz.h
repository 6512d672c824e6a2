// The distance-to-zeroing probe: how many plies remain until the next
// capture or pawn move on the way to the best-play result, and whether the
// 50-move rule spoils that result. Only the root and the console need it,
// so it runs on the protocol thread alone (it uses the DTZ cache).
#pragma once

#include "board/types.h"

// The DTZ of a position reached by a zeroing move, indexed by the WDL of that
// position seen from the mover, + 2.
inline constexpr int wdlToDtz[5] = {-1, -101, 0, 101, 1};

// True for a move that resets the half-move clock: a capture, a pawn move
// or a promotion.
inline bool egtbMoveResetsClock(Move m) {
  const u32 kind = moveKind(m);
  return kind == PAWN || kind == KIND_EN_PASSANT || moveKindClass(kind) == CLASS_TACTICAL;
}

// Distance to zeroing of the side to move: 0 draw, positive a win, negative
// a loss; the magnitude is 1 + the plies to the zeroing move, 100 more when
// the 50-move rule turns the result into a draw. *success: 0 = failed, any
// other value = valid (-1 when the table stores the other side and the value
// came from the moves). A failed probe returns 0 when the position has an
// en-passant square, otherwise 1 or 101 with the sign of the WDL (the
// tablebase test compares that value). Moves are made in the slots above pos
// and taken back; pos is left as it was.
int egtbProbeDtz(Position* pos, int* success);
