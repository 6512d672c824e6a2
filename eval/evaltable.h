// The console's evaluation breakdown table ("score").
#pragma once

#include "board/types.h"

constexpr int EVAL_TERM_COUNT = 50;

// Per-side evaluation terms (side to move, opponent). Nothing fills them, so
// every numeric cell of the table shows 0.
extern i16 evalTermRecord[2][EVAL_TERM_COUNT];

// Prints the table for the side to move and for its opponent, then an empty
// line.
void printEvalTable();
