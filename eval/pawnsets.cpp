/*
 * Builds pawn-structure bitboards from own and enemy pawn sets. cover shifts each side's pawns one
 * diagonal step forward and clears the file that a shift wraps onto. Both set functions compare
 * the single and double attack maps to count defenders against attackers.
 */
#include "eval/pawnsets.h"

namespace {

constexpr u64 FILE_A = 0x0101010101010101ULL;
constexpr u64 FILE_H = FILE_A << 7;
constexpr u64 RANK_5 = 0xFFULL << 32;

struct PawnCover {
  u64 ownEast, ownWest, enemyEast, enemyWest;
};

PawnCover cover(u64 own, u64 enemy) {
  return {(own << 9) & ~FILE_A, (own << 7) & ~FILE_H, (enemy >> 7) & ~FILE_A, (enemy >> 9) & ~FILE_H};
}

}  // namespace

u64 pawnSafeSquares(u64 own, u64 enemy) {
  PawnCover c = cover(own, enemy);
  return ~(c.enemyEast | c.enemyWest) | (c.ownEast & c.ownWest) |
         (~(c.enemyEast & c.enemyWest) & (c.ownEast ^ c.ownWest));
}

u64 rank5CandidatePawns(u64 own, u64 enemy) {
  PawnCover c = cover(own, enemy);
  u64 defended = (((c.ownEast ^ c.ownWest) & ~(c.enemyEast & c.enemyWest)) | (c.ownEast & c.ownWest)) &
                 (c.enemyEast | c.enemyWest);
  // Shifting down one rank moves each qualifying square onto the pawn standing behind it.
  return (defended >> 8) & ~((enemy >> 8) | (enemy >> 16)) & own & RANK_5;
}

i16 clampInt16(i16 value, i16 low, i16 high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}
