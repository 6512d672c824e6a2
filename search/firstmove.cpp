// The move a search plays when not one of its iterations is complete.
//
// The root list comes from the generator in no useful order: its last entry,
// the first one the root searches, is an under-promotion or whatever capture
// was generated last. A stop that leaves nothing searched therefore plays the
// root move that the inner nodes of the search would try first: the hash
// move, then the captures and promotions that lose nothing by the exchange
// (the most valuable victim first, a queen promotion before the others), then
// the quiet moves by history, then the losing captures, least losing first.
#include "board/movegen.h"
#include "board/position.h"
#include "board/see.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

const MoveEntry* findInList(const MoveEntry* first, const MoveEntry* end, Move m) {
  for (const MoveEntry* e = first; e < end; e++)
    if (e->move == m) return e;
  return nullptr;
}

}  // namespace

MoveEntry firstRootMoveInSearchOrder(const Position* root, const MoveEntry* first, const MoveEntry* end, bool useHash,
                                     const ThreadData* orderingTables) {
  if (first == end) return {0, 0};
  // Without the hash (after a tablebase root probe) the list's own order is
  // the search's: the probe put its choice last.
  if (!useHash) return end[-1];

  u64 data = 0;
  if (probeHash(root, &data, 0, 0, -SCORE_INFINITE, SCORE_INFINITE) != SCORE_NOT_FOUND)
    if (const MoveEntry* e = findInList(first, end, hashDataMove(data))) return *e;

  // Captures and promotions in the order the search picks them.
  // The exchange evaluation makes the move into the slot above its
  // position: give it a stack of its own, so the game's stays untouched.
  Position slots[2] = {*root, {}};
  Position* pos = &slots[0];
  MoveEntry captures[MAX_MOVES * 2];
  MoveEntry* capturesEnd = genCaptures(pos, captures);
  const MoveEntry* leastLosing = nullptr;
  i32 leastLoss = 0;
  while (capturesEnd > captures) {
    const Move m = pickMove(captures, capturesEnd).move;
    const MoveEntry* e = findInList(first, end, m);
    if (!e) continue;
    const i32 s = see(pos, m);
    if (s >= 0) return *e;
    if (!leastLosing || s > leastLoss) {
      leastLosing = e;
      leastLoss = s;
    }
  }

  // Quiet moves by history; a tie goes to the entry nearest the end, as in
  // the search's pick.
  const u16(*history)[64] = orderingTables->history[root->side & 1];
  const MoveEntry* bestQuiet = nullptr;
  for (const MoveEntry* e = end - 1; e >= first; e--) {
    const Move m = e->move;
    const MoveClass cls = moveKindClass(moveKind(m));
    if (cls != CLASS_QUIET && cls != CLASS_CASTLE) continue;
    const u16 h = history[moveFrom(m) & 63][moveTo(m) & 63];
    if (!bestQuiet || h > history[moveFrom(bestQuiet->move) & 63][moveTo(bestQuiet->move) & 63]) bestQuiet = e;
  }
  if (bestQuiet) return *bestQuiet;
  return leastLosing ? *leastLosing : end[-1];
}
