// The position index of the tables, with no file: the constant tables, the
// worked values, and that each encoder maps its placements onto exactly the
// range of indices its group size announces.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tablebase/encoding.h"

namespace {

// True when a and b are the same square or neighbours, one file and one rank apart at most; a1 (0)
// and b2 (9) give df = -1 and dr = -1, so true. The king-pair test uses it to skip placements
// where the kings touch.
bool adjacentOrSame(int a, int b) {
  int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
  return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

// Counts the indices an enumeration reached, since each reached entry holds 1.
int countTaken(const std::vector<char>& seen) {
  int n = 0;
  for (char c : seen) n += c;
  return n;
}

}  // namespace

TEST(TbEncoding, ConstantTables) {
  const u32 leadSize[5][4] = {
      {6, 6, 6, 6}, {252, 180, 108, 36}, {5201, 2645, 953, 125}, {70315, 25375, 5491, 295}, {700336, 178696, 23176, 496}};
  for (int k = 0; k < 5; k++)
    for (int g = 0; g < 4; g++) EXPECT_EQ(egtbLeadPawnSize[k][g], leadSize[k][g]) << k << " " << g;
  const u32 offset1[6] = {0, 47, 92, 135, 176, 215};
  for (int j = 0; j < 24; j++) {
    EXPECT_EQ(egtbLeadPawnOffset[1][j] == 0, j % 6 == 0) << j;
    if (j < 6) {
      EXPECT_EQ(egtbLeadPawnOffset[1][j], offset1[j]) << j;
    }
    EXPECT_EQ(egtbLeadPawnOffset[0][j], (u32)(j % 6)) << j;
  }
  // egtbBinomial[k][n] checks as C(n, k + 1): [0][63] = 63, [1][5] = C(5,2) = 10, [4][63] =
  // C(63,5) = 7028847, and [2][2] = C(2,3) = 0.
  EXPECT_EQ(egtbBinomial[0][63], 63u);
  EXPECT_EQ(egtbBinomial[1][5], 10u);
  EXPECT_EQ(egtbBinomial[4][63], 7028847u);
  EXPECT_EQ(egtbBinomial[2][2], 0u);

  // Spot values stated for the published layout.
  EXPECT_EQ(egtbPawnTwist[A2], 47);
  EXPECT_EQ(egtbPawnTwist[A7], 37);
  EXPECT_EQ(egtbPawnTwist[D7], 1);
  EXPECT_EQ(egtbPawnTwist[E7], 0);
  EXPECT_EQ(egtbPawnTwist[H2], 46);
  const int triangleOrder[10] = {B1, C1, D1, C2, D2, D3, A1, B2, C3, D4};
  for (int c = 0; c < 10; c++) EXPECT_EQ(egtbTriangleIndex[triangleOrder[c]], c);
  for (int sq = 0; sq < 64; sq++) {
    const int f = sq & 7, r = sq >> 3;
    // Every square folds onto its class's square by the board's symmetries.
    EXPECT_EQ(egtbTriangleIndex[sq], egtbTriangleIndex[sq ^ 7]);
    EXPECT_EQ(egtbTriangleIndex[sq], egtbTriangleIndex[sq ^ 56]);
    EXPECT_EQ(egtbTriangleIndex[sq], egtbTriangleIndex[egtbFlipDiag[sq]]);
    EXPECT_EQ(egtbDiagSide[sq], f == r ? 0 : (r > f ? 1 : -1));
    // On the a1–h8 diagonal the lower index is 28 + rank; off it, a square shares its value with
    // its diagonal mirror.
    const int lower = f > r ? egtbLowerIndex[sq] : f < r ? egtbLowerIndex[egtbFlipDiag[sq]] : 28 + r;
    EXPECT_EQ(egtbLowerIndex[sq], lower);
    EXPECT_EQ(egtbLowerIndex[sq] < 28, f != r);
    if (r >= 1 && r <= 6) {
      // For C5 (file 2, rank 4) the flap is 6 * 2 + 3 = 15; for D7 it is 23, so the twist is 47 -
      // 46 = 1, matching the spot value above.
      EXPECT_EQ(egtbPawnFlap[sq], 6 * std::min(f, 7 - f) + r - 1);
      if (f < 4) {
        EXPECT_EQ(egtbPawnTwist[sq], 47 - 2 * egtbPawnFlap[sq]);
      }
    }
  }
  EXPECT_EQ(egtbLowerIndex[B1], 0);
  EXPECT_EQ(egtbLowerIndex[H1], 6);
  EXPECT_EQ(egtbLowerIndex[C2], 7);
  EXPECT_EQ(egtbLowerIndex[H7], 27);
  EXPECT_EQ(egtbDiagIndex[A8], 15);
  EXPECT_EQ(egtbDiagIndex[H1], 8);
  EXPECT_EQ(egtbDiagIndex[D4], 3);
  EXPECT_EQ(egtbDiagIndex[B1], 0);
}

TEST(TbEncoding, WorkedValues) {
  const u8 norm3[3] = {3, 0, 0};
  const i32 unit[6] = {1, 1, 1, 1, 1, 1};
  i32 sq[3] = {A1, C3, H8};
  // A group of three unique pieces; each square weighs 1, so only the group's own index is
  // returned.
  EXPECT_EQ(egtbPieceIndex(3, 0, norm3, sq, unit), 31175u);

  struct Mirror {
    i32 first;
    i32 expectFirst;
  } mirrors[] = {{E1, D1}, {A8, A1}, {H8, A1}, {B1, B1}};
  for (const Mirror& m : mirrors) {
    i32 s[3] = {m.first, C2, D3};
    const i32 f0 = s[0];
    const u8 n[3] = {3, 0, 0};
    // The call rewrites the squares in place, so s[0] ends on the square its symmetry folds it to.
    egtbPieceIndex(3, 0, n, s, unit);
    EXPECT_EQ(s[0], m.expectFirst) << f0;
  }

  // Equal flap values: the earlier slot stays the leading pawn.
  i32 pawns[2] = {B3, G3};
  EXPECT_EQ(egtbLeadingPawnFile(pawns, 2), 1);
  EXPECT_EQ(pawns[0], B3);
  i32 pawns2[2] = {G3, B3};
  EXPECT_EQ(egtbLeadingPawnFile(pawns2, 2), 1);
  EXPECT_EQ(pawns2[0], G3);
  // Flaps are C5 15, H2 0 and B4 8; H2 has the lowest, is moved to slot 0 and sets file group 0.
  i32 pawns3[3] = {C5, H2, B4};
  EXPECT_EQ(egtbLeadingPawnFile(pawns3, 3), 0);
  EXPECT_EQ(pawns3[0], H2);

  // KNNvK: the kings lead (462 placements), the knights form one group of
  // two among the 62 squares left.
  const u8 pieces[4] = {6, 14, 2, 2};
  u8 norm[4];
  egtbPieceNorm(norm, pieces, 4, 2);
  EXPECT_EQ(std::vector<int>(norm, norm + 4), (std::vector<int>{2, 0, 2, 0}));
  i32 factor[4];
  // 462 king placements times C(62,2) = 62 * 61 / 2 = 1891 knight placements; the order argument
  // picks which group gets factor 1.
  EXPECT_EQ(egtbPieceFactors(factor, 4, 0, norm, 2), 462u * 1891u);
  EXPECT_EQ(factor[0], 1);
  EXPECT_EQ(factor[2], 462);
  EXPECT_EQ(egtbPieceFactors(factor, 4, 1, norm, 2), 462u * 1891u);
  EXPECT_EQ(factor[2], 1);
  EXPECT_EQ(factor[0], 1891);
  EXPECT_EQ(egtbPieceFactors(factor, 4, 3, norm, 2), 0u) << "an order naming no group";
}

TEST(TbEncoding, ThreeUniquePiecesCoverTheLeadingRange) {
  std::vector<char> seen(egtbLeadGroupSize[0], 0);
  const u8 norm[3] = {3, 0, 0};
  const i32 unit[3] = {1, 1, 1};
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++)
      for (int c = 0; c < 64; c++) {
        if (a == b || a == c || b == c) continue;
        i32 s[3] = {a, b, c};
        // Every ordered triple of distinct squares must land below the group size, and 31332
        // distinct indices must be reached.
        const u64 i = egtbPieceIndex(3, 0, norm, s, unit);
        ASSERT_LT(i, seen.size()) << a << " " << b << " " << c;
        seen[i] = 1;
      }
  EXPECT_EQ(countTaken(seen), 31332);
}

