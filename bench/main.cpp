// Benchmarks of one processor level. Usage: tarvelion-bench-<level> <name>,
// where <name> is "perft", "eval" or "search" (also "bench-perft", ...) or
// "bench" for all of them.
#include <cinttypes>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "board/cpu.h"
#include "board/fen.h"
#include "board/play.h"
#include "search/thread.h"

int benchEval();  // bench/eval_bench.cpp
// Search benchmark (bench/search_bench.cpp).
int benchSearch();

namespace {

struct PerftRow {
  const char* fen;
  u32 depth;
  u64 expected;
};

// The six positions of the console's performance test, at its depths.
const PerftRow perftRows[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 193690690},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 7, 178633661},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 6, 706045033},
    {"rnbqkb1r/pp1p1ppp/2p5/4P3/2B5/8/PPP1NnPP/RNBQK2R w KQkq - 0 6", 3, 53392},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 5, 164075551},
};

// Perft of the six positions on one thread; 0 when every count is right.
int benchPerft() {
  using Clock = std::chrono::steady_clock;
  u64 totalLeaves = 0;
  double totalSeconds = 0;
  int wrong = 0;
  int row = 1;
  for (const PerftRow& r : perftRows) {
    mainThread.currentPosition = mainThread.positionStack;
    if (!setBoardFromFen(&mainThread, r.fen, nullptr)) {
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
};

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  const char* name = argc > 1 ? argv[1] : "bench";
  if (strncmp(name, "bench-", 6) == 0) name += 6;
  bool all = strcmp(name, "bench") == 0;
  bool known = all;
  for (const Benchmark& b : benchmarks) known |= strcmp(name, b.name) == 0;
  if (!known) {
    fprintf(stderr, "unknown benchmark '%s'; one of: bench", name);
    for (const Benchmark& b : benchmarks) fprintf(stderr, ", %s", b.name);
    fprintf(stderr, "\n");
    return 2;
  }
  checkCpuFeatures();
  int status = 0;
  for (const Benchmark& b : benchmarks) {
    if (!all && strcmp(name, b.name) != 0) continue;
    printf("-- %s\n", b.name);
    status |= b.run();
  }
  return status;
}
