// Pseudo-legal move generators. Each writes MoveEntry values upward from
// `list` and returns the end; consumers filter with isMoveIllegal.
#pragma once

#include "board/types.h"

MoveEntry* genQuiets(const Position* p, MoveEntry* list);
MoveEntry* genCaptures(const Position* p, MoveEntry* list);
MoveEntry* genMoves(const Position* p, MoveEntry* list);
MoveEntry* genLegalMoves(const Position* p, MoveEntry* list);
MoveEntry* genEvasions(const Position* p, u64 checkers, MoveEntry* list);
MoveEntry* genEvasionCaptures(const Position* p, u64 checkers, MoveEntry* list);
MoveEntry* genEvasionQuiets(const Position* p, u64 checkers, MoveEntry* list);
MoveEntry* genQuietChecks(const Position* p, MoveEntry* list);

// The pick step of every search: takes the highest score scanning from the
// end (a tie goes to the entry nearest the end), moves the last entry into
// the gap and returns the chosen entry; `end` shrinks by one.
MoveEntry pickMove(MoveEntry* first, MoveEntry*& end);
