// The root search of one thread for one iteration, and the quicksorts of
// move lists by score.
#include <utility>

#include "board/legality.h"
#include "board/position.h"
#include "frontend/state.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

// Nodes spent on a root move are kept modulo this, to fit the score field.
constexpr u64 NODE_SCORE_MODULUS = 32000;

void extendLine(PvLine* pv, Move m, const PvLine* child) {
  pv->moves[0] = m;
  int n = child->length < MAX_PLY - 1 ? child->length : MAX_PLY - 1;
  for (int i = 0; i < n; i++) pv->moves[i + 1] = child->moves[i];
  pv->length = (u8)(n + 1);
}

// A linear scan of the root list.
bool inList(const MoveEntry* first, const MoveEntry* end, Move m) {
  for (const MoveEntry* e = first; e < end; e++)
    if (e->move == m) return true;
  return false;
}

// Partitions around list[lo].score: entries that pass the pivot test stay at the front, and the
// rest are swapped to a shrinking back part. The pivot then moves to i - 1. The left part recurses
// and the right part loops. Ascending order turns [5,2,8,1] into [1,2,5,8] in one pass.
template <bool Ascending>
void quickSort(MoveEntry* list, int lo, int hi) {
  while (lo < hi) {
    const int pivot = list[lo].score;
    int i = lo + 1, j = hi + 1;
    while (i < j) {
      if (Ascending ? list[i].score < pivot : list[i].score > pivot) i++;
      else std::swap(list[i], list[--j]);
    }
    std::swap(list[lo], list[i - 1]);
    quickSort<Ascending>(list, lo, i - 1);
    lo = i;
  }
}

}  // namespace

void sortMovesAscending(MoveEntry* list, int lo, int hi) { quickSort<true>(list, lo, hi); }
void sortMovesDescending(MoveEntry* list, int lo, int hi) { quickSort<false>(list, lo, hi); }

MoveEntry rootSearch(ThreadData* t, i16 depth, i16 alphaIn, i16 beta, MoveEntry* first, MoveEntry* end, u8 tbMen,
                     PvLine* pv) {
  Position* pos = t->currentPosition;
  PvLine childPv;
  childPv.length = 0;
  u64 hashData = 0;
  int hs = SCORE_NOT_FOUND;
  Move hashMove = 0;
  Move bestMove = 0;
  int alpha = alphaIn;
  bool alphaRaised = false;

  // A value returned after a stop flag was raised is not a searched value.
  auto accept = [&](Move m, int v) {
    const bool completed = !engineState.stopSearch.load(std::memory_order_relaxed) &&
                           !engineState.abortIteration.load(std::memory_order_relaxed);
    if (v > alpha) {
      bestMove = m;
      alpha = v;
      alphaRaised = true;
      extendLine(pv, m, &childPv);
    }
    if (completed && bestMove) t->completedRootBest = {bestMove, (i16)alpha};
  };

  // The table's move is tried first only when tbMen is nonzero, and only if it is in the root list
  // and legal.
  if (tbMen != 0) {
    hs = probeHash(pos, &hashData, (u8)depth, 0, (i16)alpha, beta);
    hashMove = hs != SCORE_NOT_FOUND ? hashDataMove(hashData) : 0;
    // Only a move of the root list may be played from the table.
    if (hashMove && inList(first, end, hashMove) && !isMoveIllegal(pos, hashMove)) {
      t->currentPosition = makeMove(pos, hashMove);
      const int v = -search(t, (i16)(depth - 1), 1, (i16)-beta, (i16)-alpha, tbMen, &childPv);
      t->currentPosition = pos;
      accept(hashMove, v);
    }
  }

  const int count = (int)(end - first);
  // Sorting is ascending and the loop runs from the back, so the highest-scored moves are searched
  // first.
  if (depth > 1 && count >= 2) sortMovesAscending(first, 0, count - 1);

  u64 mark = 0;
  for (MoveEntry* e = end - 1; e >= first; e--) {
    const Move m = e->move;
    if (hs != SCORE_NOT_FOUND && m == hashMove) continue;
    t->currentPosition = makeMove(pos, m);
    childPv.length = 0;
    int v;
    // Until a move raises alpha, moves get the full window. After that each gets a null window,
    // with a full-window re-search when it beats alpha.
    if (!alphaRaised) {
      v = -search(t, (i16)(depth - 1), 1, (i16)-beta, (i16)-alpha, tbMen, &childPv);
    } else {
      v = -search(t, (i16)(depth - 1), 1, (i16)(-alpha - 1), (i16)-alpha, tbMen, &childPv);
      if (v > alpha) v = -search(t, (i16)(depth - 1), 1, (i16)-beta, (i16)-alpha, tbMen, &childPv);
    }
    // Each move's score becomes a node count kept modulo NODE_SCORE_MODULUS. The next iteration's
    // sort orders moves by it.
    e->score = (i16)((t->nodes - mark) % NODE_SCORE_MODULUS);
    mark = t->nodes % NODE_SCORE_MODULUS;
    t->currentPosition = pos;
    accept(m, v);
  }

  // The result is stored as exact at ply 0. bestMove stays 0 when no move raised alpha.
  storeHash(pos, (u32)depth, 0, BOUND_EXACT, (i16)alpha, bestMove);
  return {bestMove, (i16)alpha};
}
