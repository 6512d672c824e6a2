#include "board/movegen.h"
#include "board/movegen_common.h"

// Quiet moves that give check: direct checks from the enemy king's check
// squares, discovered checks by pieces standing in front of an own slider,
// and castling whose rook checks. A cheap approximation: a listed move may
// give no check (see the candidate rules below).
MoveEntry* genQuietChecks(const Position* p, MoveEntry* list) {
  u64 occ = occupancy(p), us = p->us, empty = ~occ;
  int e = lsb(kingsOf(p) & ~us);
  u64 queens = queensOf(p) & us, rooks = rooksOf(p) & us, bishops = bishopsOf(p) & us;

  // Check squares of rooks (RE) and bishops (BE); XR and XB hold, on each
  // line from e, the squares behind the first own piece up to the second.
  u64 RE = 0, BE = 0, XR = 0, XB = 0;
  if (queens | rooks | bishops) {
    RE = rookAttacks(e, occ);
    BE = bishopAttacks(e, occ);
    u64 rookFirst = rookAttacks(e, us);
    XR = rookFirst ^ rookAttacks(e, us & ~(us & rookFirst));
    u64 bishopFirst = bishopAttacks(e, us);
    XB = bishopFirst ^ bishopAttacks(e, us & ~(us & bishopFirst));
  }
  u64 D = 0;  // own pieces in front of an own bishop or queen
  u64 L = 0;  // own pieces in front of an own rook or queen

  for (u64 b = queens; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeMoves(list, QUEEN | sq << 8, queenAttacks(sq, occ) & empty & (RE | BE));
    D |= betweenSquares[sq][e] & us & ~XB;
    L |= betweenSquares[sq][e] & us & ~XR;
  }
  for (u64 b = rooks; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeMoves(list, ROOK | sq << 8, rookAttacks(sq, occ) & RE & empty);
    L |= betweenSquares[sq][e] & us & ~XR;
  }
  for (u64 b = bishops; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeMoves(list, BISHOP | sq << 8, bishopAttacks(sq, occ) & BE & empty);
    D |= betweenSquares[sq][e] & us & ~XB;
  }
  u64 knights = knightsOf(p) & us;
  for (u64 b = knights; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeMoves(list, KNIGHT | sq << 8, knightAttacks[sq] & knightAttacks[e] & empty);
  }
  u64 pawns = pawnsOf(p) & us;
  u64 singles = singlePushTargets(pawns, empty);
  list = writePawnPushes(list, singles & pawnAttackersOf[e], 8);
  list = writePawnPushes(list, doublePushTargets(singles, empty) & pawnAttackersOf[e], 16);
  if (p->castle & 0x03) {
    u64 enemyKing = 1ULL << e;
    if ((rookAttacks(D1, occ) & enemyKing) && longCastleAllowed(p)) (list++)->move = MOVE_CASTLE_LONG;
    if ((rookAttacks(F1, occ) & enemyKing) && shortCastleAllowed(p)) (list++)->move = MOVE_CASTLE_SHORT;
  }

  u64 C = D | L;
  if (!C) return list;
  for (u64 b = kingsOf(p) & us & C; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeMoves(list, KING | sq << 8, kingAttacks[sq] & empty);
  }
  for (u64 b = rooks & D; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeMoves(list, ROOK | sq << 8, rookAttacks(sq, occ) & empty & ~RE);
  }
  for (u64 b = bishops & L; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeMoves(list, BISHOP | sq << 8, bishopAttacks(sq, occ) & empty & ~BE);
  }
  for (u64 b = knights & C; b; b = clearLsb(b)) {
    int sq = lsb(b);
    list = writeMoves(list, KNIGHT | sq << 8, knightAttacks[sq] & empty & ~knightAttacks[e]);
  }
  u64 candidateSingles = singlePushTargets(pawns & C, empty);
  list = writePawnPushes(list, candidateSingles, 8);
  return writePawnPushes(list, doublePushTargets(candidateSingles, empty), 16);
}
