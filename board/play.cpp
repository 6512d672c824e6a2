// Legal move play on the game record, the game-end test and perft.
#include "board/play.h"

#include <cstdio>

#include "board/attacks.h"
#include "board/bitboard.h"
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

// Own pieces that stand alone between the own king and an enemy slider: the
// only pieces whose moves can uncover the king.
inline u64 pinCandidates(const Position* p, int king) {
  u64 occ = occupancy(p);
  u64 enemy = occ ^ p->us;
  u64 snipers = (rookAttacks(king, enemy) & enemy & (rooksOf(p) | queensOf(p))) |
                (bishopAttacks(king, enemy) & enemy & (bishopsOf(p) | queensOf(p)));
  u64 pinned = 0;
  for (; snipers; snipers = clearLsb(snipers)) {
    u64 between = betweenSquares[king][lsb(snipers)] & occ;
    if (!(between & (between - 1))) pinned |= between & p->us;
  }
  return pinned;
}

// Bulk counting: the last ply is counted, never made. A move that is neither
// a king move nor en passant, of a piece that is not a pin candidate, is
// legal without asking isMoveIllegal: out of check trivially, in check
// because the evasion generator writes only moves that take or block a
// single checker. Every other move is tested, so the counts are those of the
// full test.
u64 perftNode(Position* p, u32 depth) {
  MoveEntry list[MAX_MOVES];
  u64 checkers = kingAttackers(p);
  MoveEntry* end = checkers ? genEvasions(p, checkers, list) : genQuiets(p, genCaptures(p, list));
  u64 king = kingsOf(p) & p->us;
  u64 suspects = king | pinCandidates(p, lsb(king));
  auto isLegal = [&](Move m) {
    bool plain = !((suspects >> moveFrom(m)) & 1) && moveKind(m) != KIND_EN_PASSANT;
    return plain || !isMoveIllegal(p, m);
  };
  u64 leaves = 0;
  if (depth == 1) {
    for (MoveEntry* e = end; e-- != list;) leaves += isLegal(e->move);
    return leaves;
  }
  for (MoveEntry* e = end; e-- != list;)
    if (isLegal(e->move)) leaves += perftNode(makeMove(p, e->move), depth - 1);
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
