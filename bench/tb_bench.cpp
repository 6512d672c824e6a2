// Tablebase speed on the 5-piece tables of $TARVELION_DATA/syzygy: WDL
// probes per second on random positions (after a warm-up that maps the
// tables), root probes per second (DTZ of every root move), and the nodes
// per second of a fixed-depth search with tablebases on and off, on 5-piece
// positions and on 6-piece positions one capture away from them (where the
// tree probes at every capture).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "bench/search_setup.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "eval/evalcache.h"
#include "frontend/state.h"
#include "search/hash.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/timecontrol.h"
#include "tablebase/dtz.h"
#include "tablebase/registry.h"
#include "tablebase/rootprobe.h"
#include "tablebase/wdl.h"
#include "tests/placement.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const FIVE_PIECE[] = {"KQRvKR", "KBBvKN", "KPPvKP", "KRPvKR"};
// Six pieces whose captures lead into the 5-piece tables.
const char* const SIX_PIECE[] = {"KQRvKRN", "KRPvKRP", "KBBvKNP", "KQRvKRB"};
constexpr int PROBE_POSITIONS = 20000;
constexpr int ROOT_POSITIONS = 2000;
constexpr int SEARCH_POSITIONS = 24;
constexpr int SEARCH_DEPTH = 10;
constexpr int SEARCH_ROUNDS = 3;

std::string dataDir() {
  const char* env = getenv("TARVELION_DATA");
  return env && *env ? env : TARVELION_DEFAULT_DATA;
}

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A random legal position of a material ("KQRvKR": the side written first
// White), random side to move; pawns on ranks 2 to 7.
bool randomPosition(const std::string& name, std::mt19937_64& rng, ThreadData* t, Position* out) {
  const std::string fen = placementFen(randomPlacement(name, false, rng));
  t->currentPosition = t->positionStack;
  if (!setBoardFromFen(t, fen.c_str(), nullptr)) return false;
  *out = *t->currentPosition;
  return true;
}

std::vector<Position> positionsOf(const char* const* names, int tables, int count, u64 seed) {
  std::mt19937_64 rng(seed);
  std::vector<Position> out;
  Position p;
  while ((int)out.size() < count)
    if (randomPosition(names[out.size() % tables], rng, &mainThread, &p)) out.push_back(p);
  return out;
}

// The root of mainThread's game record.
Position* place(const Position& p) {
  mainThread.positionStack[0] = p;
  mainThread.currentPosition = mainThread.positionStack;
  return mainThread.currentPosition;
}

struct SearchRate {
  u64 nodes = 0;
  u64 tbHits = 0;
  double seconds = 0;
  double rate() const { return seconds > 0 ? nodes / seconds / 1e6 : 0; }
};

SearchRate searchAll(const std::vector<Position>& positions, bool tablebases) {
  // The console form of the search prints its mate lines; they are not
  // wanted here.
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  close(null);
  SearchRate r;
  engineState.syzygyEnabled = tablebases ? 1 : 0;
  engineState.maxDepth = SEARCH_DEPTH;
  for (const Position& p : positions) {
    place(p);
    benchSearchClear(1);
    openSearchSession();
    timeControl.startMs = getTimeMs();
    allocateTime(&timeControl, 0);
    const auto start = Clock::now();
    think(&mainThread);
    r.seconds += seconds(start);
    r.nodes += totalNodes;
    r.tbHits += totalTbHits;
  }
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return r;
}

// Nodes per second with tablebases off and on. On 5-piece positions the
// probes must keep at least 0.8 of the speed (1 otherwise); on 6-piece ones
// the figure is for information: every probe there answers a node the search
// does not count, in place of the subtree it would have searched.
// The searches are short, so each configuration runs SEARCH_ROUNDS times,
// taking turns, and keeps its fastest round: one round alone swings with
// whatever else the machine runs. The node counts are the same every round.
int compareSearch(const char* what, const std::vector<Position>& positions, bool enforce) {
  SearchRate off, on;
  for (int round = 0; round < SEARCH_ROUNDS; round++)
    for (bool tablebases : {false, true}) {
      const SearchRate r = searchAll(positions, tablebases);
      SearchRate& best = tablebases ? on : off;
      if (round == 0 || r.seconds < best.seconds) best = r;
    }
  const double ratio = off.rate() > 0 ? on.rate() / off.rate() : 0;
  printf("%s, depth %d, 1 worker: off %10llu nodes %6.2f s %6.2f M nodes/s; on %10llu nodes %6.2f s %6.2f M nodes/s"
         " (%llu tbhits); on/off %.2fx nodes/s, %.2fx time\n",
         what, SEARCH_DEPTH, (unsigned long long)off.nodes, off.seconds, off.rate(), (unsigned long long)on.nodes,
         on.seconds, on.rate(), (unsigned long long)on.tbHits, ratio, off.seconds > 0 ? on.seconds / off.seconds : 0);
  if (enforce && ratio < 0.8) {
    printf("  !! tablebases slow the search below 0.8x\n");
    return 1;
  }
  return 0;
}

}  // namespace

