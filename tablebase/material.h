// Material keys and names: a table is chosen by the pieces each side has,
// whatever their squares.
#pragma once

#include "board/types.h"

// Piece counts of a signature: [colour * 8 + type], colour 0 for the side
// written first, types PAWN..KING; entries 0, 7, 8 and 15 stay 0.
using EgtbCounts = u8[16];
constexpr int EGTB_NAME_BYTES = 16;

// The material key of counts with the side written first keyed in the rows
// of the first colour (mirror 0), or with the two sides exchanged (mirror 1).
u64 egtbCountsKey(const EgtbCounts counts, int mirror);
// Counts of a signature name such as "KQRvKR".
void egtbNameCounts(const char* name, EgtbCounts counts);

// The material key of a position, White as the first side (mirror 0) or
// Black (mirror 1). Each king is keyed once whatever the board holds.
u64 egtbMaterialKey(const Position* pos, u32 mirror);
// The signature text of a position ("KRNvKQ"), White's side first (mirror 0)
// or Black's (mirror 1); buffer of EGTB_NAME_BYTES.
void egtbMaterialName(const Position* pos, char* buffer, u32 mirror);
// The squares of one colour's pieces of one type in White's frame (A1 = 0);
// the empty set for a type outside PAWN..KING.
u64 egtbPieceSquares(const Position* pos, u32 colour, u32 type);
// The key of two bare kings.
u64 egtbBareKingsKey();
