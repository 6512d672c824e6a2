// The search: iterative deepening over worker threads, the principal-variation
// search and the quiescence search.
#pragma once

#include "board/types.h"
#include "search/thread.h"

// Searches t's current position (t is always mainThread) and returns the
// move to play with its score; move 0 when there is no legal move.
MoveEntry think(ThreadData* t);
