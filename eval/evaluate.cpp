// Tapered static evaluation. Every term is computed once from the side to
// move's view and once from the opponent's (the board mirrored), on running
// 16-bit totals that are negated between the two views, so the result is the
// side to move's terms minus the opponent's.
#include <cassert>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/position.h"
#include "eval/eval.h"
#include "eval/evalcache.h"
#include "eval/evalinternal.h"
#include "eval/evalmasks.h"
#include "eval/evalparams.h"
#include "search/thread.h"

using namespace evalmasks;

namespace evalterms {

// Type bits encode pawn 1, knight 2, bishop 3, rook 4, queen 5, king 6. A square is occupied when
// any of the three bits is set.
BoardView viewOf(const Position* p) {
  BoardView v;
  u64 b0 = p->typeBit0, b1 = p->typeBit1, b2 = p->typeBit2;
  v.own = p->us;
  v.occ = b0 | b1 | b2;
  v.pawns = b0 & ~b1 & ~b2;
  v.knights = b1 & ~b0 & ~b2;
  v.bishops = b0 & b1;
  v.rooks = b2 & ~b0 & ~b1;
  v.queens = b0 & b2;
  v.kings = b1 & b2;
  return v;
}

// Reversing the bytes flips the ranks, so a2 (bit 8) becomes a7 (bit 48). The occupied squares
// that are not own become the new own set.
BoardView mirrored(const BoardView& v) {
  BoardView m;
  m.own = __builtin_bswap64(v.occ ^ v.own);
  m.occ = __builtin_bswap64(v.occ);
  m.pawns = __builtin_bswap64(v.pawns);
  m.knights = __builtin_bswap64(v.knights);
  m.bishops = __builtin_bswap64(v.bishops);
  m.rooks = __builtin_bswap64(v.rooks);
  m.queens = __builtin_bswap64(v.queens);
  m.kings = __builtin_bswap64(v.kings);
  return m;
}

int kingSquare(u64 king) {
  // A position without a king is refused by the FEN reader; never index a
  // table with the lowest bit of an empty set.
  assert(king != 0);
  // With asserts off, an empty set yields square 0 instead of an undefined lowest bit.
  return king ? lsb(king) : 0;
}

int gamePhase(const BoardView& v) {
  // Counts the pieces of both sides: knights and bishops 3, rooks 5, queens 10. The starting
  // position gives 3*8+5*4+10*2 = 64, the full middle game.
  u8 s = (u8)(3 * popCount(v.knights | v.bishops) + 5 * popCount(v.rooks) + 10 * popCount(v.queens));
  return s < 64 ? s : 64;
}

// A phase of 64 is pure middle game and 0 pure end game. For mg 100, eg 40 and phase 32:
// (3200+1280)/64 = 70.
i16 taper(i16 mg, i16 eg, int phase) { return (i16)(((i32)mg * phase + (i32)eg * (64 - phase)) / 64); }

void pawnTerms(const BoardView& v, Totals& t) {
  u64 own = v.pawns & v.own;
  u64 enemy = v.pawns & ~v.own;
  if (!own) return;

  for (u64 b = own; b; b = clearLsb(b)) {
    int s = lsb(b);
    int rank = s >> 3;
    // A pawn is passed when no enemy pawn stands on its file or a neighbouring file ahead of it.
    // The masks for rank index 6 are empty, so such a pawn always passes the test.
    if (rank == 6 || !(enemy & passedPawnMask[s])) t.add(param16(PT_PawnPassedMg[rank]), param16(PT_PawnPassedEg[rank]));
  }

  // The shield masks are indexed by the own king's square and count own pawns one and two ranks in
  // front of it.
  int k = kingSquare(v.kings & v.own);
  t.addMg(popCount(own & shieldNear[k]) * param16(PT_KingShield[0]) +
          popCount(own & shieldFar[k]) * param16(PT_KingShield[1]));

  // Smears each pawn down its file with shifts of 8, 16 and 32, so the low byte holds the set of
  // files that have own pawns.
  u64 fill = own | (own >> 8);
  fill |= fill >> 16;
  fill |= fill >> 32;
  u64 files = fill & 0xFF;
  // Counts the files whose right-hand neighbour is empty. For pawns on files a, b and d (0b1011),
  // the result is 0b1010, which is 2 islands.
  int islands = popCount(files & ~(files >> 1));
  // For example, 2 islands and 6 pawns give |12-6| = 6.
  int dispersion = 3 * islands * islands - popCount(own);
  if (dispersion < 0) dispersion = -dispersion;
  // Compares each file's downward fill with the fill of the file to its left; file a is masked off
  // to drop the bits that wrap in from file h. Pawns on a2 and b3 alone give 1 at b plus 3 at c,
  // which is 4.
  int distortion = popCount((fill ^ (fill << 1)) & 0xfefefefefefefefeULL);

  t.addMg(-distortion);
  t.addMg(-dispersion);
  // The end game carries one and a half times each penalty, truncated on the
  // running total at each step.
  t.eg = (i16)(i32)((double)t.eg - 1.5 * dispersion);
  t.eg = (i16)(i32)((double)t.eg - 1.5 * distortion);
}

u8 pieceTerms(const BoardView& v, Totals& t) {
  const u64 own = v.own, occ = v.occ;
  const u64 ownPawns = v.pawns & own, enemyPawns = v.pawns & ~own;
  const u64 ownQueens = v.queens & own, ownRooks = v.rooks & own;
  const u64 ownKing = v.kings & own;
  const int enemyKing = kingSquare(v.kings & ~own);
  // Enemy pawns move down in this frame. The masks drop the captures that would wrap from one edge
  // file to the other.
  const u64 enemyPawnAttacks = ((enemyPawns >> 7) & ~FILE_A) | ((enemyPawns >> 9) & ~FILE_H);
  // The bishop and rook mobility counts use only squares that are not own and are not attacked by
  // an enemy pawn.
  const u64 safe = ~own & ~enemyPawnAttacks;
  const u64 zone = kingZoneMask[enemyKing];
  // Bishop and rook x-ray attacks count only zone squares not holding own pieces.
  const u64 target = ~own & zone;
  u32 units = 0;

  const u64 sq = 1;
  auto has = [](u64 set, int s) { return (set >> s) & 1; };

  // Knights: mobility, attack units, trapped in a corner.
  const u32 knightWeight = param8(PT_AttackWeight[KNIGHT]);
  // These flags are computed once, before the loop, for the enemy pawns that can trap a knight in
  // a corner.
  const bool pawnA7orC7 = enemyPawns & (sq << A7 | sq << C7);
  const bool pawnF7orH7 = enemyPawns & (sq << F7 | sq << H7);
  const bool pawnA6B7orH8 = enemyPawns & (sq << A6 | sq << B7 | sq << H8);
  const bool pawnG7orH6 = enemyPawns & (sq << G7 | sq << H6);
  for (u64 rest = v.knights & own; rest; rest = clearLsb(rest)) {
    int s = lsb(rest);
    u64 a = knightAttacks[s] & ~own;
    int m = popCount(a & ~enemyPawnAttacks);
    t.add(param16(PT_KnightMobilityMg[m]), param16(PT_KnightMobilityEg[m]));
    // Units are summed in 32 bits, but only the low 8 bits are returned.
    units += popCount(a & zone) * knightWeight;
    // The corner tests look at every knight not yet visited, this one included.
    if ((has(rest, A8) && pawnA7orC7) || (has(rest, H8) && pawnF7orH7) || (has(rest, A7) && pawnA6B7orH8) ||
        (has(rest, H7) && pawnG7orH6))
      t.add(-param16(P_TrappedKnightMg), -param16(P_TrappedKnightEg));
  }

  // Bishops: mobility, x-ray attack units through own queens, patterns.
  const u32 bishopWeight = param8(PT_AttackWeight[BISHOP]);
  const bool pawnB6 = has(enemyPawns, B6), pawnG6 = has(enemyPawns, G6);
  // A bishop on f1 counts as blocked by an own pawn on e2 with e3 occupied. The test for c1
  // mirrors this with d2 and d3.
  const bool blockedF1 = has(ownPawns, E2) && has(occ, E3);
  const bool blockedC1 = has(ownPawns, D2) && has(occ, D3);
  const bool fianchettoG2 = ownPawns & (sq << F2 | sq << G3);
  const bool fianchettoB2 = ownPawns & (sq << C2 | sq << B3);
  int bishopCount = 0;
  for (u64 rest = v.bishops & own; rest; rest = clearLsb(rest)) {
    int s = lsb(rest);
    bishopCount++;
    u64 a = bishopAttacks(s, occ);
    // At most 13 squares can count, which keeps the index within the 14 mobility entries.
    int m = popCount(a & safe);
    t.add(param16(PT_BishopMobilityMg[m]), param16(PT_BishopMobilityEg[m]));
    // Taking own queens out of the occupancy lets the bishop's attacks pass through a queen behind
    // it.
    u64 x = bishopAttacks(s, occ ^ ownQueens);
    units += popCount(x & target) * bishopWeight;

    // As with the knights, the tests look at every bishop not yet visited. Only the first pattern
    // that matches is applied per iteration.
    if (has(rest, A7) && pawnB6)
      t.add(-param16(P_TrappedBishopMg), -param16(P_TrappedBishopEg));
    else if (has(rest, H7) && pawnG6)
      t.add(-param16(P_TrappedBishopMg), -param16(P_TrappedBishopEg));
    else if (has(rest, F1) && blockedF1)
      t.addMg(-param16(P_TrappedBishopMg));
    else if (has(rest, C1) && blockedC1)
      t.addMg(-param16(P_TrappedBishopMg));

    // Pawns of both sides on the bishop's diagonals block the bonus, except those on rank 7.
    if ((rest & LONG_DIAGONALS) && !(v.pawns & (diagonalA1H8[s] | diagonalA8H1[s]) & BELOW_RANK_7))
      t.add(param16(P_BishopBigOpenDiagMg), param16(P_BishopBigOpenDiagEg));

    if ((has(rest, G2) && fianchettoG2) || (has(rest, B2) && fianchettoB2))
      t.add(param16(P_BishopFianchettoMg), param16(P_BishopFianchettoEg));
  }
  // With two bishops, exactly one on PAIR_SQUARES means they stand on squares of different
  // colours.
  if (bishopCount >= 2 && popCount(v.bishops & own & PAIR_SQUARES) == 1)
    t.add(param16(P_BishopPairMg), param16(P_BishopPairEg));

  // Rooks: mobility, x-ray units through own queens and rooks, and with
  // pawns on the board the trapped rook and the file bonus.
  const u32 rookWeight = param8(PT_AttackWeight[ROOK]);
  // The king's wing decides which corner rook counts as trapped.
  const bool kingShort = ownKing & (sq << F1 | sq << G1);
  const bool kingLong = ownKing & (sq << B1 | sq << C1);
  for (u64 rest = ownRooks; rest; rest = clearLsb(rest)) {
    int s = lsb(rest);
    u64 rook = sq << s;
    u64 a = rookAttacks(s, occ);
    int m = popCount(a & safe);
    t.add(param16(PT_RookMobilityMg[m]), param16(PT_RookMobilityEg[m]));
    u64 x = rookAttacks(s, occ ^ ownQueens ^ ownRooks);
    units += popCount(x & target) * rookWeight;
    if (v.pawns) {
      if ((kingShort && (rook & (sq << G1 | sq << H1 | sq << H2))) ||
          (kingLong && (rook & (sq << A1 | sq << B1 | sq << A2))))
        t.addMg(-param16(P_TrappedRookMg));
      u64 file = fileMask[s & 7];
      // A file without own pawns is semi-open if it holds an enemy pawn, and open otherwise.
      if (!(ownPawns & file)) t.addMg(enemyPawns & file ? param16(P_RookSemiOpenFile) : param16(P_RookOpenFile));
    }
  }

  // Queens: mobility, attack units and closeness to the enemy king.
  const u32 queenWeight = param8(PT_AttackWeight[QUEEN]);
  for (u64 rest = ownQueens; rest; rest = clearLsb(rest)) {
    int s = lsb(rest);
    // Each queen gets a flat bonus of 10, then loses the Chebyshev distance (1 to 7) to the enemy
    // king.
    t.add(10, 10);
    u64 a = (rookAttacks(s, occ) | bishopAttacks(s, occ)) & ~own;
    int m = popCount(a & ~enemyPawnAttacks);
    t.add(param16(PT_QueenMobilityMg[m]), param16(PT_QueenMobilityEg[m]));
    units += popCount(a & zone) * queenWeight;
    int d = kingDistance[s][enemyKing];
    t.add(-d, -d);
  }

  return (u8)units;
}

int shelterUnits(const BoardView& v) {
  const u64 enemyPawns = v.pawns & ~v.own;
  // The king file is clamped to b..g, so the three files examined always lie on the board; a king
  // on g1 uses files f, g and h.
  int k = kingSquare(v.kings & v.own);
  int kf = k & 7;
  kf = kf < 1 ? 1 : kf > 6 ? 6 : kf;
  int sum = 0;
  for (int x = kf - 1; x <= kf + 1; x++) {
    u64 file = fileMask[x];
    if (!(v.pawns & file))
      sum += shelterNoPawn[x];
    else if (enemyPawns & file)
      sum += shelterStorm[lsb(enemyPawns & file) >> 3];
    else
      sum += shelterOwnOnly[x];
  }
  return sum;
}

i16 kingSafety(u8 unitsUs, u8 unitsThem, int phase) {
  // The indices are capped at 99 because the table has 100 entries. The difference is then scaled
  // by the phase, so king safety fades to nothing in a pawn ending.
  i16 d = (i16)(param16(PT_KingSafety[unitsUs < 99 ? unitsUs : 99]) -
                param16(PT_KingSafety[unitsThem < 99 ? unitsThem : 99]));
  return (i16)((i32)d * phase / 64);
}

}  // namespace evalterms