int benchTablebases() {
  const std::string dir = dataDir() + "/syzygy";
  struct stat st;
  if (stat((dir + "/KQRvKR.rtbw").c_str(), &st) != 0) {
    printf("no tables in %s (set TARVELION_DATA): skipped\n", dir.c_str());
    return 0;
  }
  egtbInit(dir.c_str(), dir.c_str());
  benchSearchSetUp(1);
  engineState.threadCount = 1;
  engineState.syzygyMen = 5;
  int status = 0;

  // WDL: a warm-up pass maps the tables and faults their pages in.
  const std::vector<Position> probes = positionsOf(FIVE_PIECE, 4, PROBE_POSITIONS, 1);
  u64 answered = 0;
  for (int pass = 0; pass < 2; pass++) {
    answered = 0;
    const auto start = Clock::now();
    int sum = 0;
    for (const Position& p : probes) {
      int success;
      sum += egtbProbeWdl(place(p), &success);
      answered += success != 0;
    }
    const double s = seconds(start);
    if (pass == 1)
      printf("WDL probes, 5-piece tables: %d probes %.3f s %.0f probes/s (%.1f%% answered, checksum %d)\n",
             PROBE_POSITIONS, s, PROBE_POSITIONS / s, 100.0 * answered / PROBE_POSITIONS, sum);
  }

  // Root probes: the DTZ of the root and of every legal move.
  const std::vector<Position> roots = positionsOf(FIVE_PIECE, 4, ROOT_POSITIONS, 2);
  for (const Position& p : roots) {  // warm-up: maps the DTZ tables
    MoveEntry list[MAX_MOVES];
    MoveEntry* end = genLegalMoves(place(p), list);
    i16 score;
    egtbRootProbe(mainThread.currentPosition, list, &score, &end);
  }
  u64 succeeded = 0;
  const auto start = Clock::now();
  for (const Position& p : roots) {
    MoveEntry list[MAX_MOVES];
    MoveEntry* end = genLegalMoves(place(p), list);
    i16 score;
    succeeded += egtbRootProbe(mainThread.currentPosition, list, &score, &end);
  }
  const double s = seconds(start);
  printf("root probes, 5-piece tables: %d probes %.3f s %.0f probes/s (%.1f%% succeeded)\n", ROOT_POSITIONS, s,
         ROOT_POSITIONS / s, 100.0 * succeeded / ROOT_POSITIONS);

  status |= compareSearch("5-piece positions", positionsOf(FIVE_PIECE, 4, SEARCH_POSITIONS, 3), true);
  compareSearch("6-piece positions", positionsOf(SIX_PIECE, 4, SEARCH_POSITIONS, 4), false);
  return status;
}
