/*
 * Builds the attack lookup tables: step tables for knights, kings and pawns, the between-squares
 * table, en-passant capturer masks, and magic-indexed attack slices for bishops and rooks filled
 * from precomputed multipliers. initAttackTables fills the leaper tables, then both magic tables,
 * and a flag makes later calls return at once. buildPextTables copies the finished magic slices
 * into PEXT-indexed tables, so it must come after initAttackTables.
 */
#include "board/attacks.h"

#include <initializer_list>

#include "board/magic_numbers.h"

u64 knightAttacks[64];
u64 kingAttacks[64];
u64 pawnAttacks[64];
u64 pawnAttackersOf[64];
u64 betweenSquares[64][64];
u64 epCapturers[8];

MagicEntry bishopMagics[64];
MagicEntry rookMagics[64];
u64 bishopMagicAttacks[BISHOP_ATTACK_ENTRIES];
u64 rookMagicAttacks[ROOK_ATTACK_ENTRIES];

namespace {

struct Step {
  int file, rank;
};

constexpr Step BISHOP_STEPS[4] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
constexpr Step ROOK_STEPS[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr Step KNIGHT_STEPS[8] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr Step KING_STEPS[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

u64 stepTargets(int sq, const Step* steps, int count) {
  u64 result = 0;
  for (int i = 0; i < count; i++) {
    // Squares number 8 × rank + file from a1 = 0; the knight step {1, 2} from b1 (1) reaches c3
    // (18).
    int f = sq % 8 + steps[i].file, r = sq / 8 + steps[i].rank;
    if (onBoard(f, r)) result |= 1ULL << (8 * r + f);
  }
  return result;
}

// Squares along the four rays up to and including the first occupied one.
u64 slidingAttacks(int sq, u64 occupancy, const Step* steps) {
  u64 result = 0;
  for (int d = 0; d < 4; d++) {
    int f = sq % 8 + steps[d].file, r = sq / 8 + steps[d].rank;
    for (; onBoard(f, r); f += steps[d].file, r += steps[d].rank) {
      u64 bit = 1ULL << (8 * r + f);
      result |= bit;
      // The blocker itself is included, so a capture on it counts as attacked.
      if (occupancy & bit) break;
    }
  }
  return result;
}

// The rays without their last square (the edge) and without the square.
u64 relevantMask(int sq, const Step* steps) {
  u64 result = 0;
  for (int d = 0; d < 4; d++) {
    int f = sq % 8 + steps[d].file, r = sq / 8 + steps[d].rank;
    // Stops one short of the edge, since an edge square's occupancy never changes the attacks: a
    // rook on a1 keeps a2–a7 and b1–g1, 12 bits, so shift 52.
    for (; onBoard(f + steps[d].file, r + steps[d].rank); f += steps[d].file, r += steps[d].rank)
      result |= 1ULL << (8 * r + f);
  }
  return result;
}

int bitCount(u64 b) {
  int n = 0;
  for (; b; b &= b - 1) n++;
  return n;
}

// Fills one slider kind's entries and slices, square after square from A1.
void fillMagicTable(MagicEntry* entries, u64* attacks, const u64* magics, const Step* steps) {
  u64* slice = attacks;
  for (int sq = 0; sq < 64; sq++) {
    MagicEntry& e = entries[sq];
    e.mask = relevantMask(sq, steps);
    e.magic = magics[sq];
    e.shift = 64 - bitCount(e.mask);
    e.attacks = slice;
    u64 subset = 0;
    do {
      slice[(subset * e.magic) >> e.shift] = slidingAttacks(sq, subset, steps);
      // Carry-Rippler step: visits every subset of the mask once, from 0 back to 0.
      subset = (subset - e.mask) & e.mask;
    } while (subset);
    // Slices lie end to end, 2^bits entries each, so the attack array must hold their sum over all
    // squares.
    slice += 1ULL << (64 - e.shift);
  }
}

void fillLeaperTables() {
  for (int sq = 0; sq < 64; sq++) {
    int rank = sq / 8;
    knightAttacks[sq] = stepTargets(sq, KNIGHT_STEPS, 8);
    kingAttacks[sq] = stepTargets(sq, KING_STEPS, 8);
    constexpr Step AHEAD[2] = {{-1, 1}, {1, 1}};
    constexpr Step BEHIND[2] = {{-1, -1}, {1, -1}};
    // Forward diagonals only from ranks 2 to 7; attackers come from the rank below, so squares on
    // ranks 1 and 2 have none.
    pawnAttacks[sq] = (rank >= 1 && rank <= 6) ? stepTargets(sq, AHEAD, 2) : 0;
    pawnAttackersOf[sq] = rank >= 2 ? stepTargets(sq, BEHIND, 2) : 0;
  }
  // Walk each of the eight lines from a; the squares passed before meeting
  // b lie between them.
  for (int a = 0; a < 64; a++) {
    for (int b = 0; b < 64; b++) betweenSquares[a][b] = 0;
    for (const Step* steps : {BISHOP_STEPS, ROOK_STEPS}) {
      for (int d = 0; d < 4; d++) {
        u64 passed = 0;
        int f = a % 8 + steps[d].file, r = a / 8 + steps[d].rank;
        for (; onBoard(f, r); f += steps[d].file, r += steps[d].rank) {
          // Each square reached gets the squares passed before it: from a1, d4 gets b2 | c3;
          // adjacent or unaligned pairs stay 0.
          betweenSquares[a][8 * r + f] = passed;
          passed |= 1ULL << (8 * r + f);
        }
      }
    }
  }
  for (int f = 0; f < 8; f++) {
    u64 result = 0;
    // The squares beside file f on the fifth rank (bits 32 to 39); the a- and h-files have one
    // neighbour.
    if (f > 0) result |= 1ULL << (32 + f - 1);
    if (f < 7) result |= 1ULL << (32 + f + 1);
    epCapturers[f] = result;
  }
}

bool attackTablesReady = false;

}  // namespace

void initAttackTables() {
  if (attackTablesReady) return;
  fillLeaperTables();
  fillMagicTable(bishopMagics, bishopMagicAttacks, bishopMagicNumbers, BISHOP_STEPS);
  fillMagicTable(rookMagics, rookMagicAttacks, rookMagicNumbers, ROOK_STEPS);
  attackTablesReady = true;
}

#if defined(TARVELION_USE_PEXT)

u64 bishopPextAttacks[BISHOP_ATTACK_ENTRIES];
u64 rookPextAttacks[ROOK_ATTACK_ENTRIES];
const u64* bishopPextTable[64];
const u64* rookPextTable[64];
PextEntry bishopPext[64];
PextEntry rookPext[64];

static void copyIntoPext(const MagicEntry* entries, u64* pextAttacks, const u64** pextTable, PextEntry* lookup) {
  u64 count = 0;
  pextTable[0] = pextAttacks;
  for (int sq = 0; sq < 64; sq++) {
    const MagicEntry& e = entries[sq];
    u64* slice = pextAttacks + (pextTable[sq] - pextAttacks);
    u64 subset = 0;
    do {
      count++;
      // The same attack set, moved from the magic index to the dense PEXT index of the subset;
      // count sums the subsets so the next square's slice starts right after.
      slice[pext(subset, e.mask)] = e.attacks[(subset * e.magic) >> e.shift];
      subset = (subset - e.mask) & e.mask;
    } while (subset);
    // No slot past square 63.
    if (sq != 63) pextTable[sq + 1] = pextAttacks + count;
    lookup[sq] = {e.mask, pextTable[sq]};
  }
}

void buildPextTables() {
  copyIntoPext(bishopMagics, bishopPextAttacks, bishopPextTable, bishopPext);
  copyIntoPext(rookMagics, rookPextAttacks, rookPextTable, rookPext);
}

#endif
