// The position record's operations: piece sets, the flip into the other
// side's view, Zobrist keys, material-plus-piece-square sums and make-move.
#pragma once

#include "board/types.h"

// The game record may use slots 0 .. GAME_RECORD_SLOTS - 1; the rest of the
// stack is the room a search needs above its root (63 plies of the main
// search plus 64 of the quiescence search).
constexpr int GAME_RECORD_SLOTS = POSITION_STACK_SIZE - 2 * MAX_PLY;

extern const u64 zobristPieces[15][64];
extern const u64 zobristCastle[52];
extern const u64 zobristEp[9];
extern const u64 zobristSide[2];

// Material-plus-piece-square tables [type][square in the owner's frame];
// written by applyEvalParams, read by makeMove. All zero until then.
extern i32 psqTableMg[7][64];
extern i32 psqTableEg[7][64];

inline u64 occupancy(const Position* p) { return p->typeBit0 | p->typeBit1 | p->typeBit2; }
inline u64 enemyPieces(const Position* p) { return occupancy(p) ^ p->us; }
inline u64 pawnsOf(const Position* p) { return p->typeBit0 & ~p->typeBit1 & ~p->typeBit2; }
inline u64 knightsOf(const Position* p) { return p->typeBit1 & ~p->typeBit0 & ~p->typeBit2; }
inline u64 bishopsOf(const Position* p) { return p->typeBit0 & p->typeBit1; }
inline u64 rooksOf(const Position* p) { return p->typeBit2 & ~p->typeBit0 & ~p->typeBit1; }
inline u64 queensOf(const Position* p) { return p->typeBit0 & p->typeBit2; }
inline u64 kingsOf(const Position* p) { return p->typeBit1 & p->typeBit2; }
inline int pieceTypeOn(const Position* p, int sq) {
  return (int)(((p->typeBit0 >> sq) & 1) | (((p->typeBit1 >> sq) & 1) << 1) | (((p->typeBit2 >> sq) & 1) << 2));
}

// Mirrors the record into the other side's view; two flips restore it.
void flipPosition(Position* p);

// Writes the child into the slot directly above `parent` and returns it.
Position* makeMove(Position* parent, Move m);
// The null move of the search: the parent seen from the other side.
Position* makeNullMove(Position* parent);

// Slot 0 of the stack that holds p, or null when the stack is not known:
// mainThread's and the workers' stacks always are; another stack becomes
// known to the calling thread through registerPositionStack (setBoardFromFen
// registers the stack it loads). The repetition scan of makeMove stays at or
// above this slot and is skipped on unknown stacks.
const Position* positionStackBase(const Position* p);
void registerPositionStack(const Position* base);

u64 computeHashKey(Position* p);
u64 computeHashPawnKey(Position* p);
i16 computePsqMg(Position* p);
i16 computePsqEg(Position* p);
