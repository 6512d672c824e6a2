/*
 * Runs the console's benchmark suites on mainThread. performanceTest counts and times the leaves
 * of each perftTable row with perftRoot. moveOrderTest searches each moveOrderTable row under a
 * fixed movetime and compares the engine's move with the row's one, reading the search's fail-high
 * counters. Both call newGame before each position, so the game in progress is replaced.
 */
#include "frontend/suites.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "board/fen.h"
#include "board/play.h"
#include "board/position.h"
#include "frontend/game.h"
#include "frontend/state.h"
#include "search/output.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/timecontrol.h"

// Each row is a FEN, a perft depth and a leaf count printed as the expected value; the count is
// only printed beside the computed one, never compared.
const PerftRow perftTable[PERFT_ROWS] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 193690690},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 7, 178633661},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 6, 706045033},
    {"rnbqkb1r/pp1p1ppp/2p5/4P3/2B5/8/PPP1NnPP/RNBQK2R w KQkq - 0 6", 3, 53392},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 5, 164075551},
};

// Each row is an EPD line and its expected move in the from-square to-square text that textToMove
// reads.
const MoveOrderRow moveOrderTable[MOVE_ORDER_ROWS] = {
    {"1r1qr2k/1p4pp/3p4/1R1B1p2/1pPp4/4P1Pb/1P3P1P/Q3R1K1 w - - bm Rxb4;", "b5b4"},
    {"r1bqk2r/pppp1Npp/8/2bnP3/8/6K1/PB4PP/RN1Q3R b kq - bm 0-0;", "e8g8"},
    {"r1bk1n1r/pp1n1q1p/2p2p1R/3p4/3PpN2/2NB2Q1/PPP2PP1/2K1R3 w - - bm Bxe4;", "d3e4"},
    {"2r2rk1/p3bb1p/2n1Q1p1/q2pP3/3P1P2/p1NB1NR1/1P4P1/1K1R4 w - - bm Bxg6;", "d3g6"},
    {"2r1qrk1/pp1b1ppp/4pn2/n1b5/8/2NQ1NP1/PP1BPPBP/R2R2K1 w - - bm b4;", "b2b4"},
    {"r1b1k2r/p2n1ppp/1p2p3/3p2B1/P2P4/1Nn1P3/5PPP/R3KB1R w KQkq - bm f3;", "f2f3"},
    {"5k2/p1p4R/1pr5/3p1pP1/P2P1P2/2P2K2/8/8 w - - bm Kg3;", "f3g3"},
    {"3B4/1p4k1/6B1/P2npp1P/6b1/4P3/6K1/8 w - - bm Kg3;", "g2g3"},
    {"2rr2k1/1pqbbppp/p3p3/4p3/2P5/2N1P1P1/PP2QPBP/2RR2K1 w - - bm c5;", "c4c5"},
    {"r1b1kb1r/1p1n1ppp/p2ppn2/6BB/2qNP3/2N5/PPP2PPP/R2Q1RK1 w kq - bm Nxe6;", "d4e6"},
};

// Depth 0 counts the root as its one leaf without calling perft.
u64 perftRoot(u32 depth) { return depth == 0 ? 1 : perft(depth); }

void performanceTest() {
  puts("Running performance test. . .\n");
  fflush(stdout);
  double totalSeconds = 0;
  u64 totalLeaves = 0;
  for (const PerftRow& row : perftTable) {
    fflush(stdout);
    mainThread.currentPosition = newGame();
    setBoardFromFenUnchecked(&mainThread, row.fen);
    i32 t1 = getTimeMs();
    u64 leaves = perftRoot(row.depth);
    i32 t2 = getTimeMs();
    // elapsedMs gives the milliseconds from t1 to t2; 2500 ms prints as 2.50 s.
    double seconds = elapsedMs(t1, t2) / 1000.0;
    totalSeconds += seconds;
    totalLeaves += leaves;
    printf("Tested position:    %s\n", row.fen);
    printf("Expected value:     %" PRIu64 "\n", row.expected);
    printf("Calculated value:   %" PRIu64 "\n", leaves);
    printf("Elapsed time:       %.2f s\n", seconds);
    printf("\n\n");
  }
  // A run too fast for the clock has no rate (and must not divide by 0).
  u64 rate = totalSeconds > 0 ? (u64)((double)totalLeaves / totalSeconds) : 0;
  printf("%s\n", std::string(79, '-').c_str());
  printf("Total nodes:        %" PRIu64 "\n", totalLeaves);
  // Example: 200000000 leaves over 4.00 s give 50000000 nodes/s.
  printf("Raw nodes/s:        %" PRIu64 "\n", rate);
  printf("Total elapsed time: %.2f s\n", totalSeconds);
}

void moveOrderTest(i32 centisecondsPerPosition) {
  // maxTime is in centiseconds, so the default 3000 gives each position 30 s.
  timeControl.maxTime = centisecondsPerPosition;
  int found = 0;
  double ratioSum = 0, depthSum = 0;
  for (int i = 1; i <= MOVE_ORDER_ROWS; i++) {
    const MoveOrderRow& row = moveOrderTable[i - 1];
    mainThread.currentPosition = newGame();
    // Tables are cleared for each position so that no search profits from an earlier one.
    clearTables();
    // The "bm" operation stands where a FEN has its clock fields.
    setBoardFromFenUnchecked(&mainThread, row.epd);
    Move expected = textToMove(mainThread.currentPosition, row.bestMove);

    // The session opens, the clock starts and allocateTime sets the deadlines before think runs;
    // age 0 is passed for every position.
    openSearchSession();
    timeControl.startMs = getTimeMs();
    allocateTime(&timeControl, 0);
    MoveEntry result = think(&mainThread);
    // A move of 0 never counts as found, whatever expected holds.
    if (result.move && result.move == expected) found++;

    // The move is played, and the PV's second move, when the PV has at least two, is printed as
    // the ponder move; 0 otherwise.
    if (result.move) mainThread.currentPosition = makeMove(mainThread.currentPosition, result.move);
    const PvLine& pv = engineState.bestPv;
    printBestMove(result, pv.length >= 2 ? pv.moves[1] : 0);

    // The search keeps no fail-high counts; without any the ratio is 0.
    float ratio = failHighs ? (float)firstFailHighs / (float)failHighs * 100.0f : 0.0f;
    // Example: 90 first-move fail-highs out of 100 print 90.00%.
    printf("Pos%i moveOrderRatio: %3.2f%%\n", i, ratio);
    printf("bestmove %s, founded: %i/10\n\n", row.bestMove, found);
    ratioSum += ratio;
    // Adds one less than the root depth reached.
    depthSum += (int)mainThread.rootDepth - 1;
  }
  // Dividing by 10 matches MOVE_ORDER_ROWS; a ratio sum of 850 prints 85.00%.
  printf("Average moveOrderRatio: %3.2f%%\n", ratioSum / 10);
  printf("Average depth:          %3.2f\n", depthSum / 10);
  printf("bestmove founded:       %i/10\n", found);
}
