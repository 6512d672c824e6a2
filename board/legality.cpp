/*
 * Pin detection for the thread's current position and a check of a stored quiet move against a
 * position.
 */
#include "board/legality.h"

#include "search/thread.h"

u64 pinnedPieces(const ThreadData* t) {
  const Position* p = t->currentPosition;
  u64 occ = occupancy(p);
  u64 enemy = occ ^ p->us;
  int k = lsb(kingsOf(p) & p->us);
  u64 result = 0;

  // Lines seen through the first own piece on each ray reach the pinners.
  u64 lines = rookAttacks(k, occ);
  // XORing the attacks with and without each ray's first own piece leaves the squares behind it;
  // enemy rooks or queens there pin that piece.
  u64 pinners = (lines ^ rookAttacks(k, occ & ~(lines & p->us))) & enemy & (rooksOf(p) | queensOf(p));
  for (; pinners; pinners = clearLsb(pinners))
    result |= betweenSquares[lsb(pinners)][k] & p->us & (knightsOf(p) | bishopsOf(p));

  lines = bishopAttacks(k, occ);
  pinners = (lines ^ bishopAttacks(k, occ & ~(lines & p->us))) & enemy & (bishopsOf(p) | queensOf(p));
  for (; pinners; pinners = clearLsb(pinners))
    result |= betweenSquares[lsb(pinners)][k] & p->us & (knightsOf(p) | rooksOf(p));
  return result;
}

int isQuietMoveValid(const Position* p, Move m) {
  int from = (int)moveFrom(m), to = (int)moveTo(m);
  if (from > 63 || to > 63) return 0;
  u64 occ = occupancy(p);
  // Quiet moves carry the piece type as their kind, so a mismatch with the piece on from rejects
  // m.
  if (!(p->us >> from & 1) || (u32)pieceTypeOn(p, from) != moveKind(m)) return 0;
  if (occ >> to & 1) return 0;
  return (betweenSquares[from][to] & occ) == 0;
}
