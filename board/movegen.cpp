#include "board/movegen.h"

#include <cstddef>

#include "board/legality.h"
#include "board/movegen_common.h"

// The king still stands on e1 and the castling rook on its corner, so a
// plain attack test of each square is the castling attack test.
static bool anyAttacked(const Position* p, u64 squares) {
  u64 occ = occupancy(p);
  u64 enemy = occ ^ p->us;
  for (; squares; squares = clearLsb(squares)) {
    int sq = lsb(squares);
    if (attackersOfSquare(p, sq, 1ULL << sq, occ) & enemy) return true;
  }
  return false;
}

bool longCastleAllowed(const Position* p) {
  constexpr u64 path = (1ULL << B1) | (1ULL << C1) | (1ULL << D1);
  return (p->castle & 1) && !(occupancy(p) & path) && !anyAttacked(p, (1ULL << C1) | (1ULL << D1) | (1ULL << E1));
}

bool shortCastleAllowed(const Position* p) {
  constexpr u64 path = (1ULL << F1) | (1ULL << G1);
  return (p->castle & 2) && !(occupancy(p) & path) && !anyAttacked(p, (1ULL << E1) | (1ULL << F1) | (1ULL << G1));
}

MoveEntry* genQuiets(const Position* p, MoveEntry* list) {
  u64 occ = occupancy(p), empty = ~occ, us = p->us;
  for (u64 b = kingsOf(p) & us; b; b = clearLsb(b)) {
    int sq = lsb(b);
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
  list = writePawnPushes(list, doublePushTargets(singles, empty), 16);
  if (p->castle & 0x03) {
    if (longCastleAllowed(p)) (list++)->move = MOVE_CASTLE_LONG;
    if (shortCastleAllowed(p)) (list++)->move = MOVE_CASTLE_SHORT;
  }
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
  u64 pawns = pawnsOf(p) & us;
  // Only pawns that attack something are visited.
  u64 capturers = pawns & enemyPawnAttacks(enemy);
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
    for (u64 b = promoting & ~(occ >> 8); b; b = clearLsb(b)) {
      int sq = lsb(b);
      list = writePromotions(list, KIND_PROMOTION, sq, sq + 8);
    }
  }
  return writeEnPassant(p, list, pawns);
}

MoveEntry* genMoves(const Position* p, MoveEntry* list) { return genCaptures(p, genQuiets(p, list)); }

// A side has at most 16 pieces, so no position has more than 27 * 15 + 10
// pseudo-legal moves; the caller's list holds MAX_MOVES, so no more legal
// moves than that are written.
MoveEntry* genLegalMoves(const Position* p, MoveEntry* list) {
  MoveEntry buffer[2 * MAX_MOVES];
  MoveEntry* end = genCaptures(p, genQuiets(p, buffer));
  MoveEntry* limit = list + MAX_MOVES;
  for (MoveEntry* e = buffer; e < end && list < limit; e++)
    if (!isMoveIllegal(p, e->move)) (list++)->move = e->move;
  return list;
}

MoveEntry pickMove(MoveEntry* first, MoveEntry*& end) {
  ptrdiff_t best = end - first - 1;
  for (ptrdiff_t i = best - 1; i >= 0; i--)
    if (first[i].score > first[best].score) best = i;
  MoveEntry chosen = first[best];
  first[best] = *--end;
  return chosen;
}
