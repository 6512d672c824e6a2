// Building blocks shared by the move generators: writing a set of targets as
// moves, capture scores, pawn push sets and the castling attack test.
#pragma once

#include "board/attacks.h"
#include "board/position.h"
#include "board/types.h"

constexpr u64 RANK_4_SQUARES = 0x00000000FF000000ULL;
constexpr u64 RANK_7_SQUARES = 0x00FF000000000000ULL;
constexpr u64 RANK_8_SQUARES = 0xFF00000000000000ULL;

constexpr i16 SCORE_EN_PASSANT = 21;
// Promotion scores by promotion type (knight 2 .. queen 5).
constexpr i16 promotionScore(u32 type) { return type == QUEEN ? 85 : (i16)(type - 5); }

// One move per target square, ascending; `base` holds kind and from.
inline MoveEntry* writeMoves(MoveEntry* list, u32 base, u64 targets) {
  for (; targets; targets = clearLsb(targets)) (list++)->move = base | (u32)lsb(targets) << 16;
  return list;
}

// Captures of the piece `mover` from `from`: score 16 * victim + 6 - mover.
inline MoveEntry* writeCaptures(const Position* p, MoveEntry* list, int mover, int from, u64 targets) {
  u32 base = (u32)(mover + KIND_CAPTURE) | (u32)from << 8;
  for (; targets; targets = clearLsb(targets)) {
    int to = lsb(targets);
    list->move = base | (u32)to << 16;
    list->score = (i16)(16 * pieceTypeOn(p, to) + 6 - mover);
    list++;
  }
  return list;
}

// The four promotions of one pawn move, queen first.
inline MoveEntry* writePromotions(MoveEntry* list, u32 kind, int from, int to) {
  u32 base = kind | (u32)from << 8 | (u32)to << 16;
  for (u32 type = QUEEN; type >= KNIGHT; type--) {
    list->move = base | type << 24;
    list->score = promotionScore(type);
    list++;
  }
  return list;
}

inline MoveEntry* writeEnPassant(const Position* p, MoveEntry* list, u64 pawns) {
  if (p->epFile > 7) return list;
  u32 to = 40 + p->epFile;
  for (u64 b = pawns & epCapturers[p->epFile]; b; b = clearLsb(b)) {
    list->move = KIND_EN_PASSANT | (u32)lsb(b) << 8 | to << 16;
    list->score = SCORE_EN_PASSANT;
    list++;
  }
  return list;
}

// Targets of the own pawns' single pushes (not onto rank 8) and double pushes.
inline u64 singlePushTargets(u64 pawns, u64 empty) { return (pawns << 8) & empty & ~RANK_8_SQUARES; }
inline u64 doublePushTargets(u64 singles, u64 empty) { return (singles << 8) & empty & RANK_4_SQUARES; }

inline MoveEntry* writePawnPushes(MoveEntry* list, u64 targets, int distance) {
  for (; targets; targets = clearLsb(targets)) {
    u32 to = (u32)lsb(targets);
    (list++)->move = PAWN | (to - distance) << 8 | to << 16;
  }
  return list;
}

// Castling words when the right is held, the path is empty and the squares
// the king stands on, crosses and reaches are not attacked.
bool longCastleAllowed(const Position* p);
bool shortCastleAllowed(const Position* p);
