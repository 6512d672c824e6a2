/*
 * Generates pseudo-legal moves in the side-to-move frame, where the mover's back rank is rank 1
 * and castling rights sit in castle bits 0x01 (long) and 0x02 (short). Pieces are visited king,
 * queen, rook, bishop, knight, then pawns and castling, and captures end with the pawn tactics.
 * genMoves writes quiet moves straight into the caller's list and gathers captures in a local
 * buffer appended afterwards; genLegalMoves filters that list with isMoveIllegal. pickMove is the
 * selection step over an already scored list.
 */
#include "board/movegen.h"

#include <cstddef>

#include "board/legality.h"
#include "board/movegen_common.h"

// All three squares must be empty for long castling, but only e1, d1 and c1 are tested for attack;
// b1 may be attacked.
constexpr u64 LONG_CASTLE_PATH = (1ULL << B1) | (1ULL << C1) | (1ULL << D1);
constexpr u64 SHORT_CASTLE_PATH = (1ULL << F1) | (1ULL << G1);

// The king still stands on e1 and the castling rook on its corner, so a
// plain attack test of each square is the castling attack test.
static inline bool attacked(const Position* p, int sq, u64 occ) {
  // attackersOfSquare returns both colours' pieces; masking with ~p->us keeps the enemy ones.
  return (attackersOfSquare(p, sq, 1ULL << sq, occ) & ~p->us) != 0;
}

bool longCastleAllowed(const Position* p) {
  u64 occ = occupancy(p);
  // The cheap right and path tests come first, so the attack lookups run only when they pass.
  return (p->castle & 1) && !(occ & LONG_CASTLE_PATH) && !attacked(p, E1, occ) && !attacked(p, D1, occ) &&
         !attacked(p, C1, occ);
}

bool shortCastleAllowed(const Position* p) {
  u64 occ = occupancy(p);
  return (p->castle & 2) && !(occ & SHORT_CASTLE_PATH) && !attacked(p, E1, occ) && !attacked(p, F1, occ) &&
         !attacked(p, G1, occ);
}

// Long then short castling; e1 is tested once for both.
static inline MoveEntry* writeCastles(const Position* p, MoveEntry* list, u64 occ) {
  bool longFree = (p->castle & 1) && !(occ & LONG_CASTLE_PATH);
  bool shortFree = (p->castle & 2) && !(occ & SHORT_CASTLE_PATH);
  // No castling when neither side is free or the king on e1 is in check; for example castle 0x01
  // with c1 occupied returns before any attack test.
  if (!(longFree || shortFree) || attacked(p, E1, occ)) return list;
  if (longFree && !attacked(p, D1, occ) && !attacked(p, C1, occ)) (list++)->move = MOVE_CASTLE_LONG;
  if (shortFree && !attacked(p, F1, occ) && !attacked(p, G1, occ)) (list++)->move = MOVE_CASTLE_SHORT;
  return list;
}

// Pawn captures, capture-promotions, push-promotions and en passant, in
// that order.
static inline MoveEntry* writePawnTactics(const Position* p, MoveEntry* list, u64 pawns, u64 occ, u64 enemy) {
  // Only pawns that attack something are visited.
  u64 capturers = pawns & enemyPawnAttacks(enemy);
  // Rank-7 pawns are left to the capture-promotion loop below.
  for (u64 b = capturers & ~RANK_7_SQUARES; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeCaptures(p, list, PAWN, sq, pawnAttacks[sq] & enemy);
  }
  u64 promoting = pawns & RANK_7_SQUARES;
  if (promoting) {
    for (u64 b = promoting & capturers; b; b = clearLsb(b)) {
      int sq = lsb(b);
      for (u64 t = pawnAttacks[sq] & enemy; t; t = clearLsb(t))
        list = writePromotions(list, KIND_PROMOTION_CAPTURE, sq, lsb(t));
    }
    // occ >> 8 puts each occupied square's bit on the square below it, so this keeps the rank-7
    // pawns whose square ahead is empty.
    for (u64 b = promoting & ~(occ >> 8); b; b = clearLsb(b)) {
      int sq = lsb(b);
      list = writePromotions(list, KIND_PROMOTION, sq, sq + 8);
    }
  }
  return writeEnPassant(p, list, pawns);
}

MoveEntry* genQuiets(const Position* p, MoveEntry* list) {
  u64 occ = occupancy(p), empty = ~occ, us = p->us;
  for (u64 b = kingsOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
    // The piece type and the from square go to writeMoves packed as type | from << 8.
    list = writeMoves(list, KING | sq << 8, kingAttacks[sq] & empty);
  }
  for (u64 b = queensOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeMoves(list, QUEEN | sq << 8, queenAttacks(sq, occ) & empty);
  }
  for (u64 b = rooksOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeMoves(list, ROOK | sq << 8, rookAttacks(sq, occ) & empty);
  }
  for (u64 b = bishopsOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeMoves(list, BISHOP | sq << 8, bishopAttacks(sq, occ) & empty);
  }
  for (u64 b = knightsOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeMoves(list, KNIGHT | sq << 8, knightAttacks[sq] & empty);
  }
  u64 singles = singlePushTargets(pawnsOf(p) & us, empty);
  list = writePawnPushes(list, singles, 8);
  // Double pushes are derived from the single-push targets, so the square passed over is known
  // empty; 8 and 16 are the push distances.
  list = writePawnPushes(list, doublePushTargets(singles, empty), 16);
  // Skips the castling tests when the mover holds neither right.
  if (p->castle & 0x03) list = writeCastles(p, list, occ);
  return list;
}

