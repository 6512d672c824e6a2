// The console's board diagram.
#pragma once

#include "board/types.h"

// Prints the diagram of p with White at the bottom, White pieces in upper
// case; p is left unchanged.
void printBoard(const Position* p);
