// Evaluation speed: positions from seeded random games, evaluated with the
// cache cleared before every pass so that each call computes the full score.
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "board/fen.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/eval.h"
#include "eval/evalcache.h"
#include "search/thread.h"
#include "tests/playout.h"

// Run by the bench program after its processor test has built the attack tables.
int benchEval() {
  applyEvalParams();

  auto t = std::make_unique<ThreadData>();
  std::vector<Position> positions = randomPlayoutPositions(t.get(), 50, 100, 0x7a12e510);
  constexpr u64 CACHE_ENTRIES = 1 << 16;
  allocHashEval(t.get(), CACHE_ENTRIES, 1, 0, 0);

  constexpr int PASSES = 1000;
  long checksum = 0;
  auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < PASSES; pass++) {
    clearHashEval(t.get(), CACHE_ENTRIES);
    for (Position& p : positions) {
      t->currentPosition = &p;
      checksum += evaluate(t.get());
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  u64 evaluations = (u64)PASSES * positions.size();
  std::printf("eval: %zu positions x %d passes, checksum %ld\n", positions.size(), PASSES, checksum);
  std::printf("eval: %.3f s, %.0f evaluations per second\n", seconds, evaluations / seconds);
  freeHashEval(t.get());
  return 0;
}
