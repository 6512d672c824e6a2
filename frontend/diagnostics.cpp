/*
 * Console diagnostic commands that act on the main thread's current position or on the shared
 * engine state and print what they find to standard output. Several run a move generator into a
 * local list and print that list from its last entry to its first through printMovesBackwards.
 * Others hand straight over to test, benchmark and tuning routines. hstore and hprobe both use the
 * last bucket of the hash table, so a probe made after a store looks at the entry that was just
 * written.
 */
#include "frontend/diagnostics.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/fen.h"
#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/see.h"
#include "eval/eval.h"
#include "eval/evaltable.h"
#include "frontend/board_print.h"
#include "frontend/state.h"
#include "frontend/suites.h"
#include "frontend/textscan.h"
#include "search/hash.h"
#include "search/lmrtable.h"
#include "search/thread.h"
#include "tuner/texel.h"
#include "tablebase/dtz.h"
#include "tablebase/rootprobe.h"
#include "tablebase/syzygytest.h"
#include "tablebase/wdl.h"

namespace {

Position* current() { return mainThread.currentPosition; }

// The entry "hstore" writes and "hprobe" reads: the last bucket.
u64 testBucket() { return engineState.hashEntries - 1; }

// Like scanf's "<word> %i": 0 unless the line starts with the whole word.
i32 numberAfterWord(const char* line, const char* word) {
  // Example: with line "perft 5" and word "perft", n is 5, the prefix matches and the number is
  // scanned from " 5". The line "perf 5" does not match and gives 0.
  size_t n = strlen(word);
  return strncmp(line, word, n) == 0 ? scanNumber(line + n, 0) : 0;
}

// Prints a move list from its last entry to its first.
template <typename PrintOne>
void printMovesBackwards(const MoveEntry* first, const MoveEntry* end, PrintOne printOne) {
  char text[8];
  // The post-decrement tests e before stepping it back, so the body sees end - 1 down to first,
  // and an empty list (end == first) prints nothing.
  for (const MoveEntry* e = end; e-- != first;) {
    // The move text is formed for the side to move in the current position.
    moveToText(text, e->move, (int)current()->side);
    printOne(text, e->move);
  }
}

}  // namespace

void cmdSize(const char*) {
  printf("Hash record size: %2" PRIu64 " byte  (%3" PRIu64 " bit)\n", u64(16), u64(128));
  printf("Hash Data   size: %2" PRIu64 " byte  (%3" PRIu64 " bit)\n", u64(8), u64(64));
  printf("\n");
  printf("HashPawn    size: %2" PRIu64 " byte  (%3" PRIu64 " bit)\n", u64(16), u64(128));
  printf("HashQ       size: %2" PRIu64 " byte  (%3" PRIu64 " bit)\n", u64(24), u64(192));
}

// Each key is printed twice, once recomputed from the board and once as the position keeps it
// incrementally, so the two can be compared side by side.
void cmdKey(const char*) {
  Position* p = current();
  printf("HashKey     (full): %" PRIu64 "\n", computeHashKey(p));
  printf("HashKey     (inc) : %" PRIu64 "\n", p->hashKey);
  printf("HashPawnKey (full): %" PRIu64 "\n", computeHashPawnKey(p));
  printf("HashPawnKey (inc) : %" PRIu64 "\n", p->hashPawnKey);
}

void cmdHashStore(const char* line) {
  // line + 6 skips the six letters of "hstore". The number after them becomes the age and is cut
  // to 8 bits by the cast, so 300 becomes 44.
  engineState.searchAge = (u8)scanNumber(line + 6, 0);
  storeHashAt(current(), 1, 1, BOUND_EXACT, 100, 0, testBucket());
  printf("Stored with aging: %u\n", (unsigned)engineState.searchAge);
}

void cmdHashProbe(const char*) {
  u64 data = 0;
  // Looks in the same last bucket that cmdHashStore writes. Any score other than SCORE_NOT_FOUND
  // counts as a hit.
  i16 score = probeHashAt(current(), &data, 1, 1, 20, 200, testBucket());
  puts(score == SCORE_NOT_FOUND ? "Hash Probe KO" : "Hash Probe OK");
}