TEST(TbEncoding, KingPairsCoverTheLeadingRange) {
  std::vector<char> seen(egtbLeadGroupSize[2], 0);
  const u8 norm[2] = {2, 0};
  const i32 unit[2] = {1, 1};
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) {
      if (adjacentOrSame(a, b)) continue;
      i32 s[2] = {a, b};
      const u64 i = egtbPieceIndex(2, 2, norm, s, unit);
      ASSERT_LT(i, seen.size()) << a << " " << b;
      seen[i] = 1;
    }
  EXPECT_EQ(countTaken(seen), 462);
  // egtbKingPairIndex holds -1 wherever the second king is on the class square or touches it.
  const int classSquare[10] = {B1, C1, D1, C2, D2, D3, A1, B2, C3, D4};
  for (int c = 0; c < 10; c++)
    for (int s = 0; s < 64; s++)
      if (adjacentOrSame(classSquare[c], s)) {
        EXPECT_EQ(egtbKingPairIndex[c][s], -1);
      }
}

// Every set of k + 1 pawns on ranks 2 to 7 led by a pawn of file group g gets
// an index below egtbLeadPawnSize[k][g]; two sets share an index only when
// one is the other mirrored left to right, and every index is taken.
TEST(TbEncoding, LeadingPawnsCoverEachFileGroup) {
  for (int count = 1; count <= 4; count++) {
    std::vector<std::vector<u64>> owner(4);  // canonical set per index, +1; 0 = free
    for (int g = 0; g < 4; g++) owner[g].assign(egtbLeadPawnSize[count - 1][g], 0);
    const u8 pawns[2] = {(u8)count, 0};
    const u8 norm[4] = {(u8)count, 0, 0, 0};
    const i32 unit[4] = {1, 1, 1, 1};
    int set[4];
    // Starts from the lowest set of squares on ranks 2 to 7 (8 upward) and walks all combinations
    // of count squares from 8 to 55.
    for (int i = 0; i < count; i++) set[i] = 8 + i;
    for (;;) {
      u64 bits = 0, mirrored = 0;
      i32 s[4];
      for (int i = 0; i < count; i++) {
        // Slots are filled in reverse, so the encoder cannot lean on sorted input.
        s[i] = set[count - 1 - i];  // any slot order
        bits |= 1ULL << set[i];
        mirrored |= 1ULL << (set[i] ^ 7);
      }
      // The smaller of the set's bitboard and its left-right mirror stands for both; the +1 keeps
      // 0 free to mean an index no set has taken.
      const u64 canonical = std::min(bits, mirrored) + 1;
      const int g = egtbLeadingPawnFile(s, count);
      const u64 idx = egtbPawnIndex(count, pawns, norm, s, unit);
      ASSERT_LT(idx, owner[g].size()) << count << " pawns, group " << g;
      ASSERT_TRUE(owner[g][idx] == 0 || owner[g][idx] == canonical) << count << " pawns, group " << g << " index " << idx;
      owner[g][idx] = canonical;
      int i = count - 1;
      while (i >= 0 && set[i] == 56 - count + i) i--;
      if (i < 0) break;
      set[i]++;
      // After raising set[i], the squares that follow are reset to consecutive values, giving the
      // next combination in order.
      for (int j = i + 1; j < count; j++) set[j] = set[j - 1] + 1;
    }
    for (int g = 0; g < 4; g++) {
      int taken = 0;
      // Every index below the announced size must be taken, so the group sizes leave no gaps.
      for (u64 o : owner[g]) taken += o != 0;
      EXPECT_EQ(taken, (int)egtbLeadPawnSize[count - 1][g]) << count << " " << g;
    }
  }
}
