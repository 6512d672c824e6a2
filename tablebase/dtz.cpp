#include "tablebase/dtz.h"

#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "tablebase/dtzcache.h"
#include "tablebase/material.h"
#include "tablebase/wdl.h"

namespace {

// Which of a section's four value maps serves a result (index WDL + 2).
constexpr int wdlToMap[5] = {1, 3, 0, 2, 0};
// The section flag that says distances of that result are stored in plies.
constexpr u8 dtzPlyFlags[5] = {EGTB_DTZ_LOSS_PLIES, 0, 0, 0, EGTB_DTZ_WIN_PLIES};
// "No move found" of the win search over the other side's moves; never a
// distance.
constexpr int NO_MOVE = 65535;
// A table that stores only the other side is answered from the children,
// which may again need their children; deeper than this the probe gives up.
constexpr int MAX_NESTING = 2;

// Room for a move above pos in its stack (an unknown stack is bounded by the
// nesting alone).
bool roomAbove(const Position* pos) {
  const Position* base = positionStackBase(pos);
  return !base || pos + 1 < base + POSITION_STACK_SIZE;
}

// The WDL of the position just reached by a pawn move, seen from its side to
// move. After a double push the reply en passant counts: the capture search
// alone leaves it out and could call a push safe that the capture refutes.
int childWdlAfterPawnMove(Position* child, int alpha, int beta, int* success) {
  if (child->epFile == 8) return egtbWdlSearch(child, alpha, beta, success);
  return egtbProbeWdl(child, success);
}

// A move search that could not finish: flag 0, value 0.
int nestedFailure(int* success) {
  *success = 0;
  return 0;
}

// No table value for a known result: flag 0, value 1 or 101 with the sign
// of the WDL.
int noTableValue(int wdl, int* success) {
  *success = 0;
  const int d = (wdl & 1) ? 101 : 1;
  return wdl < 0 ? -d : d;
}

enum class TableRead { VALUE, OTHER_SIDE, FAILED };

// The stored distance of the position in its DTZ table after the value map
// and the doubling of distances stored in moves; OTHER_SIDE when the table
// holds only the other side to move.
TableRead readTable(const Position* pos, const EgtbDtzEntry* e, u64 key, int wdl, int* r) {
  const EgtbOrientation o = egtbOrientation(e->key, e->symmetric, key, pos->side);
  const int n = e->pieceCount;
  i32 squares[EGTB_MAX_PIECES];
  u8 flags;
  const u16* mapIdx;
  const u8* mapLength;
  int value;
  if (!e->hasPawns) {
    const auto* t = static_cast<const EgtbDtzPieceEntry*>(e);
    if (!t->symmetric && (t->flags & EGTB_DTZ_SIDE) != o.side) return TableRead::OTHER_SIDE;
    // Pawnless tables fold the board's symmetries into the index themselves.
    const EgtbOrientation asStanding{o.colourFlip, 0, o.side};
    if (!t->pairs || !egtbFillSquares(pos, t->pieces, 0, n, asStanding, squares)) return TableRead::FAILED;
    const u64 index = egtbPieceIndex(n, t->encType, t->norm, squares, t->factor);
    value = egtbDecodeValue(t->pairs, index);
    flags = t->flags;
    mapIdx = t->mapIdx;
    mapLength = t->mapLength;
  } else {
    const auto* t = static_cast<const EgtbDtzPawnEntry*>(e);
    if (!egtbFillSquares(pos, t->file[0].pieces, 0, t->pawns[0], o, squares)) return TableRead::FAILED;
    const int f = egtbLeadingPawnFile(squares, t->pawns[0]);
    if ((t->flags[f] & EGTB_DTZ_SIDE) != o.side) return TableRead::OTHER_SIDE;
    const EgtbDtzPawnFile& pf = t->file[f];
    if (!pf.pairs || !egtbFillSquares(pos, pf.pieces, t->pawns[0], n, o, squares)) return TableRead::FAILED;
    const u64 index = egtbPawnIndex(n, t->pawns, pf.norm, squares, pf.factor);
    value = egtbDecodeValue(pf.pairs, index);
    flags = t->flags[f];
    mapIdx = t->mapIdx[f];
    mapLength = t->mapLength[f];
  }
  if (value < 0) return TableRead::FAILED;
  if (flags & EGTB_DTZ_MAPPED) {
    const int m = wdlToMap[wdl + 2];
    value = egtbDtzMapValue(e->map, mapIdx[m], mapLength[m], value);
    if (value < 0) return TableRead::FAILED;
  }
  if (!(flags & dtzPlyFlags[wdl + 2]) || (wdl & 1)) value *= 2;
  *r = value;
  return TableRead::VALUE;
}

int probeDtz(Position* pos, int* success, int nesting);

// A win that the table does not store for this side: one more than the
// quickest win over the moves that do not reset the clock (the zeroing
// moves were tried before the table).
int winFromMoves(Position* pos, int* success, int nesting) {
  MoveEntry list[MAX_MOVES];
  MoveEntry* last = genQuiets(pos, list);
  int best = NO_MOVE;
  for (MoveEntry* e = last - 1; e >= list; e--) {
    if (moveKind(e->move) == PAWN || isMoveIllegal(pos, e->move)) continue;
    if (!roomAbove(pos)) return nestedFailure(success);
    int s;
    const int w = -probeDtz(makeMove(pos, e->move), &s, nesting + 1);
    if (s == 0) return nestedFailure(success);
    if (w > 0 && w + 1 < best) best = w + 1;
  }
  if (best == NO_MOVE) return nestedFailure(success);
  *success = -1;
  return best;
}

// A loss that the table does not store for this side: the longest way to
// the zeroing move over the legal moves other than captures (promotions and
// en passant included). A move that resets the clock counts -1, or, for a
// loss the 50-move rule spoils, 0 when it runs into a real loss and -101
// otherwise; any other move one ply more than the child. A capture would
// count like a pawn move, which changes the value only where every move that
// keeps a spoilt loss spoilt is a capture; a search of the tables at hand
// (every 3- and 4-piece table, four 5-piece ones) found no such position, so
// captures stay out.
int lossFromMoves(Position* pos, int wdl, int* success, int nesting) {
  MoveEntry list[MAX_MOVES];
  MoveEntry* last = genMoves(pos, list);
  int best = -1;
  for (MoveEntry* e = last - 1; e >= list; e--) {
    if (isMoveIllegal(pos, e->move)) continue;
    const u32 kind = moveKind(e->move);
    if (moveKindClass(kind) == CLASS_TACTICAL && kind != KIND_PROMOTION) continue;
    if (!roomAbove(pos)) return nestedFailure(success);
    Position* child = makeMove(pos, e->move);
    int s = 1;
    int w;
    if (!egtbMoveResetsClock(e->move)) {
      w = -probeDtz(child, &s, nesting + 1) - 1;
    } else if (wdl == -2) {
      w = -1;
    } else {
      w = childWdlAfterPawnMove(child, 1, 2, &s) == 2 ? 0 : -101;
    }
    if (s == 0) return nestedFailure(success);
    if (w < best) best = w;
  }
  *success = -1;
  return best;
}

// The value from the capture search, the pawn moves and the table, the
// position's own en-passant capture left out.
int valueWithoutEnPassant(Position* pos, int* success, int nesting) {
  const int wdl = egtbWdlSearch(pos, -2, 2, success);
  if (wdl == 0 || *success == 0) return 0;
  if (*success == 2) return wdl == 2 ? 1 : 101;  // a capture settles it

  if (wdl > 0) {
    // A pawn move or promotion that keeps the result resets the clock at once.
    MoveEntry list[MAX_MOVES];
    MoveEntry* last = genMoves(pos, list);
    for (MoveEntry* e = last - 1; e >= list; e--) {
      const u32 kind = moveKind(e->move);
      if ((kind != PAWN && kind != KIND_PROMOTION) || isMoveIllegal(pos, e->move)) continue;
      if (!roomAbove(pos)) return nestedFailure(success);
      int s = 1;
      const int w = -childWdlAfterPawnMove(makeMove(pos, e->move), -2, 1 - wdl, &s);
      if (s == 0) return nestedFailure(success);
      if (w == wdl) return wdl == 2 ? 1 : 101;
    }
  }

  const u64 key = egtbMaterialKey(pos, 0);
  const EgtbDtzEntry* e = egtbDtzCacheLookup(pos, key);
  if (!e) return noTableValue(wdl, success);
  int r;
  switch (readTable(pos, e, key, wdl, &r)) {
    case TableRead::FAILED:
      return noTableValue(wdl, success);
    case TableRead::VALUE: {
      const int d = r + 1 + ((wdl & 1) ? 100 : 0);
      return wdl > 0 ? d : -d;
    }
    case TableRead::OTHER_SIDE:
      break;
  }
  if (nesting >= MAX_NESTING) return noTableValue(wdl, success);
  const int v = wdl > 0 ? winFromMoves(pos, success, nesting) : lossFromMoves(pos, wdl, success, nesting);
  if (*success == 0) return 0;
  return v;
}

// The en-passant capture, which the tables do not know, may change the value.
int withEnPassant(Position* pos, int v, int* success) {
  if (pos->epFile == 8) return v;
  if (*success == 0) return 0;
  int legal = 0, ep = 0, s = 1;
  const int epBest = egtbEnPassantBest(pos, &legal, &ep, &s);
  if (s == 0) return nestedFailure(success);
  if (epBest == -3) return v;
  const int e = wdlToDtz[epBest + 2];
  if (v < -100) return e >= 0 ? e : v;
  if (v < 0) return e != -1 ? e : v;
  if (v > 100) return e > 0 ? e : v;
  if (v > 0) return e == 1 ? e : v;
  return e >= 0 || ep == legal ? e : 0;
}

int probeDtz(Position* pos, int* success, int nesting) {
  *success = 1;
  if (!egtbPositionProbeable(pos)) {
    *success = 0;
    return 0;
  }
  const Move saved = pos->move;
  int v = valueWithoutEnPassant(pos, success, nesting);
  v = withEnPassant(pos, v, success);
  pos->move = saved;
  return v;
}

}  // namespace

int egtbProbeDtz(Position* pos, int* success) { return probeDtz(pos, success, 0); }