// The folder DumpHash must exist; dumpHash says so when it does not.
void cmdDump(const char*) { dumpHash(engineState.hashEntries); }

void cmdSee(const char*) { seeTest(&mainThread); }

void cmdScore(const char*) {
  i16 score = evaluate(&mainThread);
  printEvalTable();
  printf("Score: %i\n", score);
}

void cmdLegal(const char*) {
  Position* p = current();
  // One list serves all four generators. Each call writes from list[0] and returns its own end, so
  // every printed count covers that call only.
  MoveEntry list[MAX_MOVES];
  auto withGain = [p](const char* text, Move m) { printf("Move: %s    %i\n", text, moveCaptureGain(p, m)); };

  MoveEntry* end = genMoves(p, list);
  printf("\nAll moves:    %" PRIu64 "\n", (u64)(end - list));
  printMovesBackwards(list, end, withGain);

  end = genLegalMoves(p, list);
  printf("\nLegal moves:    %" PRIu64 "\n", (u64)(end - list));
  printMovesBackwards(list, end, withGain);

  end = genQuietChecks(p, list);
  printf("\nCheck moves:    %" PRIu64 "\n", (u64)(end - list));
  // A quiet check is marked negSEE only when seeIsNegative returns exactly 1.
  printMovesBackwards(list, end, [p](const char* text, Move m) {
    if (seeIsNegative(p, m) == 1)
      printf("Move: %s    negSEE\n", text);
    else
      printf("Move: %s\n", text);
  });

  // Evasions are generated only when the attacker set is non-zero, and that set is passed to the
  // generator.
  u64 checkers = kingAttackers(p);
  if (checkers) {
    end = genEvasions(p, checkers, list);
    printf("\nEvasion moves:    %" PRIu64 "\n", (u64)(end - list));
    printMovesBackwards(list, end, [](const char* text, Move) { printf("Move: %s\n", text); });
  }
}

void cmdGen(const char*) {
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genLegalMoves(current(), list);
  printMovesBackwards(list, end, [](const char* text, Move) { printf("Move: %s\n", text); });
  printf("Total Legal moves: %i\n", (int)(end - list));
}

void cmdBench(const char*) { performanceTest(); }

void cmdPerft(const char* line) {
  // A line that does not start with the word gives depth 0, which leads to the error branch.
  i32 depth = numberAfterWord(line, "perft");
  if (depth >= 1 && depth <= 64)
    printf("Calculated nodes: %" PRIu64 "\n", perftRoot((u32)depth));
  else if (depth != 9999)
    printf("Error (depth out of bound): Insert depth between 1 and %d\n", 63);
}

void cmdMoveOrderTest(const char*) { moveOrderTest(); }

void cmdReductions(const char*) { generateLmrTable(); }

void cmdMink(const char*) { tuneScanTexelK(&mainThread); }
void cmdProbe(const char*) {
  Position* p = current();
  printBoard(p);
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genLegalMoves(p, list);
  printf("Legal moves:    %i\n", (int)(end - list));
  printMovesBackwards(list, end, [](const char* text, Move) { printf("Move: %s\n", text); });

  i16 tbScore = 0;
  // The root probe can move end, so the EGTB count below is measured against the end it leaves,
  // over the same list.
  const int ok = egtbRootProbe(p, list, &tbScore, &end);
  printf("\nEGTB position:  %i  (%i=true, %i=false)\n", ok, 1, 0);
  int success;
  // DTZ and WDL are printed whether or not the root probe succeeded.
  printf("DTZ:            %i\n", egtbProbeDtz(p, &success));
  printf("WDL:            %i\n", egtbProbeWdl(p, &success));
  printf("TBScore:        %i\n\n", tbScore);
  printf("EGTB moves:     %i\n", (int)(end - list));
  // Only after a successful root probe is each entry's score printed, and it is labelled as the
  // move's DTZ.
  if (ok)
    for (const MoveEntry* e = end; e-- != list;) {
      char text[8];
      moveToText(text, e->move, (int)p->side);
      printf("Move: %s   DTZ: %i\n", text, e->score);
    }
}

void cmdSyzygy(const char*) { syzygyTest(&mainThread); }

