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
// think calls it after each completed iteration; false when the time ran
// out, a deadline passed or a stop came before the first iteration was
// complete: the search ends with it.
bool searchMayDeepen();
// Ends the open search ("stop", or a quit that ends it at once): at once once
// an iteration is complete, else right after the first iteration, which is
// cut only when it outlasts its grace (FIRST_ITERATION_GRACE_MS). With no
// session open it raises the stop flags.
void requestSearchStop();
// True when the open search has so little time that its first iteration is
// better searched by one worker than wait for the others to start: it is to
// end after that iteration, or its hard deadline falls within the grace.
bool searchTimeIsTiny();
// True when the first iteration of the open session was cut: it outlasted
// its grace with a hard deadline or a stop waiting.
bool searchCutFirstIteration();

// Searches t's current position (t is always mainThread) and returns the
// move to play with its score; move 0 when there is no legal move. Both stop
// flags are lowered again when it returns.
MoveEntry think(ThreadData* t);
// One iteration over the worker records 1..threadCount (every record is
// prepared, but with `alone` only worker 1 searches); false when no worker
// won it (stopped, or no thread could be started).
bool runIteration(ThreadData* t, MoveEntry* result, bool alone = false);
// The root move that the search tries first by the order of its inner
// nodes: the hash move (when `useHash`), captures and promotions that lose
// nothing by the exchange, quiet moves by the history of `orderingTables`,
// losing captures. What a search plays when no iteration is complete.
MoveEntry firstRootMoveInSearchOrder(const Position* root, const MoveEntry* first, const MoveEntry* end, bool useHash,
                                     const ThreadData* orderingTables);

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
