// Basic records of the board: the position, the move word and the move-list
// entry. Every square, bitboard and castling bit of a Position is seen from
// the side to move (a position with Black to move holds the board mirrored
// top to bottom), so move generation and evaluation are written once.
#pragma once

#include <cstdint>

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;
using i8 = int8_t;
using i16 = int16_t;
using i32 = int32_t;
using i64 = int64_t;

enum PieceType : int { EMPTY = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };
enum Side : u32 { WHITE = 0, BLACK = 1 };

// clang-format off
enum Square : int {
  A1, B1, C1, D1, E1, F1, G1, H1,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A8, B8, C8, D8, E8, F8, G8, H8
};
// clang-format on

// Move word: bits 0-7 kind, 8-15 from, 16-23 to (mover's frame), 24-31
// promotion type. 0 is "no move" and also the null move.
using Move = u32;

enum MoveKind : u32 {
  KIND_CAPTURE = 8,
  KIND_PROMOTION = 17,
  KIND_CASTLE_SHORT = 22,
  KIND_PROMOTION_CAPTURE = 25,
  KIND_CASTLE_LONG = 38,
  KIND_EN_PASSANT = 41,
};

constexpr Move MOVE_CASTLE_SHORT = 0x00060416;  // e1g1
constexpr Move MOVE_CASTLE_LONG = 0x00020426;   // e1c1

constexpr u32 moveKind(Move m) { return m & 0xFF; }
constexpr u32 moveFrom(Move m) { return (m >> 8) & 0xFF; }
constexpr u32 moveTo(Move m) { return (m >> 16) & 0xFF; }
constexpr u32 movePromotion(Move m) { return m >> 24; }
constexpr Move makeMoveWord(u32 kind, u32 from, u32 to, u32 promotion = 0) {
  return kind | (from << 8) | (to << 16) | (promotion << 24);
}

enum MoveClass : u8 { CLASS_NONE = 0, CLASS_QUIET = 1, CLASS_TACTICAL = 2, CLASS_CASTLE = 3, CLASS_EN_PASSANT = 4 };

// Class of a move kind; any kind outside 1..41 has no class.
constexpr MoveClass moveKindClass(u32 kind) {
  if (kind >= 1 && kind <= 6) return CLASS_QUIET;
  if ((kind >= 9 && kind <= 14) || kind == KIND_PROMOTION || kind == KIND_PROMOTION_CAPTURE) return CLASS_TACTICAL;
  if (kind == KIND_CASTLE_SHORT || kind == KIND_CASTLE_LONG) return CLASS_CASTLE;
  if (kind == KIND_EN_PASSANT) return CLASS_EN_PASSANT;
  return CLASS_NONE;
}

struct MoveEntry {
  u32 move;
  i16 score;
};

constexpr int MAX_MOVES = 256;  // capacity of every move list

struct alignas(64) Position {
  u64 us;        // pieces of the side to move
  u64 typeBit0;  // piece type of a square = b0 + 2*b1 + 4*b2
  u64 typeBit1;
  u64 typeBit2;
  u8 castle;      // bit 0 own long, bit 1 own short, bit 4 opp long, bit 5 opp short
  u8 epFile;      // 0..7, 8 = none
  u8 halfMoves;   // plies since the last irreversible move (wraps at 256)
  u8 repetition;  // occurrences of these pieces before this one
  u32 side;       // WHITE or BLACK
  u64 hashKey;
  u64 hashPawnKey;
  u32 move;  // the move most recently made from this record
  i16 psqMg;
  i16 psqEg;
};
static_assert(sizeof(Position) == 64, "Position is one cache line");

// Scores: centipawns from the side to move's view.
constexpr int SCORE_INFINITE = 30000;
constexpr int SCORE_UNUSABLE = 30001;
constexpr int SCORE_NOT_FOUND = 30002;
constexpr int MATE_SCORE = 20000;
constexpr int MATE_THRESHOLD = 19936;
constexpr int TB_WIN_SCORE = 15000;

constexpr int POSITION_STACK_SIZE = 800;
constexpr int MAX_PLY = 64;