MoveEntry* genCaptures(const Position* p, MoveEntry* list) {
  u64 occ = occupancy(p), us = p->us, enemy = occ ^ us;
  for (u64 b = kingsOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeCaptures(p, list, KING, sq, kingAttacks[sq] & enemy);
  }
  for (u64 b = queensOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeCaptures(p, list, QUEEN, sq, queenAttacks(sq, occ) & enemy);
  }
  for (u64 b = rooksOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeCaptures(p, list, ROOK, sq, rookAttacks(sq, occ) & enemy);
  }
  for (u64 b = bishopsOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeCaptures(p, list, BISHOP, sq, bishopAttacks(sq, occ) & enemy);
  }
  for (u64 b = knightsOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeCaptures(p, list, KNIGHT, sq, knightAttacks[sq] & enemy);
  }
  return writePawnTactics(p, list, pawnsOf(p) & us, occ, enemy);
}

MoveEntry* genMoves(const Position* p, MoveEntry* list) {
  // Captures gather here and are copied after the quiet moves at the end.
  MoveEntry tactical[2 * MAX_MOVES];
  MoveEntry* t = tactical;
  u64 occ = occupancy(p), empty = ~occ, us = p->us, enemy = occ ^ us;
  for (u64 b = kingsOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeMoves(list, KING | sq << 8, kingAttacks[sq] & empty);
    t = writeCaptures(p, t, KING, sq, kingAttacks[sq] & enemy);
  }
  for (u64 b = queensOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
    u64 a = queenAttacks(sq, occ);
    list = writeMoves(list, QUEEN | sq << 8, a & empty);
    t = writeCaptures(p, t, QUEEN, sq, a & enemy);
  }
  for (u64 b = rooksOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
    u64 a = rookAttacks(sq, occ);
    list = writeMoves(list, ROOK | sq << 8, a & empty);
    t = writeCaptures(p, t, ROOK, sq, a & enemy);
  }
  for (u64 b = bishopsOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
    u64 a = bishopAttacks(sq, occ);
    list = writeMoves(list, BISHOP | sq << 8, a & empty);
    t = writeCaptures(p, t, BISHOP, sq, a & enemy);
  }
  for (u64 b = knightsOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeMoves(list, KNIGHT | sq << 8, knightAttacks[sq] & empty);
    t = writeCaptures(p, t, KNIGHT, sq, knightAttacks[sq] & enemy);
  }
  u64 pawns = pawnsOf(p) & us;
  u64 singles = singlePushTargets(pawns, empty);
  list = writePawnPushes(list, singles, 8);
  list = writePawnPushes(list, doublePushTargets(singles, empty), 16);
  if (p->castle & 0x03) list = writeCastles(p, list, occ);
  t = writePawnTactics(p, t, pawns, occ, enemy);
  for (MoveEntry* e = tactical; e < t; e++) *list++ = *e;
  return list;
}

// A side of at most 16 pieces (the FEN reader refuses more) has at most
// 15 * 27 + 8 + 2 pseudo-legal moves, which the buffer holds. The caller's
// list holds MAX_MOVES entries, so no more legal moves than that are written.
MoveEntry* genLegalMoves(const Position* p, MoveEntry* list) {
  MoveEntry buffer[2 * MAX_MOVES];
  MoveEntry* end = genMoves(p, buffer);
  MoveEntry* limit = list + MAX_MOVES;
  // Stops once MAX_MOVES entries are written; isMoveIllegal returns the attacking pieces, so
  // nonzero means the move leaves the king attacked.
  for (MoveEntry* e = buffer; e < end && list < limit; e++)
    if (!isMoveIllegal(p, e->move)) (list++)->move = e->move;
  return list;
}

MoveEntry pickMove(MoveEntry* first, MoveEntry*& end) {
  // The list must hold at least one entry. Scanning down with a strict > keeps the later entry on
  // ties: scores 9, 3, 5 pick index 0, move the 5 into it and leave 5, 3.
  ptrdiff_t best = end - first - 1;
  for (ptrdiff_t i = best - 1; i >= 0; i--)
    if (first[i].score > first[best].score) best = i;
  MoveEntry chosen = first[best];
  // When best is the last entry it is copied onto itself and then dropped by the shrink.
  first[best] = *--end;
  return chosen;
}
