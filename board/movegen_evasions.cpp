/*
 * Generates the answers to a check in a set of checkers. evasions<Half> writes king steps first.
 * On a double check it stops after them. On a single check it goes on with, per piece type,
 * interpositions on the squares between king and checker and captures of the checker, then pawn
 * pushes, en passant, pawn captures and promotions. The Half flag keeps only the quiet or only the
 * tactical part of that order. King targets are not tested for attack here.
 */
#include "board/movegen.h"
#include "board/movegen_common.h"

namespace {

// Bit flags tested with &, so BOTH_HALVES runs both branches in one pass.
enum EvasionHalf { QUIET_HALF = 1, TACTICAL_HALF = 2, BOTH_HALVES = 3 };

// Interpositions (quiet) then the capture of the checker (tactical) by every
// piece of one type.
template <int Half>
MoveEntry* pieceEvasions(const Position* p, MoveEntry* list, int type, u64 pieces, u64 block, u64 checkers,
                         u64 occ) {
  u64 empty = ~occ;
  for (; pieces; pieces = clearLsb(pieces)) {
    int sq = lsb(pieces);
    u64 reach = type == QUEEN    ? queenAttacks(sq, occ)
                : type == ROOK   ? rookAttacks(sq, occ)
                : type == BISHOP ? bishopAttacks(sq, occ)
                                 : knightAttacks[sq];
    if (Half & QUIET_HALF) list = writeMoves(list, (u32)type | (u32)sq << 8, reach & empty & block);
    if (Half & TACTICAL_HALF) list = writeCaptures(p, list, type, sq, reach & checkers);
  }
  return list;
}

// genEvasions in one pass; the halves keep the order of the whole list.
template <int Half>
MoveEntry* evasions(const Position* p, u64 checkers, MoveEntry* list) {
  u64 occ = occupancy(p), us = p->us, empty = ~occ, enemy = occ ^ us;
  int k = lsb(kingsOf(p) & us);
  // Exactly one checker: clearing the lowest bit leaves nothing.
  bool single = checkers && !clearLsb(checkers);
  u64 block = 0;
  if (single) {
    block = betweenSquares[k][lsb(checkers)];
  } else {
    // Used only to keep the king off checking lines, since only king moves follow a double check.
    for (u64 c = checkers; c; c = clearLsb(c)) block |= betweenSquares[k][lsb(c)];
  }
  if (Half & QUIET_HALF) list = writeMoves(list, KING | k << 8, kingAttacks[k] & empty & ~block);
  // Any adjacent enemy piece, not only a checker, is offered as a king capture.
  if (Half & TACTICAL_HALF) list = writeCaptures(p, list, KING, k, kingAttacks[k] & enemy);
  if (!single) return list;

  list = pieceEvasions<Half>(p, list, QUEEN, queensOf(p) & us, block, checkers, occ);
  list = pieceEvasions<Half>(p, list, ROOK, rooksOf(p) & us, block, checkers, occ);
  list = pieceEvasions<Half>(p, list, BISHOP, bishopsOf(p) & us, block, checkers, occ);
  list = pieceEvasions<Half>(p, list, KNIGHT, knightsOf(p) & us, block, checkers, occ);

  u64 pawns = pawnsOf(p) & us;
  if (Half & QUIET_HALF) {
    u64 singles = singlePushTargets(pawns, empty);
    list = writePawnPushes(list, singles & block, 8);
    list = writePawnPushes(list, doublePushTargets(singles, empty) & block, 16);
  }
  if (Half & TACTICAL_HALF) {
    list = writeEnPassant(p, list, pawns);
    u64 capturers = pawns & enemyPawnAttacks(checkers);
    // Rank-7 capturers are left out here because their captures promote and are written below.
    for (u64 b = capturers & ~RANK_7_SQUARES; b; b = clearLsb(b)) {
      int sq = lsb(b);
      list = writeCaptures(p, list, PAWN, sq, pawnAttacks[sq] & checkers);
    }
    u64 promoting = pawns & RANK_7_SQUARES;
    if (promoting) {
      // Shifting down a rank maps each empty block square to the pawn below it; a block square on
      // rank 8 selects a rank-7 pawn, which must promote.
      for (u64 b = promoting & (empty & block) >> 8; b; b = clearLsb(b)) {
        int sq = lsb(b);
        list = writePromotions(list, KIND_PROMOTION, sq, sq + 8);
      }
      // With a single checker, lsb is its square.
      int c = lsb(checkers);
      for (u64 b = promoting & capturers; b; b = clearLsb(b))
        list = writePromotions(list, KIND_PROMOTION_CAPTURE, lsb(b), c);
    }
  }
  return list;
}

}  // namespace

MoveEntry* genEvasions(const Position* p, u64 checkers, MoveEntry* list) {
  return evasions<BOTH_HALVES>(p, checkers, list);
}

MoveEntry* genEvasionCaptures(const Position* p, u64 checkers, MoveEntry* list) {
  return evasions<TACTICAL_HALF>(p, checkers, list);
}

MoveEntry* genEvasionQuiets(const Position* p, u64 checkers, MoveEntry* list) {
  return evasions<QUIET_HALF>(p, checkers, list);
}
