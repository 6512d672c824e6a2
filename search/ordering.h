// Move-ordering tables: killers, counter moves and history.
#pragma once

#include "board/types.h"

struct ThreadData;

// Ordering keys of quiet moves.
constexpr i16 KILLER_KEY_0 = 25000;
constexpr i16 KILLER_KEY_1 = 24000;
constexpr i16 COUNTER_MOVE_KEY = 23000;

void clearKillers(ThreadData* t);
void clearCounterMoves(ThreadData* t);
void clearHistory(ThreadData* t);
void ageHistory(ThreadData* t);

void updateKillers(ThreadData* t, u8 ply, Move move);
// Records `move` as the reply to the move that led to t's current position.
void updateCounterMove(ThreadData* t, Move move);
void updateHistory(ThreadData* t, u8 depth, Move move);

// The move that led to t's current position (0 after a null move or at the
// bottom of the stack).
Move previousMove(const ThreadData* t);

// Writes the ordering key into every entry from `last` down to `first`.
void scoreQuietMoves(ThreadData* t, u8 ply, MoveEntry* last, MoveEntry* first);
// List helpers of the facility that the search itself does not call.
int killerToFront(ThreadData* t, u8 ply, MoveEntry* last, MoveEntry* first);
int counterMoveToFront(ThreadData* t, MoveEntry* last, MoveEntry* first);
void sortByHistory(ThreadData* t, MoveEntry* last, MoveEntry* first);
