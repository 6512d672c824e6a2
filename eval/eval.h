// Tapered static evaluation and the tuning-parameter table.
#pragma once

#include "board/types.h"

struct ThreadData;

struct TuneParam {
  i32* var;
  i32 value;
  i32 tunedValue;
  char name[100];
  i32 tune;
};

constexpr int TUNE_PARAM_COUNT = 750;
extern TuneParam tuneParams[TUNE_PARAM_COUNT];

void applyEvalParams();
void mirrorPawnParams();
void buildPsqTables();

// Score of t's current position for the side to move.
i16 evaluate(ThreadData* t);

// Current value of P_Pawn .. P_King for types 1..6, 0 for any other.
i32 pieceValue(int type);
