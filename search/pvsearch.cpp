// The principal-variation search of one node below the root.
#include <cstdlib>

#include "board/bitboard.h"
#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/see.h"
#include "eval/eval.h"
#include "eval/evalcache.h"
#include "frontend/state.h"
#include "search/hash.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/tbprobe.h"

namespace {

// Windows whose bounds both lie within ±MATE_FREE_LIMIT count as mate-free; the pruning steps
// below run only in such windows.
constexpr int MATE_FREE_LIMIT = 19935;
constexpr int MAIN_SEARCH_MAX_PLY = 62;
constexpr int LOSING_CAPTURE_MARGIN = 150;

// When stopSearch is seen, abortIteration is raised as well. Either flag then ends the node, and
// the abort stays visible to every later call in the iteration.
inline bool stopRequested() {
  if (engineState.stopSearch.load(std::memory_order_relaxed)) {
    engineState.abortIteration.store(1, std::memory_order_relaxed);
    return true;
  }
  return engineState.abortIteration.load(std::memory_order_relaxed) != 0;
}

// Makes the move and starts loading the child's table entries.
inline Position* makeChild(const ThreadData* t, Position* pos, Move m) {
  // makeMove returns a new Position and leaves `pos` untouched. Setting t->currentPosition back to
  // `pos` is all that taking the move back needs.
  Position* child = makeMove(pos, m);
  prefetchHash(child->hashKey);
  prefetchHashEval(t->hashEvalTable, child->hashKey);
  return child;
}

// Puts `m` in front of the child's line. The child's line is cut to MAX_PLY - 1 moves so the
// result never holds more than MAX_PLY moves.
inline void extendLine(PvLine* pv, Move m, const PvLine* child) {
  pv->moves[0] = m;
  int n = child->length < MAX_PLY - 1 ? child->length : MAX_PLY - 1;
  for (int i = 0; i < n; i++) pv->moves[i + 1] = child->moves[i];
  pv->length = (u8)(n + 1);
}

// Knights, bishops, rooks or queens of either side.
inline bool hasNonPawnMaterial(const Position* p) { return (occupancy(p) & ~pawnsOf(p) & ~kingsOf(p)) != 0; }
// Null-move pruning needs this: with only kings and pawns on the board, passing is not tried.
inline bool hasSlider(const Position* p) { return (bishopsOf(p) | rooksOf(p) | queensOf(p)) != 0; }

}  // namespace

