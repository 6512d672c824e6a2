/*
 * Checks the attack tables that ensureAttackTables builds before each test. Slider lookups are
 * compared on random boards against rayWalk, a slow ray-by-ray reference. Magic masks, shifts and
 * the packing of each square's slice into the shared arrays are checked, along with fixed leaper
 * examples. betweenSquares is compared against rays cast from both ends, and pawn shifts are
 * tested at the board edges.
 */
#include <gtest/gtest.h>

#include <random>

#include "board/attacks.h"
#include "tests/board_tables.h"

namespace {

class Attacks : public ::testing::Test {
 protected:
  void SetUp() override { ensureAttackTables(); }
};

u64 bits(std::initializer_list<int> squares) {
  u64 b = 0;
  for (int s : squares) b |= 1ULL << s;
  return b;
}

// Slow but obviously right: walk each ray until the board edge or a piece.
u64 rayWalk(int sq, u64 occupancy, bool diagonal) {
  static const int rookDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  static const int bishopDirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  const int(*dirs)[2] = diagonal ? bishopDirs : rookDirs;
  u64 result = 0;
  for (int d = 0; d < 4; d++) {
    for (int f = sq % 8 + dirs[d][0], r = sq / 8 + dirs[d][1]; f >= 0 && f < 8 && r >= 0 && r < 8;
         f += dirs[d][0], r += dirs[d][1]) {
      // The blocking square itself counts as attacked, and the walk stops after it.
      result |= 1ULL << (8 * r + f);
      if (occupancy >> (8 * r + f) & 1) break;
    }
  }
  return result;
}

TEST_F(Attacks, SlidersMatchRayWalkOnRandomOccupancies) {
  // A fixed seed makes any failure repeat.
  std::mt19937_64 rng(20240611);
  for (int sq = 0; sq < 64; sq++) {
    for (int i = 0; i < 3000; i++) {
      // Sparse, medium and dense boards.
      u64 occ = rng();
      // ANDing three random words sets about one bit in eight, two words about one in four, and
      // the plain word about half.
      if (i % 3 == 0) occ &= rng() & rng();
      if (i % 3 == 1) occ &= rng();
      ASSERT_EQ(bishopAttacks(sq, occ), rayWalk(sq, occ, true)) << "square " << sq << " occ " << occ;
      ASSERT_EQ(rookAttacks(sq, occ), rayWalk(sq, occ, false)) << "square " << sq << " occ " << occ;
    }
    // An empty board for bishops and a full board for rooks give the longest and the shortest
    // rays.
    ASSERT_EQ(bishopAttacks(sq, 0), rayWalk(sq, 0, true));
    ASSERT_EQ(rookAttacks(sq, ~0ULL), rayWalk(sq, ~0ULL, false));
  }
}

TEST_F(Attacks, SliderEdgeCases) {
  // From A1 on an empty board the rook reaches B1..H1 and A2..A8, 14 squares.
  EXPECT_EQ(rookAttacks(A1, 0), 0x01010101010101FEULL);
  EXPECT_EQ(popCount(rookAttacks(A1, 0)), 14);
  EXPECT_EQ(bishopAttacks(A1, 0), bits({B2, C3, D4, E5, F6, G7, H8}));
  // Masked to the D-file, the ray stops on the blocker at D4, so D7 is never reached.
  EXPECT_EQ(rookAttacks(D1, bits({D4, D7})) & 0x0808080808080808ULL, bits({D2, D3, D4}));
  // Occupied squares outside the mask change nothing.
  EXPECT_EQ(rookAttacks(D1, bits({D8, H1, A1})), rookAttacks(D1, 0));
}

TEST_F(Attacks, MagicMasksAndSlices) {
  const u64* bishopNext = bishopMagicAttacks;
  const u64* rookNext = rookMagicAttacks;
  for (int sq = 0; sq < 64; sq++) {
    // Bishop masks hold 5..9 bits and rook masks 10..12, and a shift of 64 minus that count leaves
    // exactly those bits as the index.
    int nb = popCount(bishopMagics[sq].mask), nr = popCount(rookMagics[sq].mask);
    EXPECT_GE(nb, 5);
    EXPECT_LE(nb, 9);
    EXPECT_GE(nr, 10);
    EXPECT_LE(nr, 12);
    EXPECT_EQ(bishopMagics[sq].shift, 64u - nb);
    EXPECT_EQ(rookMagics[sq].shift, 64u - nr);
    // Each square's slice starts where the previous square's 2^bits entries end, and together the
    // slices fill the arrays exactly.
    EXPECT_EQ(bishopMagics[sq].attacks, bishopNext);
    EXPECT_EQ(rookMagics[sq].attacks, rookNext);
    bishopNext += 1 << nb;
    rookNext += 1 << nr;
#if defined(TARVELION_USE_PEXT)
    // The PEXT tables use the same offsets into their own arrays.
    EXPECT_EQ(bishopPextTable[sq], bishopMagics[sq].attacks - bishopMagicAttacks + bishopPextAttacks);
    EXPECT_EQ(rookPextTable[sq], rookMagics[sq].attacks - rookMagicAttacks + rookPextAttacks);
#endif
  }
  EXPECT_EQ(bishopNext, bishopMagicAttacks + BISHOP_ATTACK_ENTRIES);
  EXPECT_EQ(rookNext, rookMagicAttacks + ROOK_ATTACK_ENTRIES);
  EXPECT_EQ(popCount(bishopMagics[A1].mask), 6);
  EXPECT_EQ(popCount(bishopMagics[D4].mask), 9);
  EXPECT_EQ(popCount(bishopMagics[E5].mask), 9);
  EXPECT_EQ(popCount(rookMagics[H8].mask), 12);
  // The D1 rook mask is D2..D7 plus B1, C1 and E1..G1, eleven squares with no edge squares.
  EXPECT_EQ(popCount(rookMagics[D1].mask), 11);
  EXPECT_EQ(popCount(rookMagics[D4].mask), 10);
}

TEST_F(Attacks, LeaperTables) {
  EXPECT_EQ(knightAttacks[A1], bits({B3, C2}));
  EXPECT_EQ(popCount(knightAttacks[D4]), 8);
  EXPECT_EQ(kingAttacks[H8], bits({G8, G7, H7}));
  EXPECT_EQ(popCount(kingAttacks[E4]), 8);
  // pawnAttacks is for pawns moving up the board, and squares on the first and last ranks attack
  // nothing.
  EXPECT_EQ(pawnAttacks[A2], bits({B3}));
  EXPECT_EQ(pawnAttacks[E2], bits({D3, F3}));
  EXPECT_EQ(pawnAttacks[E1], 0u);
  EXPECT_EQ(pawnAttacks[E8], 0u);
  EXPECT_EQ(pawnAttacks[H7], bits({G8}));
  EXPECT_EQ(pawnAttackersOf[D3], bits({C2, E2}));
  EXPECT_EQ(pawnAttackersOf[D2], 0u);
  EXPECT_EQ(pawnAttackersOf[A8], bits({B7}));
  // Indexed by file: the fifth-rank squares beside that file.
  EXPECT_EQ(epCapturers[0], bits({B5}));
  EXPECT_EQ(epCapturers[3], bits({C5, E5}));
  EXPECT_EQ(epCapturers[7], bits({G5}));
}

TEST_F(Attacks, BetweenSquares) {
  EXPECT_EQ(betweenSquares[A1][C3], bits({B2}));
  EXPECT_EQ(betweenSquares[A1][B3], 0u);
  EXPECT_EQ(betweenSquares[A1][B2], 0u);
  EXPECT_EQ(betweenSquares[E1][E1], 0u);
  EXPECT_EQ(betweenSquares[A1][H8], bits({B2, C3, D4, E5, F6, G7}));
  EXPECT_EQ(betweenSquares[E1][E8], bits({E2, E3, E4, E5, E6, E7}));
  EXPECT_EQ(betweenSquares[H1][A1], bits({B1, C1, D1, E1, F1, G1}));
  EXPECT_EQ(betweenSquares[B7][G2], bits({C6, D5, E4, F3}));
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) {
      ASSERT_EQ(betweenSquares[a][b], betweenSquares[b][a]);
      // Strictly between: the two lines from each end meet exactly there.
      u64 along = (rayWalk(a, 1ULL << b, true) & rayWalk(b, 1ULL << a, true) & ~(1ULL << a | 1ULL << b));
      u64 straight = (rayWalk(a, 1ULL << b, false) & rayWalk(b, 1ULL << a, false) & ~(1ULL << a | 1ULL << b));
      // b lies on a's diagonal or orthogonal line when an empty-board ray from a reaches it, and
      // off both lines the answer must be empty.
      bool diagonal = rayWalk(a, 0, true) >> b & 1, orthogonal = rayWalk(a, 0, false) >> b & 1;
      ASSERT_EQ(betweenSquares[a][b], diagonal ? along : orthogonal ? straight : 0) << a << " " << b;
    }
}

TEST_F(Attacks, PawnShiftsDoNotWrap) {
  // Pawns on the A- and H-files attack only inward, so the shifts must not wrap to the other edge,
  // and attacks that leave the board vanish.
  EXPECT_EQ(ownPawnAttacks(bits({A2, H2})), bits({B3, G3}));
  EXPECT_EQ(enemyPawnAttacks(bits({A7, H7})), bits({B6, G6}));
  EXPECT_EQ(ownPawnAttacks(bits({H8})), 0u);
  EXPECT_EQ(enemyPawnAttacks(bits({A1})), 0u);
}

}  // namespace
