// The shared transposition table and the per-thread quiescence table.
#pragma once

#include "board/types.h"

struct ThreadData;

void allocHash(u64 entries, i32 sizeMB);
void clearHash(u64 entries);
void freeHash();
void dumpHash(u64 count);

void allocHashQ(ThreadData* t, u64 count, i32 sizeMB, i32 verbose, i32 threadNumber);
void clearHashQ(ThreadData* t, u64 count);
void freeHashQ(ThreadData* t);