i16 search(ThreadData* t, i16 depthIn, u8 ply, i16 alphaIn, i16 betaIn, u8 tbMen, PvLine* pv) {
  Position* pos = t->currentPosition;
  const u64 checkers = kingAttackers(pos);
  const bool inCheck = checkers != 0;
  PvLine childPv;
  childPv.length = 0;
  u64 hashData = 0;
  int depth = depthIn, alpha = alphaIn, beta = betaIn;
  const bool mateFree = std::abs(alpha) <= MATE_FREE_LIMIT && std::abs(beta) <= MATE_FREE_LIMIT;

  // The score returned after a stop is not a searched value. rootSearch's accept sees the raised
  // flags and does not record it as completed.
  if (stopRequested()) return (i16)alpha;
  if (pos->repetition) return 0;
  // At exactly 100 half moves a side in check goes on searching, so a mate on that move can still
  // be found; past 100 it is a draw either way.
  if (pos->halfMoves > 100 || (pos->halfMoves == 100 && !inCheck)) return 0;

  const bool pvNode = beta != alpha + 1;
  // The check extension applies at PV nodes only; null-window nodes keep their depth.
  if (pvNode && inCheck) depth++;
  if (ply > MAIN_SEARCH_MAX_PLY) return quiesce(t, 0, (u8)(ply + 1), (i16)alpha, (i16)beta, tbMen);
  if (pvNode && ply > t->selDepth) t->selDepth = ply;

  // Mate-distance bounds: at ply 5, alpha rises to at least 5 - MATE_SCORE and beta falls to at
  // most MATE_SCORE - 5, since no line from here can mate sooner. If that empties the window, the
  // node returns at once.
  if (alpha < ply - MATE_SCORE) alpha = ply - MATE_SCORE;
  if (beta > MATE_SCORE - ply) beta = MATE_SCORE - ply;
  if (alpha >= beta) return (i16)alpha;

  // A result of SCORE_INFINITE or less is a usable score. At non-PV nodes it is returned directly;
  // PV nodes only take the entry's move.
  int hs = probeHash(pos, &hashData, (u8)depth, ply, (i16)alpha, (i16)beta);
  if (!pvNode && hs <= SCORE_INFINITE) return (i16)hs;
  Move hashMove = hashDataMove(hashData);

  // The probe runs only with at most tbMen pieces and a half-move clock of 0. The WDL value -2..2,
  // offset by 2, indexes wdlScore, and the result is stored as exact with no move.
  if (engineState.syzygyEnabled && popCount(occupancy(pos)) <= tbMen && pos->halfMoves == 0) {
    int success;
    const int wdl = searchProbeWdl(pos, &success);
    if (success) {
      t->tbHits++;
      static constexpr i16 wdlScore[5] = {-TB_WIN_SCORE, -2, 0, 2, TB_WIN_SCORE};
      const i16 s = wdlScore[wdl + 2];
      storeHash(pos, depth, ply, BOUND_EXACT, s, 0);
      return s;
    }
  }

  // Nodes are counted only here. A node handed to quiesce is counted there instead.
  if (depth <= 0) return quiesce(t, 0, (u8)(ply + 1), (i16)alpha, (i16)beta, tbMen);
  t->nodes++;

  // In check the eval stays at -SCORE_INFINITE, so the null-move test on eval >= beta cannot pass.
  int eval = -SCORE_INFINITE;
  bool futile = false;
  if (!inCheck) {
    eval = evaluate(t);
    if (depth <= 5 && mateFree) {
      // Reverse futility. At depth 3 with beta 50, an eval of 260 or more returns eval - 210.
      if (eval >= beta + 70 * depth) return (i16)(eval - 70 * depth);
      if (!pvNode && depth <= 3) {
        // Razoring. At depth 2 with alpha 0, ra is -300. At that depth an eval of -300 or less
        // gets a null-window quiescence check at ra; a fail low returns that score, otherwise eval
        // becomes the quiescence score.
        const int ra = alpha - 100 * (depth + 1);
        if (eval <= ra) {
          if (depth == 1) return quiesce(t, 0, (u8)(ply + 1), (i16)alpha, (i16)beta, tbMen);
          const int q = quiesce(t, 0, (u8)(ply + 1), (i16)ra, (i16)(ra + 1), tbMen);
          eval = q;
          if (q <= ra) return (i16)q;
        }
      }
      // Depth 2 gives a margin of 140 at a non-PV node and 280 at a PV node. When eval stays below
      // alpha by more than this, quiet moves that give no check are skipped below.
      const int margin = 70 * depth + (pvNode ? 35 * depth + 70 : 0);
      if (alpha - margin > eval) {
        futile = true;
        if (depth == 1) return quiesce(t, 0, (u8)(ply + 1), (i16)alpha, (i16)beta, tbMen);
      }
    }
  }

  // Null move.
  if (!inCheck && depth > 1 && eval >= beta && mateFree && hashDataBound(hashData) != BOUND_EXACT && hasSlider(pos)) {
    // Depth 12 gives R = 5, so the null-move search runs at depth 6.
    const int R = depth / 6 + 3;
    // An upper bound below beta from a search at least depth - R deep suggests the null move would
    // fail, so it is not tried.
    const bool refuted = hs != SCORE_NOT_FOUND && (int)hashDataDepth(hashData) >= depth - R &&
                         hashDataBound(hashData) == BOUND_UPPER && hashDataScore(hashData) < beta;
    if (!refuted) {
      t->currentPosition = makeNullMove(pos);
      prefetchHash(t->currentPosition->hashKey);
      prefetchHashEval(t->hashEvalTable, t->currentPosition->hashKey);
      PvLine scratch;
      scratch.length = 0;
      const int v = -search(t, (i16)(depth - 1 - R), (u8)(ply + 1), (i16)-beta, (i16)(-beta + 1), tbMen, &scratch);
      t->currentPosition = pos;
      if (v >= beta) {
        // A non-mate fail high returns beta itself. A mate score is stored and returned as it
        // came.
        if (std::abs(v) < MATE_THRESHOLD) {
          storeHash(pos, depth, ply, BOUND_LOWER, (i16)beta, 0);
          return (i16)beta;
        }
        storeHash(pos, depth, ply, BOUND_LOWER, (i16)v, 0);
        return (i16)v;
      }
    }
  }

  // Internal iterative deepening.
  if (pvNode && depth >= 5 && hashMove == 0 && !(hs != SCORE_NOT_FOUND && hashDataBound(hashData) == BOUND_UPPER)) {
    PvLine iid;
    iid.length = 0;
    search(t, (i16)(depth >> 1), ply, (i16)alpha, (i16)beta, tbMen, &iid);
    if (iid.length > 0) {
      hashMove = iid.moves[0];
      // SCORE_UNUSABLE marks the table score as not to be used but keeps the IID move past the
      // check below.
      hs = SCORE_UNUSABLE;
    }
  }
  // With no entry found, hashData holds no valid move.
  if (hs == SCORE_NOT_FOUND) hashMove = 0;

  Move bestMove = 0;
  u32 bound = BOUND_UPPER;
  bool alphaRaised = false;
  u8 moveCount = 0;
  int quietCount = 0;

  // Searches the child already made (currentPosition is the child) with
  // reduction r; returns the negated score and takes the move back.
  auto searchChild = [&](int r) -> int {
    childPv.length = 0;
    int v;
    if (!alphaRaised && r == 0) {
      v = -search(t, (i16)(depth - 1), (u8)(ply + 1), (i16)-beta, (i16)-alpha, tbMen, &childPv);
    } else {
      v = -search(t, (i16)(depth - 1 - r), (u8)(ply + 1), (i16)(-alpha - 1), (i16)-alpha, tbMen, &childPv);
      if (v > alpha && v < beta)
        v = -search(t, (i16)(depth - 1), (u8)(ply + 1), (i16)-beta, (i16)-alpha, tbMen, &childPv);
    }
    t->currentPosition = pos;
    return v;
  };
  // Takes a child's result below beta.
  auto acceptChild = [&](Move m, int v) {
    if (v <= alpha) return;
    bestMove = m;
    alpha = v;
    alphaRaised = true;
    bound = BOUND_EXACT;
    extendLine(pv, m, &childPv);
  };
  auto rewardQuiet = [&](Move m) {
    updateKillers(t, ply, m);
    updateCounterMove(t, m);
    updateHistory(t, (u8)depth, m);
  };

  // Hash move.
  if (hashMove && isPseudoLegalMove(pos, hashMove) && !isMoveIllegal(pos, hashMove)) {
    moveCount = 1;
    t->currentPosition = makeChild(t, pos, hashMove);
    const int v = searchChild(0);
    if (v >= beta) {
      const MoveClass cls = moveKindClass(moveKind(hashMove));
      // Only quiet moves and castling update the killer, counter-move and history tables, and only
      // when not in check.
      if (!inCheck && (cls == CLASS_QUIET || cls == CLASS_CASTLE)) rewardQuiet(hashMove);
      storeHash(pos, depth, ply, BOUND_LOWER, (i16)v, hashMove);
      return (i16)v;
    }
    acceptChild(hashMove, v);
  }

  MoveEntry losing[MAX_MOVES];
  MoveEntry* losingEnd = losing;

  // Captures and promotions; losing ones wait until after the quiet moves.
  {
    MoveEntry list[MAX_MOVES];
    MoveEntry* end = genCaptures(pos, list);
    while (end > list) {
      const Move m = pickMove(list, end).move;
      if (m == hashMove || isMoveIllegal(pos, m)) continue;
      const int s = see(pos, m);
      // Captures with a negative exchange value are kept with that value and searched after the
      // quiet moves.
      if (s < 0) {
        *losingEnd++ = {m, (i16)s};
        continue;
      }
      moveCount++;
      t->currentPosition = makeChild(t, pos, m);
      const int v = searchChild(0);
      if (v >= beta) {
        storeHash(pos, depth, ply, BOUND_LOWER, (i16)v, m);
        return (i16)v;
      }
      acceptChild(m, v);
    }
  }

  // Quiet moves.
  {
    MoveEntry list[MAX_MOVES];
    MoveEntry* end = genQuiets(pos, list);
    if (end > list) scoreQuietMoves(t, ply, end - 1, list);
    const u32* killers = t->killers[ply];
    // Late-move pruning runs only at non-PV depths 1..7, out of check, in a mate-free window, with
    // some non-pawn piece on the board.
    const bool lmpAllowed = !inCheck && depth <= 7 && !pvNode && mateFree && hasNonPawnMaterial(pos);
    while (end > list) {
      const Move m = pickMove(list, end).move;
      if (m == hashMove || isMoveIllegal(pos, m)) continue;
      quietCount++;
      moveCount++;
      Position* child = makeChild(t, pos, m);
      t->currentPosition = child;
      // The move is already made, so whether it checks can be read from the child. A pruned move
      // only needs currentPosition set back.
      const bool givesCheck = kingAttackers(child) != 0;
      if (futile && !givesCheck) {
        t->currentPosition = pos;
        continue;
      }
      int r = 0;
      // Killer moves are exempt from both late-move pruning and reduction. moveCount counts the
      // hash move and the captures as well.
      if (m != killers[0] && m != killers[1]) {
        if (lmpAllowed && !givesCheck && moveCount > lmpCount[depth]) {
          t->currentPosition = pos;
          continue;
        }
        // Reductions apply from the fourth move on, for quiet moves that neither escape nor give
        // check. Both table indexes are capped at 63.
        if (!inCheck && !givesCheck && moveCount > 3 && depth > 1)
          r = lmrTable[depth < 63 ? depth : 63][quietCount < 63 ? quietCount : 63];
      }
      const int v = searchChild(r);
      if (v >= beta) {
        if (!inCheck) rewardQuiet(m);
        storeHash(pos, depth, ply, BOUND_LOWER, (i16)v, m);
        return (i16)v;
      }
      acceptChild(m, v);
    }
  }

  // Losing captures, least negative exchange first.
  while (losingEnd > losing) {
    const MoveEntry e = pickMove(losing, losingEnd);
    moveCount++;
    // moveCount rises before this skip, as it does for the quiet skips above. A node whose moves
    // were all pruned therefore still returns alpha instead of a mate or stalemate score.
    if (futile && eval + e.score < alpha - LOSING_CAPTURE_MARGIN) continue;
    Position* child = makeChild(t, pos, e.move);
    t->currentPosition = child;
    const bool givesCheck = kingAttackers(child) != 0;
    // A losing capture that gives no check, made out of check after the third move and losing more
    // than LOSING_CAPTURE_MARGIN, is reduced by one ply.
    const int r = (!givesCheck && !inCheck && moveCount > 3 && e.score < -LOSING_CAPTURE_MARGIN) ? 1 : 0;
    const int v = searchChild(r);
    if (v >= beta) {
      storeHash(pos, depth, ply, BOUND_LOWER, (i16)v, e.move);
      return (i16)v;
    }
    acceptChild(e.move, v);
  }

  // The bound stays BOUND_UPPER unless some child raised alpha.
  if (moveCount != 0) {
    storeHash(pos, depth, ply, bound, (i16)alpha, bestMove);
    return (i16)alpha;
  }
  // With no move counted, the side to move is mated at this ply if in check, else stalemated.
  const int s = inCheck ? ply - MATE_SCORE : 0;
  storeHash(pos, depth, ply, BOUND_EXACT, (i16)s, 0);
  return (i16)s;
}
