// Texel error speed: positions of seeded random games, labelled by material,
// in a "selected.csv" of 100,000 lines, scored by the Texel error on one
// thread with the engine's default evaluation cache (cleared by every pass,
// as the error does). The evaluation benchmark's rate is its ceiling; the
// difference is the reading and parsing of the file and the FEN set-up.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/position.h"
#include "eval/eval.h"
#include "eval/evalcache.h"
#include "frontend/config/config.h"
#include "frontend/state.h"
#include "search/thread.h"
#include "tests/playout.h"
#include "tuner/texel.h"

namespace {

constexpr size_t FILE_POSITIONS = 100000;
constexpr int PASSES = 5;
constexpr i32 DEFAULT_EVAL_CACHE_MB = 128;

// "1-0", "0-1" or "1/2-1/2" by the material balance.
const char* materialResult(const Position& p) {
  Position w = p;
  if (w.side == BLACK) flipPosition(&w);
  static const int worth[7] = {0, 1, 3, 3, 5, 9, 0};
  int balance = 0;
  for (int sq = 0; sq < 64; sq++) {
    int type = pieceTypeOn(&w, sq);
    balance += (w.us >> sq & 1) ? worth[type] : -worth[type];
  }
  return balance > 0 ? "1-0" : balance < 0 ? "0-1" : "1/2-1/2";
}

bool writeSelectedCsv(ThreadData* t) {
  std::vector<Position> positions;
  for (unsigned seed = 0x7e3e1; positions.size() < FILE_POSITIONS; seed++) {
    std::vector<Position> more = randomPlayoutPositions(t, 100, 120, seed);
    positions.insert(positions.end(), more.begin(), more.end());
  }
  positions.resize(FILE_POSITIONS);
  FILE* f = fopen("selected.csv", "w");
  if (!f) return false;
  char fen[128];
  for (const Position& p : positions) {
    getBoardFen(&p, fen);
    fprintf(f, "%s;%s;\n", fen, materialResult(p));
  }
  return fclose(f) == 0;
}

}  // namespace

int benchTexel() {
  applyEvalParams();
  char oldDir[4096];
  char dir[] = "/tmp/tarvelion-texel-bench-XXXXXX";
  if (!getcwd(oldDir, sizeof oldDir) || !mkdtemp(dir) || chdir(dir) != 0) {
    printf("texel: no temporary folder\n");
    return 1;
  }
  auto t = std::make_unique<ThreadData>();
  t->currentPosition = &t->positionStack[0];
  int status = 0;
  if (!writeSelectedCsv(t.get())) {
    printf("texel: cannot write selected.csv\n");
    status = 1;
  } else {
    engineState.hashEvalEntries = hashEntriesFromMB(DEFAULT_EVAL_CACHE_MB);
    allocHashEval(t.get(), engineState.hashEvalEntries, DEFAULT_EVAL_CACHE_MB, 0, 0);
    double error = 0;
    auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < PASSES; pass++) error = tuneErrorTexel(t.get());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("texel: %zu positions x %d passes, error %f\n", FILE_POSITIONS, PASSES, error);
    printf("texel: %.3f s, %.0f positions per second (one thread, %d MB evaluation cache)\n", seconds,
           FILE_POSITIONS * PASSES / seconds, DEFAULT_EVAL_CACHE_MB);
    freeHashEval(t.get());
  }
  remove("selected.csv");
  if (chdir(oldDir) != 0) status = 1;
  rmdir(dir);
  return status;
}
