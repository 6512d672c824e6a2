// Validation of moves that come from the tables rather than from a generator:
// a key collision could hand the search a move of another position.
#include "board/attacks.h"
#include "board/movegen.h"
#include "board/position.h"
#include "search/search.h"

namespace {

constexpr u64 RANK_2 = 0x000000000000FF00ULL;
constexpr u64 RANK_7 = 0x00FF000000000000ULL;
constexpr u64 RANK_8 = 0xFF00000000000000ULL;

// Attack set of a non-pawn piece under occupancy occ; pawns and unknown types get 0, so pawn moves
// are tested separately.
u64 pieceReach(int type, int sq, u64 occ) {
  switch (type) {
    case KNIGHT: return knightAttacks[sq];
    case BISHOP: return bishopAttacks(sq, occ);
    case ROOK: return rookAttacks(sq, occ);
    case QUEEN: return bishopAttacks(sq, occ) | rookAttacks(sq, occ);
    case KING: return kingAttacks[sq];
    default: return 0;
  }
}

// Castling passes only when the quiet generator produces the same move, which leaves its
// conditions to the generator.
bool castlingGenerated(const Position* p, Move m) {
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genQuiets(p, list);
  for (MoveEntry* e = list; e < end; e++)
    if (e->move == m) return true;
  return false;
}

}  // namespace

bool isPseudoLegalMove(const Position* p, Move m) {
  const u32 kind = moveKind(m), from = moveFrom(m), to = moveTo(m), promo = movePromotion(m);
  if (from > 63 || to > 63 || from == to) return false;
  const u64 occ = occupancy(p), own = p->us, enemy = occ ^ own;
  const u64 F = squareBit((int)from), T = squareBit((int)to);
  if (!(own & F)) return false;
  const int mover = pieceTypeOn(p, (int)from);

  switch (moveKindClass(kind)) {
    case CLASS_QUIET:
      if (promo || mover != (int)kind || (occ & T)) return false;
      // Pawn rules treat the side to move as moving up the board: a push adds 8, and a quiet move
      // onto rank 8 is refused because promotions are tactical.
      if (mover == PAWN) {
        if (T & RANK_8) return false;
        if (to == from + 8) return true;
        // A double push also needs the crossed square to be empty; the target square was already
        // tested above.
        return to == from + 16 && (F & RANK_2) && !(occ & squareBit((int)from + 8));
      }
      return (pieceReach(mover, (int)from, occ) & T) != 0;
    case CLASS_TACTICAL:
      if (kind == KIND_PROMOTION || kind == KIND_PROMOTION_CAPTURE) {
        if (mover != PAWN || !(F & RANK_7) || promo < KNIGHT || promo > QUEEN) return false;
        if (kind == KIND_PROMOTION) return to == from + 8 && !(occ & T);
        return (pawnAttacks[from] & T & enemy) != 0;
      }
      // For a plain capture, kind minus KIND_CAPTURE must equal the mover's type. A pawn capture
      // from rank 7 is refused because it must be a promotion capture.
      if (promo || mover != (int)(kind - KIND_CAPTURE) || !(enemy & T)) return false;
      if (mover == PAWN) return !(F & RANK_7) && (pawnAttacks[from] & T);
      return (pieceReach(mover, (int)from, occ) & T) != 0;
    case CLASS_CASTLE:
      return (m == MOVE_CASTLE_SHORT || m == MOVE_CASTLE_LONG) && castlingGenerated(p, m);
    case CLASS_EN_PASSANT:
      // En passant needs a recorded file, a target on that file's sixth-rank square (40 + file)
      // and a from square among that file's capturers.
      return !promo && mover == PAWN && p->epFile < 8 && to == 40u + p->epFile && (epCapturers[p->epFile] & F);
    default:
      return false;
  }
}
