#include "tablebase/rootprobe.h"

#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "search/search.h"
#include "tablebase/dtz.h"
#include "tablebase/wdl.h"

namespace {

constexpr int NO_SCORE = 65535;
// Plies the 50-move rule allows before the zeroing move, counted the way
// the root probe compares a move's DTZ and the clock.
constexpr int BUDGET = 99;

bool hasLegalMove(const Position* pos) {
  MoveEntry list[MAX_MOVES];
  MoveEntry* last = genMoves(pos, list);
  for (MoveEntry* e = list; e < last; e++)
    if (!isMoveIllegal(pos, e->move)) return true;
  return false;
}

// The DTZ of a root move from the mover's view; *success 0 on failure.
int scoreMove(Position* pos, Move m, int rootDtz, int* success) {
  Position* child = makeMove(pos, m);
  *success = 1;
  if (rootDtz > 0 && kingAttackers(child) && !hasLegalMove(child)) return 1;  // mate: the fastest win
  if (egtbMoveResetsClock(m)) return wdlToDtz[2 - egtbProbeWdl(child, success)];
  const int d = -egtbProbeDtz(child, success);
  return d > 0 ? d + 1 : d < 0 ? d - 1 : 0;
}

// True when the root or a record 2, 4, ... plies before it, back to the
// last zeroing move and never below the stack, has been seen an odd number
// of times before.
bool repeatedSinceZeroing(const Position* pos, int clock) {
  const Position* base = positionStackBase(pos);
  for (int back = 0; back <= clock; back += 2) {
    const Position* p = pos - back;
    if (back > 0 && (!base || p < base)) break;
    if (p->repetition & 1) return true;
  }
  return false;
}

}  // namespace

int egtbRootProbe(Position* pos, MoveEntry* list, i16* tbScore, MoveEntry** end) {
  int success;
  const int dtz = egtbProbeDtz(pos, &success);
  if (!success) return 0;
  const Position* base = positionStackBase(pos);
  if (base && pos + 1 >= base + POSITION_STACK_SIZE) return 0;

  const Move saved = pos->move;
  const int count = (int)(*end - list);
  bool legal[MAX_MOVES] = {};
  for (int i = 0; i < count; i++) {
    if (isMoveIllegal(pos, list[i].move)) continue;
    const int score = scoreMove(pos, list[i].move, dtz, &success);
    pos->move = saved;
    if (!success) return 0;
    list[i].score = (i16)score;
    legal[i] = true;
  }

  const int cnt = pos->halfMoves;
  int rootScore = 0;
  int lowest = 0, highest = 0;  // the kept scores
  if (dtz > 0) {
    rootScore = dtz + cnt <= 100 ? TB_WIN_SCORE : 2;
    int best = NO_SCORE;
    for (int i = 0; i < count; i++)
      if (legal[i] && list[i].score > 0 && list[i].score < best) best = list[i].score;
    // Without a repetition any move that still wins within the budget will
    // do; after one, only the quickest.
    if (!repeatedSinceZeroing(pos, cnt) && best + cnt <= BUDGET) best = BUDGET - cnt;
    lowest = 1;
    highest = best;
  } else if (dtz < 0) {
    rootScore = cnt - dtz <= 100 ? -TB_WIN_SCORE : -2;
    if (count == 0) {
      *tbScore = (i16)rootScore;
      return 1;
    }
    int best = 0;
    for (int i = 0; i < count; i++)
      if (legal[i] && list[i].score < best) best = list[i].score;
    // While the longest resistance stays within the budget, every move may be
    // searched.
    if (cnt - 2 * best <= BUDGET) {
      *tbScore = (i16)rootScore;
      return 1;
    }
    lowest = highest = best;
  }

  int kept = 0, legalCount = 0;
  for (int i = 0; i < count; i++) {
    legalCount += legal[i];
    kept += legal[i] && list[i].score >= lowest && list[i].score <= highest;
  }
  // Tables that contradict each other (a win without a winning move, a draw
  // without a drawing one) must not leave the search without a move.
  if (kept == 0 && legalCount > 0) return 0;
  kept = 0;
  for (int i = 0; i < count; i++)
    if (legal[i] && list[i].score >= lowest && list[i].score <= highest) list[kept++] = list[i];
  *tbScore = (i16)rootScore;
  if (kept >= 2) sortMovesDescending(list, 0, kept - 1);
  *end = list + kept;
  return 1;
}
