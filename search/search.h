// The search: iterative deepening over worker threads, the principal-variation
// search and the quiescence search.
#pragma once

#include <array>

#include "board/types.h"
#include "search/thread.h"

// Opens a search: lowers stopSearch and abortIteration and starts a new
// search session. The front end calls it when a "go" (or console search)
// begins, before it starts any ponder monitor or timer, so that a "stop" that
// arrives early is kept. think itself never lowers the stop flags on entry.
void openSearchSession();
// Ends the session: its TimeMonitor stops and is joined. think calls it when
// it returns; calling it again is harmless.
void closeSearchSession();
bool searchSessionOpen();
// think calls it after each completed iteration; false when the time ran out
// before the first iteration was complete: the search ends with it.
bool searchMayDeepen();
// True when the timer of the open session stopped it at its hard deadline.
bool searchHitHardDeadline();

// Searches t's current position (t is always mainThread) and returns the
// move to play with its score; move 0 when there is no legal move. Both stop
// flags are lowered again when it returns.
MoveEntry think(ThreadData* t);
// One iteration over the worker records 1..threadCount; false when no worker
// won it (stopped, or no thread could be started).
bool runIteration(ThreadData* t, MoveEntry* result);

MoveEntry rootSearch(ThreadData* t, i16 depth, i16 alpha, i16 beta, MoveEntry* first, MoveEntry* end, u8 tbMen,
                     PvLine* pv);
i16 search(ThreadData* t, i16 depth, u8 ply, i16 alpha, i16 beta, u8 tbMen, PvLine* pv);
i16 quiesce(ThreadData* t, i16 depth, u8 ply, i16 alpha, i16 beta, u8 tbMen);

// Quicksorts of entries lo..hi (both included) by score.
void sortMovesAscending(MoveEntry* list, int lo, int hi);
void sortMovesDescending(MoveEntry* list, int lo, int hi);

// Late-move reductions by [depth][quiet-move index], and the number of moves
// a node of depth 0..7 may count before late-move pruning starts.
using LmrTable = std::array<std::array<u8, 64>, 64>;
extern const LmrTable lmrTable;
extern const u8 lmpCount[8];

// True when `m` is a well-formed move that the generators would produce for
// `p` (legality against check aside). Guards moves read from the tables.
bool isPseudoLegalMove(const Position* p, Move m);
