// Check, pin and legality tests of pseudo-legal moves.
#pragma once

#include "board/types.h"

struct ThreadData;

u64 kingAttackers(const Position* p);
u64 isMoveIllegal(const Position* p, Move m);
u64 pinnedPieces(const ThreadData* t);
int isQuietMoveValid(const Position* p, Move m);
