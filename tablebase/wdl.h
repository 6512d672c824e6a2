// The win/draw/loss probe: captures are resolved by a small search over
// table values (a table's stored value only holds where no capture does
// better), then the table of the position's material is read, mapping it on
// its first use by any thread.
#pragma once

#include "board/types.h"
#include "tablebase/registry.h"

// Win/draw/loss of the side to move, -2..2 (loss, loss drawn by the 50-move
// rule, draw, cursed win, win). *success: 0 = failed (value 0), 1 = exact,
// 2 = a bound that a capture settled. Moves are made in the slots above pos
// and taken back; pos itself is left as it was. Fails on positions that are
// not legal chess, on positions with castling rights and on material without
// a usable table.
int egtbProbeWdl(Position* pos, int* success);

// The capture search under egtbProbeWdl, with the window (alpha, beta); call
// it with *success nonzero, on a position that egtbPositionProbeable accepts.
// Fails when the moves would run past the end of pos's position stack.
int egtbWdlSearch(Position* pos, int alpha, int beta, int* success);

// The best value, for the side to move, of its legal en-passant captures,
// each resolved by the capture search; -3 when it has none. Counts the legal
// moves and the en-passant captures among them. Fails (flag 0, value 0) when
// a capture search fails or the stack has no room above pos.
int egtbEnPassantBest(Position* pos, int* legalMoves, int* epCaptures, int* success);

// True for a position that the tables can answer: one king of each colour,
// kings apart, no pawn on the first or last rank, the side not to move not in
// check, and no castling rights (the tables assume none).
bool egtbPositionProbeable(const Position* pos);

// How a table is read for a position: the colour bit XORed into the table's
// piece codes, the rank flip (0 or 56) of pawn-table squares, and the side
// of the table that holds the side to move. Tables without pawns read their
// squares unflipped.
struct EgtbOrientation {
  u32 colourFlip;
  int squareFlip;
  int side;
};
// tableKey and symmetric: the table's registered key and flag; positionKey:
// egtbMaterialKey(pos, 0).
EgtbOrientation egtbOrientation(u64 tableKey, bool symmetric, u64 positionKey, u32 sideToMove);

// Writes the squares of the pieces that pieces[from..n-1] name, one slot per
// piece, each XOR squareFlip; equal codes stand side by side in a piece list.
// false when the board does not hold exactly those pieces.
bool egtbFillSquares(const Position* pos, const u8* pieces, int from, int n, EgtbOrientation o, i32* squares);
