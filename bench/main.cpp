// Benchmarks of one processor level. Usage: tarvelion-bench-<level> <name>,
// where <name> is "perft", "eval", "search", "texel", "tune" or "tb" (also
// "bench-perft", ...) or "bench" for all of them.
#include <cinttypes>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "board/cpu.h"
#include "board/fen.h"
#include "board/play.h"
#include "frontend/suites.h"
#include "search/thread.h"

int benchEval();        // bench/eval_bench.cpp
int benchSearch();      // bench/search_bench.cpp
int benchTexel();       // bench/texel_bench.cpp
int benchTexelTune();   // bench/texel_bench.cpp
int benchTablebases();  // bench/tb_bench.cpp

namespace {

// Perft of the six positions on one thread; 0 when every count is right.
int benchPerft() {
  using Clock = std::chrono::steady_clock;
  u64 totalLeaves = 0;
  double totalSeconds = 0;
  int wrong = 0;
  int row = 1;
  for (const PerftRow& r : perftTable) {
    // Every row starts from the bottom of mainThread's position stack, so the FEN becomes the root
    // position.
    mainThread.currentPosition = mainThread.positionStack;
    if (!setBoardFromFen(&mainThread, r.fen, nullptr)) {
      // A refused FEN counts as a wrong count and still takes its row number.
      printf("position %d: FEN refused: %s\n", row++, r.fen);
      wrong++;
      continue;
    }
    auto start = Clock::now();
    u64 leaves = perft(r.depth);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    totalLeaves += leaves;
    totalSeconds += seconds;
    bool right = leaves == r.expected;
    wrong += !right;
    printf("position %d depth %" PRIu32 ": %12" PRIu64 " leaves %s %7.3f s %8.1f M leaves/s\n", row++, r.depth,
           leaves, right ? "  " : "!!", seconds, seconds > 0 ? leaves / seconds / 1e6 : 0.0);
  }
  printf("total:                %12" PRIu64 " leaves    %7.3f s %8.1f M leaves/s\n", totalLeaves, totalSeconds,
         totalSeconds > 0 ? totalLeaves / totalSeconds / 1e6 : 0.0);
  if (wrong) printf("%d position(s) with a wrong count (marked !!)\n", wrong);
  return wrong ? 1 : 0;
}

struct Benchmark {
  const char* name;
  int (*run)();
};

const Benchmark benchmarks[] = {
    {"perft", benchPerft},
    {"eval", benchEval},
    {"search", benchSearch},
    {"texel", benchTexel},
    {"tune", benchTexelTune},
    {"tb", benchTablebases},
};

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered, so each report line shows as soon as it is printed.
  setvbuf(stdout, nullptr, _IONBF, 0);
  const char* name = argc > 1 ? argv[1] : "bench";
  // "bench-eval" becomes "eval" and "bench-bench" becomes "bench", which runs everything; plain
  // "bench" is left alone.
  if (strncmp(name, "bench-", 6) == 0) name += 6;
  bool all = strcmp(name, "bench") == 0;
  bool known = all;
  // The name is checked before the processor test, so a mistyped name exits with 2 without running
  // anything.
  for (const Benchmark& b : benchmarks) known |= strcmp(name, b.name) == 0;
  if (!known) {
    fprintf(stderr, "unknown benchmark '%s'; one of: bench", name);
    for (const Benchmark& b : benchmarks) fprintf(stderr, ", %s", b.name);
    fprintf(stderr, "\n");
    return 2;
  }
  // Runs before any benchmark, since it builds the attack tables once the processor has passed its
  // test.
  checkCpuFeatures();
  int status = 0;
  for (const Benchmark& b : benchmarks) {
    if (!all && strcmp(name, b.name) != 0) continue;
    printf("-- %s\n", b.name);
    // Benchmarks run in table order; the status stays 0 only if every selected one returned 0.
    status |= b.run();
  }
  return status;
}
