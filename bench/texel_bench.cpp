// Texel benchmarks over positions of seeded random games, labelled by
// material, in a "selected.csv" of a temporary folder, on one thread.
// - texel: the Texel error over 100,000 lines with the engine's default
//   evaluation cache (cleared by every pass, as the error does). The
//   evaluation benchmark's rate without a cache is its ceiling; the difference
//   is the reading and parsing of the file and the FEN set-up.
// - tune: a whole Texel tuning (tuneTexel) over the first 3,000 of those
//   positions, with a 16 MB and with a 128 MB evaluation cache: the time of
//   each and whether both wrote the same "tuned.csv". Every objective call
//   clears the cache, so the two times differ by what a clear costs.
// Instructions, counted by valgrind on an AMD EPYC (tarvelion-bench-bmi2):
// the tuner's line reader, which keeps NUL bytes and reads whole pieces,
// must cost no more than the C library's line reads of 8ac25b8 did.
//   texel: valgrind --tool=callgrind --toggle-collect='*texelSum*' (the five
//          passes alone; in brackets the line reads within them)
//   tune:  valgrind --tool=cachegrind --cache-sim=no (the whole program)
//                                      texel                 tune
//   8ac25b8, fgets                     4.710 G (93.7 M)      56.94 G
//   d81a36c, by character              5.001 G (385.3 M)     60.47 G
//   blocks scanned with memchr         4.662 G (45.2 M)      56.36 G
//   read errors reported               4.661 G (44.3 M)      56.35 G
#include <fcntl.h>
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
#include "tests/tuner_labels.h"
#include "tuner/stages.h"
#include "tuner/texel.h"

namespace {

constexpr size_t FILE_POSITIONS = 100000;
constexpr int PASSES = 5;
constexpr i32 DEFAULT_EVAL_CACHE_MB = 128;
constexpr size_t TUNE_POSITIONS = 3000;
constexpr i32 TUNE_CACHE_MB[2] = {16, DEFAULT_EVAL_CACHE_MB};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The first `count` positions of the benchmark's seeded games.
std::vector<Position> benchPositions(ThreadData* t, size_t count) {
  std::vector<Position> positions;
  for (unsigned seed = 0x7e3e1; positions.size() < count; seed++) {
    std::vector<Position> more = randomPlayoutPositions(t, 100, 120, seed);
    positions.insert(positions.end(), more.begin(), more.end());
  }
  positions.resize(count);
  return positions;
}

bool writeSelectedCsv(ThreadData* t, size_t count) {
  FILE* f = fopen("selected.csv", "w");
  if (!f) return false;
  std::string text = materialLabelledLines(benchPositions(t, count));
  bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
  return (fclose(f) == 0) && written;
}

// FNV-1a of a text: "tuned.csv" of different builds compared by one line.
u64 textHash(const std::string& text) {
  u64 h = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

std::string readFile(const char* name) {
  std::string text;
  FILE* f = fopen(name, "rb");
  if (!f) return text;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
  fclose(f);
  return text;
}

// Runs body(thread) on a fresh thread in a fresh temporary folder whose
// "selected.csv" holds the first `count` positions; prints `what` and
// returns 1 when the folder or the file cannot be had.
template <typename Body>
int withSelectedCsv(const char* what, size_t count, Body body) {
  applyEvalParams();
  char oldDir[4096];
  char dir[] = "/tmp/tarvelion-texel-bench-XXXXXX";
  if (!getcwd(oldDir, sizeof oldDir) || !mkdtemp(dir) || chdir(dir) != 0) {
    printf("%s: no temporary folder\n", what);
    return 1;
  }
  auto t = std::make_unique<ThreadData>();
  t->currentPosition = &t->positionStack[0];
  int status = 1;
  if (writeSelectedCsv(t.get(), count))
    status = body(t.get());
  else
    printf("%s: cannot write selected.csv\n", what);
  remove("selected.csv");
  remove("tuned.csv");
  if (chdir(oldDir) != 0) status = 1;
  rmdir(dir);
  return status;
}

// A thread with an evaluation cache of sizeMB, as the configuration makes it.
void allocBenchCache(ThreadData* t, i32 sizeMB) {
  engineState.hashEvalEntries = hashEntriesFromMB((u64)sizeMB);
  allocHashEval(t, engineState.hashEvalEntries, sizeMB, 0, 0);
}

}  // namespace

int benchTexel() {
  return withSelectedCsv("texel", FILE_POSITIONS, [](ThreadData* t) {
    allocBenchCache(t, DEFAULT_EVAL_CACHE_MB);
    double error = 0;
    auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < PASSES; pass++) error = tuneErrorTexel(t);
    double seconds = secondsSince(start);
    printf("texel: %zu positions x %d passes, error %f\n", FILE_POSITIONS, PASSES, error);
    printf("texel: %.3f s, %.0f positions per second (one thread, %d MB evaluation cache)\n", seconds,
           FILE_POSITIONS * PASSES / seconds, DEFAULT_EVAL_CACHE_MB);
    freeHashEval(t);
    return 0;
  });
}

int benchTexelTune() {
  return withSelectedCsv("tune", TUNE_POSITIONS, [](ThreadData* t) {
    std::vector<TuneParam> defaults(tuneParams, tuneParams + TUNE_PARAM_COUNT);
    double seconds[2];
    std::string tuned[2];
    for (int run = 0; run < 2; run++) {
      for (int i = 0; i < TUNE_PARAM_COUNT; i++) tuneParams[i] = defaults[i];
      allocBenchCache(t, TUNE_CACHE_MB[run]);
      // The tuning prints every iteration: away from the report.
      fflush(stdout);
      int out = dup(1), devNull = open("/dev/null", O_WRONLY);
      if (out >= 0 && devNull >= 0) dup2(devNull, 1);
      auto start = std::chrono::steady_clock::now();
      tuneTexel(t);
      seconds[run] = secondsSince(start);
      fflush(stdout);
      if (out >= 0 && devNull >= 0) dup2(out, 1);
      if (out >= 0) close(out);
      if (devNull >= 0) close(devNull);
      freeHashEval(t);
      tuned[run] = readFile("tuned.csv");
      printf("tune: %zu positions, %4d MB evaluation cache: %.3f s\n", TUNE_POSITIONS, TUNE_CACHE_MB[run],
             seconds[run]);
    }
    for (int i = 0; i < TUNE_PARAM_COUNT; i++) tuneParams[i] = defaults[i];
    applyEvalParams();
    bool same = !tuned[0].empty() && tuned[0] == tuned[1];
    printf("tune: %d MB / %d MB time %.2f, tuned.csv %s (hash %016llx)\n", TUNE_CACHE_MB[1], TUNE_CACHE_MB[0],
           seconds[1] / seconds[0], same ? "identical" : "DIFFERENT", (unsigned long long)textHash(tuned[0]));
    return same ? 0 : 1;
  });
}
