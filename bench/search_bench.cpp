// Search benchmark: one worker to a fixed depth over the perft and
// move-order positions (the total node count is a signature that pure
// refactors must not change), then nodes per second with 1, 2, 4 and 8
// workers at a fixed time, then the overshoot of timed moves.
//
// A rate is every node the workers searched (the aborted workers and the
// stopped last iteration included: runIteration sums them all) over the wall
// time of the searches. The processor time the search used and the time the
// rest of the machine was busy meanwhile are printed beside it: on a shared
// machine other processes take processors from the workers, and the rates
// with many workers fall by their share.
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/search_setup.h"
#include "board/fen.h"
#include "eval/eval.h"
#include "eval/evalcache.h"
#include "frontend/state.h"
#include "search/hash.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/timecontrol.h"

namespace {

constexpr int FIXED_DEPTH = 11;
constexpr int MAX_BENCH_WORKERS = 8;

const char* const POSITIONS[] = {
    // perft table
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbqkb1r/pp1p1ppp/2p5/4P3/2B5/8/PPP1NnPP/RNBQK2R w KQkq - 0 6",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    // move-order table
    "1r1qr2k/1p4pp/3p4/1R1B1p2/1pPp4/4P1Pb/1P3P1P/Q3R1K1 w - - 0 1",
    "r1bqk2r/pppp1Npp/8/2bnP3/8/6K1/PB4PP/RN1Q3R b kq - 0 1",
    "r1bk1n1r/pp1n1q1p/2p2p1R/3p4/3PpN2/2NB2Q1/PPP2PP1/2K1R3 w - - 0 1",
    "2r2rk1/p3bb1p/2n1Q1p1/q2pP3/3P1P2/p1NB1NR1/1P4P1/1K1R4 w - - 0 1",
    "2r1qrk1/pp1b1ppp/4pn2/n1b5/8/2NQ1NP1/PP1BPPBP/R2R2K1 w - - 0 1",
    "r1b1k2r/p2n1ppp/1p2p3/3p2B1/P2P4/1Nn1P3/5PPP/R3KB1R w KQkq - 0 1",
    "5k2/p1p4R/1pr5/3p1pP1/P2P1P2/2P2K2/8/8 w - - 0 1",
    "3B4/1p4k1/6B1/P2npp1P/6b1/4P3/6K1/8 w - - 0 1",
    "2rr2k1/1pqbbppp/p3p3/4p3/2P5/2N1P1P1/PP2QPBP/2RR2K1 w - - 0 1",
    "r1b1kb1r/1p1n1ppp/p2ppn2/6BB/2qNP3/2N5/PPP2PPP/R2Q1RK1 w kq - 0 1",
};
// Middle-game positions among them, for the rates.
const int MIDDLE_GAMES[] = {1, 5, 10, 14};

// Busy time of all processors in seconds since boot (0 when unreadable).
double machineBusySeconds() {
  FILE* f = fopen("/proc/stat", "r");
  if (!f) return 0;
  unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
  const int n = fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system, &idle, &iowait, &irq,
                       &softirq, &steal);
  fclose(f);
  if (n < 4) return 0;
  return (double)(user + nice + system + irq + softirq + steal) / (double)sysconf(_SC_CLK_TCK);
}

double processCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + t.tv_nsec / 1e9;
}

bool place(const char* fen) {
  mainThread.currentPosition = mainThread.positionStack;
  return setBoardFromFen(&mainThread, fen, nullptr) == 1;
}

// One search; maxTimeCs 0 = none. Returns the elapsed milliseconds.
i32 searchOnce(int depth, int maxTimeCs) {
  engineState.maxDepth = (u8)depth;
  openSearchSession();
  timeControl.startMs = getTimeMs();
  timeControl.maxTime = maxTimeCs > 0 ? maxTimeCs : TIME_UNLIMITED;
  allocateTime(&timeControl, 0);
  think(&mainThread);
  const i32 ms = elapsedMs(timeControl.startMs, getTimeMs());
  timeControl.maxTime = TIME_UNLIMITED;
  return ms;
}

}  // namespace

int benchSearch() {
  benchSearchSetUp(MAX_BENCH_WORKERS);
  engineState.syzygyEnabled = 0;
  int status = 0;

  printf("fixed depth %d, 1 worker, 16 MB table:\n", FIXED_DEPTH);
  engineState.threadCount = 1;
  u64 total = 0, middleNodes = 0;
  double totalMs = 0, middleMs = 0;
  for (int i = 0; i < (int)(sizeof POSITIONS / sizeof *POSITIONS); i++) {
    if (!place(POSITIONS[i])) {
      printf("position %2d: FEN refused\n", i + 1);
      status = 1;
      continue;
    }
    benchSearchClear(MAX_BENCH_WORKERS);
    const i32 ms = searchOnce(FIXED_DEPTH, 0);
    total += totalNodes;
    totalMs += ms;
    const bool middle = std::find(std::begin(MIDDLE_GAMES), std::end(MIDDLE_GAMES), i) != std::end(MIDDLE_GAMES);
    if (middle) {
      middleNodes += totalNodes;
      middleMs += ms;
    }
    printf("position %2d: %10" PRIu64 " nodes %7.3f s %6.2f M nodes/s%s\n", i + 1, totalNodes, ms / 1000.0,
           ms > 0 ? totalNodes / (ms * 1000.0) : 0.0, middle ? "  (middle game)" : "");
  }
  printf("total nodes (signature): %" PRIu64 "\n", total);
  printf("all positions: %.2f M nodes/s; middle games: %.2f M nodes/s\n",
         totalMs > 0 ? total / (totalMs * 1000.0) : 0.0, middleMs > 0 ? middleNodes / (middleMs * 1000.0) : 0.0);

  printf("fixed time 2 s per middle-game position:\n");
  double oneWorkerRate = 0;
  double othersMost = 0;
  for (int workers : {1, 2, 4, 8}) {
    engineState.threadCount = (u8)workers;
    u64 nodes = 0;
    double ms = 0, own = 0, busy = 0;
    for (int i : MIDDLE_GAMES) {
      place(POSITIONS[i]);
      benchSearchClear(MAX_BENCH_WORKERS);
      const double busy0 = machineBusySeconds(), own0 = processCpuSeconds();
      ms += searchOnce(64, 200);
      own += processCpuSeconds() - own0;
      busy += machineBusySeconds() - busy0;
      nodes += totalNodes;
    }
    const double others = std::max(0.0, busy - own);
    const double rate = nodes / (ms * 1000.0);
    if (workers == 1) oneWorkerRate = rate;
    othersMost = std::max(othersMost, others / (ms / 1000.0));
    printf("%d worker(s): %6.2f M nodes/s (%.2fx one worker); search on %.2f cores, %.2f M nodes per core-second;"
           " other processes on %.2f cores\n",
           workers, rate, rate / oneWorkerRate, own / (ms / 1000.0), own > 0 ? nodes / own / 1e6 : 0.0,
           others / (ms / 1000.0));
  }
  if (othersMost > 0.5)
    printf("the machine was not idle: the rates with many workers are low by the other processes' share\n");

  printf("overshoot of \"go movetime 1000\" (2 workers, 10 searches):\n");
  engineState.threadCount = 2;
  std::vector<int> over;
  for (int n = 0; n < 10; n++) {
    place(POSITIONS[MIDDLE_GAMES[n % 4]]);
    over.push_back(searchOnce(64, 100) - 1000);
  }
  std::sort(over.begin(), over.end());
  printf("overshoot ms: median %d, min %d, max %d\n", over[over.size() / 2], over.front(), over.back());
  return status;
}
