// Position index of a table: the squares of a position's pieces, folded by
// the board's symmetries, become one number below the table's size. Every
// constant, step and tie-break here follows the published table layout; a
// table is only read correctly when they match the generator's.
#pragma once

#include <array>

#include "board/types.h"

// Pieces of the largest table, kings included; every per-side array of a
// table record has this many slots.
constexpr int EGTB_MAX_PIECES = 6;
constexpr int EGTB_NO_ORDER2 = 15;  // order2 of a table whose second colour has no pawn

namespace egtb_detail {

constexpr int fileOf(int sq) { return sq & 7; }
constexpr int rankOf(int sq) { return sq >> 3; }
constexpr int minInt(int a, int b) { return a < b ? a : b; }

// C(n, k) for small arguments; 0 when n < k.
constexpr u64 choose(int n, int k) {
  if (k < 0 || n < k) return 0;
  u64 r = 1;
  for (int i = 0; i < k; i++) r = r * (u64)(n - i) / (u64)(i + 1);
  return r;
}

constexpr auto makeBinomial() {
  std::array<std::array<u32, 64>, 5> t{};
  for (int k = 0; k < 5; k++)
    for (int n = 0; n < 64; n++) t[k][n] = (u32)choose(n, k + 1);
  return t;
}

constexpr auto makeDiagSide() {
  std::array<i8, 64> t{};
  for (int s = 0; s < 64; s++) t[s] = (i8)(fileOf(s) == rankOf(s) ? 0 : rankOf(s) > fileOf(s) ? 1 : -1);
  return t;
}

constexpr auto makeFlipDiag() {
  std::array<u8, 64> t{};
  for (int s = 0; s < 64; s++) t[s] = (u8)(8 * fileOf(s) + rankOf(s));
  return t;
}

constexpr auto makeTriangleIndex() {
  // Classes of the folded square (file, rank) with rank <= file <= 3.
  constexpr int classOf[4][4] = {{6, -1, -1, -1}, {0, 7, -1, -1}, {1, 3, 8, -1}, {2, 4, 5, 9}};  // [file][rank]
  std::array<u8, 64> t{};
  for (int s = 0; s < 64; s++) {
    int f = fileOf(s), r = rankOf(s);
    if (f > 3) f = 7 - f;
    if (r > 3) r = 7 - r;
    if (r > f) {
      int x = f;
      f = r;
      r = x;
    }
    t[s] = (u8)classOf[f][r];
  }
  return t;
}

constexpr auto makeDiagIndex() {
  std::array<u8, 64> t{};
  for (int s = 0; s < 64; s++) {
    int f = fileOf(s), r = rankOf(s);
    t[s] = (u8)(f == r ? r : f + r == 7 ? 8 + r : 0);
  }
  return t;
}

constexpr auto makeLowerIndex() {
  std::array<u8, 64> t{};
  int next = 0;
  for (int s = 0; s < 64; s++)
    if (fileOf(s) > rankOf(s)) t[s] = (u8)next++;
  for (int s = 0; s < 64; s++) {
    if (fileOf(s) < rankOf(s)) t[s] = t[8 * fileOf(s) + rankOf(s)];
    if (fileOf(s) == rankOf(s)) t[s] = (u8)(28 + rankOf(s));
  }
  return t;
}

constexpr auto makePawnFlap() {
  std::array<u8, 64> t{};
  for (int s = 8; s < 56; s++) t[s] = (u8)(6 * minInt(fileOf(s), 7 - fileOf(s)) + rankOf(s) - 1);
  return t;
}

constexpr auto makePawnTwist() {
  std::array<u8, 64> t{};
  for (int s = 8; s < 56; s++) {
    int f = fileOf(s), r = rankOf(s);
    t[s] = (u8)(f < 4 ? 47 - 12 * f - 2 * (r - 1) : 46 - 12 * (7 - f) - 2 * (r - 1));
  }
  return t;
}

constexpr bool adjacentOrSame(int a, int b) {
  int df = fileOf(a) - fileOf(b), dr = rankOf(a) - rankOf(b);
  return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

constexpr auto makeKingPairIndex() {
  // The canonical square of each class of the triangle a1-d1-d4.
  constexpr int classSquare[10] = {B1, C1, D1, C2, D2, D3, A1, B2, C3, D4};
  std::array<std::array<i16, 64>, 10> t{};
  for (auto& row : t)
    for (auto& v : row) v = -1;
  int next = 0;
  for (int c = 0; c < 10; c++)
    for (int s = 0; s < 64; s++) {
      if (adjacentOrSame(classSquare[c], s)) continue;
      if (c >= 6 && fileOf(s) <= rankOf(s)) continue;  // first king on the diagonal: second below it
      t[c][s] = (i16)next++;
    }
  for (int c = 6; c < 10; c++)
    for (int s = 0; s < 64; s++)
      if (fileOf(s) == rankOf(s) && !adjacentOrSame(classSquare[c], s)) t[c][s] = (i16)next++;
  return t;
}

// w(k, m): the placements of k further leading pawns beside a leading pawn
// with flap value m.
constexpr u64 leadPawnWeight(int k, int m) { return k == 0 ? 1 : choose(47 - 2 * m, k); }

constexpr auto makeLeadPawnOffset() {
  std::array<std::array<u32, 24>, 5> t{};
  for (int k = 0; k < 5; k++)
    for (int j = 0; j < 24; j++) {
      u64 sum = 0;
      for (int m = 6 * (j / 6); m < j; m++) sum += leadPawnWeight(k, m);
      t[k][j] = (u32)sum;
    }
  return t;
}

constexpr auto makeLeadPawnSize() {
  std::array<std::array<u32, 4>, 5> t{};
  for (int k = 0; k < 5; k++)
    for (int g = 0; g < 4; g++) {
      u64 sum = 0;
      for (int m = 6 * g; m < 6 * g + 6; m++) sum += leadPawnWeight(k, m);
      t[k][g] = (u32)sum;
    }
  return t;
}

}  // namespace egtb_detail

// [k][n] = C(n, k + 1).
inline constexpr auto egtbBinomial = egtb_detail::makeBinomial();
// [k][j]: first index of the leading-pawn position j among the placements of
// k + 1 leading pawns of its file group; [k][g]: the size of file group g.
inline constexpr auto egtbLeadPawnOffset = egtb_detail::makeLeadPawnOffset();
inline constexpr auto egtbLeadPawnSize = egtb_detail::makeLeadPawnSize();

inline constexpr auto egtbDiagSide = egtb_detail::makeDiagSide();
inline constexpr auto egtbFlipDiag = egtb_detail::makeFlipDiag();
inline constexpr auto egtbTriangleIndex = egtb_detail::makeTriangleIndex();
inline constexpr auto egtbDiagIndex = egtb_detail::makeDiagIndex();
inline constexpr auto egtbLowerIndex = egtb_detail::makeLowerIndex();
inline constexpr auto egtbPawnFlap = egtb_detail::makePawnFlap();
inline constexpr auto egtbPawnTwist = egtb_detail::makePawnTwist();
inline constexpr std::array<u8, 8> egtbFileFold = {0, 1, 2, 3, 3, 2, 1, 0};
inline constexpr std::array<i32, 3> egtbLeadGroupSize = {31332, 28056, 462};
inline constexpr auto egtbKingPairIndex = egtb_detail::makeKingPairIndex();

// Group sizes of one side of a table: norm[i] is the size of the group that
// starts at slot i, 0 inside a group. Without pawns the leading group is the
// three unique pieces (encType 0) or the two kings (encType 2); with pawns it
// is the leading colour's pawns, followed by the other colour's pawns.
void egtbPieceNorm(u8* norm, const u8* pieces, int n, int encType);
void egtbPawnNorm(u8* norm, const u8* pieces, int n, const u8* pawns);

// Strides of one side of a table without pawns for the file's group order;
// returns the number of indices of that side, or 0 when `order` names no
// group (a damaged header).
u64 egtbPieceFactors(i32* factor, int n, int order, const u8* norm, int encType);
// Strides of one file section and side of a table with pawns; the number of
// indices, or 0 when order or order2 names no group.
u64 egtbPawnFactors(i32* factor, int n, int order, int order2, const u8* norm, int file);

// Index of a table without pawns. squares: n squares in the order of the
// side's piece list; reordered and transformed in place.
u64 egtbPieceIndex(int n, int encType, const u8* norm, i32* squares, const i32* factor);
// Moves the leading pawn (lowest flap value, the earlier slot on a tie) to
// slot 0 and returns its file section 0..3.
int egtbLeadingPawnFile(i32* squares, int leadPawns);
// Index of a table with pawns, after egtbLeadingPawnFile; pawns = the
// table's pawn counts (leading colour first).
u64 egtbPawnIndex(int n, const u8* pawns, const u8* norm, i32* squares, const i32* factor);
