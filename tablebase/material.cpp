/*
 * Builds the material keys and names by which tables are found, from piece counts alone and never
 * from squares. A key XORs one Zobrist entry per piece: the n-th piece of a type uses column n-1
 * of that type's row, with the first side in rows 8 + type and the second side in rows type.
 * egtbNameCounts then egtbCountsKey key a signature name, and egtbMaterialKey keys a board. Both
 * give the same key for the same material, which is how a registered table and a probed position
 * meet.
 */
#include "tablebase/material.h"

#include "board/bitboard.h"
#include "board/position.h"

namespace {

// The pieces of one colour, whoever is to move.
inline u64 colourPieces(const Position* pos, u32 colour) { return pos->side == colour ? pos->us : enemyPieces(pos); }

// The set holds both colours; callers intersect it with one colour's pieces. A type outside
// PAWN..KING gives the empty set.
inline u64 typeSet(const Position* pos, u32 type) {
  switch (type) {
    case PAWN: return pawnsOf(pos);
    case KNIGHT: return knightsOf(pos);
    case BISHOP: return bishopsOf(pos);
    case ROOK: return rooksOf(pos);
    case QUEEN: return queensOf(pos);
    case KING: return kingsOf(pos);
    default: return 0;
  }
}

}  // namespace

// Kings sit in the counts like any type, so a name's one 'K' per side adds the same two king
// entries that egtbMaterialKey adds as a fixed term. Example: "KQvK" with mirror 0 keys the queen
// in row 8 + QUEEN; with mirror 1 it keys it in row QUEEN.
u64 egtbCountsKey(const EgtbCounts counts, int mirror) {
  const int first = mirror ? 8 : 0, second = mirror ? 0 : 8;
  u64 key = 0;
  for (int type = PAWN; type <= KING; type++) {
    for (int i = 0; i < counts[first + type]; i++) key ^= zobristPieces[8 + type][i];
    for (int i = 0; i < counts[second + type]; i++) key ^= zobristPieces[type][i];
  }
  return key;
}

// Letters before 'v' count for colour 0 and letters after it for colour 1; any other character is
// skipped.
void egtbNameCounts(const char* name, EgtbCounts counts) {
  for (int i = 0; i < 16; i++) counts[i] = 0;
  int colour = 0;
  for (const char* c = name; *c; c++) switch (*c) {
      case 'P': counts[colour * 8 + PAWN]++; break;
      case 'N': counts[colour * 8 + KNIGHT]++; break;
      case 'B': counts[colour * 8 + BISHOP]++; break;
      case 'R': counts[colour * 8 + ROOK]++; break;
      case 'Q': counts[colour * 8 + QUEEN]++; break;
      case 'K': counts[colour * 8 + KING]++; break;
      case 'v': colour = 1; break;
      default: break;
    }
}

u64 egtbMaterialKey(const Position* pos, u32 mirror) {
  const u64 firstSide = colourPieces(pos, mirror ? BLACK : WHITE);
  const u64 secondSide = colourPieces(pos, mirror ? WHITE : BLACK);
  // Each king is keyed once here rather than counted off the board, so the loop below stops at
  // QUEEN.
  u64 key = zobristPieces[8 + KING][0] ^ zobristPieces[KING][0];
  for (u32 type = PAWN; type <= QUEEN; type++) {
    const u64 set = typeSet(pos, type);
    for (int i = 0, n = popCount(set & firstSide); i < n; i++) key ^= zobristPieces[8 + type][i];
    for (int i = 0, n = popCount(set & secondSide); i < n; i++) key ^= zobristPieces[type][i];
  }
  return key;
}

// Each side is written as K, then Q, R, B, N and P, the same letter order as the scan names.
// Example: White with rook and knight against Black's queen gives "KRNvKQ" for mirror 0.
void egtbMaterialName(const Position* pos, char* buffer, u32 mirror) {
  static constexpr u32 order[5] = {QUEEN, ROOK, BISHOP, KNIGHT, PAWN};
  static constexpr char letter[5] = {'Q', 'R', 'B', 'N', 'P'};
  // Table material needs at most 8 characters; more pieces than a 16-byte
  // buffer holds are cut, which no registered name matches anyway.
  int length = 0;
  auto put = [&](char c) {
    if (length < EGTB_NAME_BYTES - 1) buffer[length++] = c;
  };
  for (int s = 0; s < 2; s++) {
    // s == 0 takes White when mirror is 0 and Black when mirror is 1; s == 1 takes the other
    // colour.
    const u64 side = colourPieces(pos, (s == 0) == (mirror == 0) ? WHITE : BLACK);
    if (s == 1) put('v');
    put('K');
    for (int t = 0; t < 5; t++)
      for (int n = popCount(typeSet(pos, order[t]) & side); n > 0; n--) put(letter[t]);
  }
  // length never passes EGTB_NAME_BYTES - 1, so the terminator always fits.
  buffer[length] = '\0';
}

u64 egtbPieceSquares(const Position* pos, u32 colour, u32 type) {
  const u64 set = typeSet(pos, type) & colourPieces(pos, colour);
  // The byte swap reverses the rank order (square s becomes s ^ 56), which brings the sets of a
  // position with Black to move into White's frame.
  return pos->side == BLACK ? __builtin_bswap64(set) : set;
}

// This equals the fixed king term of egtbMaterialKey, so a board with only the two kings keys to
// it.
u64 egtbBareKingsKey() { return zobristPieces[8 + KING][0] ^ zobristPieces[KING][0]; }
