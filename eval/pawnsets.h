// Pawn-structure set operations kept beside the evaluation (no term uses
// them at present). Own pawns O and enemy pawns E in the side-to-move frame.
#pragma once

#include "board/types.h"

// Squares where the own pawns defending a square are at least as many as
// the enemy pawns attacking it.
u64 pawnSafeSquares(u64 own, u64 enemy);
// Own pawns on rank 5 whose square ahead is attacked by an enemy pawn and
// defended at least as often, with no enemy pawn one or two squares ahead.
u64 rank5CandidatePawns(u64 own, u64 enemy);
i16 clampInt16(i16 value, i16 low, i16 high);
