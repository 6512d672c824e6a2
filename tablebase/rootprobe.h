// The root probe: the tables judge every root move by its distance to
// zeroing, and only the moves that keep the root's result (within the
// 50-move budget where possible) stay in the list, sorted.
#pragma once

#include "board/types.h"

// Scores each legal move of list..*end (its score becomes the move's DTZ
// from the mover's view: 1 for a mate from a won root), keeps the moves that
// preserve the result, sorts them by score, largest first, moves *end and
// writes the root's score (15000 win, 2 win the 50-move rule spoils, 0, -2,
// -15000) to *tbScore. 1 on success. 0 when a probe failed: the list keeps
// its moves, length and order (entries already scored keep their score) and
// *tbScore is not written. pos is left as it was; protocol thread only.
int egtbRootProbe(Position* pos, MoveEntry* list, i16* tbScore, MoveEntry** end);
