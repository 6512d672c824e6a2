// Zobrist keys, the flip, make-move and the from-scratch key and sum
// computations.
#include "board/position.h"

#include <cassert>
#include <cstdint>

#include "board/bitboard.h"
#include "search/thread.h"

// ---------------------------------------------------------------------------
// Zobrist keys: SplitMix64 outputs of a fixed seed, evaluated by the compiler,
// so the tables are constant data and the same in every build.

namespace {

constexpr u64 zobristValue(u64 n) {
  u64 z = 0x5DEECE66D1CE4E5BULL + (n + 1) * 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

#define ZK(n) zobristValue(n)
#define ZK4(n) ZK(n), ZK((n) + 1), ZK((n) + 2), ZK((n) + 3)
#define ZK16(n) ZK4(n), ZK4((n) + 4), ZK4((n) + 8), ZK4((n) + 12)
#define ZK64(n) ZK16(n), ZK16((n) + 16), ZK16((n) + 32), ZK16((n) + 48)
#define ZROW(r) {ZK64((r) * 64)}

constexpr u64 zobristPieces[15][64] = {ZROW(0), ZROW(1), ZROW(2),  ZROW(3),  ZROW(4),  ZROW(5),  ZROW(6), ZROW(7),
                                       ZROW(8), ZROW(9), ZROW(10), ZROW(11), ZROW(12), ZROW(13), ZROW(14)};
constexpr u64 zobristCastle[52] = {ZK16(960), ZK16(976), ZK16(992), ZK4(1008)};
constexpr u64 zobristEp[9] = {ZK4(1012), ZK4(1016), 0};
constexpr u64 zobristSide[2] = {ZK(1020), 0};

#undef ZROW
#undef ZK64
#undef ZK16
#undef ZK4
#undef ZK

namespace {

constexpr bool allKeysNonzero() {
  for (const auto& row : zobristPieces)
    for (u64 k : row)
      if (k == 0) return false;
  for (u64 k : zobristCastle)
    if (k == 0) return false;
  for (int i = 0; i < 8; i++)
    if (zobristEp[i] == 0) return false;
  return zobristSide[WHITE] != 0;
}
static_assert(allKeysNonzero(), "every key but the two 'none' entries must be nonzero");

}  // namespace

i32 psqTableMg[7][64];
i32 psqTableEg[7][64];

// ---------------------------------------------------------------------------
// Stack bases for the repetition scan.
//
// makeMove gets only the parent record, yet its repetition scan must not read
// below slot 0 of the stack. The stacks of mainThread and workerThreads are
// found by address; any other ThreadData (a test's own, for instance) becomes
// known to its thread when setBoardFromFen loads a position into it, or
// through registerPositionStack. On a stack that is not known the scan is
// skipped, which is safe: it only ever misses a repetition.

namespace {

constexpr int KNOWN_STACKS = 8;
thread_local const Position* knownStacks[KNOWN_STACKS];

constexpr uintptr_t STACK_BYTES = sizeof(Position) * POSITION_STACK_SIZE;

inline const Position* globalStackBase(const Position* p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  uintptr_t main = reinterpret_cast<uintptr_t>(mainThread.positionStack);
  if (a - main < STACK_BYTES) return mainThread.positionStack;
  uintptr_t workers = reinterpret_cast<uintptr_t>(workerThreads);
  if (a - workers < sizeof(workerThreads)) {
    const ThreadData& t = workerThreads[(a - workers) / sizeof(ThreadData)];
    if (a - reinterpret_cast<uintptr_t>(t.positionStack) < STACK_BYTES) return t.positionStack;
  }
  return nullptr;
}

}  // namespace

void registerPositionStack(const Position* base) {
  if (globalStackBase(base)) return;
  int i = 0;
  while (i < KNOWN_STACKS - 1 && knownStacks[i] != base) i++;
  for (; i > 0; i--) knownStacks[i] = knownStacks[i - 1];
  knownStacks[0] = base;
}

const Position* positionStackBase(const Position* p) {
  if (const Position* base = globalStackBase(p)) return base;
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  for (const Position* base : knownStacks)
    if (base && a - reinterpret_cast<uintptr_t>(base) < STACK_BYTES) return base;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The flip.

void flipPosition(Position* p) {
  u64 occ = occupancy(p);
  p->us = __builtin_bswap64(occ ^ p->us);
  p->typeBit0 = __builtin_bswap64(p->typeBit0);
  p->typeBit1 = __builtin_bswap64(p->typeBit1);
  p->typeBit2 = __builtin_bswap64(p->typeBit2);
  p->castle = (u8)((p->castle << 4) | (p->castle >> 4));
  p->side ^= 1;
  p->psqMg = (i16)(u16)(0u - (u16)p->psqMg);
  p->psqEg = (i16)(u16)(0u - (u16)p->psqEg);
}

// ---------------------------------------------------------------------------
// Make-move.

namespace {

#define ALWAYS_INLINE inline __attribute__((always_inline))

// The parent's boards, keys and sums while a move is applied to them.
struct Delta {
  u64 us, b0, b1, b2;
  u64 key, pawnKey;
  u32 mg, eg;  // 16-bit sums kept in wider words; only the low bits count
};

ALWAYS_INLINE void addPiece(Delta& d, u32 colour, int type, int sq, u64 bit, bool own) {
  // XOR-toggles a piece of `type` on `sq` (in colour's own frame for keys and
  // sums; `bit` is its square in the record).
  if (type & 1) d.b0 ^= bit;
  if (type & 2) d.b1 ^= bit;
  if (type & 4) d.b2 ^= bit;
  if (own) d.us ^= bit;
  u64 k = zobristPieces[colour * 8 + type][sq];
  d.key ^= k;
  if (type == PAWN || type == KING) d.pawnKey ^= k;
}

template <int T>
ALWAYS_INLINE void quietMove(Delta& d, u32 side, int from, int to) {
  u64 ft = squareBit(from) | squareBit(to);
  d.us ^= ft;
  if (T & 1) d.b0 ^= ft;
  if (T & 2) d.b1 ^= ft;
  if (T & 4) d.b2 ^= ft;
  u64 k = zobristPieces[side * 8 + T][from] ^ zobristPieces[side * 8 + T][to];
  d.key ^= k;
  if (T == PAWN || T == KING) d.pawnKey ^= k;
  d.mg += (u32)psqTableMg[T][to] - (u32)psqTableMg[T][from];
  d.eg += (u32)psqTableEg[T][to] - (u32)psqTableEg[T][from];
}

// Takes the enemy piece of type c off `to` (keyed and summed in its frame).
ALWAYS_INLINE void removeEnemy(Delta& d, u32 enemy, int to, int c) {
  u64 keep = ~squareBit(to);
  d.b0 &= keep;
  d.b1 &= keep;
  d.b2 &= keep;
  int sq = to ^ 56;
  u64 k = zobristPieces[enemy * 8 + c][sq];
  d.key ^= k;
  if (c == PAWN || c == KING) d.pawnKey ^= k;
  d.mg += (u32)psqTableMg[c][sq];
  d.eg += (u32)psqTableEg[c][sq];
}

ALWAYS_INLINE void promote(Delta& d, u32 side, int from, int to, int q) {
  u64 f = squareBit(from), t = squareBit(to);
  d.us ^= f | t;
  d.b0 &= ~f;
  u64 qt = t;
  d.b0 |= (q & 1) ? qt : 0;
  d.b1 |= (q & 2) ? qt : 0;
  d.b2 |= (q & 4) ? qt : 0;
  u64 pawnOff = zobristPieces[side * 8 + PAWN][from];
  d.key ^= pawnOff ^ zobristPieces[side * 8 + q][to];
  d.pawnKey ^= pawnOff;
  d.mg += (u32)psqTableMg[q][to] - (u32)psqTableMg[PAWN][from];
  d.eg += (u32)psqTableEg[q][to] - (u32)psqTableEg[PAWN][from];
}

template <int ROOK_FROM, int ROOK_TO, int KING_TO>
ALWAYS_INLINE void castle(Delta& d, u32 side) {
  constexpr u64 king = (1ULL << E1) | (1ULL << KING_TO);
  constexpr u64 rook = (1ULL << ROOK_FROM) | (1ULL << ROOK_TO);
  d.us ^= king | rook;
  d.b1 ^= king;
  d.b2 ^= king | rook;
  u64 kk = zobristPieces[side * 8 + KING][E1] ^ zobristPieces[side * 8 + KING][KING_TO];
  d.key ^= kk ^ zobristPieces[side * 8 + ROOK][ROOK_FROM] ^ zobristPieces[side * 8 + ROOK][ROOK_TO];
  d.pawnKey ^= kk;
  d.mg += (u32)psqTableMg[KING][KING_TO] - (u32)psqTableMg[KING][E1] + (u32)psqTableMg[ROOK][ROOK_TO] -
          (u32)psqTableMg[ROOK][ROOK_FROM];
  d.eg += (u32)psqTableEg[KING][KING_TO] - (u32)psqTableEg[KING][E1] + (u32)psqTableEg[ROOK][ROOK_TO] -
          (u32)psqTableEg[ROOK][ROOK_FROM];
}

// Rights lost when a rook leaves its corner (own bits) or a piece is captured
// on an enemy corner (opponent bits).
constexpr u8 rookLeavesMask(int from) { return from == A1 ? 0x01 : from == H1 ? 0x02 : 0; }
constexpr u8 captureOnMask(int to) { return to == A8 ? 0x10 : to == H8 ? 0x20 : 0; }

ALWAYS_INLINE bool sameBoards(const Position* a, const Position* b) {
  return ((a->us ^ b->us) | (a->typeBit0 ^ b->typeBit0) | (a->typeBit1 ^ b->typeBit1) | (a->typeBit2 ^ b->typeBit2)) == 0;
}

}  // namespace

Position* makeMove(Position* parent, Move m) {
  Position* child = parent + 1;
#ifndef NDEBUG
  if (const Position* base = positionStackBase(parent)) assert(child - base < POSITION_STACK_SIZE);
#endif
  parent->move = m;

  const u32 kind = moveKind(m);
  const int from = (int)(moveFrom(m) & 63);
  const int to = (int)(moveTo(m) & 63);
  const u32 side = parent->side;
  const u32 enemy = side ^ 1;

  Delta d{parent->us,
          parent->typeBit0,
          parent->typeBit1,
          parent->typeBit2,
          parent->hashKey ^ zobristCastle[parent->castle] ^ zobristEp[parent->epFile] ^ zobristSide[WHITE],
          parent->hashPawnKey ^ zobristSide[WHITE],
          (u32)(u16)parent->psqMg,
          (u32)(u16)parent->psqEg};
  u8 castleRights = parent->castle;
  u8 ep = 8;
  u8 halfMoves = 0;
  bool reversible = false;

  switch (kind) {
    case PAWN:
      quietMove<PAWN>(d, side, from, to);
      if (to - from == 16) ep = (u8)(to & 7);
      break;
    case KNIGHT:
      quietMove<KNIGHT>(d, side, from, to);
      reversible = true;
      break;
    case BISHOP:
      quietMove<BISHOP>(d, side, from, to);
      reversible = true;
      break;
    case ROOK:
      quietMove<ROOK>(d, side, from, to);
      castleRights &= (u8)~rookLeavesMask(from);
      reversible = true;
      break;
    case QUEEN:
      quietMove<QUEEN>(d, side, from, to);
      reversible = true;
      break;
    case KING:
      quietMove<KING>(d, side, from, to);
      castleRights &= 0xFC;
      reversible = true;
      break;
    case (u32)KIND_CAPTURE + PAWN:
    case (u32)KIND_CAPTURE + KNIGHT:
    case (u32)KIND_CAPTURE + BISHOP:
    case (u32)KIND_CAPTURE + ROOK:
    case (u32)KIND_CAPTURE + QUEEN:
    case (u32)KIND_CAPTURE + KING: {
      removeEnemy(d, enemy, to, pieceTypeOn(parent, to));
      switch (kind) {
        case (u32)KIND_CAPTURE + PAWN: quietMove<PAWN>(d, side, from, to); break;
        case (u32)KIND_CAPTURE + KNIGHT: quietMove<KNIGHT>(d, side, from, to); break;
        case (u32)KIND_CAPTURE + BISHOP: quietMove<BISHOP>(d, side, from, to); break;
        case (u32)KIND_CAPTURE + ROOK:
          quietMove<ROOK>(d, side, from, to);
          castleRights &= (u8)~rookLeavesMask(from);
          break;
        case (u32)KIND_CAPTURE + QUEEN: quietMove<QUEEN>(d, side, from, to); break;
        default:
          quietMove<KING>(d, side, from, to);
          castleRights &= 0xFC;
          break;
      }
      castleRights &= (u8)~captureOnMask(to);
      break;
    }
    case KIND_PROMOTION:
      assert(movePromotion(m) >= KNIGHT && movePromotion(m) <= QUEEN);
      promote(d, side, from, to, (int)movePromotion(m));
      break;
    case KIND_PROMOTION_CAPTURE:
      assert(movePromotion(m) >= KNIGHT && movePromotion(m) <= QUEEN);
      removeEnemy(d, enemy, to, pieceTypeOn(parent, to));
      promote(d, side, from, to, (int)movePromotion(m));
      castleRights &= (u8)~captureOnMask(to);
      break;
    case KIND_CASTLE_SHORT:
      castle<H1, F1, G1>(d, side);
      castleRights &= 0xFC;
      reversible = true;
      break;
    case KIND_CASTLE_LONG:
      castle<A1, D1, C1>(d, side);
      castleRights &= 0xFC;
      reversible = true;
      break;
    case KIND_EN_PASSANT: {
      quietMove<PAWN>(d, side, from, to);
      int victim = to - 8;
      addPiece(d, enemy, PAWN, victim ^ 56, squareBit(victim), false);
      d.mg += (u32)psqTableMg[PAWN][victim ^ 56];
      d.eg += (u32)psqTableEg[PAWN][victim ^ 56];
      break;
    }
    default:
      // Not a move: the same position, same side to move, same key.
      *child = *parent;
      child->repetition = 0;
      return child;
  }

  if (reversible) halfMoves = (u8)(parent->halfMoves + 1);
  const u8 rotated = (u8)((castleRights << 4) | (castleRights >> 4));

  const u64 occ = d.b0 | d.b1 | d.b2;
  child->us = __builtin_bswap64(occ ^ d.us);
  child->typeBit0 = __builtin_bswap64(d.b0);
  child->typeBit1 = __builtin_bswap64(d.b1);
  child->typeBit2 = __builtin_bswap64(d.b2);
  child->castle = rotated;
  child->epFile = ep;
  child->halfMoves = halfMoves;
  child->repetition = 0;
  child->side = enemy;
  child->hashKey = d.key ^ zobristEp[ep] ^ zobristCastle[rotated];
  child->hashPawnKey = d.pawnKey;
  child->move = m;
  child->psqMg = (i16)(u16)(0u - d.mg);
  child->psqEg = (i16)(u16)(0u - d.eg);

  // Repetition scan: same side to move every second record, back to the
  // last irreversible move, never below slot 0 of the stack.
  if (reversible && halfMoves >= 2) {
    const Position* base = positionStackBase(child);
    if (base) {
      int reach = (int)(child - base);
      if (reach > halfMoves) reach = halfMoves;
      for (int back = 2; back <= reach; back += 2) {
        const Position* earlier = child - back;
        if (sameBoards(earlier, child)) {
          child->repetition = (u8)(earlier->repetition + 1);
          break;
        }
      }
    }
  }
  return child;
}

Position* makeNullMove(Position* parent) {
  Position* child = parent + 1;
#ifndef NDEBUG
  if (const Position* base = positionStackBase(parent)) assert(child - base < POSITION_STACK_SIZE);
#endif
  parent->move = 0;
  *child = *parent;
  flipPosition(child);
  child->epFile = 8;
  child->move = 0;
  child->hashKey = parent->hashKey ^ zobristEp[parent->epFile] ^ zobristSide[WHITE] ^ zobristCastle[parent->castle] ^
                   zobristCastle[child->castle];
  child->hashPawnKey = parent->hashPawnKey ^ zobristSide[WHITE];
  return child;
}

// ---------------------------------------------------------------------------
// From-scratch keys and sums. They read the record as it is instead of
// flipping it twice: the same values, and the record is never changed.

namespace {

// XOR of the piece keys of one colour's pieces; `set` holds them in the
// record's frame and `toOwn` maps a record square into that colour's frame.
u64 pieceKeys(const Position* p, u64 set, u32 colour, int toOwn, bool pawnsAndKings) {
  u64 key = 0;
  for (u64 b = set; b; b = clearLsb(b)) {
    int sq = lsb(b);
    int type = pieceTypeOn(p, sq);
    if (pawnsAndKings && type != PAWN && type != KING) continue;
    key ^= zobristPieces[colour * 8 + type][sq ^ toOwn];
  }
  return key;
}

u32 pieceSum(const Position* p, u64 set, int toOwn, const i32 table[7][64]) {
  u32 sum = 0;
  for (u64 b = set; b; b = clearLsb(b)) {
    int sq = lsb(b);
    sum += (u32)table[pieceTypeOn(p, sq)][sq ^ toOwn];
  }
  return sum;
}

i16 psqSum(const Position* p, const i32 table[7][64]) {
  u32 sum = pieceSum(p, p->us, 0, table) - pieceSum(p, enemyPieces(p), 56, table);
  return (i16)(u16)sum;
}

}  // namespace

u64 computeHashKey(Position* p) {
  return pieceKeys(p, p->us, p->side, 0, false) ^ pieceKeys(p, enemyPieces(p), p->side ^ 1, 56, false) ^
         zobristEp[p->epFile] ^ zobristCastle[p->castle] ^ zobristSide[p->side];
}

u64 computeHashPawnKey(Position* p) {
  return pieceKeys(p, p->us, p->side, 0, true) ^ pieceKeys(p, enemyPieces(p), p->side ^ 1, 56, true) ^
         zobristSide[p->side];
}

i16 computePsqMg(Position* p) { return psqSum(p, psqTableMg); }
i16 computePsqEg(Position* p) { return psqSum(p, psqTableEg); }
