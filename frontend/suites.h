// The console's built-in test suites: perft, the perft benchmark ("bench")
// and the move-order test ("testmo").
#pragma once

#include "board/types.h"

// Leaves of the legal move tree of mainThread's current position; 1 for 0.
u64 perftRoot(u32 depth);

// Perft of six positions with known counts, with times and the node rate.
void performanceTest();

// Searches ten test positions for `centisecondsPerPosition` each (30 s in
// the console) and counts the expected moves found; leaves maxTime at that
// value and the game after the engine's move in the last position.
void moveOrderTest(i32 centisecondsPerPosition = 3000);

struct PerftRow {
  const char* fen;
  u32 depth;
  u64 expected;
};
constexpr int PERFT_ROWS = 6;
extern const PerftRow perftTable[PERFT_ROWS];

struct MoveOrderRow {
  const char* epd;
  const char* bestMove;
};
constexpr int MOVE_ORDER_ROWS = 10;
extern const MoveOrderRow moveOrderTable[MOVE_ORDER_ROWS];
