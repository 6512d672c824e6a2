// Evaluation speed over positions from seeded random games, measured twice:
// - without a cache: every call computes the score and nothing else, the
//   rate of the evaluation itself and a true ceiling for the Texel error's
//   positions per second;
// - through a cache cleared before every pass, as the Texel error uses it:
//   every call misses, computes and stores, and the clears count too.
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

namespace {

constexpr int PASSES = 1000;

struct EvalRun {
  double seconds;
  long checksum;
};

// PASSES passes over the positions on t, each after a clear of t's cache of
// `cacheEntries` entries (none without a cache).
EvalRun evaluatePasses(ThreadData* t, std::vector<Position>& positions, u64 cacheEntries) {
  EvalRun run{0.0, 0};
  auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < PASSES; pass++) {
    clearHashEval(t, cacheEntries);
    for (Position& p : positions) {
      t->currentPosition = &p;
      run.checksum += evaluate(t);
    }
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

}  // namespace

// Run by the bench program after its processor test has built the attack tables.
int benchEval() {
  applyEvalParams();

  auto t = std::make_unique<ThreadData>();
  std::vector<Position> positions = randomPlayoutPositions(t.get(), 50, 100, 0x7a12e510);
  const u64 evaluations = (u64)PASSES * positions.size();

  EvalRun raw = evaluatePasses(t.get(), positions, 0);  // no table: clears and probes do nothing

  constexpr u64 CACHE_ENTRIES = 1 << 16;
  allocHashEval(t.get(), CACHE_ENTRIES, 1, 0, 0);
  EvalRun cached = evaluatePasses(t.get(), positions, CACHE_ENTRIES);
  freeHashEval(t.get());

  std::printf("eval: %zu positions x %d passes, checksum %ld\n", positions.size(), PASSES, cached.checksum);
  std::printf("eval: %.3f s, %.0f evaluations per second without a cache\n", raw.seconds, evaluations / raw.seconds);
  std::printf("eval: %.3f s, %.0f evaluations per second through the cache, cleared before every pass\n",
              cached.seconds, evaluations / cached.seconds);
  if (raw.checksum != cached.checksum) {
    std::printf("eval: the cache changed the scores (checksum %ld without it)\n", raw.checksum);
    return 1;
  }
  return 0;
}
