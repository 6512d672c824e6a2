// Quiescence search: captures, promotions and (near the horizon) quiet
// checks; all evasions when in check. Uses the thread's own HashQ table.
#include "board/bitboard.h"
#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/see.h"
#include "eval/eval.h"
#include "eval/evalcache.h"
#include "frontend/state.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/tbprobe.h"

namespace {

// The side-to-move's pawns on this rank can promote next move, which widens the delta margin
// below.
constexpr u64 RANK_7 = 0x00FF000000000000ULL;
constexpr int QUIESCE_MAX_PLY = 126;
// Captures that cannot bring the stand-pat value this close to alpha are
// not searched.
constexpr int CAPTURE_MARGIN = 150;

inline bool stopRequested() {
  if (engineState.stopSearch.load(std::memory_order_relaxed)) {
    engineState.abortIteration.store(1, std::memory_order_relaxed);
    return true;
  }
  return engineState.abortIteration.load(std::memory_order_relaxed) != 0;
}

}  // namespace

// `depth` starts at 0 when search hands over and falls by one each ply, so it counts quiescence
// plies as negative numbers.
i16 quiesce(ThreadData* t, i16 depth, u8 ply, i16 alphaIn, i16 betaIn, u8 tbMen) {
  t->nodes++;
  int alpha = alphaIn, beta = betaIn;
  if (stopRequested()) return (i16)alpha;

  Position* pos = t->currentPosition;
  // Only below the first quiescence ply: search has already probed the position it hands over at
  // depth 0.
  if (depth < 0 && engineState.syzygyEnabled && popCount(occupancy(pos)) <= tbMen && pos->halfMoves == 0) {
    int success;
    const int wdl = searchProbeWdl(pos, &success);
    if (success) {
      t->tbHits++;
      static constexpr i16 wdlScore[5] = {-TB_WIN_SCORE, -2, 0, 2, TB_WIN_SCORE};
      return wdlScore[wdl + 2];
    }
  }
  // Past QUIESCE_MAX_PLY the static eval is returned without searching further.
  if (ply > QUIESCE_MAX_PLY) return evaluate(t);

  if (alpha < ply - MATE_SCORE) alpha = ply - MATE_SCORE;
  if (beta > MATE_SCORE - ply) beta = MATE_SCORE - ply;
  if (alpha >= beta) return (i16)alpha;

  const int standPat = evaluate(t);
  const u64 checkers = kingAttackers(pos);
  const bool inCheck = checkers != 0;
  // Stand pat: out of check, the side to move may keep the static eval instead of capturing.
  if (!inCheck && standPat >= beta) return (i16)standPat;
  int delta = pieceValue(QUEEN);
  // A capture that promotes can gain a captured queen plus a new queen less the pawn, so the
  // margin grows to match.
  if (pawnsOf(pos) & pos->us & RANK_7) delta = 2 * pieceValue(QUEEN) - pieceValue(PAWN);
  // Delta pruning: when even the largest possible gain cannot reach alpha, alpha is returned at
  // once.
  if (!inCheck && standPat < alpha - delta) return (i16)alpha;
  if (standPat > alpha) alpha = standPat;

  HashQEntry entry;
  // The probe uses alpha after the stand-pat raise. A result of SCORE_INFINITE or less is a usable
  // score.
  const int hq = probeHashQ(t, &entry, (u8)depth, ply, (i16)alpha, (i16)beta);
  if (hq <= SCORE_INFINITE) return (i16)hq;
  const Move hashMove = hq != SCORE_NOT_FOUND ? entry.move : 0;

  Move bestMove = 0;
  u32 bound = BOUND_UPPER;
  int tried = 0;

  // Searches one child; true when it failed high (already stored).
  int failHighScore = 0;
  // A fail high stores its lower bound inside the lambda and leaves its score in failHighScore. A
  // score at or below alpha changes nothing.
  auto tryMove = [&](Move m) -> bool {
    t->currentPosition = makeMove(pos, m);
    prefetchHashQ(t->hashQTable, t->currentPosition->hashKey);
    prefetchHashEval(t->hashEvalTable, t->currentPosition->hashKey);
    const int v = -quiesce(t, (i16)(depth - 1), (u8)(ply + 1), (i16)-beta, (i16)-alpha, tbMen);
    t->currentPosition = pos;
    if (v <= alpha) return false;
    bestMove = m;
    if (v >= beta) {
      storeHashQ(t, depth, ply, BOUND_LOWER, (i16)v, m);
      failHighScore = v;
      return true;
    }
    alpha = v;
    bound = BOUND_EXACT;
    return false;
  };

  if (hashMove && isPseudoLegalMove(pos, hashMove) && !isMoveIllegal(pos, hashMove)) {
    tried = 1;
    if (tryMove(hashMove)) return (i16)failHighScore;
  }

  MoveEntry list[MAX_MOVES];
  if (inCheck) {
    MoveEntry* end = genEvasions(pos, checkers, list);
    for (MoveEntry* e = end - 1; e >= list; e--) {
      const Move m = e->move;
      if (m == hashMove || isMoveIllegal(pos, m)) continue;
      tried++;
      if (tryMove(m)) return (i16)failHighScore;
    }
    // `tried` includes the hash move. With no legal evasion the side to move is mated at this ply.
    if (tried == 0) return (i16)(ply - MATE_SCORE);
  } else {
    MoveEntry* end = genCaptures(pos, list);
    while (end > list) {
      const Move m = pickMove(list, end).move;
      if (m == hashMove) continue;
      // With stand pat 0, alpha 300 and a capture gain of 100, the sum 100 is below 150, so the
      // capture is skipped.
      if (standPat + moveCaptureGain(pos, m) < alpha - CAPTURE_MARGIN) continue;
      if (seeIsNegative(pos, m) || isMoveIllegal(pos, m)) continue;
      if (tryMove(m)) return (i16)failHighScore;
    }
    // Quiet checks are tried only at depths 0 and -1, the first two quiescence plies.
    if (depth >= -1) {
      end = genQuietChecks(pos, list);
      for (MoveEntry* e = end - 1; e >= list; e--) {
        const Move m = e->move;
        if (m == hashMove || isMoveIllegal(pos, m) || seeIsNegative(pos, m)) continue;
        if (tryMove(m)) return (i16)failHighScore;
      }
    }
  }

  // The bound is exact when some move raised alpha, else upper; bestMove stays 0 when none did.
  storeHashQ(t, depth, ply, bound, (i16)alpha, bestMove);
  return (i16)alpha;
}
