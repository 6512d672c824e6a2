// Legal move play on the game record, the game-end test and perft.
#pragma once

#include "board/types.h"

struct ThreadData;

// Plays m on mainThread's game record when it is a legal move of p (its
// current record) and the record has room left; 1 when played.
int playMoveIfLegal(Position* p, Move m);
// Prints the result line of a finished game; 1 when a draw line was printed.
int checkGameEnd(ThreadData* t);
// Leaves of the legal move tree of mainThread's current record; 1 for depth
// 0, and 0 when the tree would not fit on the stack.
u64 perft(u32 depth);
