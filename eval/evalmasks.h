// Constant masks and small tables of the evaluation, all in the side-to-move
// frame (a1 = 0, rank 1 is the own back rank). Built at compile time.
#pragma once

#include <array>

#include "board/types.h"

namespace evalmasks {

constexpr u64 FILE_A = 0x0101010101010101ULL;
constexpr u64 FILE_H = FILE_A << 7;
constexpr u64 LONG_DIAGONALS = 0x8142241818244281ULL;  // a1-h8 and h1-a8
constexpr u64 BELOW_RANK_7 = 0xff00ffffffffffffULL;    // every square but rank 7
constexpr u64 PAIR_SQUARES = 0x55aa55aa55aa55aaULL;    // rank + file odd

constexpr u64 bit(int rank, int file) {
  return (rank >= 0 && rank < 8 && file >= 0 && file < 8) ? 1ULL << (8 * rank + file) : 0;
}

// Own file and its neighbours on one rank.
constexpr u64 threeFiles(int rank, int file) { return bit(rank, file - 1) | bit(rank, file) | bit(rank, file + 1); }

template <typename T, typename F>
constexpr std::array<T, 64> bySquare(F f) {
  std::array<T, 64> a{};
  for (int s = 0; s < 64; s++) a[s] = f(s / 8, s % 8);
  return a;
}

}  // namespace evalmasks

inline constexpr std::array<u64, 8> fileMask = [] {
  std::array<u64, 8> a{};
  for (int f = 0; f < 8; f++) a[f] = evalmasks::FILE_A << f;
  return a;
}();

// Ranks 2-6: own and neighbouring files above the pawn up to rank 7.
inline constexpr std::array<u64, 64> passedPawnMask = evalmasks::bySquare<u64>([](int r, int f) {
  u64 m = 0;
  if (r >= 1 && r <= 5)
    for (int above = r + 1; above <= 6; above++) m |= evalmasks::threeFiles(above, f);
  return m;
});

// Back-rank king squares shelter behind a fixed group of files: the queen
// side (a-c), the king side (f-h), none in the centre.
constexpr u64 backRankShield(int rank, int file) {
  using evalmasks::bit;
  switch (file) {
    case 0: return bit(rank, 0) | bit(rank, 1);
    case 1:
    case 2: return bit(rank, 0) | bit(rank, 1) | bit(rank, 2);
    case 5:
    case 6: return bit(rank, 5) | bit(rank, 6) | bit(rank, 7);
    case 7: return bit(rank, 6) | bit(rank, 7);
    default: return 0;
  }
}

inline constexpr std::array<u64, 64> shieldNear = evalmasks::bySquare<u64>([](int r, int f) -> u64 {
  if (r == 0) return backRankShield(1, f);
  return r <= 6 ? evalmasks::threeFiles(r + 1, f) : 0;
});

inline constexpr std::array<u64, 64> shieldFar = evalmasks::bySquare<u64>([](int r, int f) -> u64 {
  if (r == 0) return backRankShield(2, f);
  return r <= 5 ? evalmasks::threeFiles(r + 2, f) : 0;
});

inline constexpr u8 shelterNoPawn[8] = {6, 5, 4, 4, 4, 4, 5, 6};
inline constexpr u8 shelterOwnOnly[8] = {5, 4, 3, 3, 3, 3, 4, 5};
inline constexpr u8 shelterStorm[8] = {0, 0, 3, 2, 1, 0, 0, 0};  // by rank of the storming pawn

// The square and its neighbours; on rank 8 also rank 6 of the same files.
inline constexpr std::array<u64, 64> kingZoneMask = evalmasks::bySquare<u64>([](int r, int f) {
  u64 m = 0;
  for (int dr = -1; dr <= 1; dr++) m |= evalmasks::threeFiles(r + dr, f);
  if (r == 7) m |= evalmasks::threeFiles(5, f);
  return m;
});

inline constexpr std::array<u64, 64> diagonalA1H8 = evalmasks::bySquare<u64>([](int r, int f) {
  u64 m = 0;
  for (int d = -7; d <= 7; d++)
    if (d != 0) m |= evalmasks::bit(r + d, f + d);
  return m;
});

inline constexpr std::array<u64, 64> diagonalA8H1 = evalmasks::bySquare<u64>([](int r, int f) {
  u64 m = 0;
  for (int d = -7; d <= 7; d++)
    if (d != 0) m |= evalmasks::bit(r - d, f + d);
  return m;
});

inline constexpr std::array<std::array<u8, 64>, 64> kingDistance = [] {
  std::array<std::array<u8, 64>, 64> a{};
  for (int x = 0; x < 64; x++)
    for (int y = 0; y < 64; y++) {
      int dr = x / 8 - y / 8, df = x % 8 - y % 8;
      dr = dr < 0 ? -dr : dr;
      df = df < 0 ? -df : df;
      a[x][y] = (u8)(dr > df ? dr : df);
    }
  return a;
}();
