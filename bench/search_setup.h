// The search tables and settings that the search benchmarks share: console
// mode without thinking lines, 16 MB of transposition table and small
// per-thread tables for mainThread and the first `workers` worker records.
#pragma once

#include "board/types.h"

constexpr u64 BENCH_TT_ENTRIES = 1 << 20;  // 16 MB
constexpr u64 BENCH_THREAD_ENTRIES = 1 << 16;

void benchSearchSetUp(int workers);
// Clears the tables, the move-ordering records and the search age, so that
// every measured search starts from the same state.
void benchSearchClear(int workers);
