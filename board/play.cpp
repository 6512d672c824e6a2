// Legal move play on the game record, the game-end test and perft.
#include "board/play.h"

#include <cstdio>

#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "search/thread.h"

int playMoveIfLegal(Position* p, Move m) {
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genMoves(p, list);
  MoveEntry* e = end;
  while (e > list && (--e)->move != m) {
  }
  if (e == end || e->move != m) return 0;
  if (isMoveIllegal(p, m)) return 0;
  // The game record must leave room for a search above it.
  const Position* base = positionStackBase(p);
  if (base && p + 1 - base >= GAME_RECORD_SLOTS) return 0;
  mainThread.currentPosition = makeMove(p, m);
  return 1;
}

int checkGameEnd(ThreadData* t) {
  Position* p = t->currentPosition;
  int result = 0;
  if (p->repetition == 2) {
    puts("1/2-1/2 {Draw by repetition}");
    result = 1;
  }
  if (p->halfMoves > 99) {
    puts("1/2-1/2 {Draw by 50 move rule}");
    result = 1;
  }
  bool anyLegal = false;
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genCaptures(p, list);
  for (MoveEntry* e = list; e < end && !anyLegal; e++) anyLegal = !isMoveIllegal(p, e->move);
  if (!anyLegal) {
    end = genQuiets(p, list);
    for (MoveEntry* e = list; e < end && !anyLegal; e++) anyLegal = !isMoveIllegal(p, e->move);
  }
  if (!anyLegal) {
    if (kingAttackers(p))
      puts(p->side == BLACK ? "1-0 {White mates}" : "0-1 {Black mates}");
    else
      puts("1/2-1/2 {Stalemate}");
  }
  return result;
}

namespace {

// Bulk counting: the last ply is counted, never made.
u64 perftNode(Position* p, u32 depth) {
  MoveEntry list[MAX_MOVES];
  u64 checkers = kingAttackers(p);
  MoveEntry* end = checkers ? genEvasions(p, checkers, list) : genQuiets(p, genCaptures(p, list));
  u64 leaves = 0;
  if (depth == 1) {
    for (MoveEntry* e = end; e-- != list;) leaves += isMoveIllegal(p, e->move) == 0;
    return leaves;
  }
  for (MoveEntry* e = end; e-- != list;) {
    if (isMoveIllegal(p, e->move)) continue;
    leaves += perftNode(makeMove(p, e->move), depth - 1);
  }
  return leaves;
}

}  // namespace

u64 perft(u32 depth) {
  if (depth == 0) return 1;
  Position* p = mainThread.currentPosition;
  // A tree deeper than the stack above the current record counts nothing.
  if ((u64)(p - mainThread.positionStack) + depth > POSITION_STACK_SIZE) return 0;
  return perftNode(p, depth);
}
