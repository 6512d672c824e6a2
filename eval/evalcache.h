// Per-thread evaluation cache (and the pawn cache record, never allocated).
#pragma once

#include "board/types.h"

struct ThreadData;

struct HashEvalEntry {
  u64 key;
  i16 score;
};

struct HashPawnEntry {
  u64 key;
  i16 valueA;
  i16 valueB;
};

void allocHashEval(ThreadData* t, u64 count, i32 sizeMB, i32 verbose, i32 threadNumber);
void clearHashEval(ThreadData* t, u64 count);
void freeHashEval(ThreadData* t);
i16 probeHashEval(ThreadData* t);
void storeHashEval(ThreadData* t, i16 score);

void allocHashPawn(ThreadData* t, u64 count, i32 sizeMB, i32 verbose, i32 threadNumber);
void clearHashPawn(ThreadData* t, u64 count);
void freeHashPawn(ThreadData* t);
i32 probeHashPawn(ThreadData* t, HashPawnEntry* out);
void storeHashPawn(ThreadData* t, i16 valueA, i16 valueB);