i16 evaluateNoCache(const Position* p) {
  using namespace evalterms;
  const BoardView us = viewOf(p);
  // The phase is counted from the first view only, since it depends on pieces of both sides.
  const BoardView them = mirrored(us);
  const int phase = gamePhase(us);

  // Material comes from the piece-square sums that the Position keeps up to date.
  const i16 material = taper(p->psqMg, p->psqEg, phase);

  Totals pawns, pieces;
  pawnTerms(us, pawns);
  u8 unitsUs = pieceTerms(us, pieces);
  int shelterUs = shelterUnits(us);
  // After this negation the totals hold minus the side to move's terms. Adding the opponent's
  // terms and negating again leaves the side to move's terms minus the opponent's.
  pawns.negate();
  pieces.negate();
  pawnTerms(them, pawns);
  u8 unitsThem = pieceTerms(them, pieces);
  int shelterThem = shelterUnits(them);
  pawns.negate();
  pieces.negate();

  // A king's open shelter counts for the side that attacks it.
  unitsThem = (u8)(unitsThem + shelterUs);
  unitsUs = (u8)(unitsUs + shelterThem);

  i16 result = kingSafety(unitsUs, unitsThem, phase);
  result = (i16)(result + material);
  result = (i16)(result + taper(pawns.mg, pawns.eg, phase));
  result = (i16)(result + taper(pieces.mg, pieces.eg, phase));
  return result;
}

i16 evaluate(ThreadData* t) {
  // Probes the cache by the position's full hash key and stores a fresh score on a miss.
  i16 cached = probeHashEval(t);
  if (cached != SCORE_NOT_FOUND) return cached;
  i16 score = evaluateNoCache(t->currentPosition);
  storeHashEval(t, score);
  return score;
}
