// Legal move play on the game record, the game-end test and perft.
#pragma once

#include "board/types.h"

struct ThreadData;

int playMoveIfLegal(Position* p, Move m);
int checkGameEnd(ThreadData* t);
u64 perft(u32 depth);
