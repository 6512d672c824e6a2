// Check, pin and legality tests of pseudo-legal moves. kingAttackers and
// isMoveIllegal run at nearly every node, so they are inline and branch-free
// apart from the move kind.
#pragma once

#include "board/attacks.h"
#include "board/position.h"
#include "board/types.h"

struct ThreadData;

// Pieces of the record (both colours) that attack `sq` with the occupancy
// `occ`; `sqBit` is the square's bit (its pawn term looks diagonally ahead).
inline u64 attackersOfSquare(const Position* p, int sq, u64 sqBit, u64 occ) {
  u64 rooksQueens = p->typeBit2 & ~p->typeBit1;
  u64 bishopsQueens = p->typeBit0 & (p->typeBit1 ^ p->typeBit2);
  return (ownPawnAttacks(sqBit) & pawnsOf(p)) | (knightAttacks[sq] & knightsOf(p)) |
         (kingAttacks[sq] & kingsOf(p)) | (rookAttacks(sq, occ) & rooksQueens) |
         (bishopAttacks(sq, occ) & bishopsQueens);
}

// The enemy pieces that attack the side to move's king.
inline u64 kingAttackers(const Position* p) {
  u64 occ = occupancy(p);
  u64 king = kingsOf(p) & p->us;
  return (occ ^ p->us) & attackersOfSquare(p, lsb(king), king, occ);
}

// The enemy pieces that would attack the mover's king after the pseudo-legal
// move m; 0 when the move is legal.
inline u64 isMoveIllegal(const Position* p, Move m) {
  u32 kind = moveKind(m);
  int to = (int)moveTo(m);
  u64 toBit = 1ULL << to;
  u64 occ = occupancy(p);
  u64 occAfter = (occ & ~(1ULL << moveFrom(m))) | toBit;
  u64 enemyAfter = (occ ^ p->us) & ~toBit;
  // Kinds 6, 14, 22 and 38 move the king: test its destination.
  bool kingMoves = (kind & 7) == 6;
  int sq = kingMoves ? to : lsb(kingsOf(p) & p->us);
  // En passant also removes the pawn behind the target square.
  u64 takenEp = (kind == KIND_EN_PASSANT) ? toBit >> 8 : 0;
  occAfter &= ~takenEp;
  enemyAfter &= ~takenEp;
  return enemyAfter & attackersOfSquare(p, sq, 1ULL << sq, occAfter);
}

// For the thread's current position: own knights and bishops pinned on a
// rank or file, own knights and rooks pinned on a diagonal.
u64 pinnedPieces(const ThreadData* t);
// 1 when m is a quiet move of the piece on its from square along a free path
// to an empty square.
int isQuietMoveValid(const Position* p, Move m);
