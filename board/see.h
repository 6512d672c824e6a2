// Static exchange evaluation.
#pragma once

#include "board/types.h"

// Declared only so that seeTest can take a pointer without the full definition.
struct ThreadData;

i32 see(Position* p, Move m);
int seeIsNegative(Position* p, Move m);
i32 seeLazy(Position* p, Move m);
i16 moveCaptureGain(const Position* p, Move m);
void seeTest(ThreadData* t);
