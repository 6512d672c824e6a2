// Attack tables in the side-to-move frame: leapers, lines, en-passant
// capturers and the slider lookups (PEXT in the bmi2 program, magic
// multiplication elsewhere).
#pragma once

#include "board/attack_init.h"
#include "board/bitboard.h"
#include "board/types.h"

// Magic record of one square: the masked occupancy times magic, shifted right by shift, indexes
// the attacks slice.
struct MagicEntry {
  u64 mask;
  u64 magic;
  u32 shift;
  const u64* attacks;
};

extern u64 knightAttacks[64];
extern u64 kingAttacks[64];
extern u64 pawnAttacks[64];
extern u64 pawnAttackersOf[64];
// Read as the path between two squares: tested against the occupancy for quiet moves and against
// own pieces between a pinner and the king.
extern u64 betweenSquares[64][64];
// Indexed by en-passant file 0 to 7; ANDed with the own pawns to ask whether any of them can
// capture there.
extern u64 epCapturers[8];

constexpr int BISHOP_ATTACK_ENTRIES = 5248;
constexpr int ROOK_ATTACK_ENTRIES = 102400;

extern MagicEntry bishopMagics[64];
extern MagicEntry rookMagics[64];
extern u64 bishopMagicAttacks[BISHOP_ATTACK_ENTRIES];
extern u64 rookMagicAttacks[ROOK_ATTACK_ENTRIES];

#if defined(TARVELION_USE_PEXT)
extern u64 bishopPextAttacks[BISHOP_ATTACK_ENTRIES];
extern u64 rookPextAttacks[ROOK_ATTACK_ENTRIES];
extern const u64* bishopPextTable[64];
extern const u64* rookPextTable[64];
// Mask and slice start side by side: the lookup reads one record.
struct PextEntry {
  u64 mask;
  const u64* attacks;
};
extern PextEntry bishopPext[64];
extern PextEntry rookPext[64];
#endif

// Callers split the result with empty and enemy masks, so it includes each ray's first blocker.
inline u64 bishopAttacks(int sq, u64 occupancy) {
#if defined(TARVELION_USE_PEXT)
  const PextEntry& e = bishopPext[sq];
  return e.attacks[pext(occupancy, e.mask)];
#else
  const MagicEntry& m = bishopMagics[sq];
  return m.attacks[((occupancy & m.mask) * m.magic) >> m.shift];
#endif
}

inline u64 rookAttacks(int sq, u64 occupancy) {
#if defined(TARVELION_USE_PEXT)
  const PextEntry& e = rookPext[sq];
  return e.attacks[pext(occupancy, e.mask)];
#else
  const MagicEntry& m = rookMagics[sq];
  return m.attacks[((occupancy & m.mask) * m.magic) >> m.shift];
#endif
}

inline u64 queenAttacks(int sq, u64 occupancy) { return bishopAttacks(sq, occupancy) | rookAttacks(sq, occupancy); }

// Shifts toward rank 8 and the masks drop edge wraps: e2 (12) gives 19 and 21 (d3, f3), while h2
// (15) << 9 wraps to a4 and is cleared.
inline u64 ownPawnAttacks(u64 pawns) {
  return ((pawns << 7) & 0x7F7F7F7F7F7F7F7FULL) | ((pawns << 9) & 0xFEFEFEFEFEFEFEFEULL);
}

inline u64 enemyPawnAttacks(u64 pawns) {
  return ((pawns >> 9) & 0x7F7F7F7F7F7F7FULL) | ((pawns >> 7) & 0xFEFEFEFEFEFEFEULL);
}
